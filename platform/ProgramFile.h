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
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <limits>
#include <memory>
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

/// Why nothing was found at `path`, in the system's words: what looking
/// it up answers (no such file, a name too long, a file where a folder
/// should be, a loop of links); a bare name, looked for on the PATH, is
/// not there.
inline QString notThereReason(const QString &path) {
    struct stat st {};
    const int error =
        path.contains(u'/') && ::stat(QFile::encodeName(path).constData(), &st) != 0 ? errno : ENOENT;
    return QString::fromLocal8Bit(std::strerror(error));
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

/// Where a child a question is asked in stands, as /proc/PID/stat says.
enum class ChildStands {
    ToRun,   // runnable and waiting for a processor, or stopped (as a loaded
             // machine, or one that holds a process a while, leaves it)
    Ended,   // it has ended (a zombie, or gone): all it wrote has come
    Waiting, // waiting in the kernel for something (a file system that
             // does not answer)
};
inline ChildStands whereChildStands(pid_t child) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(child));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ChildStands::Ended;
    char stat[512];
    const ssize_t got = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (got <= 0)
        return ChildStands::Ended;
    stat[got] = '\0';
    const char *end = std::strrchr(stat, ')');
    if (!end || end[1] != ' ')
        return ChildStands::Waiting;
    switch (end[2]) {
    case 'R':
    case 'T':
        return ChildStands::ToRun;
    case 'Z':
    case 'X':
        return ChildStands::Ended;
    default:
        return ChildStands::Waiting;
    }
}

/// The longest a question asked in a child waits for a child that has not
/// had its turn (ChildStands::ToRun) once ExecAnswerMs has passed.
constexpr int TurnWaitMs = 5000;

/// Reads the report of `child` as readReport does for ExecAnswerMs; where
/// it has not come by then and the child has not had its turn yet, goes on
/// waiting while that lasts, TurnWaitMs at most: time the child spent
/// waiting for a processor is no answer of its file system. A child that
/// has ended has said all it will (the pipe may stay open in a process
/// forked meanwhile elsewhere): its report counts as closed.
inline ReportRead readReportOf(pid_t child, int fd, void *report, size_t size) {
    ReportRead read = readReport(fd, report, size, QDeadlineTimer(ExecAnswerMs));
    const QDeadlineTimer cap(TurnWaitMs);
    while (!read.closed && read.have < size) {
        const ChildStands stands = whereChildStands(child);
        if (stands == ChildStands::Waiting || (stands == ChildStands::ToRun && cap.hasExpired()))
            break;
        const ReportRead more = readReport(fd, static_cast<char *>(report) + read.have, size - read.have,
                                           QDeadlineTimer(stands == ChildStands::Ended ? 0 : 100));
        read.have += more.have;
        read.closed = more.closed || stands == ChildStands::Ended;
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

/// Waits ExecAnswerMs (readReportOf: longer only while the child has not
/// had its turn) for the answer of `child`, whose exec
/// reports its failure through the close-on-exec pipe read at `fd`: up to
/// `size` bytes into `report` (at least `least`, where that is not 0),
/// written before the child ends, where the exec failed; none where it
/// went through. How many came goes to `have`, where given. Then ends the child, which runs
/// nothing anybody wants, and reaps it within as long again; a child that
/// has not ended by then is reaped when it ends (children::reapWhenEnded),
/// never waited for here: a child in an exec held by a file system that
/// does not answer meets the SIGKILL only when the file system answers.
/// An exec went through only where the pipe closed with no report and the
/// child then stood at its start (stopped, or ended by that SIGKILL or
/// exit status 0): a child killed before its exec (a seccomp filter's
/// SIGSYS) closes the pipe too.
inline ExecOutcome awaitExecAnswer(pid_t child, int fd, void *report, size_t size, size_t least = 0,
                                   size_t *have = nullptr) {
    if (least == 0)
        least = size;
    const ReportRead read = readReportOf(child, fd, report, size);
    if (have)
        *have = read.have;
    const bool answered = read.closed || read.have == size;
    const bool failed = read.have >= least;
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
                   : failed ? ExecOutcome::Failed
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
    if (failed)
        return ExecOutcome::Failed;
    const bool atItsStart = stopped || (reaped && ((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                                                   (WIFEXITED(status) && WEXITSTATUS(status) == 0)));
    return read.closed && read.have == 0 && atItsStart ? ExecOutcome::WentThrough : ExecOutcome::NoAnswer;
}

/// Whether the first bytes of `path` can be read within ExecAnswerMs (not
/// counting the time its child waits for its turn, readReportOf):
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
    const ReportRead read = readReportOf(child, report[0], &answered, 1);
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
/// machine that is judged and kept for the run once it is a yes or a no;
/// a question left unknown (no answer in time, on a loaded machine) is
/// asked again at the next such binary, rather than leaving every one
/// of the run to the system's words.
inline CompatAnswer compatAnswer() {
    static std::atomic<CompatAnswer> kept{CompatAnswer::Unknown};
    CompatAnswer answer = kept.load();
    if (answer == CompatAnswer::Unknown) {
        answer = askKernelForCompat();
        if (answer != CompatAnswer::Unknown)
            kept.store(answer);
    }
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

// The loader (program interpreter) a binary names, and what became of its
// reading, as the kernel reads it: the first PT_INTERP part of the table
// of parts, 2 to PATH_MAX bytes.
enum LoaderLook : int {
    LoaderNotLooked = 0, // no binary of a machine the look knows, with a whole table of parts
    LoaderTableCutShort, // the table of parts could not be read whole
    LoaderNone,          // no PT_INTERP part: the binary names no loader
    LoaderBadSize,       // the part is shorter than 2 or longer than PATH_MAX bytes
    LoaderNameCutShort,  // the part's bytes could not be read whole
    LoaderNamed,         // loaderName holds the part's bytes
};

/// What one look at a file on the way of a program found, read as the
/// kernel reads it to run it. It is made with raw system calls alone (no
/// allocation, no lock), so that the child of a start whose exec was
/// refused makes it between its fork and its end, where the file system
/// may be slow without holding anyone, and the reason is then worded from
/// what it recorded, never by reading the files again in this process.
struct FileLook {
    int statError = 0;  // errno of stat(2), 0 where it answered
    unsigned mode = 0;  // the kind and bits stat(2), then fstat(2), said
    long long size = 0; // the size they said
    int openError = 0;  // errno of open(2) or fstat(2) of a regular file
    int readError = 0;  // errno of the read of its first bytes
    int executable = 0; // access(2) let the user execute it
    int headLength = 0; // how many of its first HeadSize bytes were read
    char head[HeadSize] = {}; // those bytes, NULs after them
    int loader = LoaderNotLooked;
    int loaderLength = 0;
    char loaderName[PATH_MAX] = {};
    int nameLength = 0;       // the name it was looked at by
    char name[PATH_MAX] = {}; // that name, as the program's path or the line or binary before it gave it
};

/// How many files lie on the way of one program: the program, the
/// interpreters of a chain of scripts, and the loader of a binary at its
/// end.
constexpr int MaxLooks = MaxInterpreters + 2;

/// The looks at every file on the way of a program, in the order the
/// kernel opens them.
struct FileLooks {
    int count = 0;
    FileLook looks[MaxLooks];
};

// Reads up to `count` bytes at `offset`: fewer only at the end of the
// file; -1 with errno on an error. Async-signal-safe.
inline long long readAt(int fd, void *into, size_t count, long long offset) {
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::pread(fd, static_cast<char *>(into) + filled, count - filled,
                                    off_t(offset + (long long)filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += size_t(got);
    }
    return (long long)filled;
}

// How whole the ELF header of a file of `size` bytes whose first
// `headLength` bytes are `head` is, read in the layout of `Ehdr` and
// `Phdr` as the kernel reads a program's or a loader's: the header itself
// within the file, the table of the program's parts with entries of the
// size the kernel expects, fitting in one page (`pageSize`), and lying
// within the file. Async-signal-safe.
enum class ElfHeader { Whole, CutShort, Damaged };
template <class Ehdr, class Phdr>
ElfHeader elfHeaderOf(const char *head, long long headLength, long long size, long pageSize) {
    if (size < (long long)sizeof(Ehdr) || headLength < (long long)sizeof(Ehdr))
        return ElfHeader::CutShort;
    Ehdr header;
    std::memcpy(&header, head, sizeof header);
    const long long table = (long long)header.e_phnum * header.e_phentsize;
    if (header.e_phentsize != sizeof(Phdr) || table == 0 || table > std::min<long long>(65536, pageSize))
        return ElfHeader::Damaged;
    if (size < table || header.e_phoff > (unsigned long long)(size - table))
        return ElfHeader::CutShort;
    return ElfHeader::Whole;
}

// The loader the binary open at `fd` names, into `look`: the first
// PT_INTERP part of its table of parts (its header whole, in the layout of
// `Ehdr` and `Phdr`). Async-signal-safe.
template <class Ehdr, class Phdr> void lookForLoader(int fd, FileLook &look) {
    Ehdr header;
    std::memcpy(&header, look.head, sizeof header);
    look.loader = LoaderNone;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Phdr part;
        if (readAt(fd, &part, sizeof part, (long long)(header.e_phoff + (unsigned long long)i * sizeof part)) !=
            (long long)sizeof part) {
            look.loader = LoaderTableCutShort;
            return;
        }
        if (part.p_type != PT_INTERP)
            continue;
        if (part.p_filesz < 2 || part.p_filesz > PATH_MAX) {
            look.loader = LoaderBadSize;
            return;
        }
        if (part.p_offset > (unsigned long long)std::numeric_limits<off_t>::max() ||
            readAt(fd, look.loaderName, size_t(part.p_filesz), (long long)part.p_offset) !=
                (long long)part.p_filesz) {
            look.loader = LoaderNameCutShort;
            return;
        }
        look.loaderLength = int(part.p_filesz);
        look.loader = LoaderNamed;
        return;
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

/// Looks at the file `name` (NUL-terminated; a relative name from the
/// current folder) as the kernel reads it to run it, into `look` (whose
/// name the caller has set): whether it is there, its kind and size,
/// whether the user may execute it, its first HeadSize bytes (NULs after
/// them) and, for a binary of this machine or of the one it runs besides,
/// whose header is whole for pages of `pageSize` bytes, the loader it
/// names. No pipe or device standing at the name is opened.
/// Async-signal-safe: a child between fork and exec may call it.
inline void lookAt(const char *name, FileLook &look, long pageSize) {
    look.statError = look.openError = look.readError = look.executable = 0;
    look.headLength = look.loaderLength = 0;
    look.loader = LoaderNotLooked;
    look.mode = 0;
    look.size = 0;
    std::memset(look.head, 0, sizeof look.head);
    struct stat st {};
    if (::stat(name, &st) != 0) {
        look.statError = errno;
        return;
    }
    look.mode = st.st_mode;
    look.size = st.st_size;
    if (!S_ISREG(st.st_mode))
        return;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        look.openError = errno;
        return;
    }
    if (::fstat(fd, &st) != 0) {
        look.openError = errno;
        ::close(fd);
        return;
    }
    look.mode = st.st_mode;
    look.size = st.st_size;
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    const long long got = readAt(fd, look.head, HeadSize, 0);
    if (got < 0) {
        look.readError = errno;
        ::close(fd);
        return;
    }
    look.headLength = int(got);
    look.executable = ::access(name, X_OK) == 0;
    if (got >= ElfMachineEnd && std::memcmp(look.head, ELFMAG, SELFMAG) == 0) {
        const quint16 machine = elfMachine(look.head);
        const int layout = nativeElfLayout(machine) > 0 ? nativeElfLayout(machine)
                           : isCompatMachine(machine)   ? 32
                                                        : 0;
        if (layout == 64 &&
            elfHeaderOf<Elf64_Ehdr, Elf64_Phdr>(look.head, got, look.size, pageSize) == ElfHeader::Whole)
            lookForLoader<Elf64_Ehdr, Elf64_Phdr>(fd, look);
        else if (layout == 32 &&
                 elfHeaderOf<Elf32_Ehdr, Elf32_Phdr>(look.head, got, look.size, pageSize) == ElfHeader::Whole)
            lookForLoader<Elf32_Ehdr, Elf32_Phdr>(fd, look);
    }
    ::close(fd);
}

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What the "#!" line of the first HeadSize bytes `buf` (NULs after what
// the file holds) names, as the kernel reads it: the line ends at the
// first newline, or else must hold a blank or NUL after the name; the name
// runs from the first character that is no blank to the next blank, tab or
// NUL. Async-signal-safe.
enum class LineNames { Interpreter, NameTooLong, Nothing };
inline LineNames interpreterOfLine(const char *buf, const char **name, size_t *length) {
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
        if (first && !terminator(first, last))
            return LineNames::NameTooLong;
        end = last;
    }
    while (isBlank(end[-1]))
        --end;
    const char *from = nonBlank(buf + 2, end);
    const char *stop = from ? terminator(from, end) : nullptr;
    if (!from || from == end || stop == from)
        return LineNames::Nothing;
    *name = from;
    *length = size_t((stop ? stop : end) - from);
    return LineNames::Interpreter;
}

/// Looks at every file on the way of the program `program` (its path as
/// its exec was given it) into `looks`, in the order the kernel opens
/// them: the program, the interpreter each script's "#!" line names, and
/// the loader of a binary at the end. Relative names are found from the
/// current folder, where the program was to start. Async-signal-safe: the
/// child of a start calls it once its exec was refused.
inline void recordLooks(const char *program, FileLooks &looks, long pageSize) {
    looks.count = 0;
    const char *name = program;
    size_t length = std::strlen(program);
    bool lastOne = false;
    for (int i = 0; i < MaxLooks; ++i) {
        FileLook &look = looks.looks[i];
        if (length >= sizeof look.name)
            return;
        std::memmove(look.name, name, length);
        look.name[length] = '\0';
        look.nameLength = int(length);
        lookAt(look.name, look, pageSize);
        looks.count = i + 1;
        if (lastOne || look.statError != 0 || look.openError != 0 || !S_ISREG(look.mode) || look.readError != 0)
            return;
        if (look.headLength >= 2 && look.head[0] == '#' && look.head[1] == '!') {
            if (interpreterOfLine(look.head, &name, &length) != LineNames::Interpreter)
                return;
        } else if (look.loader == LoaderNamed) {
            name = look.loaderName;
            length = strnlen(look.loaderName, size_t(look.loaderLength));
            lastOne = true;
        } else {
            return;
        }
    }
}

inline QString cutShortReason(const QString &path) {
    return QStringLiteral("\"%1\" is a binary whose header is cut short").arg(shownName(path));
}

inline QString damagedReason(const QString &path) {
    return QStringLiteral("\"%1\" is a binary whose header is damaged").arg(shownName(path));
}

template <class Ehdr, class Phdr> ElfHeader elfHeader(const QByteArray &head, qint64 size) {
    return elfHeaderOf<Ehdr, Phdr>(head.constData(), head.size(), size, ::sysconf(_SC_PAGESIZE));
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
// mark and `head`; "" when it loads it. `execRefused`: the kernel refused
// an exec of this very file as of no format it runs (ENOEXEC), which,
// where it has not said whether it runs the compatibility machine's
// programs, says so for a binary of that machine whose header is whole.
inline QString binaryRefusal(const QByteArray &head, qint64 size, const QString &path,
                             bool execRefused = false) {
    if (size < ElfMachineEnd)
        return cutShortReason(path);
    const quint16 machine = elfMachine(head.constData());
    const auto compatRefused = [&] {
        return QStringLiteral("\"%1\" is a 32-bit binary, which this system's kernel does not run")
            .arg(shownName(path));
    };
    switch (elfLayout(machine)) {
    case 64:
        return elfRefusal<Elf64_Ehdr, Elf64_Phdr>(head, size, path);
    case 32:
        return elfRefusal<Elf32_Ehdr, Elf32_Phdr>(head, size, path);
    case -1:
        if (execRefused && isCompatMachine(machine)) {
            const QString header = elfRefusal<Elf32_Ehdr, Elf32_Phdr>(head, size, path);
            return header.isEmpty() ? compatRefused() : header;
        }
        return {};
    default:
        if (isCompatMachine(machine))
            return compatRefused();
        return QStringLiteral("\"%1\" is a binary for another machine").arg(shownName(path));
    }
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

// The files a judgement reads: looked at now, or as the child of a start
// recorded them, where it reads nothing itself.
class Looks {
  public:
    /// Looks at files as it is asked (the file system answers then).
    Looks() = default;
    /// Answers from `recorded` alone.
    explicit Looks(const FileLooks &recorded) : m_recorded(&recorded) {}

    /// The look at the `index`th file on the way of the program (0 the
    /// program), named `name` by the program's path or by the line or
    /// binary before it, found at `path`; nullptr where the record holds
    /// no look at that file.
    const FileLook *at(int index, const QByteArray &name, const QString &path) {
        if (m_recorded) {
            if (index >= m_recorded->count)
                return nullptr;
            const FileLook &look = m_recorded->looks[index];
            return look.nameLength == name.size() && std::memcmp(look.name, name.constData(), name.size()) == 0
                       ? &look
                       : nullptr;
        }
        m_live.push_back(std::make_unique<FileLook>());
        lookAt(QFile::encodeName(path).constData(), *m_live.back(), ::sysconf(_SC_PAGESIZE));
        return m_live.back().get();
    }

  private:
    const FileLooks *m_recorded = nullptr;
    std::vector<std::unique_ptr<FileLook>> m_live;
};

// The path a relative `name` a file names stands for, found from `folder`
// (this process's folder where it is "").
inline QString foundFrom(const QByteArray &name, const QString &folder) {
    const QString decoded = QFile::decodeName(name);
    return QDir::isAbsolutePath(decoded) || folder.isEmpty() ? QFileInfo(decoded).absoluteFilePath()
                                                             : QDir(folder).absoluteFilePath(decoded);
}

// Why the kernel refuses the binary `path` (a program for this machine,
// its header whole, seen in `look` as the `index`th file on the way) for
// its loader: the kernel opens the loader as a program, from `folder` when
// its name is relative, and takes only a binary for the same machine whose
// header and table of parts are whole. "" when it loads it, or the binary
// names no loader; nothing where `looks` holds no look at what it needs.
inline std::optional<QString> loaderRefusal(Looks &looks, int index, const FileLook &look,
                                            const QByteArray &head, const QString &path,
                                            const QString &folder) {
    const int layout = elfLayout(elfMachine(head.constData()));
    if (layout != 64 && layout != 32)
        return QString();
    switch (look.loader) {
    case LoaderNone:
        return QString();
    case LoaderTableCutShort:
    case LoaderNameCutShort:
        return cutShortReason(path);
    case LoaderBadSize:
        return damagedReason(path);
    case LoaderNamed:
        break;
    default:
        return std::nullopt;
    }
    if (look.loaderName[look.loaderLength - 1] != '\0')
        return damagedReason(path);
    if (look.loaderName[0] == '\0')
        return QStringLiteral("\"%1\" is a binary whose loader's name is empty").arg(shownName(path));
    const QByteArray named(look.loaderName);
    const QString name = QFile::decodeName(named);
    const auto refused = [&](const char *what) {
        return QStringLiteral("\"%1\" is a binary whose loader \"%2\" is %3")
            .arg(shownName(path), shownName(name), QLatin1String(what));
    };
    const FileLook *loader = looks.at(index + 1, named, foundFrom(named, folder));
    if (!loader)
        return std::nullopt;
    if (loader->statError != 0)
        return refused(fs::isMissing(loader->statError) ? "missing" : "no program");
    if (!S_ISREG(loader->mode))
        return refused("no program");
    if (loader->openError != 0)
        return refused(fs::isMissing(loader->openError) ? "missing" : "no program");
    const QByteArray loaderHead(loader->head, loader->headLength);
    if (loader->readError != 0 || loaderHead.size() < ElfMachineEnd || !loaderHead.startsWith(ELFMAG) ||
        elfLayout(elfMachine(loaderHead.constData())) != layout || !loader->executable)
        return refused("no program");
    const ElfHeader whole = layout == 64 ? elfHeader<Elf64_Ehdr, Elf64_Phdr>(loaderHead, loader->size)
                                         : elfHeader<Elf32_Ehdr, Elf32_Phdr>(loaderHead, loader->size);
    if (whole != ElfHeader::Whole)
        return refused("damaged");
    return QString();
}

// The interpreter a "#!" line names, read as the kernel reads it from the
// first HeadSize bytes (`head`, padded with NULs; interpreterOfLine).
// Nothing, with `why` set, when the line names none the kernel takes.
inline std::optional<QByteArray> scriptInterpreter(const QByteArray &head, const QString &path,
                                                   QString &why) {
    const char *name = nullptr;
    size_t length = 0;
    switch (interpreterOfLine(head.constData(), &name, &length)) {
    case LineNames::Interpreter:
        return QByteArray(name, qsizetype(length));
    case LineNames::NameTooLong:
        why = QStringLiteral("\"%1\" is a script whose interpreter's name is too long").arg(shownName(path));
        return std::nullopt;
    default:
        why =
            QStringLiteral("\"%1\" is a script whose \"#!\" line names no interpreter").arg(shownName(path));
        return std::nullopt;
    }
}

struct Verdict {
    QString reason;       // "" when the kernel runs the file
    bool missing = false; // nothing is at the name
    bool script = false;  // the file begins with "#!"
    bool unknown = false; // the looks it was judged from hold too little to tell
};

// How the kernel judges `path`, the `index`th file on the way (named
// `name` there), reached through `depth` interpreters from the file
// `started` that was to start in `folder`, from what `looks` shows of it.
// `execRefused`: an exec of `started` was refused as of no format the
// kernel runs (binaryRefusal).
inline Verdict judge(Looks &looks, int index, const QByteArray &name, const QString &path,
                     const QString &folder, int depth, const QString &started, bool execRefused = false) {
    const FileLook *look = looks.at(index, name, path);
    if (!look)
        return {{}, false, false, true};
    const auto cannotBeRead = [&](int error) {
        return QStringLiteral("\"%1\" cannot be read: %2")
            .arg(shownName(path), QString::fromLocal8Bit(std::strerror(error)));
    };
    if (look->statError != 0) {
        if (fs::isMissing(look->statError))
            return {missingProgramReason(path), true};
        return {cannotBeRead(look->statError)};
    }
    if (!S_ISREG(look->mode))
        return {QStringLiteral("\"%1\" is %2, not a program").arg(shownName(path), fs::kindName(look->mode))};
    if (look->openError != 0) {
        if (fs::isMissing(look->openError))
            return {missingProgramReason(path), true};
        return {cannotBeRead(look->openError)};
    }
    if (look->readError != 0)
        return {cannotBeRead(look->readError)};
    QByteArray head(HeadSize, '\0');
    std::memcpy(head.data(), look->head, size_t(look->headLength));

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
            const Verdict inner =
                judge(looks, index + 1, *named, foundFrom(*named, folder), folder, depth + 1, started);
            if (inner.unknown)
                return inner;
            // A script's interpreter that is a script says what is wrong
            // further down its chain.
            if (inner.reason.isEmpty() || inner.script)
                verdict.reason = inner.reason;
            else
                verdict.reason =
                    QStringLiteral("\"%1\" is a script whose interpreter \"%2\" is %3")
                        .arg(shownName(path), shownName(QFile::decodeName(*named)),
                             inner.missing ? QStringLiteral("missing") : QStringLiteral("no program"));
        }
    } else if (head.startsWith(ELFMAG)) {
        verdict.reason = binaryRefusal(head, look->size, path, execRefused && index == 0);
        if (verdict.reason.isEmpty()) {
            const std::optional<QString> loader = loaderRefusal(looks, index, *look, head, path, folder);
            if (!loader)
                return {{}, false, false, true};
            verdict.reason = *loader;
        }
    } else {
        verdict.reason = notAProgramReason(path);
    }
    if (verdict.reason.isEmpty() && !look->executable)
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
    programfile_detail::Looks looks;
    return programfile_detail::judge(looks, 0, QFile::encodeName(path), path, folder, 0, path).reason;
}

/// The system's own words for a start of `path` that failed with `error`
/// (an errno): "\"x\" cannot be started: Exec format error".
inline QString cannotStartReason(const QString &path, int error) {
    return QStringLiteral("\"%1\" cannot be started: %2")
        .arg(shownName(path), QString::fromLocal8Bit(std::strerror(error)));
}

/// The reason told of a start of the program `path` in `folder` whose exec
/// the kernel refused with `error` (an errno), worded from what the start's
/// child recorded of the files on the program's way (`recorded`,
/// programfile_detail::recordLooks), never by reading them here: the rule's
/// reason, which names the file at fault, where the record holds what the
/// rule reads, else the system's own words (cannotStartReason).
inline QString recordedRefusalReason(const QString &path, const QString &folder, int error,
                                     const programfile_detail::FileLooks &recorded) {
    programfile_detail::Looks looks(recorded);
    const programfile_detail::Verdict verdict = programfile_detail::judge(
        looks, 0, QFile::encodeName(path), path, folder, 0, path, error == ENOEXEC);
    return verdict.unknown || verdict.reason.isEmpty() ? cannotStartReason(path, error) : verdict.reason;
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
