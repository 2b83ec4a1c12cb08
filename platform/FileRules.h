#pragma once
// Which files Korvane reads and which it may replace, decided here once for
// the file seam (platform/FileSeam.h) and for the shell libraries, which
// write their own files without linking the seam (header-only on purpose,
// as platform/DesktopEntryFile.h):
//  - only regular files are read (the seam's reads check the kind); a
//    named pipe, socket, device or folder is refused with the reason
//    notAFile gives ("It is a named pipe, not a file"),
//  - a safe write renames its new file over one name, and that name may
//    hold only a regular file, or nothing (the new file is then made in
//    that existing folder). A symbolic link is written through: the name
//    replaced is the end of its chain of links, so the link stays; a pipe,
//    socket, device or folder there fails the write with the reason a read
//    gives, and stays as it was (a link to /dev/zero put where the
//    toolbar's position is kept must never let a write replace the device),
//  - a name that is Korvane's own scratch file (a cache) never leads
//    anywhere else: a link standing there is replaced by the new file,
//    never followed, and so is anything else there but a folder,
//  - every read is bounded (readRegularFile, below): the kind is looked at
//    before a non-blocking open and again on the descriptor, and no read
//    takes more than a limit that fits its caller.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {

/// How a safe write treats a symbolic link at the name it writes.
enum class Links {
    /// The link is written through: the file its chain of links ends at
    /// is replaced (or made), in that file's folder; the link stays.
    Follow,
    /// The name is Korvane's own scratch file: whatever stands there (a
    /// link, a pipe, ...), a folder aside, is replaced by the new file.
    Replace,
};

/// What a file of `mode` is, as Korvane's reports name it: "a file", "a
/// folder", "a named pipe", "a device", "a socket", "a link".
inline QLatin1String kindName(mode_t mode) {
    return QLatin1String(S_ISREG(mode)                    ? "a file"
                         : S_ISDIR(mode)                  ? "a folder"
                         : S_ISFIFO(mode)                 ? "a named pipe"
                         : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                         : S_ISSOCK(mode)                 ? "a socket"
                         : S_ISLNK(mode)                  ? "a link"
                                                          : "something else");
}

/// The reason a file of `mode` that is not a regular one is neither read
/// nor replaced: "It is a named pipe, not a file", "It is a device, not a
/// file", "It is a socket, not a file", "It is a folder, not a file".
inline QString notAFile(mode_t mode) {
    const bool named = S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode) || S_ISDIR(mode);
    return QStringLiteral("It is %1, not a file")
        .arg(named ? kindName(mode) : QLatin1String("not a regular file"));
}

/// The reason a file larger than a reader's `limit` (bytes) is not read:
/// "It is larger than 16777216 bytes".
inline QString tooLarge(qint64 limit) { return QStringLiteral("It is larger than %1 bytes").arg(limit); }

/// The name a safe write of `path` renames its new file over: `path`
/// itself, or with Links::Follow, when `path` is a symbolic link, the name
/// its chain of links ends at (which need not exist yet). Empty for a
/// chain that does not end (a loop).
inline QString writeTarget(const QString &path, Links links) {
    if (links == Links::Replace)
        return path;
    constexpr int MaxLinks = 40; // the kernel's own bound on a chain
    QString current = path;
    for (int hop = 0; hop <= MaxLinks; ++hop) {
        const QByteArray name = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(std::max<qsizetype>(qsizetype(st.st_size), 255) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return current; // changed meanwhile: the check before the rename decides
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        current = next.startsWith(u'/') ? next : QFileInfo(current).absolutePath() + u'/' + next;
    }
    return {};
}

/// Whether a safe write may rename its new file over `target` (the name
/// writeTarget gives): 0 when it may, else the error number that fails the
/// write, with `reason` set to notAFile's text for a kind of file that is
/// refused (left empty for others). Called just before the rename too: what
/// can still happen is that another program puts a pipe at the name between
/// this look and the rename, which Linux offers no rename to refuse.
inline int mayReplace(const QString &target, Links links, QString *reason = nullptr) {
    struct stat st {};
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno; // nothing there: the new file is made
    if (S_ISREG(st.st_mode))
        return 0;
    if (S_ISLNK(st.st_mode) && links == Links::Follow)
        return ELOOP; // a link put at the chain's end meanwhile: the chain did not end
    if (!S_ISDIR(st.st_mode) && links == Links::Replace)
        return 0;
    if (reason)
        *reason = notAFile(st.st_mode);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

/// A safe write for the shell libraries, which keep no copy of the seam:
/// `bytes` become the contents of `path` by a QSaveFile renamed over the
/// name writeTarget gives, under the rule of mayReplace (links followed).
/// False when the write fails or is refused; nothing is changed then.
inline bool saveFile(const QString &path, const QByteArray &bytes) {
    const QString target = writeTarget(path, Links::Follow);
    if (target.isEmpty() || mayReplace(target, Links::Follow) != 0)
        return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return mayReplace(target, Links::Follow) == 0 && file.commit();
}

// ---- bounded reads ----------------------------------------------------------
// The one reader of the seam and of the shell libraries. Only a regular file
// is read (a link to one is followed). Its kind is looked at before the open,
// so that no pipe or device is ever opened (a pipe's open waits for a writer,
// and opening some devices has effects of its own), and again on the open
// descriptor, since the name may have been replaced in between; O_NONBLOCK
// keeps that open from waiting on a pipe put there meanwhile. No read takes
// more than its limit, however large the file says it is or grows while read.

/// The size limit of a read that names none: far above any file Korvane
/// keeps (the icon library archive is the largest), far below what would
/// strain the machine.
constexpr qint64 DefaultReadLimit = qint64(64) << 20;

/// Whether a failure to reach a file means that nothing is there. Every
/// other failure (no permission, a loop of links) concerns a file that is
/// there: the reads tell it, and the seam's exists() says it is there.
inline bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

/// Why a bounded read handed back nothing.
struct ReadFailure {
    /// The system's error number: ENOENT or ENOTDIR when nothing is there,
    /// EISDIR for a folder, EINVAL for a file refused for its kind or size,
    /// any other for a file that is there and could not be read (no
    /// permission, a loop of links, a failing disk).
    int error = 0;
    /// The refusal's reason, and a folder's ("It is a folder, not a file");
    /// empty for the others.
    QString reason;
    /// True for a file refused for its kind or size.
    bool refused = false;

    bool missing() const { return isMissing(error); }
    /// What a report says: the reason, else the system's text.
    QString text() const { return reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : reason; }
};

namespace detail {

// Whether a file of `st` may be read under `limit`; `why` says why not.
inline bool readable(const struct stat &st, qint64 limit, ReadFailure &why) {
    if (S_ISDIR(st.st_mode))
        why = {EISDIR, notAFile(st.st_mode), false};
    else if (!S_ISREG(st.st_mode))
        why = {EINVAL, notAFile(st.st_mode), true};
    else if (st.st_size > limit)
        why = {EINVAL, tooLarge(limit), true};
    else
        return true;
    return false;
}

} // namespace detail

/// Opens `path` for reading when it is a regular file of at most `limit`
/// bytes (its size into `size`), else -1 with `why` set. The caller closes
/// the descriptor.
inline int openRegularFile(const QString &path, qint64 limit, ReadFailure &why, qint64 *size = nullptr) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        why = {errno, {}, false};
        return -1;
    }
    if (!detail::readable(st, limit, why))
        return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = {errno, {}, false};
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        why = {errno, {}, false};
        ::close(fd);
        return -1;
    }
    if (!detail::readable(st, limit, why)) {
        ::close(fd);
        return -1;
    }
    if (size)
        *size = st.st_size;
    return fd;
}

/// Reads up to `count` bytes, fewer only at the end of the file; -1 on an
/// error, with `why` set.
inline qsizetype readUpTo(int fd, char *into, qsizetype count, ReadFailure &why) {
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = ::read(fd, into + filled, size_t(count - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = {errno, {}, false};
            return -1;
        }
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

/// The whole file at `path`, or nothing, with `why` set, when it is
/// missing, is no regular file, holds more than `limit` bytes (refused
/// before anything is read when its size says so) or cannot be read.
inline std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit,
                                                 ReadFailure *why = nullptr) {
    ReadFailure ignored;
    ReadFailure &failure = why ? *why : ignored;
    qint64 size = 0;
    const int fd = openRegularFile(path, limit, failure, &size);
    if (fd < 0)
        return std::nullopt;
    // The size said at the open is only a hint: a file may grow meanwhile,
    // and some (those of /proc) say 0 and hold more. One byte beyond the
    // size read at once tells the end; one byte beyond the limit tells a
    // file that is too large.
    QByteArray bytes;
    qsizetype filled = 0;
    for (;;) {
        if (bytes.size() == filled)
            bytes.resize(
                std::min<qint64>(limit + 1, filled == 0 ? (size > 0 ? size + 1 : 4096) : qint64(filled) * 2));
        const qsizetype got = readUpTo(fd, bytes.data() + filled, bytes.size() - filled, failure);
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        filled += got;
        if (filled > limit) {
            ::close(fd);
            failure = {EINVAL, tooLarge(limit), true};
            return std::nullopt;
        }
        if (filled < bytes.size())
            break;
    }
    ::close(fd);
    bytes.truncate(filled);
    return bytes;
}

/// How a file left unread is told on standard error, by the program's
/// skip hook and by the shell libraries alike.
inline QString skippedFileText(const QString &path, const QString &reason) {
    return QStringLiteral("Korvane skipped \"%1\": %2.").arg(path, reason);
}

/// Writes one line of Korvane's on standard error: "korvane: <line>".
inline void toStandardError(const QString &line) {
    std::fprintf(stderr, "korvane: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

/// Tells once a run for each file that it was left unread (skippedFileText
/// on standard error): a file read again and again is named only once.
inline void tellSkippedOnce(const QString &path, const QString &reason) {
    static std::mutex guard;
    static QSet<QString> told;
    const std::lock_guard<std::mutex> lock(guard);
    if (told.contains(path))
        return;
    told.insert(path);
    toStandardError(skippedFileText(path, reason));
}

} // namespace platform::fs
