#include "platform/FileSeam.h"

#include "platform/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {
namespace {

FailureHook g_hook;
SkipHook g_skipHook;
thread_local int g_lastErrno = 0;
thread_local QString g_lastReason; // a reason no error number names
thread_local QString g_lastPath;

// Remembers why an operation on `path` failed and answers false for it.
bool failed(int error, const QString &path) {
    g_lastErrno = error != 0 ? error : EIO;
    g_lastReason.clear();
    g_lastPath = path;
    return false;
}

bool injected(Op op, const QString &path) {
    if (!g_hook || !g_hook(op, path))
        return false;
    return !failed(EIO, path);
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// A name as read from a folder, and whether the text reads back to the
// same bytes (a name that is no valid UTF-8 decodes with replacement
// characters). Plain ASCII names, nearly all of them, read the same in
// every encoding and skip the decoder's set-up.
QString decodedName(const char *raw, bool &exact) {
    const size_t n = std::strlen(raw);
    exact = true;
    for (size_t i = 0; i < n; ++i)
        if (uchar(raw[i]) >= 0x80) {
            QString name = QFile::decodeName(raw);
            exact = QFile::encodeName(name) == QByteArrayView(raw, qsizetype(n));
            return name;
        }
    return QString::fromLatin1(raw, qsizetype(n));
}

// A file a read will not take: remembered as the last failure and told to
// the skip hook. Answers -1, the descriptor of no file.
int refuse(const QString &path, const QString &reason) {
    failed(EINVAL, path);
    g_lastReason = reason;
    if (g_skipHook)
        g_skipHook(path, reason);
    return -1;
}

// A file that is there and could not be read (no permission, a loop of
// links, a failing disk) is told to the skip hook like a refused one, with
// the system's reason; a missing file and a folder are plain failures.
int unreadable(int error, const QString &path) {
    failed(error, path);
    if (error == EISDIR) {
        g_lastReason = notAFile(S_IFDIR);
        return -1;
    }
    if (!isMissing(error) && g_skipHook)
        g_skipHook(path, lastError());
    return -1;
}

// A read the test hook makes fail: a file that is there then counts as
// unreadable (as one without permission, which tests running as root
// cannot make), a missing one as missing.
bool injectedRead(const QString &path) {
    if (!injected(Op::Read, path))
        return false;
    struct stat st {};
    if (::lstat(native(path).constData(), &st) == 0)
        unreadable(EIO, path);
    return true;
}

// A failure of the shared reader (platform/FileRules.h), remembered as the
// last failure and told by this seam's rule: a refused file and one that is
// there but could not be read go to the skip hook; a missing file and a
// folder do not. Answers -1, the descriptor of no file.
int told(const ReadFailure &why, const QString &path) {
    return why.refused ? refuse(path, why.reason) : unreadable(why.error, path);
}

// Opens `path` for reading by the shared rule, else -1, told.
int openRegular(const QString &path, qint64 limit, qint64 *size = nullptr) {
    ReadFailure why;
    const int fd = openRegularFile(path, limit, why, size);
    return fd >= 0 ? fd : told(why, path);
}

// Reads `path` whole by the shared rule and reach; a failure is told.
std::optional<QByteArray> readWhole(const QString &path, qint64 limit, Reach reach) {
    if (injectedRead(path))
        return std::nullopt;
    ReadFailure why;
    std::optional<QByteArray> bytes = readRegularFile(path, limit, &why, reach);
    if (!bytes)
        told(why, path);
    return bytes;
}

// Reads up to `count` bytes, fewer only at the end of the file; -1 on an
// error, its reason remembered and told.
qsizetype readFully(int fd, char *into, qsizetype count, const QString &path) {
    ReadFailure why;
    const qsizetype got = readUpTo(fd, into, count, why);
    return got >= 0 ? got : told(why, path);
}

} // namespace

QString lastError() {
    if (!g_lastReason.isEmpty())
        return g_lastReason;
    return QString::fromLocal8Bit(std::strerror(g_lastErrno != 0 ? g_lastErrno : EIO));
}

QString lastFailedPath() { return g_lastPath; }

void setSkipHook(SkipHook hook) { g_skipHook = std::move(hook); }

void tellSkipped(const QString &path, const QString &reason) {
    if (g_skipHook)
        g_skipHook(path, reason);
}

void setFailureHook(FailureHook hook) { g_hook = std::move(hook); }
void clearFailureHook() { g_hook = nullptr; }

QString withSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

QString withoutSlash(const QString &path) {
    QString name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    return name;
}

QString join(const QString &folder, const QString &name) {
    if (folder.isEmpty())
        return name;
    QString n = name;
    while (n.startsWith(u'/'))
        n.remove(0, 1);
    return withSlash(folder) + n;
}

bool wildcardMatch(const QString &pattern, const QString &name) {
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    // Iterative matcher with one backtrack point: linear in practice, no
    // regular expression built per call on the folder-listing hot path.
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

QStringList list(const QString &folder, const QString &pattern, Kind kind) {
    QStringList names;
    if (injected(Op::List, folder))
        return names;
    DIR *dir = opendir(native(folder).constData());
    if (!dir)
        return names;
    const QByteArray base = native(withSlash(folder));
    while (dirent *e = readdir(dir)) {
        const char *raw = e->d_name;
        if (!strcmp(raw, ".") || !strcmp(raw, ".."))
            continue;
        const QString name = QFile::decodeName(raw);
        if (!wildcardMatch(pattern, name))
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            isDir = ::stat((base + raw).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if ((kind == Kind::Files && isDir) || (kind == Kind::Folders && !isDir))
            continue;
        names << name;
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

QVector<Entry> listEntries(const QString &folder) {
    QVector<Entry> entries;
    if (injected(Op::List, folder))
        return entries;
    DIR *dir = opendir(native(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
    if (!dir)
        return entries;
    const int fd = dirfd(dir);
    while (dirent *e = readdir(dir)) {
        const char *raw = e->d_name;
        if (!strcmp(raw, ".") || !strcmp(raw, ".."))
            continue;
        struct stat st {};
        if (::fstatat(fd, raw, &st, 0) != 0)
            continue;
        bool exact = true;
        QString name = decodedName(raw, exact);
        const int bits = attributeBits(st.st_mode, name);
        entries.append(Entry{std::move(name), bits, exact});
    }
    closedir(dir);
    return entries;
}

QString findName(const QString &folder, const QString &name) {
    if (QFileInfo::exists(join(folder, name)))
        return name;
    DIR *dir = opendir(native(folder).constData());
    if (!dir)
        return {};
    QString found;
    while (dirent *e = readdir(dir)) {
        const QString candidate = QFile::decodeName(e->d_name);
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
            found = candidate;
            break;
        }
    }
    closedir(dir);
    return found;
}

QString resolve(const QString &folder, const QString &name) {
    const QString found = findName(folder, name);
    return join(folder, found.isEmpty() ? name : found);
}

bool exists(const QString &path) {
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 || !isMissing(errno);
}

bool isFolder(const QString &path) {
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

qint64 size(const QString &path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

std::optional<QByteArray> read(const QString &path, qint64 limit) {
    return readWhole(path, limit, Reach::ThroughLinks);
}

std::optional<QByteArray> readOwn(const QString &path, qint64 limit) {
    return readWhole(path, limit, Reach::NameOnly);
}

bool isOwnFile(const QString &path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<QByteArray> readHead(const QString &path, qsizetype count) {
    if (injectedRead(path))
        return std::nullopt;
    const int fd = openRegular(path, std::numeric_limits<qint64>::max());
    if (fd < 0)
        return std::nullopt;
    QByteArray head(std::max<qsizetype>(0, count), Qt::Uninitialized);
    const qsizetype got = readFully(fd, head.data(), head.size(), path);
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    head.truncate(got);
    return head;
}

bool readInPieces(const QString &path, qsizetype pieceSize, const std::function<bool(QByteArrayView)> &take) {
    if (injectedRead(path))
        return false;
    const int fd = openRegular(path, std::numeric_limits<qint64>::max());
    if (fd < 0)
        return false;
    QByteArray piece(std::max<qsizetype>(1, pieceSize), Qt::Uninitialized);
    bool whole = true;
    for (;;) {
        const qsizetype filled = readFully(fd, piece.data(), piece.size(), path);
        if (filled < 0) {
            whole = false;
            break;
        }
        if (filled > 0 && !take(QByteArrayView(piece.constData(), filled))) {
            whole = false;
            break;
        }
        if (filled < piece.size())
            break;
    }
    ::close(fd);
    return whole;
}

namespace {

// A safe write that may not replace what stands at `target`: failed with
// the reason a read of it would give.
bool refusedWrite(const QString &target, Links links, const QString &path) {
    QString reason;
    const int error = mayReplace(target, links, &reason);
    if (error == 0)
        return false;
    failed(error, path);
    g_lastReason = reason;
    return true;
}

} // namespace

bool writeSafely(const QString &path, const QByteArray &bytes, Sync sync) {
    if (injected(Op::Write, path))
        return false;
    const Links links = linksAt(path);
    const QString target = writeTarget(path, links);
    if (target.isEmpty())
        return failed(ELOOP, path);
    // Looked at first, so that nothing is written beside a device or a pipe
    // that the write may not replace, and again just before the rename.
    if (refusedWrite(target, links, path))
        return false;
    const QFileInfo info(target);
    QTemporaryFile tmp(info.absolutePath() + u'/' + TemporaryPrefix + QStringLiteral("XXXXXX"));
    tmp.setAutoRemove(true);
    errno = 0;
    if (!tmp.open())
        return failed(errno, path);
    // Held until the rename: a start of the program removes only the
    // temporaries nobody holds (removeStaleTemporaries).
    ::flock(tmp.handle(), LOCK_EX | LOCK_NB);
    errno = 0;
    if (tmp.write(bytes) != bytes.size() || !tmp.flush() || (sync == Sync::Yes && ::fsync(tmp.handle()) != 0))
        return failed(errno, path);
    // Keep the replaced file's permissions; a fresh file gets the usual 0644.
    struct stat st {};
    const bool replacesFile = ::lstat(native(target).constData(), &st) == 0 && S_ISREG(st.st_mode);
    ::fchmod(tmp.handle(), replacesFile ? (st.st_mode & 07777) : 0644);
    if (injected(Op::Rename, path) || refusedWrite(target, links, path))
        return false;
    if (::rename(native(tmp.fileName()).constData(), native(target).constData()) != 0)
        return failed(errno, path);
    tmp.setAutoRemove(false);
    tmp.close();
    return true;
}

QString freeName(const QString &folder, const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = stem + u'~' + QString::number(n) + ext;
        if (findName(folder, candidate).isEmpty())
            return candidate;
    }
}

bool writeCanonical(const QString &folder, const QString &canonicalName, const QByteArray &bytes,
                    QStringList *keptAs) {
    // What readers found under this name until now: the exact-case file,
    // else an entry in another case.
    const QString current = findName(folder, canonicalName);
    const std::optional<QByteArray> replaced =
        current.isEmpty() ? std::optional<QByteArray>() : read(join(folder, current));
    if (!writeSafely(join(folder, canonicalName), bytes))
        return false;
    // Compare names, not patterns: a name may hold '*' or '?'.
    for (const QString &other : list(folder, QStringLiteral("*"), Kind::Files)) {
        if (other == canonicalName || other.compare(canonicalName, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = join(folder, other);
        const std::optional<QByteArray> twin = read(path);
        if (twin && replaced && *twin == *replaced) {
            remove(path);
            continue;
        }
        // Never dropped unread or unlike: another file that only shares
        // the name ignoring case moves aside to a name of its own.
        const QString kept = freeName(folder, other);
        if (rename(path, join(folder, kept)) && keptAs)
            keptAs->append(kept);
    }
    return true;
}

bool remove(const QString &path) {
    if (injected(Op::Remove, path))
        return false;
    return ::unlink(native(path).constData()) == 0 || failed(errno, path);
}

namespace {

// The name itself, never what a trailing '/' would resolve through a link.
QByteArray bareName(const QString &path) { return native(withoutSlash(path)); }

// Removes everything in the folder open as `folderFd` (named `folder`),
// each entry looked at where it stands (a link not followed) and removed
// relative to the folder's descriptor, so that no name met on the way is
// resolved through a link, even one put there meanwhile.
bool removeEntries(int folderFd, const QString &folder) {
    const int listFd = ::dup(folderFd); // fdopendir takes the descriptor it lists
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listFd >= 0)
            ::close(listFd);
        return failed(error, folder);
    }
    // Read whole before anything goes: removing while reading may skip names.
    QList<QByteArray> names;
    while (dirent *e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names << QByteArray(e->d_name);
    closedir(dir);
    for (const QByteArray &name : names) {
        const QString path = join(folder, QFile::decodeName(name));
        if (injected(Op::Remove, path))
            return false;
        struct stat st {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return failed(errno, path);
        }
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT)
                return failed(errno, path);
            continue;
        }
        // O_NOFOLLOW: a folder replaced by a link since the look fails here.
        const int sub = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            return failed(errno, path);
        const bool emptied = removeEntries(sub, path);
        ::close(sub);
        if (!emptied)
            return false;
        if (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return failed(errno, path);
    }
    return true;
}

} // namespace

bool removeTree(const QString &path) {
    if (injected(Op::Remove, path))
        return false;
    const QByteArray name = bareName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT || failed(errno, path);
    if (!S_ISDIR(st.st_mode))
        return ::unlink(name.constData()) == 0 || failed(errno, path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failed(errno, path);
    const bool emptied = removeEntries(fd, path);
    ::close(fd);
    return emptied && (::rmdir(name.constData()) == 0 || failed(errno, path));
}

bool renameNoReplace(const QString &from, const QString &to) {
    if (injected(Op::Rename, from) || injected(Op::Rename, to))
        return false;
    const QByteArray source = bareName(from), target = bareName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return failed(errno, from);
    // A file system without the kernel's refusal: looked at just before.
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0)
        return failed(EEXIST, from);
    return ::rename(source.constData(), target.constData()) == 0 || failed(errno, from);
}

bool rename(const QString &from, const QString &to) {
    if (injected(Op::Rename, from) || injected(Op::Rename, to))
        return false;
    return ::rename(native(from).constData(), native(to).constData()) == 0 || failed(errno, from);
}

bool makeFolder(const QString &path) {
    if (injected(Op::MakeDir, path))
        return false;
    errno = 0;
    return QDir().mkpath(path) || failed(errno, path);
}

bool syncFileSystemOf(const QString &folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno, folder);
    const bool synced = ::syncfs(fd) == 0 || failed(errno, folder);
    ::close(fd);
    return synced;
}

bool copy(const QString &from, const QString &to) {
    const auto bytes = read(from);
    return bytes && writeSafely(to, *bytes);
}

bool linkOrCopy(const QString &from, const QString &to) {
    if (injected(Op::Rename, from) || injected(Op::Rename, to))
        return false;
    if (::link(native(from).constData(), native(to).constData()) == 0)
        return true;
    const int error = errno;
    if (error != EPERM && error != EXDEV && error != EMLINK && error != ENOTSUP && error != EOPNOTSUPP)
        return failed(error, from);
    return copy(from, to);
}

QStringList removeStaleTemporaries(const QString &folder) {
    QStringList removed;
    for (const QString &name : list(folder, TemporaryPrefix + QStringLiteral("??????"))) {
        if (!isTemporaryName(name)) // the pattern ignores case and takes any character
            continue;
        const QString path = join(folder, name);
        const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only a regular file of the user's that no write holds: a folder
        // shared with others (where a set-up file's link leads) may hold
        // theirs.
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && remove(path))
            removed << name;
        ::close(fd);
    }
    return removed;
}

QStringList writtenThroughFolders(const QString &folder) {
    QStringList folders;
    DIR *dir = opendir(native(folder).constData());
    if (!dir)
        return folders;
    const QString here = QDir::cleanPath(QFileInfo(withoutSlash(folder)).absoluteFilePath());
    while (dirent *e = readdir(dir)) {
        struct stat st {};
        const bool link =
            e->d_type == DT_LNK ||
            (e->d_type == DT_UNKNOWN && ::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISLNK(st.st_mode));
        const QString path = join(folder, QFile::decodeName(e->d_name));
        if (!link || linksAt(path) != Links::Follow)
            continue;
        const QString target = writeTarget(path, Links::Follow);
        const QString into = target.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(target).absolutePath());
        if (!into.isEmpty() && into != here && !folders.contains(into))
            folders << into;
    }
    closedir(dir);
    return folders;
}

} // namespace platform::fs
