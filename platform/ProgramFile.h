#pragma once
// Which files are programs the system starts by themselves, and where a
// program that a command names is found. Header-only, so that every start,
// the shell-link library's and the shell library KVSHELL2's included,
// judges programs by the same rule as the program's shell and its
// command-line run.
//
// The kernel alone decides whether a file starts: every start asks it
// through an exec of its own (gio::spawn), which never falls back to
// /bin/sh as GLib's spawn and the launcher behind GIO's desktop entries do
// with a file the kernel refuses as of no format it knows (ENOEXEC). This
// rule reads a file as the kernel reads it, to say why a start was
// refused, and to tell a file made to be a program from a document with
// the executable bit: its first 256 bytes, the formats registered with
// binfmt_misc first, then a script's "#!" line, then an ELF header; a
// script's interpreter is judged by the same rule, as the kernel opens it
// next, and a binary's loader must be a whole binary for its machine.
// Whether the kernel runs the programs of the machine it runs besides its
// own (i386 on x86_64) is asked of the kernel itself, once: a kernel may be
// built or booted without that layer, and a virtual machine may not give
// it, whatever the kernel's configuration says. A refusal comes with its
// reason, for the person's report.

#include "platform/ChildProcess.h"
#include "platform/FileRules.h"
#include "platform/ShownName.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

/// Where the kernel lists the formats it runs through an interpreter of
/// their own (binfmt_misc: a Java archive, a program of another machine
/// run by an emulator). A test points it at a folder of its own.
inline QString &binfmtMiscFolder() {
    static QString folder = QStringLiteral("/proc/sys/fs/binfmt_misc");
    return folder;
}

/// The reason a program is not started because nothing is where its name
/// leads (`name` as the command gave it).
inline QString missingProgramReason(const QString &name) {
    if (!name.contains(u'/'))
        return QStringLiteral("No program \"%1\" is found on the PATH").arg(shownName(name));
    return QStringLiteral("\"%1\" is missing").arg(shownName(name));
}

/// The reason a file named as a program is not started: it is none.
inline QString notAProgramReason(const QString &path) {
    return QStringLiteral("\"%1\" is no program: neither a binary nor a script beginning with \"#!\"")
        .arg(shownName(path));
}

namespace programfile_detail {

/// How much of a file the kernel reads to choose how to run it: the
/// "#!" line and the formats' marks must lie within it.
constexpr qsizetype HeadSize = 256;

/// How many interpreters in a row the kernel goes through (a script's, or
/// a binfmt_misc format's) before it refuses the start: a chain of five
/// scripts ending in a binary runs, a chain of six does not.
constexpr int MaxInterpreters = 5;

/// The layout (32 or 64 bits) in which the kernel reads the ELF header of
/// a binary for this machine, 0 for a binary of any other machine, -1
/// where this rule knows no machines (the kernel alone then judges a
/// binary). The kernel goes by the machine field alone, read in its own
/// byte order; the class and byte-order marks of the header are not looked
/// at.
inline int nativeElfLayout(quint16 machine) {
#if defined(__x86_64__)
    return machine == EM_X86_64 ? 64 : 0;
#elif defined(__i386__)
    return machine == EM_386 || machine == EM_IAMCU ? 32 : 0;
#elif defined(__aarch64__)
    return machine == EM_AARCH64 ? 64 : 0;
#elif defined(__arm__)
    return machine == EM_ARM ? 32 : 0;
#else
    (void)machine;
    return -1;
#endif
}

/// True for a binary of the machine whose programs a kernel of this
/// machine may run besides its own, through its compatibility layer: i386
/// (and its IAMCU variant, the same number as i486) on x86_64, 32-bit ARM
/// on 64-bit ARM.
inline bool isCompatMachine(quint16 machine) {
#if defined(__x86_64__)
    return machine == EM_386 || machine == EM_IAMCU;
#elif defined(__aarch64__)
    return machine == EM_ARM;
#else
    (void)machine;
    return false;
#endif
}

/// The smallest whole program of the compatibility machine: an ELF header,
/// one loadable part and the code of exit(0) through the 32-bit system
/// call. Empty where this rule has none (the kernel alone then judges such
/// binaries).
inline QByteArray compatProbeProgram() {
#if defined(__x86_64__)
    const QByteArray code("\xb8\x01\x00\x00\x00" // mov eax, 1 (exit)
                          "\x31\xdb"             // xor ebx, ebx
                          "\xcd\x80",            // int 0x80
                          9);
    constexpr Elf32_Addr Base = 0x08048000;
    Elf32_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS32;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_386;
    header.e_version = EV_CURRENT;
    header.e_entry = Base + sizeof(Elf32_Ehdr) + sizeof(Elf32_Phdr);
    header.e_phoff = sizeof(Elf32_Ehdr);
    header.e_ehsize = sizeof(Elf32_Ehdr);
    header.e_phentsize = sizeof(Elf32_Phdr);
    header.e_phnum = 1;
    Elf32_Phdr part{};
    part.p_type = PT_LOAD;
    part.p_vaddr = part.p_paddr = Base;
    part.p_filesz = part.p_memsz = Elf32_Word(sizeof header + sizeof part + code.size());
    part.p_flags = PF_R | PF_X;
    part.p_align = 0x1000;
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) +
           QByteArray(reinterpret_cast<const char *>(&part), sizeof part) + code;
#else
    return {};
#endif
}

/// How long the kernel is given to answer an exec asked of it in a child
/// (whether it runs 32-bit programs, whether it runs a terminal's
/// program, whether it starts a program: gio::spawn), and how long a click
/// waits for it: an exec answers within milliseconds, also on a busy
/// machine. A child held longer (stopped, or its exec stuck on a file
/// system that does not answer) leaves the question unanswered, so that no
/// click waits on it.
constexpr int ExecAnswerMs = 500;

/// The call that makes the child an exec is asked in: fork(2) unless a
/// test sets one (a child that never answers); nullptr puts fork(2) back.
using QuestionFork = pid_t (*)();
inline QuestionFork &questionFork() {
    static QuestionFork call = nullptr;
    return call;
}
/// Forks the child a question is asked in, by questionFork(), with this
/// program's signals held until the child has put them to their defaults.
inline pid_t forkForQuestion() { return children::forkWithSignalsHeld(questionFork()); }

/// What came of reading a child's report, written to a close-on-exec pipe
/// before the child ends where its exec failed: how many bytes came, and
/// whether the pipe closed (the exec went through, or the child ended).
struct ReportRead {
    size_t have = 0;
    bool closed = false;
};

/// Reads `size` bytes of the report at `fd` into `report` until they have
/// come, the pipe closes or `deadline` passes.
inline ReportRead readReport(int fd, void *report, size_t size, const QDeadlineTimer &deadline) {
    ReportRead read;
    while (!read.closed && read.have < size) {
        pollfd ready{fd, POLLIN, 0};
        const int n = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const ssize_t got = ::read(fd, static_cast<char *>(report) + read.have, size - read.have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            read.closed = true;
        else
            read.have += size_t(got);
    }
    return read;
}

/// What came of an exec asked in a child.
enum class ExecOutcome {
    WentThrough, // the kernel took the program: the exec closed the pipe
    Failed,      // the child reported why, in the report's bytes
    NoAnswer,    // the child ended otherwise (killed before its exec)
    Late,        // no answer within ExecAnswerMs: the child was still in
                 // its exec (or held before it)
};

/// Waits at most ExecAnswerMs for the answer of `child`, whose exec
/// reports its failure through the close-on-exec pipe read at `fd`: `size`
/// bytes into `report`, written before the child ends, where the exec
/// failed; none where it went through. Then ends the child, which runs
/// nothing anybody wants, and reaps it within as long again; a child that
/// has not ended by then is reaped when it ends (children::reapWhenEnded),
/// never waited for here: a child in an exec held by a file system that
/// does not answer meets the SIGKILL only when the file system answers.
/// An exec went through only where the pipe closed with no report and the
/// child then stood at its start (stopped, or ended by that SIGKILL or
/// exit status 0): a child killed before its exec (a seccomp filter's
/// SIGSYS) closes the pipe too.
inline ExecOutcome awaitExecAnswer(pid_t child, int fd, void *report, size_t size) {
    const ReportRead read = readReport(fd, report, size, QDeadlineTimer(ExecAnswerMs));
    const bool answered = read.closed || read.have == size;
    ::kill(child, SIGKILL);
    // A pidfd tells when the child has ended, so that the reap waits no
    // longer than the bound; where the kernel has none, SIGKILL ends the
    // child at once, or (held in its exec) when it comes back.
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        int n;
        while ((n = ::poll(&ended, 1, ExecAnswerMs)) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        if (n <= 0) {
            children::reapWhenEnded(child);
            return !answered           ? ExecOutcome::Late
                   : read.have == size ? ExecOutcome::Failed
                                       : ExecOutcome::NoAnswer;
        }
    } else if (!answered) {
        children::reapWhenEnded(child);
        return ExecOutcome::Late;
    }
    int status = 0;
    bool stopped = false, reaped = false;
    while (!reaped) {
        const pid_t r = ::waitpid(child, &status, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r != child)
            break;
        // A traced child reports its stop at the exec before its end.
        if (WIFSTOPPED(status))
            stopped = true;
        else
            reaped = true;
    }
    if (!answered)
        return ExecOutcome::Late;
    if (read.have == size)
        return ExecOutcome::Failed;
    const bool atItsStart = stopped || (reaped && ((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                                                   (WIFEXITED(status) && WEXITSTATUS(status) == 0)));
    return read.closed && read.have == 0 && atItsStart ? ExecOutcome::WentThrough : ExecOutcome::NoAnswer;
}

/// Whether the first bytes of `path` can be read within ExecAnswerMs:
/// asked in a child of its own, which alone waits where the file's file
/// system does not answer (a thread of this process held there would hold
/// this process's descriptors, and its end, as long). The child is reaped
/// when it ends.
inline bool fileAnswers(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return true;
    const pid_t child = children::forkWithSignalsHeld();
    if (child == 0) {
        children::closeDescriptorsBut(report[1]);
        children::signalsAtDefault();
        char head[HeadSize];
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t got = ::read(fd, head, sizeof head);
        }
        const char answered = 1;
        [[maybe_unused]] const ssize_t told = ::write(report[1], &answered, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return true;
    }
    char answered = 0;
    const ReportRead read = readReport(report[0], &answered, 1, QDeadlineTimer(ExecAnswerMs));
    ::close(report[0]);
    if (read.have == 1) {
        // It ends as it answers.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return true;
    }
    ::kill(child, SIGKILL);
    children::reapWhenEnded(child);
    return false;
}

/// What the kernel answered when it was asked to run the probe program.
enum class CompatAnswer { Runs, Refuses, Unknown };

/// Asks the kernel to run the probe program, from memory, in a child of
/// its own: the kernel's refusal of its format (ENOEXEC) is a no; an exec
/// that goes through is a yes whatever the program then does. Any other
/// failure (no probe, memory files refused, no process left) or no answer
/// within ExecAnswerMs leaves it unknown, for the start itself to decide.
inline CompatAnswer askKernelForCompat() {
    const QByteArray program = compatProbeProgram();
    if (program.isEmpty())
        return CompatAnswer::Unknown;
    const int fd = ::memfd_create("kv-compat-probe", MFD_CLOEXEC);
    if (fd < 0)
        return CompatAnswer::Unknown;
    int report[2];
    if (::write(fd, program.constData(), size_t(program.size())) != ssize_t(program.size()) ||
        ::pipe2(report, O_CLOEXEC) != 0) {
        ::close(fd);
        return CompatAnswer::Unknown;
    }
    // Made before the fork: only async-signal-safe calls run in the child.
    char name[] = "kv-compat-probe";
    char *argv[] = {name, nullptr};
    char *envp[] = {nullptr};
    const pid_t child = forkForQuestion();
    if (child == 0) {
        children::closeDescriptorsBut(fd, report[1]);
        children::signalsAtDefault();
        ::fexecve(fd, argv, envp);
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(fd);
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return CompatAnswer::Unknown;
    }
    int error = 0;
    const ExecOutcome outcome = awaitExecAnswer(child, report[0], &error, sizeof error);
    ::close(report[0]);
    if (outcome == ExecOutcome::WentThrough)
        return CompatAnswer::Runs;
    if (outcome == ExecOutcome::Failed && error == ENOEXEC)
        return CompatAnswer::Refuses;
    return CompatAnswer::Unknown;
}

/// The kernel's answer, asked at the first binary of the compatibility
/// machine that is judged and kept for the run.
inline CompatAnswer compatAnswer() {
    static const CompatAnswer answer = askKernelForCompat();
    return answer;
}

/// The layout in which the kernel reads the ELF header of a binary for
/// `machine`: that of this machine's own programs, 32 for the
/// compatibility machine where the kernel runs its programs, 0 where it
/// runs none of that machine, -1 where only the start itself can tell.
inline int elfLayout(quint16 machine) {
    const int native = nativeElfLayout(machine);
    if (native != 0 || !isCompatMachine(machine))
        return native;
    switch (compatAnswer()) {
    case CompatAnswer::Runs:
        return 32;
    case CompatAnswer::Refuses:
        return 0;
    default:
        return -1;
    }
}

/// How many bytes of an ELF header hold its machine field, and that field
/// read from `head` (at least that many bytes), in this machine's byte
/// order as the kernel reads it.
constexpr qsizetype ElfMachineEnd = offsetof(Elf32_Ehdr, e_machine) + sizeof(Elf32_Half);
inline quint16 elfMachine(const char *head) {
    Elf32_Half machine = 0;
    std::memcpy(&machine, head + offsetof(Elf32_Ehdr, e_machine), sizeof machine);
    return machine;
}

inline QString cutShortReason(const QString &path) {
    return QStringLiteral("\"%1\" is a binary whose header is cut short").arg(shownName(path));
}

inline QString damagedReason(const QString &path) {
    return QStringLiteral("\"%1\" is a binary whose header is damaged").arg(shownName(path));
}

// How whole the ELF header of `size` bytes beginning with `head` is, read
// in the layout of `Ehdr` and `Phdr` as the kernel reads a program's or a
// loader's: the header itself within the file, the table of the
// program's parts with entries of the size the kernel expects, fitting in
// one page, and lying within the file.
enum class ElfHeader { Whole, CutShort, Damaged };
template <class Ehdr, class Phdr> ElfHeader elfHeader(const QByteArray &head, qint64 size) {
    if (size < qint64(sizeof(Ehdr)) || head.size() < qsizetype(sizeof(Ehdr)))
        return ElfHeader::CutShort;
    Ehdr header;
    std::memcpy(&header, head.constData(), sizeof header);
    const qint64 table = qint64(header.e_phnum) * header.e_phentsize;
    if (header.e_phentsize != sizeof(Phdr) || table == 0 ||
        table > std::min<qint64>(65536, ::sysconf(_SC_PAGESIZE)))
        return ElfHeader::Damaged;
    if (size < table || header.e_phoff > quint64(size - table))
        return ElfHeader::CutShort;
    return ElfHeader::Whole;
}

// Why the kernel refuses the binary of `size` bytes whose first bytes are
// `head`, read in the layout of `Ehdr` and `Phdr`; "" when it loads it.
template <class Ehdr, class Phdr>
QString elfRefusal(const QByteArray &head, qint64 size, const QString &path) {
    if (size < qint64(sizeof(Ehdr)))
        return cutShortReason(path);
    Ehdr header;
    std::memcpy(&header, head.constData(), sizeof header);
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return QStringLiteral("\"%1\" is a binary but no program").arg(shownName(path));
    switch (elfHeader<Ehdr, Phdr>(head, size)) {
    case ElfHeader::CutShort:
        return cutShortReason(path);
    case ElfHeader::Damaged:
        return damagedReason(path);
    default:
        return {};
    }
}

// Why the kernel refuses the file of `size` bytes beginning with ELF's
// mark and `head`; "" when it loads it.
inline QString binaryRefusal(const QByteArray &head, qint64 size, const QString &path) {
    if (size < ElfMachineEnd)
        return cutShortReason(path);
    const quint16 machine = elfMachine(head.constData());
    switch (elfLayout(machine)) {
    case 64:
        return elfRefusal<Elf64_Ehdr, Elf64_Phdr>(head, size, path);
    case 32:
        return elfRefusal<Elf32_Ehdr, Elf32_Phdr>(head, size, path);
    case -1:
        return {};
    default:
        if (isCompatMachine(machine))
            return QStringLiteral("\"%1\" is a 32-bit binary, which this system's kernel does not run")
                .arg(shownName(path));
        return QStringLiteral("\"%1\" is a binary for another machine").arg(shownName(path));
    }
}

// The loader (program interpreter) a binary of `head` names, read from
// `fd` as the kernel reads it: the first PT_INTERP part, 2 to PATH_MAX
// bytes ending in a NUL, the name up to its first NUL. "" for a binary
// that names none; nothing, with `why` set, where the part is damaged or
// the name empty (the kernel finds no file by an empty name). The table
// of parts lies within the file (elfRefusal).
template <class Ehdr, class Phdr>
std::optional<QByteArray> elfLoader(int fd, const QByteArray &head, const QString &path, QString &why) {
    Ehdr header;
    std::memcpy(&header, head.constData(), sizeof header);
    std::vector<Phdr> parts(header.e_phnum);
    const qsizetype tableSize = qsizetype(parts.size() * sizeof(Phdr));
    const auto readAt = [fd](quint64 offset, char *into, qsizetype count) {
        fs::ReadFailure failure;
        return offset <= quint64(std::numeric_limits<off_t>::max()) &&
               ::lseek(fd, off_t(offset), SEEK_SET) >= 0 && fs::readUpTo(fd, into, count, failure) == count;
    };
    if (!readAt(header.e_phoff, reinterpret_cast<char *>(parts.data()), tableSize)) {
        why = cutShortReason(path);
        return std::nullopt;
    }
    for (const Phdr &part : parts) {
        if (part.p_type != PT_INTERP)
            continue;
        if (part.p_filesz < 2 || part.p_filesz > PATH_MAX) {
            why = damagedReason(path);
            return std::nullopt;
        }
        QByteArray name(qsizetype(part.p_filesz), '\0');
        if (!readAt(part.p_offset, name.data(), name.size())) {
            why = cutShortReason(path);
            return std::nullopt;
        }
        if (name.back() != '\0') {
            why = damagedReason(path);
            return std::nullopt;
        }
        if (name.front() == '\0') {
            why = QStringLiteral("\"%1\" is a binary whose loader's name is empty").arg(shownName(path));
            return std::nullopt;
        }
        return QByteArray(name.constData());
    }
    return QByteArray();
}

// Why the kernel refuses the binary of `head` (a program for this machine,
// its header whole), open at `fd` and started in `folder`, for its loader:
// the kernel opens the loader as a program, from that folder when its name
// is relative, and takes only a binary for the same machine whose header
// and table of parts are whole. "" when it loads it, or the binary names
// no loader.
inline QString loaderRefusal(int fd, const QByteArray &head, const QString &path, const QString &folder) {
    const int layout = elfLayout(elfMachine(head.constData()));
    QString why;
    const std::optional<QByteArray> named =
        layout == 64   ? elfLoader<Elf64_Ehdr, Elf64_Phdr>(fd, head, path, why)
        : layout == 32 ? elfLoader<Elf32_Ehdr, Elf32_Phdr>(fd, head, path, why)
                       : QByteArray();
    if (!named)
        return why;
    if (named->isEmpty())
        return {};
    const QString name = QFile::decodeName(*named);
    const QString loader = QDir::isAbsolutePath(name) || folder.isEmpty()
                               ? QFileInfo(name).absoluteFilePath()
                               : QDir(folder).absoluteFilePath(name);
    const auto refused = [&](const char *what) {
        return QStringLiteral("\"%1\" is a binary whose loader \"%2\" is %3")
            .arg(shownName(path), shownName(name), QLatin1String(what));
    };
    fs::ReadFailure failure;
    qint64 size = 0;
    const int loaderFd = fs::openRegularFile(loader, std::numeric_limits<qint64>::max(), failure, &size);
    if (loaderFd < 0)
        return refused(failure.missing() ? "missing" : "no program");
    QByteArray loaderHead(HeadSize, '\0');
    const qsizetype got = fs::readUpTo(loaderFd, loaderHead.data(), HeadSize, failure);
    ::close(loaderFd);
    if (got < ElfMachineEnd || !loaderHead.startsWith(ELFMAG) ||
        elfLayout(elfMachine(loaderHead.constData())) != layout ||
        ::access(QFile::encodeName(loader).constData(), X_OK) != 0)
        return refused("no program");
    loaderHead.truncate(got);
    const ElfHeader whole = layout == 64 ? elfHeader<Elf64_Ehdr, Elf64_Phdr>(loaderHead, size)
                                         : elfHeader<Elf32_Ehdr, Elf32_Phdr>(loaderHead, size);
    if (whole != ElfHeader::Whole)
        return refused("damaged");
    return {};
}

// Whether an enabled binfmt_misc format claims the file `path` beginning
// with `head`: by its mark (magic) at its offset, under its mask, or by
// the extension of the name (what follows its last dot).
inline bool binfmtMiscClaims(const QString &path, const QByteArray &head) {
    const QString folder = binfmtMiscFolder();
    constexpr qint64 EntryLimit = 4096; // an entry's text is a few lines
    const auto status = fs::readRegularFile(folder + QStringLiteral("/status"), EntryLimit);
    if (!status || !status->startsWith("enabled"))
        return false;
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name == QLatin1String("status") || name == QLatin1String("register"))
            continue;
        const auto text = fs::readRegularFile(folder + u'/' + name, EntryLimit);
        if (!text)
            continue;
        const QList<QByteArray> lines = text->split('\n');
        if (lines.value(0).trimmed() != "enabled")
            continue;
        qsizetype offset = 0;
        QByteArray magic, mask, extension;
        for (const QByteArray &line : lines) {
            if (line.startsWith("offset "))
                offset = line.mid(7).trimmed().toInt();
            else if (line.startsWith("magic "))
                magic = QByteArray::fromHex(line.mid(6).trimmed());
            else if (line.startsWith("mask "))
                mask = QByteArray::fromHex(line.mid(5).trimmed());
            else if (line.startsWith("extension ."))
                extension = line.mid(11).trimmed();
        }
        if (!extension.isEmpty()) {
            const QByteArray local = QFile::encodeName(path);
            const qsizetype dot = local.lastIndexOf('.');
            if (dot >= 0 && local.mid(dot + 1) == extension)
                return true;
            continue;
        }
        if (magic.isEmpty() || offset < 0 || offset + magic.size() > head.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; same && i < magic.size(); ++i) {
            const char bits = i < mask.size() ? mask[i] : '\xff';
            same = ((head[offset + i] ^ magic[i]) & bits) == 0;
        }
        if (same)
            return true;
    }
    return false;
}

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The interpreter a "#!" line names, read as the kernel reads it from the
// first HeadSize bytes (`head`, padded with NULs): the line ends at the
// first newline, or else must hold a blank or NUL after the name; the name
// runs from the first character that is no blank to the next blank, tab or
// NUL. Nothing, with `why` set, when the line names none the kernel takes.
inline std::optional<QByteArray> scriptInterpreter(const QByteArray &head, const QString &path,
                                                   QString &why) {
    const char *const buf = head.constData();
    const char *const last = buf + HeadSize - 1;
    const auto nonBlank = [](const char *from, const char *to) -> const char * {
        for (; from <= to; ++from)
            if (!isBlank(*from))
                return from;
        return nullptr;
    };
    const auto terminator = [](const char *from, const char *to) -> const char * {
        for (; from <= to; ++from)
            if (isBlank(*from) || *from == '\0')
                return from;
        return nullptr;
    };
    const char *end = static_cast<const char *>(std::memchr(buf, '\n', HeadSize));
    if (!end) {
        const char *first = nonBlank(buf + 2, last);
        if (first && !terminator(first, last)) {
            why = QStringLiteral("\"%1\" is a script whose interpreter's name is too long")
                      .arg(shownName(path));
            return std::nullopt;
        }
        end = last;
    }
    while (isBlank(end[-1]))
        --end;
    const char *name = nonBlank(buf + 2, end);
    const char *stop = name ? terminator(name, end) : nullptr;
    if (!name || name == end || stop == name) {
        why =
            QStringLiteral("\"%1\" is a script whose \"#!\" line names no interpreter").arg(shownName(path));
        return std::nullopt;
    }
    return QByteArray(name, (stop ? stop : end) - name);
}

struct Verdict {
    QString reason;       // "" when the kernel runs the file
    bool missing = false; // nothing is at the name
    bool script = false;  // the file begins with "#!"
};

// How the kernel judges `path`, reached through `depth` interpreters
// from the file `started` that was to start in `folder`.
inline Verdict judge(const QString &path, const QString &folder, int depth, const QString &started) {
    fs::ReadFailure why;
    qint64 size = 0;
    const int fd = fs::openRegularFile(path, std::numeric_limits<qint64>::max(), why, &size);
    if (fd < 0) {
        if (why.missing())
            return {missingProgramReason(path), true};
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return {
                QStringLiteral("\"%1\" is %2, not a program").arg(shownName(path), fs::kindName(st.st_mode))};
        return {QStringLiteral("\"%1\" cannot be read: %2").arg(shownName(path), why.text())};
    }
    // Open while the file is judged: a binary's loader is read from it.
    struct CloseAtEnd {
        int fd;
        ~CloseAtEnd() { ::close(fd); }
    } const closeAtEnd{fd};
    QByteArray head(HeadSize, '\0');
    const qsizetype got = fs::readUpTo(fd, head.data(), HeadSize, why);
    if (got < 0)
        return {QStringLiteral("\"%1\" cannot be read: %2").arg(shownName(path), why.text())};

    const auto tooDeep = [&] {
        return QStringLiteral("\"%1\" leads through more than %2 interpreters in a row")
            .arg(shownName(started))
            .arg(MaxInterpreters);
    };
    Verdict verdict;
    verdict.script = head.startsWith("#!");
    if (binfmtMiscClaims(path, head)) {
        if (depth >= MaxInterpreters)
            verdict.reason = tooDeep();
    } else if (verdict.script) {
        QString refusal;
        const std::optional<QByteArray> named = scriptInterpreter(head, path, refusal);
        if (!named) {
            verdict.reason = refusal;
        } else if (depth >= MaxInterpreters) {
            verdict.reason = tooDeep();
        } else {
            // A relative name is found from the folder the program starts in.
            const QString name = QFile::decodeName(*named);
            const QString interpreter = QDir::isAbsolutePath(name) || folder.isEmpty()
                                            ? QFileInfo(name).absoluteFilePath()
                                            : QDir(folder).absoluteFilePath(name);
            const Verdict inner = judge(interpreter, folder, depth + 1, started);
            // A script's interpreter that is a script says what is wrong
            // further down its chain.
            if (inner.reason.isEmpty() || inner.script)
                verdict.reason = inner.reason;
            else
                verdict.reason =
                    QStringLiteral("\"%1\" is a script whose interpreter \"%2\" is %3")
                        .arg(shownName(path), shownName(name),
                             inner.missing ? QStringLiteral("missing") : QStringLiteral("no program"));
        }
    } else if (head.startsWith(ELFMAG)) {
        verdict.reason = binaryRefusal(head, size, path);
        if (verdict.reason.isEmpty())
            verdict.reason = loaderRefusal(fd, head, path, folder);
    } else {
        verdict.reason = notAProgramReason(path);
    }
    if (verdict.reason.isEmpty() && ::access(QFile::encodeName(path).constData(), X_OK) != 0)
        verdict.reason = QStringLiteral("\"%1\" is no program: it is not executable").arg(shownName(path));
    return verdict;
}

} // namespace programfile_detail

/// Why the kernel would not run `path` (links followed) as a program
/// started in `folder` (where a script's interpreter named by a relative
/// path is found; "" for the current folder); "" when it would. The file
/// must be a regular one the user may execute, and be:
///  - of a format registered with binfmt_misc (an enabled entry under
///    binfmtMiscFolder() whose mark or extension it has), whatever else it
///    holds, or
///  - a script whose "#!" line names, up to the first blank, an
///    interpreter that is itself a program by this rule, through at most
///    five interpreters in a row, or
///  - a binary (ELF) for this machine, or for the one it runs besides
///    (i386 on x86_64) where the kernel answers that it runs such programs,
///    an executable or a shared object, its header whole, whose loader,
///    where it names one, is an executable binary for the same machine,
///    its header whole.
/// Files are read by the readers' rule: no pipe or device standing at a
/// name is ever opened. The reason names the file at fault: "\"x\" is a
/// binary for another machine", "\"x\" is a script whose interpreter
/// \"/opt/y\" is missing", ...
inline QString kernelRefusal(const QString &path, const QString &folder = {}) {
    if (path.isEmpty())
        return missingProgramReason(path);
    return programfile_detail::judge(path, folder, 0, path).reason;
}

/// The system's own words for a start of `path` that failed with `error`
/// (an errno): "\"x\" cannot be started: Exec format error".
inline QString cannotStartReason(const QString &path, int error) {
    return QStringLiteral("\"%1\" cannot be started: %2")
        .arg(shownName(path), QString::fromLocal8Bit(std::strerror(error)));
}

/// The reason told of a start of the program `path` in `folder` whose exec
/// the kernel refused with `error` (an errno), or that failed before it:
/// the rule's, which names the file at fault, where it has one, else the
/// system's own words (cannotStartReason).
inline QString startRefusalReason(const QString &path, const QString &folder, int error) {
    const QString rule = kernelRefusal(path, folder);
    return rule.isEmpty() ? cannotStartReason(path, error) : rule;
}

/// True when `path` is an executable file made to be a program, a script
/// beginning with "#!" or a binary beginning with ELF's mark, whether or
/// not the kernel runs it. Chosen itself, such a file is started as a
/// program, and where the kernel refuses it, told as a program that
/// cannot start, with its reason: opened by its type it would land in a
/// text editor, or in Open With, and nobody would learn why it does not
/// run.
inline bool isMadeToBeProgram(const QString &path) {
    if (::access(QFile::encodeName(path).constData(), X_OK) != 0)
        return false;
    fs::ReadFailure why;
    const int fd = fs::openRegularFile(path, std::numeric_limits<qint64>::max(), why);
    if (fd < 0)
        return false;
    char head[SELFMAG] = {};
    const qsizetype got = fs::readUpTo(fd, head, SELFMAG, why);
    ::close(fd);
    return (got >= 2 && head[0] == '#' && head[1] == '!') ||
           (got == SELFMAG && std::memcmp(head, ELFMAG, SELFMAG) == 0);
}

/// Whether `path` is started as a program rather than opened by its type:
/// a file made to be one (isMadeToBeProgram), whether or not the kernel
/// runs it, or one the kernel runs through the interpreter of a format
/// registered with it.
inline bool isProgramFile(const QString &path, const QString &folder) {
    return isMadeToBeProgram(path) || kernelRefusal(path, folder).isEmpty();
}

/// Where the program a command names is, as a start finds it: an absolute
/// path as it stands; a relative path holding a "/" in `folder`, where the
/// program starts (the current folder when `folder` is ""); a bare name as
/// the first executable file of that name on the PATH. "" when a bare name
/// is on no folder of the PATH.
inline QString findProgram(const QString &name, const QString &folder) {
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    if (name.contains(u'/'))
        return folder.isEmpty() ? QFileInfo(name).absoluteFilePath() : QDir(folder).absoluteFilePath(name);
    return QStandardPaths::findExecutable(name);
}

} // namespace platform
