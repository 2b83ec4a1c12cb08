#pragma once
// The single-button files as one set, and the rule every write of it keeps.
//
// The toolbar's strip shows the set as it read it, and every writer of a
// single-button file (a delete, a paste, files or a web link dropped in
// front of a button or after the last, an item moved or copied onto the
// strip or off it, an edit in the Properties dialog) makes its change from
// what the strip shows. Another copy of the program on the same program
// folder (on another display, or another person's on a shared folder) may
// have written the set since: a write made from the older strip would undo
// that change without a word. So each writer, under the menu folder's lock
// from its listing to its write, first checks that the files are still
// those the strip was built from (SingleButtonsAsBuilt); where they are
// not, it writes nothing, and the user is told once while the strip is
// built again from the files, on which the same command then works.
//
// Writers of the whole set go through WriteSingleButtons and
// AddSingleButtons, which commit it through the staged protocol of
// app/StagedSet.h with the strip's basis, so the check holds again after
// the commit's own recovery, right before its swap.

#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/StagedSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Korvane2 {

/// The context key that names a single button (a menu item's names its
/// menu, "F3"); compared ignoring case, as every key is.
inline const QString SingleButtonsKey = QStringLiteral("SingleButtons");
inline bool IsSingleButtonKey(const QString &key) {
    return key.compare(SingleButtonsKey, Qt::CaseInsensitive) == 0;
}

/// Shown, once, when a write of the single buttons found their files
/// changed since the strip was built from them.
inline const QString SingleButtonsChangedMessage = QStringLiteral(
    "The single buttons have changed since the toolbar showed them (by Korvane on another display, or by "
    "another person using this program folder). Writing them as shown would undo those changes, so nothing "
    "was written: the toolbar now shows them as they are.");

/// The single-button files of a menu folder as the strip reads them, one
/// reading of each: the files it shows (not hidden, readable) in name
/// order with record 1 of each, the files it leaves out, and all of them
/// as read (`read`), which a strip built from them keeps as its basis. The
/// caller holds the folder's lock, so that the set is one state of it.
struct SingleButtonFiles {
    QStringList names;
    QVector<QByteArray> records;                             // record 1 of each shown file, 570 bytes
    QStringList kept;                                        // files left out, which no write replaces
    kv::staged::ReadSet read{{QStringLiteral("*.btn")}, {}}; // a file that could not be read: present only
};
SingleButtonFiles ReadSingleButtonFiles(const QString &menusDir);
/// The same as a writer of the strip takes them: a file the strip left out
/// when it was built (it could not be read then) stays left out and kept,
/// even where it can be read now: written anew without it, its button
/// would be lost.
SingleButtonFiles SingleButtonFilesAsShown(const QString &menusDir);

/// The one check of every write of the single-button files, made under
/// the menu folder's lock (`lock`, held from the writer's first read to its
/// write): whether the files are still those the strip was last built from
/// (kv::G().SingleButtonsRead; true while no strip has been built). When
/// they are not, the writer must write nothing: `lock` is left, the strip
/// is built again from the files and SingleButtonsChangedMessage is shown.
bool SingleButtonsAsBuilt(kv::MenusLock &lock);
/// The same check under a lock of its own, for a command that goes where
/// the strip showed before it writes anything (an item drag released on
/// the strip, or taking a single button from it): false, told and the
/// strip built again, when the files changed since.
bool SingleButtonsStillAsBuilt();

/// What a writer does when its commit found the files changed since the
/// strip's basis (kv::staged::Failure::changed): the strip built again and
/// the message shown. The caller holds no lock.
void SingleButtonsChanged();

/// The box that refuses single buttons past the number the names hold,
/// saying the room the files `now` leave (kv::menuFileLimitMessage).
QString SingleButtonsLimitMessage(const SingleButtonFiles &now);
/// How many more single buttons the names can number beside the files the
/// strip shows and those it leaves out, read under the folder's lock: 0
/// when the strip is full, so that any addition is refused.
int SingleButtonRoom();

/// The single-button files written anew as `records`, in order, numbered from BMENU001.BTN past the numbers
/// of the files the strip leaves out (which stay as they are); every other single-button file leaves the set.
/// One commit: on failure (told by a box naming the file and the reason) the old set stands. More buttons
/// than the names can number are refused with SingleButtonsLimitMessage. Whether the set
/// was written.
bool WriteSingleButtons(const QVector<kv::MenuRecord> &records);

/// `records` added after the last single button, the others left as they
/// are: under the free numbers above the last button's, or, where those run
/// out, with the whole set written anew and these at its end. Refused,
/// told and checked as WriteSingleButtons is.
bool AddSingleButtons(const QVector<kv::MenuRecord> &records);

} // namespace Korvane2
