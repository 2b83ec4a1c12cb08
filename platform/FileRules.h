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
//    never followed, and so is anything else there but a folder.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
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

} // namespace platform::fs
