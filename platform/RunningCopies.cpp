#include "platform/RunningCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

// The whole of a small file of the kernel's (a process's status, a
// descriptor's fdinfo), read until its end; at most `limit` bytes.
QByteArray kernelText(const char *path, qsizetype limit) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char buffer[8192];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text.left(limit);
}

// What a process's status file says of its users: "Uid:" then the real,
// effective, saved and file-system user.
bool usersOf(qint64 pid, uid_t &real, uid_t &effective) {
    const QByteArray status = kernelText(("/proc/" + QByteArray::number(pid) + "/status").constData(), 8192);
    const qsizetype at = status.startsWith("Uid:") ? 0 : status.indexOf("\nUid:");
    if (at < 0)
        return false;
    const qsizetype start = status.indexOf(':', at) + 1;
    const QList<QByteArray> ids =
        status.mid(start, status.indexOf('\n', start) - start).simplified().split(' ');
    bool realOk = false, effectiveOk = false;
    if (ids.size() < 2)
        return false;
    real = uid_t(ids[0].toULong(&realOk));
    effective = uid_t(ids[1].toULong(&effectiveOk));
    return realOk && effectiveOk;
}

// As the kernel's lists of locks print a file: "%02x:%02x:%lu".
QByteArray lockedFileName(const struct stat &st) {
    return QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
           QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
           QByteArray::number(quint64(st.st_ino));
}

// What /proc/PID/fd reads for a file removed since it was opened.
constexpr char Removed[] = " (deleted)";

// A lock file of the display's key, as this start names it: the path, as
// long as its folder is a real folder of this user's that nobody else may
// write (what another user puts at the name, a link or a hard link to
// another display's lock, is never taken for it), and the spellings by
// which /proc/PID/fd may read it once it is removed (the kernel gives the
// path it opened, its folders' links resolved).
struct LockFile {
    QByteArray path;
    QList<QByteArray> spellings;
};

bool isOwnClosedFolder(const QString &folder) {
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

LockFile lockFileAt(const QString &path) {
    const QFileInfo info(path);
    LockFile file{isOwnClosedFolder(info.path()) ? QFile::encodeName(path) : QByteArray(),
                  {QFile::encodeName(QDir::cleanPath(path))}};
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    const QByteArray resolved = QFile::encodeName(folder + u'/' + info.fileName());
    if (!folder.isEmpty() && !file.spellings.contains(resolved))
        file.spellings << resolved;
    return file;
}

// Whether the file a descriptor opens (`target` as /proc/PID/fd reads it,
// `open` the file itself) is one of `files`: the file now at its name
// (never one a link there leads to), or one removed since that bore it.
bool isOneOf(const QByteArray &target, const struct stat &open, const QList<LockFile> &files) {
    if (!S_ISREG(open.st_mode))
        return false;
    const bool removed = open.st_nlink == 0 && target.endsWith(Removed);
    const QByteArray removedName = target.chopped(removed ? qsizetype(sizeof Removed - 1) : 0);
    for (const LockFile &file : files) {
        struct stat at {};
        if (!file.path.isEmpty() && ::lstat(file.path.constData(), &at) == 0 && S_ISREG(at.st_mode) &&
            at.st_dev == open.st_dev && at.st_ino == open.st_ino)
            return true;
        if (removed && file.spellings.contains(removedName))
            return true;
    }
    return false;
}

// Whether the descriptor whose fdinfo is at `info` holds an exclusive
// flock(2) lock on `open`, the file it opens: "lock:\t1: FLOCK  ADVISORY
// WRITE 4242 00:2c:1234 0 EOF" (the locks held through that open file).
bool holdsExclusiveLock(const QByteArray &info, const struct stat &open) {
    const QByteArray file = lockedFileName(open);
    for (const QByteArray &line : kernelText(info.constData(), 64 * 1024).split('\n')) {
        if (!line.startsWith("lock:"))
            continue;
        const QList<QByteArray> fields = line.mid(5).simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[3] == "WRITE" && fields[5] == file)
            return true;
    }
    return false;
}

// Whether process `pid`, through a descriptor of its own, holds the lock
// of `locks`, as the kernel shows that process's descriptors.
bool holdsLockOf(qint64 pid, const RunningCopyLocks &locks) {
    QList<LockFile> files;
    for (const QString &path : locks.files)
        if (!path.isEmpty())
            files << lockFileAt(path);
    const QByteArray memory =
        locks.memoryFile.isEmpty() ? QByteArray() : "/memfd:" + locks.memoryFile + Removed;
    if (files.isEmpty() && memory.isEmpty())
        return false;
    const QByteArray process = "/proc/" + QByteArray::number(pid);
    DIR *descriptors = ::opendir((process + "/fd").constData());
    if (!descriptors)
        return false;
    bool held = false;
    while (!held) {
        const dirent *entry = ::readdir(descriptors);
        if (!entry)
            break;
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char target[PATH_MAX + sizeof Removed];
        const ssize_t n = ::readlinkat(::dirfd(descriptors), entry->d_name, target, sizeof target);
        struct stat open {};
        if (n <= 0 || std::size_t(n) >= sizeof target ||
            ::fstatat(::dirfd(descriptors), entry->d_name, &open, 0) != 0)
            continue;
        const QByteArray read(target, n);
        const bool memoryFile = !memory.isEmpty() && read == memory && open.st_nlink == 0;
        if (memoryFile || isOneOf(read, open, files))
            held = holdsExclusiveLock(process + "/fdinfo/" + entry->d_name, open);
    }
    ::closedir(descriptors);
    return held;
}

// The longest name a file of no name may carry (memfd_create(2)).
constexpr qsizetype MaxMemoryFileName = 249;

} // namespace

bool isThisUsersProcess(qint64 pid) {
    uid_t real = 0, effective = 0;
    return pid > 0 && usersOf(pid, real, effective) && real == ::getuid() && effective == ::geteuid();
}

QByteArray lockedFileName(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return lockedFileName(st);
}

QByteArray runningCopyMark(qint64 pid, const QList<QByteArray> &files) {
    QByteArray mark = QByteArray::number(pid);
    for (const QByteArray &file : files)
        mark += ' ' + file;
    return mark;
}

QByteArray runningCopyMemoryFile(const QString &name, const QString &key) {
    return QFile::encodeName(name + QStringLiteral("-running-copy-") + key).left(MaxMemoryFileName);
}

bool isRunningCopy(const QByteArray &mark, qint64 maker, const RunningCopyLocks &locks) {
    // The process alone: the files a mark names are whatever its writer
    // chose, and the locks are looked for where this start names them.
    const qsizetype end = mark.indexOf(' ');
    bool ok = false;
    const qint64 pid = (end < 0 ? mark : mark.first(end)).toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid() || (maker != 0 && maker != pid))
        return false;
    return isThisUsersProcess(pid) && holdsLockOf(pid, locks);
}

} // namespace platform
