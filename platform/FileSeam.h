#pragma once
// The file seam: every file Korvane reads, writes, lists, renames or
// deletes goes through here, so that
//  - names in the program folder are found whatever their case,
//  - wildcards behave the same everywhere ("*.*" matches every name),
//  - every rewrite is safe: a temporary file in the same folder, flushed,
//    then renamed over the original, which stays intact on any failure; a
//    symbolic link at the name of a file of the user's set-up (the settings,
//    the menu files) is written through (its target is replaced, the link
//    stays) and only a regular file is ever replaced there, while a link at
//    the name of any other file Korvane writes (its own listings, caches
//    and scratch files) is replaced itself; platform/FileRules.h holds the
//    one list of those names (linksAt), that rule and the readers',
//  - only regular files are read (a link to one is followed): a named
//    pipe, socket or device is never opened for reading, so it can neither
//    block a read nor feed it without end, and every read has a size limit
//    that fits what the caller expects; a refused file, and one that is
//    there but cannot be read (no permission, a loop of links), is handed
//    to the skip hook, which the program uses to report it,
//  - tests can make any operation on any path fail (they run as root, so
//    permission bits cannot).

#include "platform/FileRules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace platform::fs {

enum class Op { Read, Write, Rename, Remove, MakeDir, List };

/// A test hook: return true to make `op` on `path` fail.
using FailureHook = std::function<bool(Op op, const QString &path)>;
void setFailureHook(FailureHook hook);
void clearFailureHook();

/// Joins a folder and a name with exactly one '/'.
QString join(const QString &folder, const QString &name);
/// The folder with one trailing '/'.
QString withSlash(const QString &folder);
/// The path without the '/'s at its end ("/" itself stays): the name
/// itself, which a trailing '/' would make the system resolve through a
/// link standing there.
QString withoutSlash(const QString &path);

/// Case-insensitive wildcard match of a whole name: '*' any run, '?' one
/// character. "*.*" and "*" match every name, with or without a dot.
bool wildcardMatch(const QString &pattern, const QString &name);

/// The name of the entry in `folder` that equals `name` ignoring case
/// (the exact-case entry first), or "" when there is none.
QString findName(const QString &folder, const QString &name);
/// folder + the existing entry's name, or folder + `name` when none exists.
QString resolve(const QString &folder, const QString &name);

enum class Kind { Files, Folders, Both };
/// Names in `folder` matching `pattern`, ascending ignoring case. Hidden
/// entries are included ('.' and '..' never). Empty on any failure.
QStringList list(const QString &folder, const QString &pattern = QStringLiteral("*"),
                 Kind kind = Kind::Files);

struct Entry {
    QString name;
    int attributes = 0; // the bits of platform/FileAttributes.h
    /// False when the name's bytes are no valid UTF-8: the name as text
    /// then stands for other bytes and names no file.
    bool exactName = true;
};
/// Every entry of `folder` (not '.' and '..') with its attribute bits, in
/// one pass over the folder and in the folder's own order: for listings
/// of large folders. Entries that vanish meanwhile are left out. Empty on
/// any failure.
QVector<Entry> listEntries(const QString &folder);

/// Whether a file is there: one that a read finds, or one that is there
/// and cannot be read (a loop of links, no permission). A link that leads
/// to nothing is missing, as it is to a read.
bool exists(const QString &path);
bool isFolder(const QString &path);
/// The file's size in bytes, or -1 when it is missing or not a file.
qint64 size(const QString &path);

/// The whole file, or nothing when it cannot be read (by the rule of
/// readRegularFile, platform/FileRules.h, whose DefaultReadLimit is the
/// limit when none is named): when it is missing,
/// is not a regular file (a link is followed), or holds more than `limit`
/// bytes. The last two are refused without reading anything; they, and a
/// file that is there but cannot be read, are told to the skip hook.
std::optional<QByteArray> read(const QString &path, qint64 limit = DefaultReadLimit);

/// Reads the file from its start in pieces of `pieceSize` bytes (the last
/// one shorter), handing each to `take` while it returns true; for
/// comparing large files without holding them whole. True when the whole
/// file was read and taken. Only regular files are read, as above.
bool readInPieces(const QString &path, qsizetype pieceSize, const std::function<bool(QByteArrayView)> &take);

/// The first `count` bytes of the file (fewer when it is shorter), or
/// nothing when it cannot be read; only regular files are read, as above,
/// whatever their size.
std::optional<QByteArray> readHead(const QString &path, qsizetype count);

/// A file Korvane writes itself and replaces whatever stands at its name
/// (linksAt gives Links::Replace: a listing, a cache, a scratch file), read
/// back only where a regular file stands at the name itself: a link there
/// is none of Korvane's, refused as read refuses a pipe ("It is a link, not
/// a file"), and never followed, even one put there meanwhile.
std::optional<QByteArray> readOwn(const QString &path, qint64 limit = DefaultReadLimit);
/// Whether a regular file stands at `path` itself (a link not followed):
/// whether Korvane's own file there can be read back (readOwn).
bool isOwnFile(const QString &path);

/// Told of every file a read refused because it is not a regular file or
/// is larger than the read's limit, and of every file that is there but
/// could not be read (a failure the test hook injects counts as one), with
/// the reason. A missing file and a folder are not told.
using SkipHook = std::function<void(const QString &path, const QString &reason)>;
void setSkipHook(SkipHook hook);
/// Tells the skip hook of a file that a reader outside the seam refused,
/// with the reason: the icon table, which the shell library reads too and
/// so is read by code of its own (platform/SystemImageList.h).
void tellSkipped(const QString &path, const QString &reason);

/// Whether a safe write waits until its bytes are on the disk before the
/// rename. Only a cache that is made again when lost is written without.
enum class Sync { Yes, No };
/// Writes `bytes` as the new contents of `path` safely (see above). What
/// it does with a symbolic link at `path` the name alone decides
/// (platform/FileRules.h, linksAt): for a file of the user's set-up, the
/// file it leads to gets the contents, in that file's folder, and the link
/// stays; a chain of links that does not end fails the write, and so does
/// a pipe, socket, device or folder where the new file would go, with the
/// reason a read of it gives ("It is a named pipe, not a file"); it stays
/// as it was. For every other name, Korvane's own file, the link itself is
/// replaced, and so is anything else there but a folder.
bool writeSafely(const QString &path, const QByteArray &bytes, Sync sync = Sync::Yes);
/// Writes `folder`/`canonicalName` safely, replacing the file that
/// findName gives for it. A file whose name differs only in case is removed
/// when it holds exactly the bytes replaced (an old copy under another
/// case); any other such file is a file of its own (Linux names are
/// case-sensitive) and is kept under a free name, which `keptAs` receives.
bool writeCanonical(const QString &folder, const QString &canonicalName, const QByteArray &bytes,
                    QStringList *keptAs = nullptr);
/// `name` with "~N" before its extension, for the lowest N that no entry of
/// `folder` holds in any case.
QString freeName(const QString &folder, const QString &name);

/// The system's reason for the last failed read, write, rename, removal or
/// folder creation of this thread ("Read-only file system", "No space left
/// on device"; a read of a folder "It is a folder, not a file"); an injected
/// failure reads as an input/output error.
QString lastError();
/// The file that failure concerned (for a safe write, the file being
/// replaced, not its temporary), or "" before any failure.
QString lastFailedPath();

bool remove(const QString &path);
/// Removes `path` and, when it is a folder, everything in it. Nothing is
/// ever followed: a link met anywhere, `path` itself included, is removed
/// as the link it is, and what it leads to stays as it was. True when
/// nothing stands at `path` afterwards; a failure stops the removal there.
bool removeTree(const QString &path);
/// Renames, replacing an existing target.
bool rename(const QString &from, const QString &to);
/// Renames, never over anything already named `to` (a link there counts,
/// wherever it leads); fails with "File exists" then.
bool renameNoReplace(const QString &from, const QString &to);
/// Creates the folder and its parents; true when it exists afterwards.
bool makeFolder(const QString &path);
/// Waits until everything written to the file system that holds `folder`
/// is on the disk: one wait for many files written without a sync of their
/// own (Sync::No), instead of one each. False when it could not be done.
bool syncFileSystemOf(const QString &folder);
/// Reads `from` and writes its bytes to `to` safely, by the rules of both.
bool copy(const QString &from, const QString &to);
/// Gives the file `from` the second name `to` (a hard link), never over
/// anything already named `to`; where the file system has no links, `to`
/// becomes a safe copy instead.
bool linkOrCopy(const QString &from, const QString &to);

/// Removes the temporary files of safe writes in `folder` that a killed
/// write left behind: regular files of the user's named as isTemporaryName
/// says (platform/FileRules.h). A write in progress holds a lock on its
/// temporary file, so another copy's write is never touched. Returns the
/// names removed.
QStringList removeStaleTemporaries(const QString &folder);

/// The folders that the links in `folder` standing at names of the user's
/// set-up (linksAt gives Links::Follow) lead a safe write into: the folder
/// of the end of each chain (writeTarget), where its temporary file lies.
/// `folder` itself is left out; each folder once.
QStringList writtenThroughFolders(const QString &folder);

} // namespace platform::fs
