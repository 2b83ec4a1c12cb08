#pragma once
// Writing the whole set of menu files from the Customize tree through the
// staged protocol of app/StagedSet.h: the new set is staged beside the old
// one, Menus/Temp/ is emptied, one marker names the new files and the old
// ones, and the swap moves the old set into Temp/ (replaced files by a
// second name, so their name never stands empty). A failure before the
// marker leaves the old set untouched; a failure in the swap puts it back;
// a kill is finished at the next start. Afterwards Temp/ holds exactly the
// old set, its bytes the old files' own.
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

/// Writes `set` into `menusDir` as described above. Throws
/// platform::KvError (the failed file and the system's reason in File and
/// Reason) after the old set has been put back (or was never touched).
void writeMenuSet(const QString &menusDir, const MenuSet &set);

} // namespace kvcust
