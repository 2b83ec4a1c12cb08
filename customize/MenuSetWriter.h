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
// When the files changed since the tree read them (an item moved on the
// toolbar meanwhile, by this copy or by one on another display), nothing
// is written: the check runs under the folder's lock, just before the
// commit.

#include "app/MenuRecord.h"
#include "app/StagedSet.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace kvcust {

struct MenuButtonFile {
    kv::MenuRecord Button;         // record 1
    QVector<kv::MenuRecord> Items; // records 2 and on
};

struct MenuSet {
    QVector<MenuButtonFile> MenuButtons;      // BMENU001.MNU and on, in order
    QVector<kv::MenuRecord> SingleButtons;    // BMENU001.BTN and on, in order
    QStringList KeptFiles;                    // names in Menus/ left as they are
    std::optional<kv::staged::ReadSet> Basis; // the files as the tree read them
};

/// The kind (kv::MnuExt or kv::BtnExt) of which `set` holds more files
/// than the names can number (kv::MaxMenuFileNumber, past the kept files'
/// numbers), or "" when every file has its name.
QString unnamedKind(const MenuSet &set);
/// The box that refuses `set` for the kind unnamedKind names, saying the
/// room left beside the files of that kind the set replaces (those of
/// `Basis`, the kept ones apart): kv::menuFileLimitMessage. "" when every
/// file has its name.
QString nameLimitMessage(const MenuSet &set);

/// Writes `set` into `menusDir` as described above and answers the menu
/// files as they now are (the new set and the kept files), or nothing when
/// they changed since `set.Basis` was read: then nothing was written.
/// Throws platform::KvError (the failed file and the system's reason in
/// File and Reason) after the old set has been put back (or was never
/// touched), and without writing, with nameLimitMessage(set), when
/// unnamedKind(set) names a kind.
[[nodiscard]] std::optional<kv::staged::ReadSet> writeMenuSet(const QString &menusDir, const MenuSet &set);

} // namespace kvcust
