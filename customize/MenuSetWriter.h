#pragma once
// Writing the whole set of menu files from the Customize tree, never
// leaving a half-written set behind:
//  1. the new set is staged beside the old one ("BMENU001.MNU.new"); a
//     failure drops the staged files and the old set stands untouched;
//  2. the backup folder Menus/Temp/ is emptied of menu files; a failure
//     here leaves the old set in place as well, and nothing older is ever
//     put over it;
//  3. a marker lists the new names and the files kept as they are; from
//     here on the new set is complete and an interrupted swap is finished
//     by the next opening of Customize;
//  4. name by name, the old file moves into the backup folder and the
//     staged file takes its place; the old files outside the new set move
//     there too. A failure here puts back exactly the old set.
// Afterwards the backup folder holds exactly the old set, moved there by
// renames, so its bytes are the old files' own.
// Files that could not be read when the tree was built are kept: they are
// neither moved nor overwritten, and the new names skip their numbers.

#include "app/MenuRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace kvcust {

struct MenuButtonFile {
    kv::MenuRecord Button;         // record 1
    QVector<kv::MenuRecord> Items; // records 2 and on
};

struct MenuSet {
    QVector<MenuButtonFile> MenuButtons;   // BMENU001.MNU and on, in order
    QVector<kv::MenuRecord> SingleButtons; // BMENU001.BTN and on, in order
    QStringList KeptFiles;                 // names in Menus/ left as they are
};

/// The name of the marker of an unfinished swap, beside the menu files.
inline const QString SwapMarkerName = QStringLiteral(".menu-set-swap");
inline const QString StagingSuffix = QStringLiteral(".new");

/// Writes `set` into `menusDir` as described above. Throws
/// platform::KvError with the first failure, after the old set has been
/// put back (or was never touched).
void writeMenuSet(const QString &menusDir, const MenuSet &set);

/// Finishes a swap a crash interrupted after its marker was written, or
/// drops staged files of a set that never became complete. True when the
/// menu folder holds one whole set afterwards.
bool recoverMenuSet(const QString &menusDir);

} // namespace kvcust
