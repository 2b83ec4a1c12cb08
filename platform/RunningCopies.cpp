#include "platform/RunningCopies.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

qsizetype alignedUp(qsizetype n, qsizetype align) { return (n + align - 1) / align * align; }

// The build-id among the notes of one note segment, laid out at `align`.
QByteArray buildIdAmong(const QByteArray &notes, qsizetype align) {
    for (qsizetype at = 0; at + qsizetype(sizeof(ElfW(Nhdr))) <= notes.size();) {
        ElfW(Nhdr) note;
        std::memcpy(&note, notes.constData() + at, sizeof note);
        const qsizetype name = at + qsizetype(sizeof note);
        const qsizetype desc = name + alignedUp(note.n_namesz, align);
        if (desc + qsizetype(note.n_descsz) > notes.size())
            return {};
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && note.n_descsz > 0 &&
            std::memcmp(notes.constData() + name, "GNU", 4) == 0)
            return notes.mid(desc, note.n_descsz);
        at = desc + alignedUp(note.n_descsz, align);
    }
    return {};
}

QByteArray buildIdIn(int fd) {
    struct stat st {};
    ElfW(Ehdr) header;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header))
        return {};
    constexpr unsigned char Layout = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr unsigned char Order = ELFDATA2LSB;
#else
    constexpr unsigned char Order = ELFDATA2MSB;
#endif
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != Layout ||
        header.e_ident[EI_DATA] != Order || header.e_phentsize != sizeof(ElfW(Phdr)))
        return {};
    // A program has a dozen parts or so; a build-id note is a few dozen
    // bytes, and the note parts of a program hold a few hundred.
    constexpr int MaxParts = 256;
    constexpr qsizetype MaxNotes = 64 * 1024;
    if (header.e_phnum == 0 || header.e_phnum > MaxParts)
        return {};
    std::vector<ElfW(Phdr)> parts(header.e_phnum);
    const auto partsSize = ssize_t(parts.size() * sizeof(ElfW(Phdr)));
    if (::pread(fd, parts.data(), size_t(partsSize), off_t(header.e_phoff)) != partsSize)
        return {};
    for (const ElfW(Phdr) & part : parts) {
        if (part.p_type != PT_NOTE || part.p_filesz == 0 || part.p_filesz > MaxNotes)
            continue;
        QByteArray notes(qsizetype(part.p_filesz), Qt::Uninitialized);
        if (::pread(fd, notes.data(), size_t(notes.size()), off_t(part.p_offset)) != ssize_t(notes.size()))
            continue;
        const QByteArray id = buildIdAmong(notes, part.p_align == 8 ? 8 : 4);
        if (!id.isEmpty())
            return id;
    }
    return {};
}

} // namespace

bool isThisUsersProcess(qint64 pid) {
    uid_t real = 0, effective = 0;
    return pid > 0 && usersOf(pid, real, effective) && real == ::getuid() && effective == ::geteuid();
}

qint64 lockHolderOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 4242 00:2c:1234 0 EOF": the holder's
    // process, then the file as the device's major and minor number (hex)
    // and its inode; a waiter's line has "->" after the number.
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(st.st_ino));
    for (const QByteArray &line : kernelText("/proc/locks", 4 * 1024 * 1024).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != file)
            continue;
        bool ok = false;
        const qint64 pid = fields[4].toLongLong(&ok);
        return ok && pid > 0 ? pid : 0;
    }
    return 0;
}

QByteArray buildIdOf(const QString &path) {
    // Not waiting for a writer should a pipe stand there.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray id = buildIdIn(fd);
    ::close(fd);
    return id;
}

bool sameProgram(const QString &a, const QString &b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    const QByteArray id = buildIdOf(a);
    return !id.isEmpty() && id == buildIdOf(b);
}

bool isAnotherCopy(qint64 pid) {
    return pid > 0 && pid != ::getpid() && isThisUsersProcess(pid) &&
           sameProgram(QStringLiteral("/proc/self/exe"), QStringLiteral("/proc/%1/exe").arg(pid));
}

} // namespace platform
