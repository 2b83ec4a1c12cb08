#pragma once
// The system image list: one process-wide list of icons addressed by a
// number. Menu files, special-folder listings and their snapshots store
// those numbers as icon specs, so a number must mean the same icon in every
// run, for every person who uses the program folder, and in both modules
// that hand numbers out (the program and the shell library KVSHELL2).
//
// The numbers come from one append-only table kept with the files that use
// them, in the program folder (TableName), extended under a file lock by
// everyone who can write it: an identity, once given a number, keeps it.
//  - A folder without a table of its own takes over the user's table of
//    earlier versions (userTableFile), whose numbers its files were written
//    with: copied in where the folder can be written, else read as the base.
//    A new table appears whole, its first bytes written before it gets its
//    name, so that no crash leaves a table cut within them.
//  - Where the table cannot be written (a read-only install, a full disk),
//    what it holds stays the base; identities new to it get numbers from
//    MemoryBase on, for this run only, and nothing is written.
//  - A table that is refused (no regular file, larger than TableLimit, or
//    not begun with TableHeader) is told once (refusalReport), read for no
//    number and never written: identities get numbers in memory, as where
//    the table cannot be written.
//  - A number that holds for this run only (holdsForThisRunOnly) is never
//    written to a file: the next run may give it to another icon.
//  - The program keeps the table and hands its lookup to KVSHELL2 when it
//    loads the library (UseLookupSymbol): the library's numbers are then the
//    program's, those that live only in memory too.
//
// The table part of this header is header-only on purpose: KVSHELL2 links
// nothing of the program and compiles it too. There it runs only when no
// lookup was handed over, and then with no table (numbers in memory).
//
// Icon identities:
//   "mime:<type>"   the desktop's icon for a MIME type ("mime:text/plain")
//   "icon:<name>"   a freedesktop icon name or the Icon= of a desktop entry
//   "file:<path>"   an image file drawn as it stands (.ico, .png, .svg)
// Number 0 is always "mime:application/octet-stream", the unknown file.

#include "platform/DesktopEntryFile.h"
#include "platform/FileRules.h"
#include "platform/XdgDirs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class QIcon;
class QPixmap;

namespace platform::iconindex {

inline const QString UnknownIdentity = QStringLiteral("mime:application/octet-stream");
inline constexpr const char *TableHeader = "# Korvane system image list 1";
/// The table's name in the program folder (written in this case).
inline const QString TableName = QStringLiteral("sysimage.lst");
/// The largest table read; a larger one gives no numbers. A line holds two
/// bytes at least, so a table holds fewer numbers than MemoryBase.
inline constexpr qint64 TableLimit = qint64(16) << 20;
/// The first number given only in memory: above every number a table can
/// hold, so that no entry the table gains meanwhile (from someone who can
/// write it) shares its number with an identity of this run's memory.
inline constexpr int MemoryBase = 1 << 24;
/// The function KVSHELL2 exports to take the program's lookup.
inline constexpr const char *UseLookupSymbol = "UseSystemImageList";
/// Why a file that does not begin with TableHeader is refused.
inline const QString NotATable = QStringLiteral("It does not begin with the header of an icon table");

/// Whether `number` holds for this run only: it lives in memory, and the
/// next run may give it to another icon, so no file may store it.
inline bool holdsForThisRunOnly(int number) { return number >= MemoryBase; }

/// A lookup handed from the module that keeps the table to one that does
/// not: the number of a UTF-8 identity, -1 when it has none.
using SharedLookup = int32_t (*)(const char *identity);

/// Told of the program folder's table when it is refused, with the reason
/// ("It is a named pipe, not a file"); the program hands it on to the file
/// seam's skip hook (platform::useIconTableOf), which reports it.
using RefusalReport = std::function<void(const QString &file, const QString &reason)>;
inline RefusalReport &refusalReport() {
    static RefusalReport report;
    return report;
}

/// The user's own table of earlier versions (config home
/// korvane/system-image-list, see platform/XdgDirs.h); only read now.
inline QString userTableFile() { return xdg::configHome() + QStringLiteral("/korvane/system-image-list"); }

namespace detail {

struct Table {
    enum class State {
        Unopened, // not yet known whether the table can be written
        Writable, // numbers are appended to the table
        InMemory, // new numbers live in memory (MemoryBase on)
    };
    QString file; // the program folder's table; "" for none
    State state = State::InMemory;
    QString baseFile;          // in memory: the file the base came from, or ""
    QStringList identities;    // the base: number n is identities[n]
    QStringList memory;        // number MemoryBase + k is memory[k]
    QHash<QString, int> index; // identity -> number, of both
    qint64 readBytes = 0;      // the base file's size when last read
    bool endsInLineBreak = true;
};

inline Table &table() {
    static Table t = [] {
        Table fresh;
        fresh.identities << UnknownIdentity;
        fresh.index.insert(UnknownIdentity, 0);
        return fresh;
    }();
    return t;
}

inline SharedLookup &sharedLookup() {
    static SharedLookup lookup = nullptr;
    return lookup;
}

/// Where a write to the table may fail in a test.
enum class Step { Open, Append };
/// A test hook: true makes that step fail on `file` as on a read-only file
/// system (tests run as root, whom permission bits do not stop).
inline std::function<bool(Step, const QString &file)> &writeFailure() {
    static std::function<bool(Step, const QString &)> hook;
    return hook;
}

inline bool writeFails(Step step, const QString &file) {
    if (!writeFailure() || !writeFailure()(step, file))
        return false;
    errno = EROFS;
    return true;
}

// A batch of lookups (a toolbar build): one open table for all of them and
// one sync at its end, instead of an open, a read and a sync per new icon.
struct Batch {
    int depth = 0;
    int fd = -1;
    QString file;
    bool unsynced = false;
};

inline Batch &batch() {
    static Batch b;
    return b;
}

/// How often the table was opened, read whole and synced (benchmarks and
/// tests watch the start's cost with them).
struct Counters {
    int opens = 0, reads = 0, syncs = 0;
};

inline Counters &counters() {
    static Counters c;
    return c;
}

// The first bytes of a table of no entry but number 0.
inline QByteArray emptyTableBytes() {
    return QByteArray(TableHeader) + '\n' + UnknownIdentity.toUtf8() + '\n';
}

inline void parse(Table &t, const QByteArray &bytes) {
    t.identities.clear();
    t.index.clear();
    for (qsizetype k = 0; k < t.memory.size(); ++k)
        t.index.insert(t.memory[k], MemoryBase + int(k));
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 1; i < lines.size(); ++i) { // line 0 is the header
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break; // the final line end
        const QString id = QString::fromUtf8(lines[i]);
        t.index.insert(id, int(t.identities.size()));
        t.identities << id;
    }
    t.endsInLineBreak = bytes.endsWith('\n');
}

// Reads the file from its start through an open descriptor, at most one
// byte more than `limit`.
inline QByteArray readAll(int fd, qint64 limit = TableLimit) {
    QByteArray bytes;
    char buf[8192];
    lseek(fd, 0, SEEK_SET);
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buf, n);
    }
    return bytes;
}

inline bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

inline bool lock(int fd, int kind) {
    while (flock(fd, kind) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Whether the table open at `fd` is not yet begun: empty, or holding no more
// than a start of its header and entry 0, as a crash of an earlier version
// left it between making the file and writing them. Such a table holds no
// number but 0 and is begun again; anything more is a table (or none of
// ours).
inline bool notYetBegun(int fd) {
    const QByteArray first = emptyTableBytes();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size >= first.size())
        return false;
    const QByteArray bytes = readAll(fd, first.size());
    return bytes.size() < first.size() && first.startsWith(bytes);
}

inline int openTable(const QString &file, bool writing, QString &refusal);

// The first bytes of a new table: the user's table of earlier versions when
// there is one, since the folder's files may hold its numbers; else the
// header and entry 0. The user's table is never the table open at `tableFd`
// itself (a link): waiting for its lock would wait for our own.
inline QByteArray newTableBytes(int tableFd) {
    QString refusal;
    const int fd = openTable(userTableFile(), false, refusal);
    if (fd >= 0) {
        struct stat user {
        }, own{};
        const bool other = ::fstat(fd, &user) == 0 && ::fstat(tableFd, &own) == 0 &&
                           (user.st_dev != own.st_dev || user.st_ino != own.st_ino);
        const QByteArray bytes = other && lock(fd, LOCK_SH) ? readAll(fd) : QByteArray();
        ::close(fd);
        if (bytes.size() <= TableLimit && bytes.startsWith(TableHeader))
            return bytes.endsWith('\n') ? bytes : bytes + '\n';
    }
    return emptyTableBytes();
}

// Makes the table `file` where nothing stands at its name yet, whole: its
// first bytes go into a file without a name in its folder, which gets the
// name only once they are on the disk, so that no crash leaves a table cut
// within them. The new table's descriptor; -1 where the file system makes
// no such file, or someone else made the table meanwhile (the caller then
// opens or makes it as before).
inline int createWhole(const QString &file) {
#ifdef O_TMPFILE
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // Whoever may change the folder's files may extend its table.
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0)
        ::fchmod(fd, 0644 | (st.st_mode & 0022));
    if (writeAll(fd, newTableBytes(fd))) {
        ++counters().syncs;
        const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(fd);
        if (::fsync(fd) == 0 && ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD,
                                         QFile::encodeName(file).constData(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
    }
    ::close(fd);
#else
    (void)file;
#endif
    return -1;
}

// Opens a table, for appending when `writing` (a missing one is made, whole,
// writable by whoever may write its folder, so that everyone who may change
// the folder's files may extend it). Only a regular file is opened, a link
// to one followed: the kind is checked before the open, so that no pipe or
// device is ever opened, and again on the descriptor, since the name may
// have been replaced in between. -1 when it cannot be opened; `refusal` then
// tells why a file of another kind is refused.
inline int openTable(const QString &file, bool writing, QString &refusal) {
    refusal.clear();
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        refusal = fs::notAFile(st.st_mode);
        return -1;
    }
    constexpr int Flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    bool created = false;
    if (!writing) {
        fd = ::open(name.constData(), O_RDONLY | Flags);
    } else if (!writeFails(Step::Open, file)) {
        if (::lstat(name.constData(), &st) != 0 && errno == ENOENT)
            fd = createWhole(file);
        if (fd < 0) {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | Flags, 0644);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST)
                fd = ::open(name.constData(), O_RDWR | O_CREAT | Flags, 0644);
        }
    }
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (!S_ISREG(st.st_mode))
            refusal = fs::notAFile(st.st_mode);
        ::close(fd);
        return -1;
    }
    struct stat folder {};
    if (created && ::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &folder) == 0)
        ::fchmod(fd, 0644 | (folder.st_mode & 0022));
    return fd;
}

// Reads a table whole into the base. False for one that is none of ours
// (refused rather than renumbered, `refusal` telling why) or that cannot be
// read.
inline bool readBase(Table &t, int fd, QString &refusal) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_size > TableLimit) {
        refusal = fs::tooLarge(TableLimit); // refused unread
        return false;
    }
    ++counters().reads;
    const QByteArray bytes = readAll(fd);
    if (bytes.size() > TableLimit) {
        refusal = fs::tooLarge(TableLimit);
        return false;
    }
    if (!bytes.startsWith(TableHeader)) {
        refusal = NotATable;
        return false;
    }
    parse(t, bytes);
    t.readBytes = bytes.size();
    return true;
}

// Brings the base up to the writable table through `fd`, beginning a table
// not yet begun first. The table only grows, so one that kept its size since
// it was read holds nothing new. False for a table that is none of ours
// (`refusal` tells why) or that could not be begun.
inline bool bringUpToDate(Table &t, int fd, QString &refusal) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (t.readBytes > 0 && st.st_size == t.readBytes)
        return true;
    if (!notYetBegun(fd))
        return readBase(t, fd, refusal);
    const QByteArray bytes = newTableBytes(fd);
    if (::ftruncate(fd, 0) != 0)
        return false;
    lseek(fd, 0, SEEK_SET);
    if (!writeAll(fd, bytes))
        return false;
    fsync(fd);
    ++counters().syncs;
    parse(t, bytes);
    t.readBytes = bytes.size();
    return true;
}

// The writable table opened and locked for a change: the batch's
// descriptor while a batch runs (opened once), else one of its own. -1 when
// it cannot be had (`refusal` tells why a file of another kind is refused).
inline int acquire(const QString &file, QString &refusal) {
    refusal.clear();
    Batch &b = batch();
    if (b.depth > 0 && b.fd >= 0 && b.file == file)
        return lock(b.fd, LOCK_EX) ? b.fd : -1;
    const int fd = openTable(file, true, refusal);
    if (fd < 0)
        return -1;
    if (!lock(fd, LOCK_EX)) {
        ::close(fd);
        return -1;
    }
    ++counters().opens;
    if (b.depth > 0 && b.fd < 0) {
        b.fd = fd;
        b.file = file;
    }
    return fd;
}

inline void release(int fd) {
    flock(fd, LOCK_UN);
    if (batch().fd != fd)
        ::close(fd);
}

// A new entry reaches the disk before its number is handed out, except in
// a batch, whose end syncs them all at once.
inline bool syncAppended(int fd) {
    if (batch().fd == fd) {
        batch().unsynced = true;
        return true;
    }
    ++counters().syncs;
    return fsync(fd) == 0;
}

// The table is refused for `reason`: told once, never read again nor
// written, and from now on numbers new to what was read of it live in
// memory (nothing was read of a table refused at its first look, whose
// numbers then mean nothing but entry 0).
inline void refuse(Table &t, const QString &reason) {
    if (refusalReport())
        refusalReport()(t.file, reason);
    t.state = Table::State::InMemory;
    t.baseFile.clear();
    if (t.readBytes == 0)
        parse(t, emptyTableBytes());
}

// From now on numbers new to the table live in memory. The base is what was
// read of the table already, else the folder's table as it stands, else the
// user's table of earlier versions, else entry 0 alone. A folder's table
// that is none of ours is refused.
inline void keepInMemory(Table &t) {
    t.state = Table::State::InMemory;
    if (t.readBytes > 0) {
        t.baseFile = t.file;
        return;
    }
    if (!t.file.isEmpty()) {
        for (const QString &file : {t.file, userTableFile()}) {
            QString refusal;
            const int fd = openTable(file, false, refusal);
            if (fd < 0) {
                if (!refusal.isEmpty() && file == t.file) {
                    refuse(t, refusal);
                    return;
                }
                continue;
            }
            const bool begun = lock(fd, LOCK_SH) && !notYetBegun(fd);
            const bool ours = begun && readBase(t, fd, refusal);
            ::close(fd);
            if (ours) {
                t.baseFile = file;
                return;
            }
            if (!refusal.isEmpty() && file == t.file) {
                refuse(t, refusal);
                return;
            }
        }
    }
    parse(t, emptyTableBytes());
}

// After a failed step on the table: refused for `refusal`, else (it cannot
// be written) kept in memory.
inline void afterFailure(Table &t, const QString &refusal) {
    if (refusal.isEmpty())
        keepInMemory(t);
    else
        refuse(t, refusal);
}

// Reads the base again when its file grew (someone who can write it added
// identities), so that numbers stored since then can be drawn.
inline void rereadBase(Table &t) {
    if (t.baseFile.isEmpty())
        return;
    QString refusal;
    const int fd = openTable(t.baseFile, false, refusal);
    if (fd < 0)
        return;
    struct stat st {};
    if (lock(fd, LOCK_SH) && ::fstat(fd, &st) == 0 && st.st_size > t.readBytes) {
        Table fresh;
        fresh.memory = t.memory;
        if (readBase(fresh, fd, refusal)) {
            t.identities = fresh.identities;
            t.index = fresh.index;
            t.readBytes = fresh.readBytes;
        }
    }
    ::close(fd);
}

// Appends `identity` to the writable table and gives its number; -1 when
// the table cannot be had, written or read (numbers then live in memory).
inline int appendToTable(Table &t, const QString &identity) {
    QString refusal;
    const int fd = acquire(t.file, refusal);
    if (fd < 0) {
        afterFailure(t, refusal);
        return -1;
    }
    if (!bringUpToDate(t, fd, refusal)) {
        release(fd);
        afterFailure(t, refusal);
        return -1;
    }
    t.state = Table::State::Writable;
    if (auto it = t.index.constFind(identity); it != t.index.cend()) {
        release(fd);
        return *it; // another process added it meanwhile
    }
    // A line cut short (a crash, a full disk) is ended first: read as an
    // entry of its own, it keeps the numbers after it where they are.
    const QByteArray line = (t.endsInLineBreak ? QByteArray() : QByteArray("\n")) + identity.toUtf8() + '\n';
    lseek(fd, 0, SEEK_END);
    int result = -1;
    if (!writeFails(Step::Append, t.file) && writeAll(fd, line) && syncAppended(fd)) {
        result = int(t.identities.size());
        t.index.insert(identity, result);
        t.identities << identity;
        t.readBytes += line.size();
        t.endsInLineBreak = true;
    }
    release(fd);
    if (result < 0)
        keepInMemory(t);
    return result;
}

} // namespace detail

/// Keeps the numbers in the table `file` (the program folder's table); ""
/// for none, in memory only. Forgets the numbers of the table used before.
inline void useTable(const QString &file) {
    detail::Table &t = detail::table();
    t = detail::Table{};
    t.file = file;
    if (file.isEmpty())
        detail::keepInMemory(t);
    else
        t.state = detail::Table::State::Unopened;
}

/// The table in use ("" for none).
inline QString tableFile() { return detail::table().file; }

/// From now on every number comes from `lookup`, the lookup of the module
/// that keeps the table (nullptr: this module's own again).
inline void shareLookup(SharedLookup lookup) { detail::sharedLookup() = lookup; }

/// Back to no table, no shared lookup and no test hook (tests).
inline void reset() {
    useTable({});
    shareLookup(nullptr);
    detail::writeFailure() = nullptr;
    refusalReport() = nullptr;
}

/// The number of `identity`, given a new one when it has none yet: at the
/// end of the table, or in memory where the table cannot be written or is
/// refused. -1 when the identity holds a line break.
inline int lookupOrAdd(const QString &identity) {
    if (identity.isEmpty() || identity.contains(u'\n') || identity.contains(u'\r'))
        return -1;
    if (const SharedLookup shared = detail::sharedLookup())
        return shared(identity.toUtf8().constData());
    detail::Table &t = detail::table();
    using State = detail::Table::State;
    if (auto it = t.index.constFind(identity); it != t.index.cend())
        return *it;
    if (t.state != State::InMemory) {
        const int n = detail::appendToTable(t, identity);
        if (n >= 0)
            return n;
        if (auto it = t.index.constFind(identity); it != t.index.cend())
            return *it;
    }
    const int n = MemoryBase + int(t.memory.size());
    t.memory << identity;
    t.index.insert(identity, n);
    return n;
}

/// The identity stored under `number`, or "" when there is none.
inline QString identityAt(int number) {
    detail::Table &t = detail::table();
    using State = detail::Table::State;
    if (number >= MemoryBase) {
        const qsizetype k = number - qsizetype(MemoryBase);
        return k < t.memory.size() ? t.memory[k] : QString();
    }
    if (number < 0)
        return {};
    if (number >= t.identities.size()) {
        if (t.state == State::InMemory) {
            detail::rereadBase(t);
        } else {
            QString refusal;
            const int fd = detail::acquire(t.file, refusal);
            const bool current = fd >= 0 && detail::bringUpToDate(t, fd, refusal);
            if (fd >= 0)
                detail::release(fd);
            if (current)
                t.state = State::Writable;
            else
                detail::afterFailure(t, refusal);
        }
    }
    return number < t.identities.size() ? t.identities[number] : QString();
}

/// Lookups made while one exists share one open table and one sync at its
/// end (a toolbar build asks for the icon of every button). Nests.
class TableBatch {
  public:
    TableBatch() { ++detail::batch().depth; }
    ~TableBatch() {
        detail::Batch &b = detail::batch();
        if (--b.depth > 0 || b.fd < 0)
            return;
        if (b.unsynced) {
            ++detail::counters().syncs;
            fsync(b.fd);
        }
        ::close(b.fd);
        b = detail::Batch{};
    }
    TableBatch(const TableBatch &) = delete;
    TableBatch &operator=(const TableBatch &) = delete;
};

inline bool isDesktopEntry(const QString &path) {
    return path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

/// The identity of an Icon= value: an absolute path is an image file,
/// anything else an icon name of the theme.
inline QString identityForIconValue(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("icon:application-x-executable");
    if (QDir::isAbsolutePath(value))
        return QStringLiteral("file:") + value;
    return QStringLiteral("icon:") + value;
}

/// The identity of a file or folder's icon, as a file manager shows it.
inline QString identityForPath(const QString &path) {
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("mime:inode/directory");
    if (isDesktopEntry(path) && info.isFile())
        return identityForIconValue(desktopentry::read(path).value(QStringLiteral("Icon")));
    if (path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive) && info.isFile())
        return QStringLiteral("file:") + info.absoluteFilePath();
    static const QMimeDatabase db;
    const QMimeType type =
        info.exists() ? db.mimeTypeForFile(info) : db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid())
        return UnknownIdentity;
    return QStringLiteral("mime:") + type.name();
}

} // namespace platform::iconindex

namespace platform {

/// Keeps the icon numbers in the table of the program folder `folder`
/// (iconindex::TableName, found there whatever its case).
void useIconTableOf(const QString &folder);

/// The program's lookup as KVSHELL2 takes it when the program loads it:
/// the number of a UTF-8 identity (iconindex::lookupOrAdd), -1 for none.
int32_t sharedIconLookup(const char *identity);

/// Display name, type name and icon number of a file, as the shell's file
/// information gives them.
struct ShellItemInfo {
    QString displayName; // a desktop entry's Name, else the file's name
    QString typeName;    // the MIME type's description ("Plain text document")
    int iconIndex = 0;   // number in the system image list
};

/// The information of `path`; an icon number of 0 when the table cannot
/// be reached.
ShellItemInfo shellItemInfo(const QString &path);

/// The icon number of a file or folder (0 when it cannot be had).
int iconIndexForPath(const QString &path);

/// The icon stored under `number` at `sizePx`; a null pixmap when the
/// number is beyond the list or its icon cannot be found, so that callers
/// draw their fallback icon.
QPixmap systemImage(int number, int sizePx);
/// The icon itself (null when there is none).
QIcon systemIcon(int number);

/// Makes sure the freedesktop icon theme is set: the offscreen platform
/// and bare window managers set none. Picks the desktop's theme when Qt
/// knows one, else Adwaita, Tango or hicolor, whichever is installed.
void ensureIconTheme();

} // namespace platform
