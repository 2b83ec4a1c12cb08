// The desktop's shell on a private XDG desktop: what really starts, with
// which arguments and in which folder.
#include "platform/ShellExecute.h"

#include "platform/ProgramFile.h"
#include "tests/support/ChildState.h"
#include "tests/support/HeldChild.h"
#include "tests/support/LateStarts.h"
#include "tests/support/SlowFileSystem.h"
#include "tests/support/XdgSandbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using kvtest::XdgSandbox;
using platform::DesktopShell;
namespace se = platform::se;

namespace {

QByteArray readAllOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ShellTest : public testing::Test {
  protected:
    void SetUp() override {
        box.clearLaunches();
        folder = QFileInfo(tmp.path()).canonicalFilePath();
    }
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = folder + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    XdgSandbox &box = XdgSandbox::instance();
    QTemporaryDir tmp;
    QString folder;
    DesktopShell shell;
};

TEST_F(ShellTest, DocumentOpensWithItsDefaultApplicationAsOneArgument) {
    const QString doc = write(QStringLiteral("My Docs/a \"quoted\" name; $(x).txt"), "hello\n");
    const QString work = folder + QStringLiteral("/My Docs");
    EXPECT_GT(shell.execute(doc, {}, work, platform::sw::ShowNormal), 32);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvtext"));
    EXPECT_EQ(launch->arguments, QStringList{doc});
    EXPECT_EQ(launch->folder, work);
}

// An entry that asks for a terminal (Terminal=true) starts its command
// line in the first terminal on the PATH, its program named by its full
// path, the file as one argument; one whose program is missing is refused
// with the reason, as any entry's. Each twice.
TEST_F(ShellTest, AnEntryThatAsksForATerminalStartsItsProgramInOne) {
    const QString terminal =
        box.makeProgram(box.root() + QStringLiteral("/path"), QStringLiteral("xdg-terminal-exec"));
    const QString doc = write(QStringLiteral("My Docs/a b.txt"), "x");
    const QString inTerminal = write(QStringLiteral("apps/in terminal.desktop"),
                                     "[Desktop Entry]\nType=Application\nName=T\nTerminal=true\n"
                                     "Exec=kvonpath --x %f\n");
    const QString missing = write(QStringLiteral("apps/missing.desktop"),
                                  "[Desktop Entry]\nType=Application\nName=M\nTerminal=true\n"
                                  "Exec=kvnosuchprogram %f\n");
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        EXPECT_GT(shell.execute(inTerminal, {doc}, folder, platform::sw::ShowNormal), 32);
        const auto launch = box.waitForLaunch();
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->program, QStringLiteral("xdg-terminal-exec"));
        EXPECT_EQ(launch->arguments,
                  (QStringList{box.root() + QStringLiteral("/path/kvonpath"), QStringLiteral("--x"), doc}));
        EXPECT_EQ(launch->folder, QDir::homePath());

        EXPECT_EQ(shell.execute(missing, {doc}, folder, platform::sw::ShowNormal), se::AccessDenied);
        EXPECT_EQ(shell.refusal(), platform::missingProgramReason(QStringLiteral("kvnosuchprogram")));
    }
    ASSERT_TRUE(box.waitForProgramsToEnd({folder}));
    EXPECT_TRUE(box.launches().isEmpty()) << "started more than once";
    QFile::remove(terminal);
}

// Where no terminal is installed, an entry that asks for one starts
// nothing, and the reason names the terminals looked for. Twice.
TEST_F(ShellTest, AnEntryThatAsksForATerminalWhereNoneIsInstalledSaysWhichWereLookedFor) {
    const QString program = box.makeProgram(folder + QStringLiteral("/bin"), QStringLiteral("in terminal"));
    const QString entry = write(QStringLiteral("apps/in terminal.desktop"),
                                "[Desktop Entry]\nType=Application\nName=T\nTerminal=true\nExec=\"" +
                                    program.toUtf8() + "\" %f\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder + QStringLiteral("/bin")));
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        EXPECT_EQ(shell.execute(entry, {}, folder, platform::sw::ShowNormal), se::AccessDenied);
        EXPECT_EQ(
            shell.refusal(),
            QStringLiteral("\"%1\" runs in a terminal, and none is found on the PATH (looked for "
                           "xdg-terminal-exec, kgx, gnome-terminal, mate-terminal, xfce4-terminal, tilix, "
                           "konsole, nxterm, color-xterm, rxvt, dtterm and xterm)")
                .arg(program));
    }
    qputenv("PATH", path);
    ASSERT_TRUE(box.waitForProgramsToEnd({folder}));
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// Where the kernel cannot be asked by an exec this process watches (the
// child may not be traced, as under a seccomp filter, or gives no answer
// in time), the program rule answers for a terminal's program: a text
// with the executable bit and a file beginning with ELF's mark are told
// with the rule's reason and no terminal opens, and no shell runs their
// lines; a script that runs opens in the terminal. Each twice.
TEST_F(ShellTest, WhereTheExecCannotBeWatchedTheProgramRuleAnswersForATerminalsProgram) {
    const QString terminal =
        box.makeProgram(box.root() + QStringLiteral("/path"), QStringLiteral("xdg-terminal-exec"));
    const QString control = box.makeProgram(folder + QStringLiteral("/bin"), QStringLiteral("in terminal"));
    const XdgSandbox::Refused elf = box.refusedPrograms().front();
    const struct {
        const char *name;
        platform::programfile_detail::QuestionFork fork;
    } children[] = {
        {"not to be traced",
         [] {
             const pid_t child = ::fork();
             // Traced already, the child may not ask to be traced again.
             if (child == 0 && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                 ::_exit(1);
             return child;
         }},
        {"never answering", kvtest::forkHeldChild},
    };
    const struct {
        QString program, reason;
    } programs[] = {
        {box.notAProgram(), platform::notAProgramReason(box.notAProgram())},
        {elf.program, elf.reason},
        {control, {}},
    };
    for (const auto &c : children) {
        platform::programfile_detail::questionFork() = c.fork;
        for (const auto &p : programs) {
            const QString entry = write(QStringLiteral("apps/in terminal.desktop"),
                                        "[Desktop Entry]\nType=Application\nName=T\nTerminal=true\nExec=\"" +
                                            p.program.toUtf8() + "\"\n");
            for (const int turn : {1, 2}) {
                SCOPED_TRACE(std::string(c.name) + " " + p.program.toStdString() + " #" +
                             std::to_string(turn));
                const int result = shell.execute(entry, {}, folder, platform::sw::ShowNormal);
                ASSERT_TRUE(box.waitForProgramsToEnd({folder}));
                EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file the kernel refuses";
                if (!p.reason.isEmpty()) {
                    EXPECT_EQ(result, se::AccessDenied);
                    EXPECT_EQ(shell.refusal(), p.reason);
                    EXPECT_TRUE(box.launches().isEmpty()) << "a terminal was started";
                    continue;
                }
                EXPECT_GT(result, 32);
                const auto launch = box.waitForLaunch();
                ASSERT_TRUE(launch);
                EXPECT_EQ(launch->program, QStringLiteral("xdg-terminal-exec"));
                EXPECT_EQ(launch->arguments, QStringList{control});
            }
        }
    }
    platform::programfile_detail::questionFork() = nullptr;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left to this process";
    EXPECT_EQ(errno, ECHILD);
    QFile::remove(terminal);
}

// The kernel is asked about a terminal's program however long the child
// its question is asked in waits for its turn (stopped a moment before its
// exec, as a loaded machine, or one that holds a process a while, leaves
// it): a file the program rule takes for a program but the kernel refuses
// (a format the rule is told is registered, which the kernel does not
// know) is refused in the kernel's words, and no terminal starts. Twice.
TEST_F(ShellTest, AKernelsQuestionWhoseChildWaitsForItsTurnIsStillTheKernelsAnswer) {
    const QString terminal =
        box.makeProgram(box.root() + QStringLiteral("/path"), QStringLiteral("xdg-terminal-exec"));
    const QString saved = platform::binfmtMiscFolder();
    platform::binfmtMiscFolder() = folder + QStringLiteral("/binfmt");
    write(QStringLiteral("binfmt/status"), "enabled\n");
    write(QStringLiteral("binfmt/kvunknown"), "enabled\ninterpreter /usr/bin/kvu\nflags: \nextension .kvunknown\n");
    const QString program =
        write(QStringLiteral("bin/tool.kvunknown"), "echo\ntouch '" + box.shelled().toUtf8() + "'\n");
    QFile(program).setPermissions(QFile(program).permissions() | QFile::ExeOwner);
    ASSERT_TRUE(platform::kernelRefusal(program).isEmpty());
    const QString entry = write(QStringLiteral("apps/held question.desktop"),
                                "[Desktop Entry]\nType=Application\nName=T\nTerminal=true\nExec=\"" +
                                    program.toUtf8() + "\"\n");
    // The question's child stops itself before its exec; a process of the
    // test's lets it go on after three times the bound of an answer.
    static pid_t releaser = 0;
    platform::programfile_detail::questionFork() = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::raise(SIGSTOP);
            return child;
        }
        if (child > 0 && (releaser = ::fork()) == 0) {
            platform::children::closeDescriptorsBut();
            const timespec moment{1, 500000000};
            ::nanosleep(&moment, nullptr);
            ::kill(child, SIGCONT);
            ::_exit(0);
        }
        return child;
    };
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        EXPECT_EQ(shell.execute(entry, {}, folder, platform::sw::ShowNormal), se::AccessDenied);
        EXPECT_EQ(shell.refusal(), platform::cannotStartReason(program, ENOEXEC));
        ASSERT_GT(releaser, 0);
        while (::waitpid(releaser, nullptr, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(box.waitForProgramsToEnd({folder}));
        EXPECT_TRUE(box.launches().isEmpty()) << "a terminal was started";
        EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file the kernel refused";
    }
    platform::programfile_detail::questionFork() = nullptr;
    platform::binfmtMiscFolder() = saved;
    QFile::remove(terminal);
}

// An entry that asks for a terminal, whose program lies on a file system
// that does not answer (every open of it held, as on a hung network
// share): the kernel is asked, gives no answer in time, and the program
// rule does not read the file either, so the click is held no longer than
// their bounds and the terminal starts with the program. Meanwhile the
// child the kernel is asked in holds no descriptor of this process but its
// report pipe, and once the file system answers, every child held there is
// ended and reaped: no zombie is left. Each twice.
TEST_F(ShellTest, ATerminalsProgramOnAFileSystemThatDoesNotAnswerHoldsNoClickAndLeavesNoChild) {
    const QByteArray recorder =
        readAllOf(box.makeProgram(folder + QStringLiteral("/made"), QStringLiteral("in terminal")));
    auto share = std::make_unique<kvtest::SlowFileSystem>(folder + QStringLiteral("/share"),
                                                          QStringLiteral("in terminal"), recorder,
                                                          kvtest::SlowFileSystem::HoldAll);
    if (!share->available())
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    const QString terminal =
        box.makeProgram(box.root() + QStringLiteral("/path"), QStringLiteral("xdg-terminal-exec"));
    const QString entry = write(QStringLiteral("apps/in terminal.desktop"),
                                "[Desktop Entry]\nType=Application\nName=T\nTerminal=true\nExec=\"" +
                                    QFile::encodeName(share->file()) + "\"\n");
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        const qsizetype before = share->held().size();
        QElapsedTimer clock;
        clock.start();
        EXPECT_GT(shell.execute(entry, {}, folder, platform::sw::ShowNormal), 32)
            << shell.refusal().toStdString();
        EXPECT_LT(clock.elapsed(), 5000) << "the click waited for the file system";
        const auto launch = box.waitForLaunch();
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->program, QStringLiteral("xdg-terminal-exec"));
        EXPECT_EQ(launch->arguments, QStringList{share->file()});
        const QList<pid_t> held = share->held().mid(before);
        ASSERT_FALSE(held.isEmpty()) << "nothing waited for the file system";
        const QStringList descriptors = kvtest::heldDescriptors(held.first());
        EXPECT_LE(descriptors.size(), 1) << descriptors.join(u' ').toStdString();
        for (const QString &d : descriptors)
            EXPECT_TRUE(d.startsWith(QStringLiteral("pipe:"))) << d.toStdString();
        share->release();
        for (const pid_t pid : held) {
            const QDeadlineTimer deadline(30000);
            while (!kvtest::processGone(pid) && !deadline.hasExpired())
                QThread::msleep(10);
            EXPECT_TRUE(kvtest::processGone(pid)) << "the child " << pid << " was left unreaped";
        }
        share->hold();
    }
    ASSERT_TRUE(box.waitForProgramsToEnd({folder}));
    EXPECT_TRUE(box.launches().isEmpty()) << "started more than once";
    share.reset();
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left to this process";
    EXPECT_EQ(errno, ECHILD);
    QFile::remove(terminal);
}

TEST_F(ShellTest, ProgramStartsWithEachArgumentAsItStandsInTheFolder) {
    const QString program = box.makeProgram(folder + QStringLiteral("/Tools"), QStringLiteral("Prog"));
    const QStringList args{QStringLiteral("two words"), QStringLiteral("\"q\""), QStringLiteral("a;b|c")};
    EXPECT_GT(shell.execute(program, args, folder, platform::sw::ShowNormal), 32);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("Prog"));
    EXPECT_EQ(launch->arguments, args);
    EXPECT_EQ(launch->folder, folder);
}

TEST_F(ShellTest, RelativeNameIsFoundInTheWorkingFolder) {
    box.makeProgram(folder, QStringLiteral("local"));
    EXPECT_GT(shell.execute(QStringLiteral("local"), {}, folder, platform::sw::ShowNormal), 32);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("local"));
}

// The folder given names where the command stood (for an entry, the
// applications folder); a desktop entry starts where the desktop starts
// it: in its Path=, else the home. So does what a link opens. A shortcut
// to an entry (Exec names the entry, as the shell-link library writes it)
// starts the entry's program with the shortcut's arguments first, in the
// shortcut's Path=, else where the entry starts. Each is started twice.
TEST_F(ShellTest, DesktopEntryStartsItsProgramWithTheArgumentsInItsPathOrTheHome) {
    const QString file = folder + QStringLiteral("/x y.txt");
    const QString work = folder + QStringLiteral("/Work");
    const QString linkWork = folder + QStringLiteral("/Link work");
    QDir().mkpath(work);
    QDir().mkpath(linkWork);
    const QString withPath =
        write(QStringLiteral("apps/path.desktop"),
              "[Desktop Entry]\nType=Application\nName=P\nExec=kvonpath %F\nPath=" + work.toUtf8() + "\n");
    const QString goneFolder =
        write(QStringLiteral("apps/gone.desktop"), "[Desktop Entry]\nType=Application\nName=G\nExec=kvonpath "
                                                   "%F\nPath=" +
                                                       folder.toUtf8() + "/gone\n");
    const QString toDoc =
        write(QStringLiteral("apps/doc.desktop"),
              "[Desktop Entry]\nType=Link\nName=D\nURL=" + QUrl::fromLocalFile(file).toEncoded() + "\n");
    write(QStringLiteral("x y.txt"), "text\n");
    const QString first = write(QStringLiteral("first.txt"), "text\n");
    const auto shortcut = [&](const QString &name, const QString &entry, const QString &linkPath) {
        return write(name, "[Desktop Entry]\nType=Application\nName=S\nExec=\"" + entry.toUtf8() + "\" " +
                               first.toUtf8() + "\n" +
                               (linkPath.isEmpty() ? QByteArray() : "Path=" + linkPath.toUtf8() + "\n"));
    };
    const QString program = box.desktopFile(QStringLiteral("kvprogram.desktop"));
    const struct {
        QString entry, program, folder;
        QStringList arguments;
    } cases[] = {
        {program, QStringLiteral("kvprogram"), QDir::homePath(), {file}},
        {withPath, QStringLiteral("kvonpath"), work, {file}},
        {toDoc, QStringLiteral("kvtext"), QDir::homePath(), {file}},
        {shortcut(QStringLiteral("To program.lnk"), program, {}),
         QStringLiteral("kvprogram"),
         QDir::homePath(),
         {first, file}},
        {shortcut(QStringLiteral("To path.lnk"), withPath, {}),
         QStringLiteral("kvonpath"),
         work,
         {first, file}},
        {shortcut(QStringLiteral("In folder.lnk"), withPath, linkWork),
         QStringLiteral("kvonpath"),
         linkWork,
         {first, file}},
        // The shortcut's folder stands in for the entry's, even a missing one.
        {shortcut(QStringLiteral("Over gone.lnk"), goneFolder, linkWork),
         QStringLiteral("kvonpath"),
         linkWork,
         {first, file}},
    };
    for (const auto &c : cases) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(c.entry.toStdString() + " #" + std::to_string(turn));
            EXPECT_GT(
                shell.execute(c.entry, {file}, folder + QStringLiteral("/apps"), platform::sw::ShowNormal),
                32);
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->program, c.program);
            EXPECT_EQ(launch->arguments, c.arguments);
            EXPECT_EQ(launch->folder, c.folder);
        }
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started twice";
}

// An entry whose Path= names no folder (none there, or a file) starts
// nothing, whichever way it is reached: directly, through a shortcut, as
// a link's folder; the shell answers 3 and names the folder. A shortcut's
// own missing Path= counts the same.
TEST_F(ShellTest, AnEntryWhoseFolderIsMissingStartsNothingAndNamesIt) {
    const QString gone = folder + QStringLiteral("/gone");
    const QString aFile = write(QStringLiteral("a file"), "x");
    const auto entry = [&](const QString &name, const QByteArray &type, const QString &path) {
        return write(name, "[Desktop Entry]\nType=" + type + "\nName=E\n" +
                               (type == "Link" ? QByteArray("URL=") + folder.toUtf8() : "Exec=kvonpath %F") +
                               "\nPath=" + path.toUtf8() + "\n");
    };
    const QString goneEntry = entry(QStringLiteral("apps/gone.desktop"), "Application", gone);
    const QString program = box.desktopFile(QStringLiteral("kvprogram.desktop"));
    const QString plain = box.makeProgram(folder + QStringLiteral("/bin"), QStringLiteral("plain"));
    const struct {
        QString file, missing;
    } cases[] = {
        {goneEntry, gone},
        {entry(QStringLiteral("apps/file.desktop"), "Application", aFile), aFile},
        {entry(QStringLiteral("apps/link.desktop"), "Link", gone), gone},
        {write(QStringLiteral("To gone.lnk"),
               "[Desktop Entry]\nType=Application\nName=S\nExec=" + goneEntry.toUtf8() + "\n"),
         gone},
        {write(QStringLiteral("In gone.lnk"), "[Desktop Entry]\nType=Application\nName=S\nExec=" +
                                                  program.toUtf8() + "\nPath=" + gone.toUtf8() + "\n"),
         gone},
        {write(QStringLiteral("Program in gone.lnk"), "[Desktop Entry]\nType=Application\nName=S\nExec=" +
                                                          plain.toUtf8() + "\nPath=" + gone.toUtf8() + "\n"),
         gone},
    };
    for (const auto &c : cases) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(c.file.toStdString() + " #" + std::to_string(turn));
            EXPECT_EQ(shell.execute(c.file, {}, folder, platform::sw::ShowNormal), se::PathNotFound);
            EXPECT_EQ(shell.missingFolder(), c.missing);
            // The next start answers afresh.
            EXPECT_EQ(
                shell.execute(folder + QStringLiteral("/missing.txt"), {}, {}, platform::sw::ShowNormal),
                se::FileNotFound);
            EXPECT_EQ(shell.missingFolder(), QString());
        }
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

// Nothing but a binary or a script with "#!" is started as a program. An
// entry named where a program belongs (by a shortcut or by another entry,
// its file executable, its Name= line a command) starts by the entry's own
// rule, each hop's arguments in front of the next's; a text the kernel
// will not run, found by its path or on the PATH, a program that is gone,
// an Exec that cannot be read and a loop of entries start nothing, and
// refusal() says why. A shell never runs anything of them. Each twice.
TEST_F(ShellTest, NothingButAProgramStartsAndAnEntryNamedAsItsProgramStartsAsAnEntry) {
    const QString program = box.makeProgram(folder + QStringLiteral("/bin"), QStringLiteral("entryprog"));
    const auto entry = [&](const QString &name, const QString &exec) {
        return write(name, "[Desktop Entry]\nType=Application\nName=E\nExec=" + exec.toUtf8() + "\n");
    };
    const auto quoted = [](const QString &path) { return u'"' + path + u'"'; };
    // An entry a shell would run: its Name= line makes the sandbox's file.
    const QString shellable = write(QStringLiteral("apps/shellable.desktop"),
                                    "[Desktop Entry]\nType=Application\nName=x;touch '" +
                                        box.shelled().toUtf8() + "'\nExec=" + program.toUtf8() + " --b %F\n");
    QFile(shellable).setPermissions(QFile(shellable).permissions() | QFile::ExeOwner);
    const QString toShellable = entry(QStringLiteral("apps/a.desktop"), quoted(shellable) + " --a");
    const QString textOnPath = box.root() + QStringLiteral("/path/kvtextonpath");
    QFile::copy(box.notAProgram(), textOnPath);
    const QString toText = entry(QStringLiteral("apps/text.desktop"), quoted(box.notAProgram()) + " %F");
    const QString gone = folder + QStringLiteral("/gone/prog");
    const QString loop = folder + QStringLiteral("/apps/loop.desktop");
    entry(QStringLiteral("apps/loop.desktop"), quoted(loop));
    const QString broken = entry(QStringLiteral("Broken.lnk"), QStringLiteral("\"unclosed"));
    const QString notAnEntry = write(QStringLiteral("Not an entry.lnk"), QByteArray("\0\1\2\3", 4));
    struct Case {
        QString file;
        QStringList arguments; // of the one start; none started where `refusal` is given
        int code;
        QString refusal;
    };
    QList<Case> cases{
        {toShellable, {QStringLiteral("--b"), QStringLiteral("--a")}, se::Started, {}},
        {entry(QStringLiteral("Via.lnk"), quoted(toShellable) + " --s"),
         {QStringLiteral("--b"), QStringLiteral("--a"), QStringLiteral("--s")},
         se::Started,
         {}},
        {toText, {}, se::AccessDenied, platform::notAProgramReason(box.notAProgram())},
        {entry(QStringLiteral("To text.lnk"), quoted(toText)),
         {},
         se::AccessDenied,
         platform::notAProgramReason(box.notAProgram())},
        {entry(QStringLiteral("apps/onpath.desktop"), QStringLiteral("kvtextonpath %f")),
         {},
         se::AccessDenied,
         platform::notAProgramReason(textOnPath)},
        {entry(QStringLiteral("To gone.lnk"), quoted(gone)),
         {},
         se::AccessDenied,
         platform::missingProgramReason(gone)},
        {entry(QStringLiteral("To gone entry.lnk"), quoted(gone + QStringLiteral(".desktop"))),
         {},
         se::AccessDenied,
         platform::missingProgramReason(gone + QStringLiteral(".desktop"))},
        {loop, {}, se::AccessDenied, QStringLiteral("It leads through more than 8 shortcuts and links")},
        {broken,
         {},
         se::AccessDenied,
         QStringLiteral("The command line (Exec=) of \"%1\" cannot be read").arg(broken)},
        {notAnEntry,
         {},
         se::NoAssociation,
         QStringLiteral("It is no desktop entry, and nothing opens a file of its type")},
    };
    // Programs the kernel refuses, named by an entry and by a shortcut to it.
    int n = 0;
    for (const auto &refused : box.refusedPrograms()) {
        const QString named =
            entry(QStringLiteral("apps/refused%1.desktop").arg(++n), quoted(refused.program) + " %F");
        cases.append({named, {}, se::AccessDenied, refused.reason});
        cases.append({entry(QStringLiteral("To refused%1.lnk").arg(n), quoted(named)),
                      {},
                      se::AccessDenied,
                      refused.reason});
    }
    for (const auto &c : cases) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(c.file.toStdString() + " #" + std::to_string(turn));
            // The refusal is taken whenever it comes.
            const kvtest::ToldRefusal told = kvtest::answerOf(
                shell, [&] { return shell.execute(c.file, {}, folder, platform::sw::ShowNormal); });
            EXPECT_EQ(told.code, c.code);
            EXPECT_EQ(told.refusal, c.refusal);
            if (c.refusal.isEmpty()) {
                const auto launch = box.waitForLaunch();
                ASSERT_TRUE(launch);
                EXPECT_EQ(launch->program, QStringLiteral("entryprog"));
                EXPECT_EQ(launch->arguments, c.arguments);
            }
            ASSERT_TRUE(box.waitForProgramsToEnd({folder}));
            EXPECT_TRUE(box.launches().isEmpty()) << "started more than once";
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    }
    // A success answers afresh.
    EXPECT_EQ(kvtest::answerOf(shell, [&] { return shell.execute(toText, {}, folder, platform::sw::ShowNormal); })
                  .code,
              se::AccessDenied);
    EXPECT_GT(shell.execute(toShellable, {}, folder, platform::sw::ShowNormal), 32);
    EXPECT_EQ(shell.refusal(), QString());
    ASSERT_TRUE(box.waitForLaunch());
}

TEST_F(ShellTest, ShellLinkStoredAsDesktopEntryStarts) {
    const QString program = box.makeProgram(folder, QStringLiteral("target"));
    const QString link = write(QStringLiteral("Target.lnk"),
                               "[Desktop Entry]\nType=Application\nName=T\nExec=" + program.toUtf8() + "\n");
    EXPECT_GT(shell.execute(link, {}, folder, platform::sw::ShowNormal), 32);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("target"));
}

TEST_F(ShellTest, LinksThatLeadBackToThemselvesFailInsteadOfRecursing) {
    const QString self = folder + QStringLiteral("/Loop me.lnk");
    const QString a = folder + QStringLiteral("/a.desktop");
    const QString b = folder + QStringLiteral("/b.lnk");
    const QString selfUrl = QUrl::fromLocalFile(self).toString(QUrl::FullyEncoded);
    write(QStringLiteral("Loop me.lnk"),
          "[Desktop Entry]\nType=Link\nName=L\nURL=" + selfUrl.toUtf8() + "\n");
    write(QStringLiteral("a.desktop"),
          "[Desktop Entry]\nType=Link\nName=A\nURL=" + QUrl::fromLocalFile(b).toString().toUtf8() + "\n");
    write(QStringLiteral("b.lnk"), "[Desktop Entry]\nType=Link\nName=B\nURL=" + a.toUtf8() + "\n");
    for (const QString &link : {self, a, b}) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(shell.execute(link, {}, folder, platform::sw::ShowNormal), se::AccessDenied);
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

TEST_F(ShellTest, LinkToALinkOpensWhatTheLastOnePointsAt) {
    QDir().mkpath(folder + QStringLiteral("/Sub dir"));
    const QString inner = folder + QStringLiteral("/inner.lnk");
    write(QStringLiteral("inner.lnk"),
          "[Desktop Entry]\nType=Link\nName=I\nURL=" +
              QUrl::fromLocalFile(folder + QStringLiteral("/Sub dir")).toString().toUtf8() + "\n");
    const QString outer = write(
        QStringLiteral("outer.lnk"),
        "[Desktop Entry]\nType=Link\nName=O\nURL=" + QUrl::fromLocalFile(inner).toString().toUtf8() + "\n");
    EXPECT_GT(shell.execute(outer, {}, {}, platform::sw::ShowNormal), 32);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvfiles"));
    EXPECT_EQ(launch->arguments, QStringList{folder + QStringLiteral("/Sub dir")});
}

TEST_F(ShellTest, FolderOpensInTheFileManager) {
    QDir().mkpath(folder + QStringLiteral("/Sub"));
    EXPECT_GT(shell.execute(folder + QStringLiteral("/Sub"), {}, {}, platform::sw::ShowNormal), 32);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvfiles"));
    EXPECT_EQ(launch->arguments, QStringList{folder + QStringLiteral("/Sub")});
}

TEST_F(ShellTest, AddressesOpenWithTheirSchemesHandler) {
    struct Case {
        QString target;
        QString program;
        QString argument;
    } cases[] = {
        {QStringLiteral("https://example.com/a?b=1&c=2"), QStringLiteral("kvbrowser"),
         QStringLiteral("https://example.com/a?b=1&c=2")},
        {QStringLiteral("HTTP://Example.com/"), QStringLiteral("kvbrowser"),
         QStringLiteral("HTTP://Example.com/")},
        // No handler of its own: the file manager shows network places.
        {QStringLiteral("network:///"), QStringLiteral("kvfiles"), QStringLiteral("network:///")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_GT(shell.execute(c.target, {}, {}, platform::sw::ShowNormal), 32);
        const auto launch = box.waitForLaunch();
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->program, c.program);
        EXPECT_EQ(launch->arguments, QStringList{c.argument});
    }
}

TEST_F(ShellTest, InternetShortcutOpensTheAddressItHolds) {
    const QString url = write(QStringLiteral("site.url"),
                              "[InternetShortcut]\r\nURL=http://example.com/page\r\nIconIndex=0\r\n");
    EXPECT_GT(shell.execute(url, {}, {}, platform::sw::ShowNormal), 32);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvbrowser"));
    EXPECT_EQ(launch->arguments, QStringList{QStringLiteral("http://example.com/page")});
}

TEST_F(ShellTest, FailuresAnswer32OrLess) {
    write(QStringLiteral("blob.bin"), QByteArray(64, '\0'));
    write(QStringLiteral("empty.url"), "[InternetShortcut]\r\n");
    struct Case {
        QString file;
        int expected;
    } cases[] = {
        {folder + QStringLiteral("/missing.txt"), se::FileNotFound},
        {QStringLiteral("no-such-program-anywhere"), se::FileNotFound},
        {QString(), se::FileNotFound},
        {folder + QStringLiteral("/blob.bin"), se::NoAssociation},
        {folder + QStringLiteral("/empty.url"), se::NoAssociation},
        {QStringLiteral("kvnothing:whatever"), se::NoAssociation},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(shell.execute(c.file, {}, {}, platform::sw::ShowNormal), c.expected);
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

TEST_F(ShellTest, FindExecutableNamesTheOpeningProgram) {
    const QString html = write(QStringLiteral("page.htm"), "<HTML> </HTML>\r\n");
    const QString url = write(QStringLiteral("t.url"), "[InternetShortcut]\r\nURL=http://example.com/\r\n");
    const QString text = write(QStringLiteral("a.txt"), "text\n");
    const QString blob = write(QStringLiteral("blob.bin"), QByteArray(64, '\0'));
    const QString program = box.makeProgram(folder, QStringLiteral("prog"));
    struct Case {
        QString file;
        int code;
        QString program;
    } cases[] = {
        {html, se::Started, box.desktopFile(QStringLiteral("kvbrowser.desktop"))},
        // An Internet shortcut reports the web browser.
        {url, se::Started, box.desktopFile(QStringLiteral("kvbrowser.desktop"))},
        {text, se::Started, box.desktopFile(QStringLiteral("kvtext.desktop"))},
        {program, se::Started, program},
        {blob, se::NoAssociation, QString()},
        {folder + QStringLiteral("/missing.htm"), se::FileNotFound, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QString found = QStringLiteral("stale");
        EXPECT_EQ(shell.findExecutable(c.file, found), c.code);
        EXPECT_EQ(found, c.program);
    }
}

TEST(InternetShortcutAddress, ReadsTheUrlKeyOfItsSection) {
    struct Case {
        QByteArray text;
        QString address;
    } cases[] = {
        {"[InternetShortcut]\r\nURL=http://a.example/\r\n", QStringLiteral("http://a.example/")},
        {"[internetshortcut]\nurl= https://b.example/x \n", QStringLiteral("https://b.example/x")},
        {"[Other]\nURL=http://wrong.example/\n[InternetShortcut]\nURL=http://right.example/\n",
         QStringLiteral("http://right.example/")},
        {"[InternetShortcut]\nIconFile=x\n", QString()},
        {"URL=http://nosection.example/\n", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::internetShortcutAddress(c.text), c.address) << c.text.toStdString();
}

} // namespace
