#include "platform/RunningCopies.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

// The whole of a small file of the kernel's (a process's status, the
// lock list), read until its end; at most `limit` bytes.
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

// A file as lockedFileName names it: two hex numbers and a decimal one.
bool isLockedFileName(const QByteArray &name) {
    const QList<QByteArray> parts = name.split(':');
    if (parts.size() != 3)
        return false;
    bool ok[3] = {};
    parts[0].toUInt(&ok[0], 16);
    parts[1].toUInt(&ok[1], 16);
    parts[2].toULongLong(&ok[2], 10);
    return ok[0] && ok[1] && ok[2];
}

// A mark names no more files than a copy holds locks (two, or the one
// that stands for them).
constexpr qsizetype MaxMarkedFiles = 4;

} // namespace

bool isThisUsersProcess(qint64 pid) {
    uid_t real = 0, effective = 0;
    return pid > 0 && usersOf(pid, real, effective) && real == ::getuid() && effective == ::geteuid();
}

QByteArray lockedFileName(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    // As /proc/locks prints it: "%02x:%02x:%lu".
    return QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
           QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
           QByteArray::number(quint64(st.st_ino));
}

QByteArray runningCopyMark(qint64 pid, const QList<QByteArray> &files) {
    QByteArray mark = QByteArray::number(pid);
    for (const QByteArray &file : files)
        mark += ' ' + file;
    return mark;
}

bool isRunningCopy(const QByteArray &mark, qint64 maker) {
    QList<QByteArray> files = mark.split(' ');
    bool ok = false;
    const qint64 pid = files.takeFirst().toLongLong(&ok);
    if (!ok || pid <= 0 || pid == ::getpid() || (maker != 0 && maker != pid) || files.isEmpty() ||
        files.size() > MaxMarkedFiles)
        return false;
    for (const QByteArray &file : files)
        if (!isLockedFileName(file))
            return false;
    if (!isThisUsersProcess(pid))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 4242 00:2c:1234 0 EOF": the process that
    // took the lock, then the file; a waiter's line has "->" after the
    // number and is no holder.
    const QByteArray holder = QByteArray::number(pid);
    for (const QByteArray &line : kernelText("/proc/locks", 4 * 1024 * 1024).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4] == holder && files.contains(fields[5]))
            return true;
    }
    return false;
}

} // namespace platform
