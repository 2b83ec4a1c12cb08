#pragma once
// Which files Korvane reads and which it may replace, decided here once for
// the file seam (platform/FileSeam.h) and for the shell libraries, which
// write their own files without linking the seam (header-only on purpose,
// as platform/DesktopEntryFile.h):
//  - only regular files are read (the seam's reads check the kind); a
//    named pipe, socket, device or folder is refused with the reason
//    notAFile gives ("It is a named pipe, not a file"),
//  - a safe write renames its new file over one name, and what may stand
//    there depends on the name alone (linksAt, below, holds the one list):
//    - a file of the user's set-up (the settings, the menu files, ...) is
//      written through a symbolic link: the name replaced is the end of
//      its chain of links, so the link stays. That name may hold only a
//      regular file, or nothing (the new file is then made in that existing
//      folder); a pipe, socket, device or folder there fails the write with
//      the reason a read gives, and stays as it was (a link to /dev/zero
//      put where the toolbar's position is kept must never let a write
//      replace the device),
//    - every other file Korvane writes is its own (a listing, a cache, a
//      scratch file): a link standing at its name never leads anywhere
//      else, it is replaced by the new file, and so is anything else there
//      but a folder. Such a file is read back only where a regular file
//      stands at the name itself (Reach::NameOnly),
//  - every read is bounded (readRegularFile, below): the kind is looked at
//    before a non-blocking open and again on the descriptor, and no read
//    takes more than a limit that fits its caller.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {

/// How a safe write treats a symbolic link at the name it writes; linksAt
/// decides it for every name.
enum class Links {
    /// The link is written through: the file its chain of links ends at
    /// is replaced (or made), in that file's folder; the link stays.
    Follow,
    /// The name is Korvane's own file: whatever stands there (a link, a
    /// pipe, ...), a folder aside, is replaced by the new file.
    Replace,
};

/// How a safe write of `path` treats a link at its name, by the name alone
/// (ignoring case, as the program folder's names are found). The one list
/// of the files a link at whose name is the user's set-up, written through:
/// the user's settings, menus and choices, which a set-up may keep
/// elsewhere (a read-only install with these files linked into a folder of
/// the user's, as Menus/ and Icons/ may be links to folders), and the two
/// files in the user's own config home, where only the user puts links (a
/// set-up that keeps its dotfiles elsewhere links them in):
///  - "kvane300.dat" the options, "toolbarp.dat" the toolbar's position,
///  - "mainmenu.dat" the main button's menu, and every "*.mnu" and "*.btn",
///    the menu and single-button files,
///  - "netsrch.ini" the search engines, which the user may edit, and
///    "nsearch.dat" the Net Search history,
///  - "openurl.ini" and "httpicon.ini", the browser and the web-link icon
///    chosen in the Customize window,
///  - "sysimage.lst" the icon table, whose own writer
///    (platform/SystemImageList.h) extends only a file that begins with the
///    table's header, so a link there leads it into nothing but a table,
///  - "servers.conf" the shell-link library's registration and
///    "Korvane.desktop" the start-up entry, in the user's config home.
/// Every other file Korvane writes is its own, made again from what it
/// stands for or scratch (the menus' listings "*.mfd" and the special
/// folders' snapshots beside them, "sfdata.dat", "tempurl.url",
/// "temphtml.htm", "httpicon.htm", the icons unpacked from the library, the
/// icon Library's caches, the splash picture, the menu sets' stage files
/// and markers, the shortcuts made for folders without a path, the first
/// start's probes and marks): anyone who may write the program folder
/// could put a link there, and the next person to write the file would
/// replace the file it names, with their own rights.
inline Links linksAt(const QString &path) {
    static constexpr const char *WrittenThrough[] = {
        "kvane300.dat", "toolbarp.dat", "mainmenu.dat", "netsrch.ini",  "nsearch.dat",
        "openurl.ini",  "httpicon.ini", "sysimage.lst", "servers.conf", "Korvane.desktop",
    };
    const QStringView name = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
    for (const char *through : WrittenThrough)
        if (name.compare(QLatin1String(through), Qt::CaseInsensitive) == 0)
            return Links::Follow;
    const bool menuFile = name.endsWith(QLatin1String(".mnu"), Qt::CaseInsensitive) ||
                          name.endsWith(QLatin1String(".btn"), Qt::CaseInsensitive);
    return menuFile ? Links::Follow : Links::Replace;
}

/// Which file a read takes at a name.
enum class Reach {
    /// The regular file a chain of links ends at, or the one at the name.
    ThroughLinks,
    /// Only a regular file standing at the name itself: the reads of
    /// Korvane's own files (linksAt's Links::Replace), where a link is none
    /// of them and is refused ("It is a link, not a file").
    NameOnly,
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
/// file", "It is a socket, not a file", "It is a folder, not a file", and
/// for a link where only a file at the name itself is read, "It is a link,
/// not a file".
inline QString notAFile(mode_t mode) {
    const bool named =
        S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode) || S_ISDIR(mode) || S_ISLNK(mode);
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

/// The start of the names of safe writes' temporary files, six characters
/// after it; a start of the program removes those a killed write left
/// (the seam's removeStaleTemporaries), never one a write still holds.
inline const QString TemporaryPrefix = QStringLiteral(".kvtmp-");

/// Whether `name` is one a safe write gives its temporary file: exactly
/// TemporaryPrefix and six letters or digits, as QTemporaryFile fills the
/// template's "XXXXXX" (the case counts).
inline bool isTemporaryName(QStringView name) {
    constexpr qsizetype Filled = 6;
    if (name.size() != TemporaryPrefix.size() + Filled || !name.startsWith(TemporaryPrefix))
        return false;
    return std::all_of(name.end() - Filled, name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

/// A safe write for the shell libraries, which keep no copy of the seam,
/// by the seam's rules: `bytes` go into a temporary file beside the name
/// writeTarget gives (with the links linksAt gives for `path`), held locked,
/// synced and renamed over that name under the rule of mayReplace. The
/// rename replaces a link standing at that name itself, never the file it
/// leads to (a QSaveFile would write through it). The replaced file keeps
/// its permissions; a new one gets 0644. False when the write fails or is
/// refused; nothing is changed then.
inline bool saveFile(const QString &path, const QByteArray &bytes) {
    const Links links = linksAt(path);
    const QString target = writeTarget(path, links);
    if (target.isEmpty() || mayReplace(target, links) != 0)
        return false;
    QTemporaryFile file(QFileInfo(target).absolutePath() + u'/' + TemporaryPrefix + QStringLiteral("XXXXXX"));
    if (!file.open())
        return false;
    ::flock(file.handle(), LOCK_EX | LOCK_NB);
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return false;
    const QByteArray name = QFile::encodeName(target);
    struct stat st {};
    const bool replacesFile = ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
    ::fchmod(file.handle(), replacesFile ? (st.st_mode & 07777) : 0644);
    if (mayReplace(target, links) != 0 ||
        ::rename(QFile::encodeName(file.fileName()).constData(), name.constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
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
/// bytes (its size into `size`), else -1 with `why` set; with
/// Reach::NameOnly only where that file stands at the name itself (looked
/// at without following a link, and opened with O_NOFOLLOW, so a link put
/// there meanwhile fails the open). The caller closes the descriptor.
inline int openRegularFile(const QString &path, qint64 limit, ReadFailure &why, qint64 *size = nullptr,
                           Reach reach = Reach::ThroughLinks) {
    const QByteArray name = QFile::encodeName(path);
    const bool nameOnly = reach == Reach::NameOnly;
    struct stat st {};
    if ((nameOnly ? ::lstat(name.constData(), &st) : ::stat(name.constData(), &st)) != 0) {
        why = {errno, {}, false};
        return -1;
    }
    if (!detail::readable(st, limit, why))
        return -1;
    const int fd =
        ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (nameOnly ? O_NOFOLLOW : 0));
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
/// before anything is read when its size says so) or cannot be read; with
/// Reach::NameOnly, also when a link stands at the name.
inline std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit,
                                                 ReadFailure *why = nullptr,
                                                 Reach reach = Reach::ThroughLinks) {
    ReadFailure ignored;
    ReadFailure &failure = why ? *why : ignored;
    qint64 size = 0;
    const int fd = openRegularFile(path, limit, failure, &size, reach);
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
