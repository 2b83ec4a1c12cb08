#pragma once
// One protocol for every writer that changes several menu files at once
// (Update Toolbar, the single-button rewrite, Menu Buttons Apply, an item
// moved between two files), so that a failure or a kill at any step leaves
// either the old set or the new one, never a mix and never a lost file:
//  1. the new files are staged beside the old ones ("BMENU001.MNU.new");
//     a failure drops them and the old set stands untouched;
//  2. (Update Toolbar only) the backup folder Menus/Temp/ is emptied of
//     menu files; it must be a real folder (platform/OwnedFolder.h): a
//     link or anything else standing there is set aside and told once;
//  3. one marker, Menus/.menu-set-swap, names the new files and the old
//     files they replace or remove, each old one with its identity (its
//     undo, .menu-set-undo, is written just before it); from here on the
//     new set is complete;
//  4. every old file is put aside: a replaced one keeps a second name (a
//     hard link, or a copy where links are not supported), a removed one
//     is renamed; the aside name is "NAME.old", or Temp/NAME when the
//     writer backs up; then each staged file is renamed over its name;
//  5. the aside files are removed (kept in Temp/ when backing up) and the
//     marker goes last.
// A failure in step 4 renames the undo over the marker and undoes the
// swap: the new files that had no old one go first, then every old file
// comes back from its aside name, then the staged files go. Every start
// runs `recover` before anything lists Menus/: it finishes a marked swap
// (or its undo) and drops staged files that no marker names. A marker is
// acted on only when the folder is in a state its swap or undo can have
// left (`disagreement`), and every file at an aside name is the very file
// the marker recorded: a marker proves its own swap, and never takes a
// file it did not set aside (Temp/ holds the backup of every earlier
// Update Toolbar), and a marker that fills Temp/ is acted on only where
// Temp/ is a real folder or missing. The earlier writers' markers carry no
// proof at all: they are acted on only while a file they staged still
// stands. Otherwise, and for a marker that holds a line the writer never
// writes or cannot be read at all, nothing is changed, the marker is set
// aside as NAME.untrusted (or a free name like it) and the user is told
// once. Every step of the swap and of the undo can be repeated, so a kill
// during recovery is recovered by the next start. The writers and the
// recovery hold an exclusive lock on Menus/ so that a second copy of the
// program (on another display) never sees a swap half done.

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace kv::staged {

inline const QString MarkerName = QStringLiteral(".menu-set-swap");
/// The undo of the marker's swap, written before it.
inline const QString UndoMarkerName = QStringLiteral(".menu-set-undo");
inline const QString StagingSuffix = QStringLiteral(".new");
inline const QString AsideSuffix = QStringLiteral(".old");
/// A marker that was not acted on is kept under its name and this suffix.
inline const QString UntrustedSuffix = QStringLiteral(".untrusted");
/// The marker of the earlier single-button rewrite: the new names, one a
/// line.
inline const QString LegacyButtonMarkerName = QStringLiteral(".btn-rewrite");

struct NewFile {
    QString name; // a menu-file name in Menus/
    QByteArray bytes;
};

/// The menu files a writer made its plan from. Under the folder's lock,
/// before anything is staged, the files `patterns` list in Menus/ must be
/// exactly these names, each with these bytes (none: only present, for a
/// file that could not be read); else nothing is written.
struct ReadSet {
    QStringList patterns; // "*.mnu", "*.btn"
    QMap<QString, std::optional<QByteArray>> files;
    bool operator==(const ReadSet &) const = default;
};

/// The first name on which the files `basis.patterns` list in `menusDir`
/// differ from `basis` (a name more or less, other bytes, a file read then
/// that cannot be read now), or nothing when they are the same. The
/// caller holds the folder's lock.
std::optional<QString> changedSince(const QString &menusDir, const ReadSet &basis);

struct Plan {
    QVector<NewFile> files;       // written; an existing file of the name is replaced
    QStringList removed;          // existing files that leave the set
    bool backup = false;          // old files end in Menus/Temp/, emptied first
    std::optional<ReadSet> basis; // when set, a change since it was read refuses the commit
};

/// What a marker says, as `parseMarker` accepts it.
struct Marker {
    QStringList news; // staged names
    QStringList olds; // names replaced or removed
    /// What each old file was when the marker was written: a file at its
    /// aside name counts as set aside only when it is that file.
    QMap<QString, platform::fs::FileIdentity> identities;
    bool backup = false;
    bool undo = false;
    /// Written by an earlier version ("staged-set 1"): its old files carry
    /// no identity, so a file at an aside name proves nothing and such a
    /// marker is acted on only where no file stands at one.
    bool earlierForm = false;
};

/// True for a name the menu-file rules recognise: "*.mnu" or "*.btn"
/// (any case), not hidden, no folder part, no control character, and no
/// longer than a file name can be (255 bytes).
bool isMenuFileName(const QString &name);

/// Reads a marker: nothing when the text is not a marker of this protocol
/// or holds a line its writer never writes (a name that is no menu-file
/// name, a name twice, an old file without its identity, a word of its
/// own), or names no file at all.
std::optional<Marker> parseMarker(const QByteArray &text);
QByteArray markerText(const Marker &marker);

/// The file whose step failed and the system's reason; `changed` when
/// the plan's basis no longer held (`file` is the first name that
/// differed) and nothing was written.
struct Failure {
    QString file;
    QString reason;
    bool changed = false;
};

/// Runs `plan` in `menusDir` under the folder's lock, after recovering
/// what an earlier run left. On failure the old set stands (or is put
/// back) and `failure` tells which file failed and why.
bool commit(const QString &menusDir, const Plan &plan, Failure *failure = nullptr);

/// Where the folder disagrees with a marker, as its report tells it.
struct Disagreement {
    enum class Kind {
        Differs,       // `name` stands in Menus/, but not as the marker's swap can have left it
        Missing,       // `name`, which the marker names, is nowhere in Menus/
        NothingStaged, // no file the marker names is staged: an earlier writer's
                       // marker shows a swap under way only by one
    };
    Kind kind = Kind::Differs;
    QString name{}; // as Menus/ shows it; empty for NothingStaged
    bool operator==(const Disagreement &) const = default;
};

/// The first name of `marker` on which the folder disagrees with every
/// state the marker's swap (or undo) can leave, or nothing when it agrees.
/// A file at an aside name that is not the one the marker recorded is
/// named by its own name in Menus/ ("Temp/BMENU001.MNU",
/// "BMENU001.MNU.old"), and so is a staged name that holds anything but a
/// plain file ("BMENU001.MNU.new"); "Temp" when the marker fills the
/// backup folder and something else than a real folder stands there.
std::optional<Disagreement> disagreement(const QString &menusDir, const Marker &marker);

/// Finishes or undoes what a marker names, then drops staged files that
/// no marker names. A marker the folder disagrees with, one that is no
/// record of this writer, and one that cannot be read (a folder, a named
/// pipe, a link to a device or to nothing) is set aside instead, untouched
/// files and all, and reported in a message box. True when no marker is
/// left.
bool recover(const QString &menusDir);

/// Every folder a safe write of the program can leave a temporary file
/// in: the program folder, Menus/ (with Temp/ where it is a real folder),
/// Icons/, ShellLink/, the config home's folder of the registration store
/// and its autostart folder, and the folders the links of set-up files in
/// the program folder, Menus/ and those two lead to (fs::writtenThroughFolders).
/// Only those that are there, each once, with a trailing '/'.
QStringList temporaryFolders(const QString &appDir, const QString &menusDir);

/// What a start does before the toolbar lists Menus/: `recover`, and the
/// removal of the file seam's stale temporaries in every folder of
/// temporaryFolders, and of the first start's stale probe files
/// (kv::removeStaleProbes).
void recoverAtStart(const QString &appDir, const QString &menusDir);

} // namespace kv::staged
