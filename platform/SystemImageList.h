#pragma once
// The system image list: one process-wide list of icons addressed by a
// number. Menu files and special-folder snapshots store those numbers as
// icon specs, so a number must mean the same icon in every run and in every
// module that hands numbers out (the program and the shell library
// KVSHELL2). The numbers therefore come from one append-only table file in
// the user's configuration folder, shared under a file lock: an identity,
// once given a number, keeps it for good.
//
// The table part of this header is header-only on purpose: KVSHELL2 links
// nothing of the program and includes it to read and extend the same table.
//
// Icon identities:
//   "mime:<type>"   the desktop's icon for a MIME type ("mime:text/plain")
//   "icon:<name>"   a freedesktop icon name or the Icon= of a desktop entry
//   "file:<path>"   an image file drawn as it stands (.ico, .png, .svg)
// Number 0 is always "mime:application/octet-stream", the unknown file.

#include "platform/DesktopEntryFile.h"
#include "platform/XdgDirs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class QIcon;
class QPixmap;

namespace platform::iconindex {

inline const QString UnknownIdentity = QStringLiteral("mime:application/octet-stream");
inline constexpr const char *TableHeader = "# Korvane system image list 1";

/// The table file: the config home's korvane/system-image-list (see
/// platform/XdgDirs.h), worked out at every call so a changed environment
/// takes effect at once.
inline QString tableFile() { return xdg::configHome() + QStringLiteral("/korvane/system-image-list"); }

namespace detail {

struct Cache {
    QString file;
    QStringList identities;
    QHash<QString, int> index;
    qint64 readBytes = 0; // the table's size when last read
};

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

inline Cache &cache() {
    static Cache c;
    return c;
}

inline void parse(Cache &c, const QByteArray &bytes) {
    c.identities.clear();
    c.index.clear();
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 1; i < lines.size(); ++i) { // line 0 is the header
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break; // the final line end
        const QString id = QString::fromUtf8(lines[i]);
        c.index.insert(id, int(c.identities.size()));
        c.identities << id;
    }
}

// Reads the whole table through an open descriptor.
inline QByteArray readAll(int fd) {
    QByteArray bytes;
    char buf[8192];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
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

// Opens and locks the table, creating it with its header and entry 0.
// -1 when it cannot be had.
inline int openLocked(const QString &file, int lockKind) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    while (flock(fd, lockKind) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

inline bool refresh(Cache &c, int fd) {
    ++counters().reads;
    QByteArray bytes = readAll(fd);
    if (!bytes.startsWith(TableHeader)) {
        if (!bytes.isEmpty())
            return false; // not our table: refuse rather than renumber it
        bytes = QByteArray(TableHeader) + '\n' + UnknownIdentity.toUtf8() + '\n';
        lseek(fd, 0, SEEK_END);
        if (!writeAll(fd, bytes))
            return false;
        fsync(fd);
        ++counters().syncs;
    }
    parse(c, bytes);
    c.readBytes = bytes.size();
    return true;
}

// Brings the cache up to the table: the table only grows, so one that kept
// its size since it was read holds nothing new.
inline bool bringUpToDate(Cache &c, int fd) {
    struct stat st {};
    if (c.readBytes > 0 && ::fstat(fd, &st) == 0 && st.st_size == c.readBytes)
        return true;
    return refresh(c, fd);
}

// The table opened and locked for a change: the batch's descriptor while a
// batch runs (opened once), else one of its own. -1 when it cannot be had.
inline int acquire(const QString &file) {
    Batch &b = batch();
    if (b.depth > 0 && b.fd >= 0 && b.file == file) {
        while (flock(b.fd, LOCK_EX) != 0)
            if (errno != EINTR)
                return -1;
        return b.fd;
    }
    const int fd = openLocked(file, LOCK_EX);
    if (fd < 0)
        return -1;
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

} // namespace detail

/// The number of `identity`, given a new one at the end of the table when
/// it has none yet. -1 when the table cannot be read or written, or when
/// the identity holds a line break.
inline int lookupOrAdd(const QString &identity) {
    if (identity.isEmpty() || identity.contains(u'\n') || identity.contains(u'\r'))
        return -1;
    detail::Cache &c = detail::cache();
    const QString file = tableFile();
    if (c.file != file) {
        c = detail::Cache{};
        c.file = file;
    }
    if (auto it = c.index.constFind(identity); it != c.index.cend())
        return *it;
    const int fd = detail::acquire(file);
    if (fd < 0)
        return -1;
    int result = -1;
    if (detail::bringUpToDate(c, fd)) {
        if (auto it = c.index.constFind(identity); it != c.index.cend()) {
            result = *it; // another process added it meanwhile
        } else {
            const QByteArray line = identity.toUtf8() + '\n';
            lseek(fd, 0, SEEK_END);
            if (detail::writeAll(fd, line) && detail::syncAppended(fd)) {
                result = int(c.identities.size());
                c.index.insert(identity, result);
                c.identities << identity;
                c.readBytes += line.size();
            }
        }
    }
    detail::release(fd);
    return result;
}

/// The identity stored under `number`, or "" when the table has none.
inline QString identityAt(int number) {
    detail::Cache &c = detail::cache();
    const QString file = tableFile();
    if (c.file != file) {
        c = detail::Cache{};
        c.file = file;
    }
    if (number >= 0 && number < c.identities.size())
        return c.identities[number];
    const int fd = detail::acquire(file);
    if (fd < 0)
        return {};
    detail::bringUpToDate(c, fd);
    detail::release(fd);
    return number >= 0 && number < c.identities.size() ? c.identities[number] : QString();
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
