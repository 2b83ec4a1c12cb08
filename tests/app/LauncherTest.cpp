// The launcher: each form of command really started on a private desktop,
// the routing the command's text decides, every failure message and the
// fall-backs.
#include "app/Korvane2_launcher.h"

#include "app/Globals.h"
#include "app/Korvane2_links.h"
#include "app/Kvshell2Binding.h"
#include "app/NetSearchPort.h"
#include "platform/Com.h"
#include "platform/CommandLine.h"
#include "platform/Dde.h"
#include "platform/DesktopEntryFile.h"
#include "platform/DoEvents.h"
#include "platform/FindComputer.h"
#include "platform/GioApps.h"
#include "platform/KvError.h"
#include "platform/OpenWithDialog.h"
#include "platform/ProgramFile.h"
#include "platform/ShellExecute.h"
#include "tests/support/HeldStarts.h"
#include "tests/support/LateStarts.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SlowFileSystem.h"
#include "tests/support/XdgSandbox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using kvtest::XdgSandbox;
using platform::ShellDouble;
namespace se = platform::se;

namespace {

const QString Unavailable = QStringLiteral("File/Device unavailable.");

QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The box of a start refused: the file it is about and the reason.
QString told(const QString &file, const QString &reason) {
    return Unavailable + QStringLiteral("\r\nFile \"%1\": %2.").arg(file, reason);
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Starts `command` clicked and given `dropped`, twice each: every start is
// told in one critical box reading `message`, and no Open With follows.
void expectToldOnEveryRoute(const QString &command, const QString &dropped, const QString &message) {
    for (const QString &drop : {QString(), dropped})
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(command.toStdString() + " [" + drop.toStdString() + "] #" + std::to_string(turn));
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(message);
            platform::OpenWithDouble openWith;
            if (drop.isEmpty())
                Korvane2::RunItem(command);
            else
                Korvane2::RunItemWithFile(command, drop);
            kvtest::waitForBoxes(ui, 1);
            ASSERT_EQ(ui.shownBoxes.size(), 1);
            EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical);
            EXPECT_TRUE(openWith.files.isEmpty());
        }
}

class LauncherTest : public testing::Test {
  protected:
    void SetUp() override {
        box.clearLaunches();
        root = QFileInfo(folder.path()).canonicalFilePath();
    }
    QString write(const QString &relative, const QByteArray &bytes) {
        folder.write(relative, bytes);
        return root + u'/' + relative;
    }
    XdgSandbox &box = XdgSandbox::instance();
    kvtest::ProgramFolder folder;
    QString root;
};

TEST_F(LauncherTest, EachFormOfCommandReallyStarts) {
    const QString doc = write(QStringLiteral("My Docs/a \"b\" c.txt"), "text\n");
    const QString program = box.makeProgram(root + QStringLiteral("/Tools"), QStringLiteral("tool"));
    const QString url = write(QStringLiteral("Links/site.URL"),
                              "[InternetShortcut]\r\nIconIndex=0\r\nURL=https://example.com/from url\r\n");
    QDir().mkpath(root + QStringLiteral("/Plain Folder"));
    struct Case {
        QString command;
        QString program;
        QStringList arguments;
        QString folder; // "" = not checked
    } cases[] = {
        {doc, QStringLiteral("kvtext"), {doc}, root + QStringLiteral("/My Docs")},
        {u'?' + doc, QStringLiteral("kvtext"), {doc}, root + QStringLiteral("/My Docs")},
        {QStringLiteral("  ") + program + QStringLiteral("  "),
         QStringLiteral("tool"),
         {},
         root + QStringLiteral("/Tools")},
        // Not a file as a whole: run as a command line.
        {program + QStringLiteral(" one \"two words\""),
         QStringLiteral("tool"),
         {QStringLiteral("one"), QStringLiteral("two words")},
         {}},
        // The settings tool is a desktop entry: it starts in the home.
        {QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL timedate.cpl,,0"),
         QStringLiteral("kvsettings"),
         {},
         QDir::homePath()},
        {root + QStringLiteral("/Plain Folder"),
         QStringLiteral("kvfiles"),
         {root + QStringLiteral("/Plain Folder")},
         {}},
        {QStringLiteral("HTTP://Example.com/A"),
         QStringLiteral("kvbrowser"),
         {QStringLiteral("HTTP://Example.com/A")},
         {}},
        {QStringLiteral("https://example.com/a b"),
         QStringLiteral("kvbrowser"),
         {QStringLiteral("https://example.com/a b")},
         {}},
        {url, QStringLiteral("kvbrowser"), {QStringLiteral("https://example.com/from url")}, {}},
        {QStringLiteral("FindComputer"), QStringLiteral("kvfiles"), {QStringLiteral("network:///")}, {}},
        {QStringLiteral("?fileFIND"), QStringLiteral("kvsearch"), {QDir::homePath()}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        kvtest::ScriptedUi ui; // no message box may show
        Korvane2::RunItem(c.command);
        const auto launch = box.waitForLaunch();
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->program, c.program);
        EXPECT_EQ(launch->arguments, c.arguments);
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(launch->folder, c.folder);
        }
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started twice";
}

// A desktop entry is this system's shortcut: whether a single button or a
// menu item names it, it starts in its own working folder (Path=), or
// without one in the user's home, as the desktop's launchers start it;
// never in the folder that holds it. Programs and documents keep their
// own folder. Each is started twice, as a user clicks again.
TEST_F(LauncherTest, ADesktopEntryStartsInItsPathOrTheHome) {
    ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    const QString program = box.makeProgram(root + QStringLiteral("/Tools"), QStringLiteral("entryprog"));
    const QString work = root + QStringLiteral("/Work dir");
    QDir().mkpath(work);
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=E\nExec=" + program.toUtf8() + " %F\n";
    const QString withPath =
        write(QStringLiteral("applications/with path.desktop"), head + "Path=" + work.toUtf8() + "\n");
    const QString withoutPath = write(QStringLiteral("applications/without-path.desktop"), head);
    // A shortcut the program writes keeps its working folder as Path=.
    const QString link = root + QStringLiteral("/Linked.lnk");
    ASSERT_EQ(Korvane2::CreateShortcut(link, program, work), kv::True);
    // A shortcut to an entry starts the entry's program: in the shortcut's
    // working folder where it names one, else where the entry starts.
    const QString linkDir = root + QStringLiteral("/Link dir");
    QDir().mkpath(linkDir);
    const QString toEntry = root + QStringLiteral("/To entry.lnk");
    const QString toEntryWithPath = root + QStringLiteral("/To entry with path.lnk");
    const QString toEntryInDir = root + QStringLiteral("/To entry in dir.lnk");
    ASSERT_EQ(Korvane2::CreateShortcut(toEntry, withoutPath, {}), kv::True);
    ASSERT_EQ(Korvane2::CreateShortcut(toEntryWithPath, withPath, {}), kv::True);
    ASSERT_EQ(Korvane2::CreateShortcut(toEntryInDir, withPath, linkDir), kv::True);
    const QString doc = write(QStringLiteral("My Docs/a.txt"), "text\n");
    const QString home = QDir::homePath();
    struct Case {
        QString command, program, folder;
    } cases[] = {
        {withPath, QStringLiteral("entryprog"), work},
        {withoutPath, QStringLiteral("entryprog"), home},
        {toEntry, QStringLiteral("entryprog"), home},
        {toEntryWithPath, QStringLiteral("entryprog"), work},
        {toEntryInDir, QStringLiteral("entryprog"), linkDir},
        {u'?' + withoutPath, QStringLiteral("entryprog"), home},
        {link, QStringLiteral("entryprog"), work},
        {program, QStringLiteral("entryprog"), root + QStringLiteral("/Tools")},
        {doc, QStringLiteral("kvtext"), root + QStringLiteral("/My Docs")},
    };
    for (const Case &c : cases) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(c.command.toStdString() + " #" + std::to_string(turn));
            kvtest::ScriptedUi ui;
            Korvane2::RunItem(c.command);
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->program, c.program);
            EXPECT_EQ(launch->folder, c.folder);
        }
    }
    // A file dropped on an entry's button, or on a shortcut's to one,
    // starts the entry there too.
    const QString dropped = write(QStringLiteral("in/dropped.txt"), "x");
    for (const Case &c : {cases[0], cases[1], cases[2], cases[4]}) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE("dropped on " + c.command.toStdString() + " #" + std::to_string(turn));
            Korvane2::RunItemWithFile(c.command, dropped);
            const auto launch = box.waitForLaunch();
            ASSERT_TRUE(launch);
            EXPECT_EQ(launch->arguments, QStringList{dropped});
            EXPECT_EQ(launch->folder, c.folder);
        }
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started twice";
}

// A shortcut the shell cannot start is told, naming it and, with the
// shell's reason, its target and what is wrong with it (gone, a program
// the kernel refuses, an Exec that cannot be read, no desktop entry),
// whether clicked or given a dropped file; it is never run as a command
// line nor offered to Open With. One that cannot be read starts without a
// folder.
TEST_F(LauncherTest, AShortcutThatDoesNotStartIsTold) {
    ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    const QString toNothing = root + QStringLiteral("/To nothing.lnk");
    const QString goneProgram = root + QStringLiteral("/gone/prog");
    ASSERT_EQ(Korvane2::CreateShortcut(toNothing, goneProgram, {}), kv::True);
    const QString toGoneEntry = root + QStringLiteral("/To gone entry.lnk");
    const QString goneEntry = root + QStringLiteral("/applications/gone.desktop");
    ASSERT_EQ(Korvane2::CreateShortcut(toGoneEntry, goneEntry, {}), kv::True);
    const kvtest::XdgSandbox::Refused refused = box.refusedPrograms().front();
    const QString toRefused = root + QStringLiteral("/To refused.lnk");
    ASSERT_EQ(Korvane2::CreateShortcut(toRefused, refused.program, {}), kv::True);
    const QString broken = write(QStringLiteral("Broken exec.lnk"),
                                 "[Desktop Entry]\nType=Application\nName=B\nExec=\"unclosed\n");
    const QString notAnEntry = write(QStringLiteral("Not an entry.lnk"), QByteArray("\0\1\2\3", 4));
    const QString gone = root + QStringLiteral("/Gone.lnk");
    const QString dropped = write(QStringLiteral("in/dropped.txt"), "x");
    const struct {
        QString link, message;
    } cases[] = {
        {toNothing, told(toNothing, QStringLiteral("\"%1\" is missing").arg(goneProgram))},
        {toGoneEntry, told(toGoneEntry, QStringLiteral("\"%1\" is missing").arg(goneEntry))},
        {toRefused, told(toRefused, refused.reason)},
        {broken,
         told(broken, QStringLiteral("The command line (Exec=) of \"%1\" cannot be read").arg(broken))},
        {notAnEntry,
         told(notAnEntry, QStringLiteral("It is no desktop entry, and nothing opens a file of its type"))},
        {gone, told(gone, QString::fromLocal8Bit(std::strerror(ENOENT)))},
    };
    for (const auto &c : cases)
        expectToldOnEveryRoute(c.link, dropped, c.message);
    // A link that cannot be read starts without a folder; when the shell
    // cannot open it either and gives no reason, that is told too.
    const QString unreadable = write(QStringLiteral("broken.lnk"), "not a link");
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(told(unreadable, QStringLiteral("It could not be started")));
    platform::CommandRunnerDouble runner;
    ShellDouble shell;
    shell.onExecute = [](const ShellDouble::Call &) { return se::NoAssociation; };
    Korvane2::RunItem(unreadable);
    ASSERT_EQ(shell.executed.size(), 1);
    EXPECT_EQ(shell.executed[0].file, unreadable);
    EXPECT_EQ(shell.executed[0].folder, QString());
    EXPECT_TRUE(runner.calls.isEmpty());
    EXPECT_TRUE(box.launches().isEmpty());
}

// A shortcut's own arguments (an option, one with a blank, "100%", a
// relative name) reach the program of the entry it leads to as written,
// once, in order, in front of the files, in the shortcut's folder; only a
// dropped file fills the entry's field code (%f, %F, %U or none), and a
// click or a drop is one start. Each clicked and given a file, twice.
TEST_F(LauncherTest, AShortcutsOwnArgumentsReachTheProgramAsWrittenOnce) {
    const QString program = box.makeProgram(root + QStringLiteral("/Tools"), QStringLiteral("entryprog"));
    const QString work = root + QStringLiteral("/Work dir");
    QDir().mkpath(work);
    const QStringList own{QStringLiteral("--new-window"), QStringLiteral("arg one"), QStringLiteral("100%"),
                          QStringLiteral("docs/notes.txt")};
    const QString dropped = write(QStringLiteral("in/dropped file.txt"), "x");
    // GIO hands a local file to %U as its path too.
    for (const QByteArray code : {"%f", "%F", "%U", ""}) {
        const QString name =
            QStringLiteral("entry ") + QString::fromLatin1(code.isEmpty() ? "none" : code.mid(1));
        const QString entry = write(QStringLiteral("applications/") + name + QStringLiteral(".desktop"),
                                    "[Desktop Entry]\nType=Application\nName=E\nExec=" + program.toUtf8() +
                                        " --entryarg " + code + "\n");
        // As the shell-link library writes a shortcut with arguments.
        const QString link =
            write(QStringLiteral("To ") + name + QStringLiteral(".lnk"),
                  "[Desktop Entry]\nType=Application\nName=S\nExec=\"" + entry.toUtf8() +
                      "\" --new-window \"arg one\" 100%% docs/notes.txt\nPath=" + work.toUtf8() + "\n");
        for (const QString &drop : {QString(), dropped}) {
            for (const int turn : {1, 2}) {
                SCOPED_TRACE(link.toStdString() + " [" + drop.toStdString() + "] #" + std::to_string(turn));
                kvtest::ScriptedUi ui;
                if (drop.isEmpty())
                    Korvane2::RunItem(link);
                else
                    Korvane2::RunItemWithFile(link, drop);
                const auto launch = box.waitForLaunch();
                ASSERT_TRUE(launch);
                EXPECT_EQ(launch->program, QStringLiteral("entryprog"));
                EXPECT_EQ(launch->arguments, QStringList{QStringLiteral("--entryarg")} + own +
                                                 (drop.isEmpty() ? QStringList() : QStringList{dropped}));
                EXPECT_EQ(launch->folder, work);
                ASSERT_TRUE(box.waitForProgramsToEnd({root}));
                EXPECT_TRUE(box.launches().isEmpty()) << "started more than once";
            }
        }
    }
}

// Nothing but what the kernel runs is started as a program, on any route:
// an entry chosen directly, a shortcut to it, a file dropped on either, a
// Control Panel tool. A text with the executable bit named as the program,
// by its path or found on the PATH, a file beginning with ELF's mark that
// is no binary of this machine, scripts whose interpreter is a desktop
// entry, is missing or lies in a folder whose name holds a blank, binaries
// whose loader is missing, empty or damaged, and a 32-bit program where
// this kernel runs none (these also chosen themselves, as a menu item's
// program) are refused by the kernel at their one start, with one box
// naming what was started and why; a shell never runs their lines, and
// neither the command line nor Open With is tried. Each route twice.
TEST_F(LauncherTest, NothingButAProgramIsStartedOnAnyRoute) {
    ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    const QString text = box.notAProgram();
    const QString textOnPath = box.root() + QStringLiteral("/path/kvtextonpath");
    QFile::copy(text, textOnPath);
    const QString toText =
        write(QStringLiteral("applications/text.desktop"),
              "[Desktop Entry]\nType=Application\nName=T\nExec=" + text.toUtf8() + " %F\n");
    const QString onPath = write(QStringLiteral("applications/on path.desktop"),
                                 "[Desktop Entry]\nType=Application\nName=P\nExec=kvtextonpath %F\n");
    const QString link = root + QStringLiteral("/To text.lnk");
    ASSERT_EQ(Korvane2::CreateShortcut(link, toText, {}), kv::True);
    const QString dropped = write(QStringLiteral("in/dropped.txt"), "x");
    struct Case {
        QString command, dropped, message;
        QString soundTool = {}; // the sound settings tool's program for this case, where it is another
    };
    QList<Case> cases{
        {toText, {}, told(toText, platform::notAProgramReason(text))},
        {toText, dropped, told(toText, platform::notAProgramReason(text))},
        {onPath, {}, told(onPath, platform::notAProgramReason(textOnPath))},
        {link, {}, told(link, platform::notAProgramReason(text))},
        {link, dropped, told(link, platform::notAProgramReason(text))},
        {QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL powercfg.cpl,,0"),
         {},
         told(QStringLiteral("gnome-power-panel.desktop"), platform::notAProgramReason(text))},
    };
    // The sandbox's settings tools whose programs the kernel refuses, in
    // the order of those programs.
    const char *refusingTools[][2] = {{"desk", "gnome-display-panel"},
                                      {"main", "gnome-mouse-panel"},
                                      {"sysdm", "gnome-info-overview-panel"},
                                      {"inetcpl", "gnome-network-panel"},
                                      {"mmsys", "gnome-sound-panel"}};
    const QList<kvtest::XdgSandbox::Refused> refused = box.refusedPrograms();
    for (qsizetype i = 0; i < refused.size(); ++i) {
        const QString entry =
            write(QStringLiteral("applications/refused %1.desktop").arg(i),
                  "[Desktop Entry]\nType=Application\nName=R\nExec=" + refused[i].program.toUtf8() + " %F\n");
        const QString shortcut = root + QStringLiteral("/To refused %1.lnk").arg(i);
        EXPECT_EQ(Korvane2::CreateShortcut(shortcut, entry, {}), kv::True);
        // Chosen itself, as a menu item's or single button's program.
        cases.append({refused[i].program, {}, told(refused[i].program, refused[i].itself)});
        cases.append({refused[i].program, dropped, told(refused[i].program, refused[i].itself)});
        cases.append({entry, {}, told(entry, refused[i].reason)});
        cases.append({entry, dropped, told(entry, refused[i].reason)});
        cases.append({shortcut, {}, told(shortcut, refused[i].reason)});
        cases.append({shortcut, dropped, told(shortcut, refused[i].reason)});
        // A settings tool: the sandbox's own, else the sound tool made to
        // start the program.
        const qsizetype tool = std::min<qsizetype>(i, std::size(refusingTools) - 1);
        cases.append(
            {QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL %1.cpl,,0")
                 .arg(QLatin1String(refusingTools[tool][0])),
             {},
             told(QLatin1String(refusingTools[tool][1]) + QStringLiteral(".desktop"), refused[i].reason),
             i == tool ? QString() : refused[i].program});
    }
    // Every start of this process is counted.
    static int forks = 0;
    platform::gio::setForkCall([] {
        ++forks;
        return ::fork();
    });
    for (const auto &c : cases) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(c.command.toStdString() + " [" + c.dropped.toStdString() + "] #" +
                         std::to_string(turn));
            forks = 0;
            box.setToolProgram(QStringLiteral("gnome-sound-panel.desktop"),
                               c.soundTool.isEmpty() ? refused[4].program : c.soundTool);
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(c.message);
            platform::OpenWithDouble openWith;
            if (c.dropped.isEmpty())
                Korvane2::RunItem(c.command);
            else
                Korvane2::RunItemWithFile(c.command, c.dropped);
            kvtest::waitForBoxes(ui, 1);
            ASSERT_EQ(ui.shownBoxes.size(), 1);
            EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical);
            EXPECT_TRUE(openWith.files.isEmpty());
            EXPECT_EQ(forks, 1) << "one start, whose exec the kernel refused";
            ASSERT_TRUE(box.waitForProgramsToEnd({root}));
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    }
    platform::gio::setForkCall(nullptr);
    EXPECT_TRUE(box.launches().isEmpty());
}

// A program chosen itself that lies on a file system that does not answer
// (its exec held there, as on a hung network share) holds the click no
// longer than the bound of an exec's answer, and shows no box then. When
// the file system answers and the kernel refuses the program (its
// interpreter is missing), the refusal is told once, from the event loop,
// in the box the same refusal gets at once; neither the command line nor
// Open With is tried, and no shell runs its lines. Each twice.
TEST_F(LauncherTest, AStartHeldByItsFileSystemIsToldWhenItsRefusalComes) {
    kvtest::SlowFileSystem share(root + QStringLiteral("/share"), QStringLiteral("my tool"),
                                 "#!/nonexistent/interp\ntouch '" + QFile::encodeName(box.shelled()) + "'\n");
    if (!share.available())
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    const QString message = Unavailable + QStringLiteral("\r\nFile \"%1\": It is a script whose interpreter "
                                                         "\"/nonexistent/interp\" is missing.")
                                              .arg(share.file());
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        kvtest::ScriptedUi ui;
        platform::OpenWithDouble openWith;
        QElapsedTimer clock;
        clock.start();
        Korvane2::RunItem(share.file());
        EXPECT_LT(clock.elapsed(), 5000) << "the click waited for the file system";
        EXPECT_TRUE(ui.shownBoxes.isEmpty()) << "told before the exec was answered";
        ASSERT_EQ(share.waitForHeld(turn).size(), turn);
        ui.expectMsgBox(message);
        share.release();
        kvtest::waitForBoxes(ui, 1);
        ASSERT_EQ(ui.shownBoxes.size(), 1);
        EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical);
        EXPECT_TRUE(openWith.files.isEmpty());
        share.hold();
    }
    ASSERT_TRUE(box.waitForProgramsToEnd({root}));
    EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran the lines of a program the kernel refused";
    EXPECT_TRUE(box.launches().isEmpty());
}

// The kernel alone decides whether a program starts: a file the program
// rule takes for a program but the kernel refuses (a format the rule is
// told is registered, which the kernel does not know), chosen itself, run
// with an argument, named by an entry or by a shortcut to that, a file
// dropped on it or none, is started once and told in one box with the
// kernel's words; no shell runs its lines, and neither the command line
// nor Open With is tried. Where no process can be made (the user's limit
// of processes reached), the same routes tell that in the system's words.
// Each twice.
TEST_F(LauncherTest, TheKernelsRefusalOrAFailedStartIsToldOnceOnEveryRoute) {
    ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    const QString formats = root + QStringLiteral("/binfmt");
    const QString saved = platform::binfmtMiscFolder();
    platform::binfmtMiscFolder() = formats;
    write(QStringLiteral("binfmt/status"), "enabled\n");
    write(QStringLiteral("binfmt/kvunknown"),
          "enabled\ninterpreter /usr/bin/kvu\nflags: \nextension .kvunknown\n");
    const QString unknown = write(QStringLiteral("bin/my tool.kvunknown"),
                                  "echo\ntouch '" + QFile::encodeName(box.shelled()) + "'\n");
    QFile(unknown).setPermissions(QFile(unknown).permissions() | QFile::ExeOwner);
    const QString recorder = box.makeProgram(root + QStringLiteral("/bin"), QStringLiteral("forked"));
    const QString dropped = write(QStringLiteral("in/dropped file.txt"), "x");
    static bool noProcessLeft = false;
    static int forks = 0;
    platform::gio::setForkCall([]() -> pid_t {
        ++forks;
        if (!noProcessLeft)
            return ::fork();
        errno = EAGAIN;
        return -1;
    });
    const struct {
        QString program, words;
        bool noProcess;
    } programs[] = {
        {unknown, QStringLiteral("Exec format error"), false},
        {recorder, QStringLiteral("Resource temporarily unavailable"), true},
    };
    int n = 0;
    for (const auto &p : programs) {
        const QString entry =
            write(QStringLiteral("applications/entry %1.desktop").arg(++n),
                  "[Desktop Entry]\nType=Application\nName=E\nExec=\"" + p.program.toUtf8() + "\" %F\n");
        const QString shortcut = root + QStringLiteral("/To entry %1.lnk").arg(n);
        ASSERT_EQ(Korvane2::CreateShortcut(shortcut, entry, {}), kv::True);
        const QString itself = QStringLiteral("It cannot be started: ") + p.words;
        const QString named = QStringLiteral("\"%1\" cannot be started: %2").arg(p.program, p.words);
        const struct {
            QString command, dropped, message;
        } cases[] = {
            {p.program, {}, told(p.program, itself)},
            {p.program, dropped, told(p.program, itself)},
            {u'"' + p.program + QStringLiteral("\" --an-argument"), {}, told(p.program, itself)},
            {entry, {}, told(entry, named)},
            {entry, dropped, told(entry, named)},
            {shortcut, {}, told(shortcut, named)},
            {shortcut, dropped, told(shortcut, named)},
        };
        noProcessLeft = p.noProcess;
        for (const auto &c : cases)
            for (const int turn : {1, 2}) {
                SCOPED_TRACE(c.command.toStdString() + " [" + c.dropped.toStdString() + "] #" +
                             std::to_string(turn));
                kvtest::ScriptedUi ui;
                ui.expectMsgBox(c.message);
                platform::OpenWithDouble openWith;
                forks = 0;
                if (c.dropped.isEmpty())
                    Korvane2::RunItem(c.command);
                else
                    Korvane2::RunItemWithFile(c.command, c.dropped);
                kvtest::waitForBoxes(ui, 1);
                ASSERT_EQ(ui.shownBoxes.size(), 1);
                EXPECT_TRUE(openWith.files.isEmpty());
                EXPECT_EQ(forks, 1) << "one start, refused";
                ASSERT_TRUE(box.waitForProgramsToEnd({root}));
                EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file the kernel refused";
            }
    }
    platform::gio::setForkCall(nullptr);
    platform::binfmtMiscFolder() = saved;
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

// An entry that asks for a terminal (Terminal=true) gets the kernel's
// answer for its program before any terminal opens, on every route an
// entry starts by: a menu item or single button, a file dropped on it, a
// shortcut to it with a file dropped on it or none, a Control Panel tool
// run from the command line, the application of a document, and the
// program chosen in Open With, from its list or browsed for. A program
// that is missing (its name holding a blank), a file beginning with ELF's
// mark whose next line a shell would run, a text with the executable bit
// and a binary whose loader is missing are told in one box with the
// reason; no terminal is started and no shell runs their lines. A script
// the kernel runs opens in the terminal, named by its full path. Each
// twice.
TEST_F(LauncherTest, AnEntryInATerminalGetsTheKernelsAnswerOnEveryRoute) {
    ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    const QString terminal =
        box.makeProgram(box.root() + QStringLiteral("/path"), QStringLiteral("xdg-terminal-exec"));
    // No reason: the kernel runs it (the last).
    const QList<XdgSandbox::Refused> programs = box.terminalPrograms(root + QStringLiteral("/bin"));
    const QString dropped = write(QStringLiteral("in/dropped file.txt"), "x");
    // The sandbox gives Targa pictures to its power settings tool, and
    // lists its entry of no type under Open With's other programs: both
    // are written to start each program in a terminal while it is tried.
    const QString picture = write(QStringLiteral("in/a picture.tga"), "x");
    const QString tool = box.desktopFile(QStringLiteral("gnome-power-panel.desktop"));
    const QString listed = box.desktopFile(QStringLiteral("kvprogram.desktop"));
    const QByteArray toolBytes = readBytes(tool), listedBytes = readBytes(listed);
    const auto inTerminal = [](const QString &program, const QByteArray &more = {}) {
        return "[Desktop Entry]\nType=Application\nName=Kv Program\nTerminal=true\nExec=\"" +
               program.toUtf8() + "\" %f\n" + more;
    };
    static int forks = 0;
    platform::gio::setForkCall([] {
        ++forks;
        return ::fork();
    });
    int n = 0;
    for (const auto &p : programs) {
        const QString entry =
            write(QStringLiteral("applications/in terminal %1.desktop").arg(++n), inTerminal(p.program));
        const QString shortcut = root + QStringLiteral("/To terminal %1.lnk").arg(n);
        ASSERT_EQ(Korvane2::CreateShortcut(shortcut, entry, {}), kv::True);
        writeBytes(tool, inTerminal(p.program, "NoDisplay=true\nMimeType=image/x-tga;\n"));
        const struct {
            const char *name;
            std::function<void()> take;
            QString told;         // the box of a refused program
            QStringList files;    // what the program gets after its name in the terminal
            bool offered = false; // a refused program's document then offered to Open With
            QString browsed = {}; // the program file Open With's Browse picks first
        } routes[] = {
            {"a menu item", [&] { Korvane2::RunItem(entry); }, told(entry, p.reason), {}},
            {"a file dropped on it",
             [&] { Korvane2::RunItemWithFile(entry, dropped); },
             told(entry, p.reason),
             {dropped}},
            {"a shortcut", [&] { Korvane2::RunItem(shortcut); }, told(shortcut, p.reason), {}},
            {"a file dropped on a shortcut",
             [&] { Korvane2::RunItemWithFile(shortcut, dropped); },
             told(shortcut, p.reason),
             {dropped}},
            {"a Control Panel tool",
             [&] {
                 Korvane2::RunItem(QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL powercfg.cpl,,0"));
             },
             // A settings tool whose program is missing is none installed.
             QFileInfo::exists(p.program)
                 ? told(QStringLiteral("gnome-power-panel.desktop"), p.reason)
                 : told(QStringLiteral("powercfg.cpl"), QStringLiteral("No settings tool of this desktop opens it")),
             {}},
            {"a document",
             [&] { Korvane2::RunItem(picture); },
             platform::notOpenedReport(picture, p.reason),
             {picture},
             true},
            {"Open With's list",
             [&] {
                 platform::OpenWithDialog dialog(picture);
                 ASSERT_TRUE(dialog.select(listed));
                 writeBytes(listed, inTerminal(p.program));
                 dialog.startChosen();
                 writeBytes(listed, listedBytes);
             },
             platform::notOpenedWithReport(picture, QStringLiteral("Kv Program"), p.reason),
             {picture}},
            {"Open With's Browse",
             [&] {
                 platform::OpenWithDialog dialog(picture);
                 dialog.browse();
                 dialog.startChosen();
             },
             platform::notOpenedWithReport(picture, entry, p.reason),
             {picture},
             false,
             entry},
        };
        for (const auto &r : routes)
            for (const int turn : {1, 2}) {
                SCOPED_TRACE(p.program.toStdString() + ", " + r.name + " #" + std::to_string(turn));
                kvtest::ScriptedUi ui;
                platform::OpenWithDouble openWith;
                if (!r.browsed.isEmpty())
                    ui.expectOpenFiles({r.browsed});
                if (!p.reason.isEmpty())
                    ui.expectMsgBox(r.told);
                forks = 0;
                r.take();
                ASSERT_TRUE(box.waitForProgramsToEnd({root}));
                EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file the kernel refused";
                if (!p.reason.isEmpty()) {
                    kvtest::waitForBoxes(ui, 1);
                    ASSERT_EQ(ui.shownBoxes.size(), 1);
                    EXPECT_EQ(openWith.files, r.offered ? QStringList{picture} : QStringList());
                    EXPECT_EQ(forks, 0) << "a terminal was started";
                    EXPECT_TRUE(box.launches().isEmpty()) << "a terminal was started";
                    continue;
                }
                EXPECT_TRUE(ui.shownBoxes.isEmpty());
                EXPECT_EQ(forks, 1);
                const auto launch = box.waitForLaunch();
                ASSERT_TRUE(launch);
                EXPECT_EQ(launch->program, QStringLiteral("xdg-terminal-exec"));
                EXPECT_EQ(launch->arguments, QStringList{programs.last().program} + r.files);
                EXPECT_TRUE(box.launches().isEmpty()) << "started more than once";
            }
    }
    platform::gio::setForkCall(nullptr);
    writeBytes(tool, toolBytes);
    QFile::remove(terminal);
}

// A refusal is told in the same words however late it comes, on every
// route: a program chosen itself or run from the command line, an entry
// and a shortcut to it (a file dropped on each or none), a shortcut to a
// missing program, a Control Panel tool, the application of a document
// (then offered to Open With) and the program chosen in Open With, from
// its list or browsed for. Each at once, and held before its exec until
// the start has returned (as on a loaded machine), twice.
TEST_F(LauncherTest, ARefusalIsToldInTheSameWordsHoweverLateItComes) {
    ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    const kvtest::XdgSandbox::Refused p = box.refusedPrograms().front();
    const QString dropped = write(QStringLiteral("in/dropped file.txt"), "x");
    const QString picture = write(QStringLiteral("in/a picture.tga"), "x");
    const QString tool = box.desktopFile(QStringLiteral("gnome-power-panel.desktop"));
    const QString listed = box.desktopFile(QStringLiteral("kvprogram.desktop"));
    const QByteArray toolBytes = readBytes(tool), listedBytes = readBytes(listed);
    const QByteArray running = "[Desktop Entry]\nType=Application\nName=Kv Program\nExec=\"" +
                               p.program.toUtf8() + "\" %f\n";
    writeBytes(tool, running + "NoDisplay=true\nMimeType=image/x-tga;\n");
    writeBytes(listed, running);
    const QString entry = write(QStringLiteral("applications/refused.desktop"), running);
    const QString shortcut = root + QStringLiteral("/To refused.lnk");
    ASSERT_EQ(Korvane2::CreateShortcut(shortcut, entry, {}), kv::True);
    const QString toNothing = root + QStringLiteral("/To nothing.lnk");
    const QString goneProgram = root + QStringLiteral("/gone/prog");
    ASSERT_EQ(Korvane2::CreateShortcut(toNothing, goneProgram, {}), kv::True);
    const struct {
        const char *name;
        std::function<void()> take;
        QString told;
        bool offered = false;  // the document then offered to Open With
        QString browsed = {}; // the program file Open With's Browse picks
    } routes[] = {
        {"a program", [&] { Korvane2::RunItem(p.program); }, told(p.program, p.itself)},
        {"a command line",
         [&] { Korvane2::RunItem(u'"' + p.program + QStringLiteral("\" --an-argument")); },
         told(p.program, p.itself)},
        {"an entry", [&] { Korvane2::RunItem(entry); }, told(entry, p.reason)},
        {"a file dropped on an entry", [&] { Korvane2::RunItemWithFile(entry, dropped); }, told(entry, p.reason)},
        {"a shortcut", [&] { Korvane2::RunItem(shortcut); }, told(shortcut, p.reason)},
        {"a file dropped on a shortcut",
         [&] { Korvane2::RunItemWithFile(shortcut, dropped); },
         told(shortcut, p.reason)},
        {"a shortcut to a missing program",
         [&] { Korvane2::RunItem(toNothing); },
         told(toNothing, platform::missingProgramReason(goneProgram))},
        {"a Control Panel tool",
         [&] { Korvane2::RunItem(QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL powercfg.cpl,,0")); },
         told(QStringLiteral("gnome-power-panel.desktop"), p.reason)},
        {"a document", [&] { Korvane2::RunItem(picture); }, platform::notOpenedReport(picture, p.reason), true},
        {"Open With's list",
         [&] {
             platform::OpenWithDialog dialog(picture);
             ASSERT_TRUE(dialog.select(listed));
             dialog.startChosen();
         },
         platform::notOpenedWithReport(picture, QStringLiteral("Kv Program"), p.reason)},
        {"Open With's Browse",
         [&] {
             platform::OpenWithDialog dialog(picture);
             dialog.browse();
             dialog.startChosen();
         },
         platform::notOpenedWithReport(picture, p.program, p.reason),
         false,
         p.program},
    };
    for (const auto &r : routes)
        for (const bool late : {false, true})
            for (const int turn : {1, 2}) {
                SCOPED_TRACE(std::string(r.name) + (late ? ", late #" : ", at once #") + std::to_string(turn));
                kvtest::ScriptedUi ui;
                platform::OpenWithDouble openWith;
                if (!r.browsed.isEmpty())
                    ui.expectOpenFiles({r.browsed});
                ui.expectMsgBox(r.told);
                std::optional<kvtest::HeldStarts> held;
                if (late)
                    held.emplace();
                r.take();
                if (late) {
                    EXPECT_TRUE(ui.shownBoxes.isEmpty()) << "told before the exec was answered";
                    held->release();
                }
                ASSERT_TRUE(kvtest::pumpUntil([&] { return !ui.shownBoxes.isEmpty(); }));
                EXPECT_TRUE(kvtest::waitForEveryAnswer());
                ASSERT_EQ(ui.shownBoxes.size(), 1);
                EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical);
                EXPECT_EQ(openWith.files, r.offered ? QStringList{picture} : QStringList());
                held.reset();
                ASSERT_TRUE(box.waitForProgramsToEnd({root}));
                EXPECT_TRUE(box.launches().isEmpty());
            }
    writeBytes(tool, toolBytes);
    writeBytes(listed, listedBytes);
}

// Where no thread can be made (the user's limit of processes reached), the
// desktop's applications are not looked up (GIO's first look needs a
// thread of its own, and GLib would end the program without it): a
// document or folder chosen then is told in one box with the system's
// words, and offered to no other program. Once a thread can be made, it
// opens. Each twice.
TEST_F(LauncherTest, ADocumentChosenWhenNoThreadCanBeMadeIsToldAndTheProgramGoesOn) {
    const QString doc = write(QStringLiteral("My Docs/my notes.txt"), "text\n");
    const QString folder = root + QStringLiteral("/My Docs");
    platform::gio::setThreadCheck([] { return EAGAIN; });
    for (const QString &chosen : {doc, folder})
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(chosen.toStdString() + " #" + std::to_string(turn));
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(Unavailable +
                            QStringLiteral("\r\nFile \"%1\": The desktop's applications cannot be looked up: "
                                           "Resource temporarily unavailable.")
                                .arg(chosen));
            platform::OpenWithDouble openWith;
            Korvane2::RunItem(chosen);
            kvtest::waitForBoxes(ui, 1);
            ASSERT_EQ(ui.shownBoxes.size(), 1);
            EXPECT_TRUE(openWith.files.isEmpty());
        }
    platform::gio::setThreadCheck(nullptr);
    EXPECT_TRUE(box.launches().isEmpty());
    kvtest::ScriptedUi ui;
    Korvane2::RunItem(doc);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvtext"));
}

// An entry whose Path= names a missing folder starts nothing on any route
// that starts an entry (a menu item or single button, a file dropped on
// it, a shortcut to it, a shortcut whose own folder is missing, a Control
// Panel tool): one box names the folder, and neither the command line nor
// Open With is tried. Each route is taken twice.
TEST_F(LauncherTest, AnEntryStartingInAMissingFolderIsToldOnEveryRoute) {
    ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    const QString program = box.makeProgram(root + QStringLiteral("/Tools"), QStringLiteral("entryprog"));
    const QString gone = root + QStringLiteral("/Gone dir");
    const QString entry = write(QStringLiteral("applications/gone.desktop"),
                                "[Desktop Entry]\nType=Application\nName=E\nExec=" + program.toUtf8() +
                                    " %F\nPath=" + gone.toUtf8() + "\n");
    const QString toEntry = root + QStringLiteral("/To gone.lnk");
    const QString inGone = root + QStringLiteral("/In gone.lnk");
    const QString inFile = root + QStringLiteral("/In file.lnk");
    ASSERT_EQ(Korvane2::CreateShortcut(toEntry, entry, {}), kv::True);
    ASSERT_EQ(Korvane2::CreateShortcut(inGone, program, gone), kv::True);
    ASSERT_EQ(Korvane2::CreateShortcut(inFile, program, program), kv::True);
    const QString dropped = write(QStringLiteral("in/dropped.txt"), "x");
    const struct {
        QString command, dropped, folder;
    } cases[] = {
        {entry, {}, gone},
        {u'?' + entry, {}, gone},
        {entry, dropped, gone},
        {toEntry, {}, gone},
        {toEntry, dropped, gone},
        {inGone, {}, gone},
        // A working folder that is a file is told as what it is.
        {inFile, {}, program},
        {QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL access.cpl,,0"), {}, box.missingFolder()},
    };
    for (const auto &c : cases) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(c.command.toStdString() + " [" + c.dropped.toStdString() + "] #" +
                         std::to_string(turn));
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(platform::desktopentry::missingFolderReport(c.folder));
            platform::OpenWithDouble openWith;
            if (c.dropped.isEmpty())
                Korvane2::RunItem(c.command);
            else
                Korvane2::RunItemWithFile(c.command, c.dropped);
            kvtest::waitForBoxes(ui, 1);
            ASSERT_EQ(ui.shownBoxes.size(), 1);
            EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical);
            EXPECT_TRUE(openWith.files.isEmpty());
        }
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

TEST_F(LauncherTest, TheCommandsTextDecidesTheRoute) {
    const QString noHttp =
        write(QStringLiteral("Links/ftp.url"), "[InternetShortcut]\r\nURL=ftp://x.example/\r\n");
    struct Case {
        QString command;
        QString shellFile; // "" = the shell is not asked
        QString shellFolder;
        int netSearch;
    } cases[] = {
        {QStringLiteral("NetSearch"), {}, {}, 1},
        {QStringLiteral("?netsearch"), {}, {}, 1},
        {QStringLiteral("  NETSEARCH "), {}, {}, 1},
        {QStringLiteral("netsearch now"), QStringLiteral("netsearch now"), {}, 0},
        // The special-folder test comes before the "?" is dropped.
        {QStringLiteral("?CSIDL_DESKTOP\\x"), QStringLiteral("CSIDL_DESKTOP\\x"), {}, 0},
        {noHttp, noHttp, root + QStringLiteral("/Links/"), 0},
        {QStringLiteral("/opt/app/prog /home/me/doc.txt"), QStringLiteral("/opt/app/prog /home/me/doc.txt"),
         QStringLiteral("/opt/app/prog /home/me/"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        kv::NetSearchPortDouble port;
        ShellDouble shell;
        Korvane2::RunItem(c.command);
        EXPECT_EQ(port.shown, c.netSearch);
        if (c.shellFile.isEmpty()) {
            EXPECT_TRUE(shell.executed.isEmpty());
        } else {
            ASSERT_EQ(shell.executed.size(), 1);
            EXPECT_EQ(shell.executed[0].file, c.shellFile);
            EXPECT_EQ(shell.executed[0].folder, c.shellFolder);
            EXPECT_TRUE(shell.executed[0].arguments.isEmpty());
            EXPECT_EQ(shell.executed[0].showCmd, platform::sw::ShowNormal);
        }
    }
}

TEST_F(LauncherTest, YieldsOnceFirstAndReportsAnEmptyCommand) {
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(
        QStringLiteral("Empty string in the File Field. Check your entries in the Customize page."));
    ShellDouble shell;
    platform::resetDoEventsCount();
    Korvane2::RunItem(QStringLiteral("    "));
    EXPECT_EQ(platform::doEventsCount(), 1);
    EXPECT_TRUE(shell.executed.isEmpty());
    kvtest::waitForBoxes(ui, 1);
    ASSERT_EQ(ui.shownBoxes.size(), 1);
    EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Information);
}

TEST_F(LauncherTest, TheCommandLineRunsOnlyWhenTheShellFails) {
    for (const int answer : {se::Started, se::NoAssociation}) {
        ShellDouble shell;
        shell.onExecute = [&](const ShellDouble::Call &) { return answer; };
        platform::CommandRunnerDouble runner;
        Korvane2::RunItem(QStringLiteral("prog \"a b\" c"));
        if (answer > 32) {
            EXPECT_TRUE(runner.calls.isEmpty());
        } else {
            ASSERT_EQ(runner.calls.size(), 1);
            EXPECT_EQ(runner.calls[0].argv,
                      (QStringList{QStringLiteral("prog"), QStringLiteral("a b"), QStringLiteral("c")}));
            EXPECT_EQ(runner.calls[0].windowState, platform::sw::ShowNormal);
        }
    }
}

TEST_F(LauncherTest, FailuresAreReportedOrEndInOpenWith) {
    const QString blob = write(QStringLiteral("data.kvbin"), QByteArray(64, '\0'));
    // Blanks in an existing file's path do not make it a program and its
    // arguments.
    const QString spaced = write(QStringLiteral("My Docs/data \"2\".kvbin"), QByteArray(64, '\0'));
    // A file that is not there is named with the system's reason.
    const auto missing = [](const QString &file) {
        return Unavailable + QStringLiteral("\r\nFile \"%1\": %2.")
                                 .arg(file, QString::fromLocal8Bit(std::strerror(ENOENT)));
    };
    // An item stored with the replacement character where its dropped
    // name held bytes that are no text.
    const QString replaced = root + QStringLiteral("/dropped/caf\uFFFD.txt");
    struct Case {
        QString command;
        int runnerError; // 0 = the real runner
        QString message; // "" = none
        QString openWith;
    } cases[] = {
        {root + QStringLiteral("/missing/prog"), 0, missing(root + QStringLiteral("/missing/prog")), {}},
        // A bare program that is not there: named as the program looked for.
        {QStringLiteral("no-such-program-anywhere --x"),
         0,
         missing(QStringLiteral("no-such-program-anywhere")),
         {}},
        {replaced, 0, missing(replaced), {}},
        {QStringLiteral("bad"), platform::err::BadFileName, Unavailable, {}},
        // An existing document nothing opens: the user chooses a program,
        // also where a command line names it.
        {blob, 0, {}, blob},
        {spaced, 0, {}, spaced},
        {u'?' + spaced, 0, {}, spaced},
        {blob + QStringLiteral(" --view"), 0, {}, blob},
        // Any other failure of a command that is no file: nothing more.
        {QStringLiteral("other failure"), platform::err::PermissionDenied, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        kvtest::ScriptedUi ui;
        if (!c.message.isEmpty())
            ui.expectMsgBox(c.message);
        platform::OpenWithDouble openWith;
        std::optional<platform::CommandRunnerDouble> runner;
        if (c.runnerError) {
            runner.emplace();
            runner->onRun = [&](const auto &) {
                throw platform::KvError(c.runnerError, platform::errorDescription(c.runnerError));
            };
        }
        Korvane2::RunItem(c.command);
        EXPECT_EQ(openWith.files, c.openWith.isEmpty() ? QStringList() : QStringList{c.openWith});
        if (!c.message.isEmpty()) {
            kvtest::waitForBoxes(ui, 1);
            ASSERT_EQ(ui.shownBoxes.size(), 1);
            EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical);
        }
    }
}

TEST_F(LauncherTest, NetSearchThatCannotLoadIsQuiet) {
    kvtest::ScriptedUi ui;
    platform::OpenWithDouble openWith;
    Korvane2::RunItem(QStringLiteral("NetSearch")); // no window installed
    kv::NetSearchPortDouble port;
    port.fail = platform::err::FileNotFound;
    ui.expectMsgBox(Unavailable);
    Korvane2::RunItem(QStringLiteral("NetSearch"));
    EXPECT_TRUE(openWith.files.isEmpty());
}

TEST_F(LauncherTest, FindFilesWithoutASearchProgramNamesTheProgramsItCanUse) {
    // The desktop's service, on a desktop where none of its tools is installed.
    platform::DdeRegistry desktop;
    desktop.add(QStringLiteral("Folders"), std::make_shared<platform::FileSearchService>(
                                               QStringList{QStringLiteral("no-such-search-tool.desktop")}));
    platform::setDde(&desktop);
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("Find Files needs a file-search program, and none is installed. Korvane "
                                   "can use Catfish, GNOME Search Tool, MATE Search Tool or KFind: install "
                                   "one of them to search for files."));
    Korvane2::RunItem(QStringLiteral("FileFind"));
    platform::setDde(nullptr);
    kvtest::waitForBoxes(ui, 1);
    ASSERT_EQ(ui.shownBoxes.size(), 1);
    EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical);
}

TEST_F(LauncherTest, FindFilesThatCannotBeReachedSaysWhyInThisSystemsWords) {
    // A service whose conversation fails for another reason than no answer.
    struct Failing : platform::DdeService {
        bool answers(const QString &) const override {
            throw platform::KvError(5, QStringLiteral("Invalid procedure call or argument"));
        }
        bool execute(const QString &, const QString &) override { return false; }
    };
    platform::DdeRegistry services;
    services.add(QStringLiteral("Folders"), std::make_shared<Failing>());
    platform::setDde(&services);
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("Cannot run File Find module. Error: Invalid procedure call or argument"));
    Korvane2::RunItem(QStringLiteral("filefind"));
    platform::setDde(nullptr);
}

TEST_F(LauncherTest, FindFilesSendsTheFindFolderCommand) {
    platform::DdeRegistry services;
    auto folders = std::make_shared<platform::DdeServiceDouble>();
    folders->accept = false; // a refused execute is ignored
    services.add(QStringLiteral("Folders"), folders);
    platform::setDde(&services);
    kvtest::ScriptedUi ui;
    Korvane2::RunItem(QStringLiteral("filefind"));
    platform::setDde(nullptr);
    EXPECT_EQ(folders->commands, QStringList{QStringLiteral("[FindFolder(\"\",0)]")});
}

// --- special folders --------------------------------------------------------

struct SpecialFolderCall {
    int32_t mode = -1;
    QByteArray text, item;
};
SpecialFolderCall g_lastSpecial;
int g_specialCalls = 0;

int32_t recordSpecialFolder(int32_t, int32_t, int32_t mode, int32_t, int32_t, char *text, char *item,
                            int32_t *) {
    ++g_specialCalls;
    g_lastSpecial = {mode, QByteArray(text), QByteArray(item)};
    return 1;
}

TEST_F(LauncherTest, SpecialFolderItemsGoToTheSpecialFolderOpener) {
    kv::shell2::setFunctions({nullptr, recordSpecialFolder});
    g_specialCalls = 0;
    ShellDouble shell;
    Korvane2::RunItem(QStringLiteral("csidl_PRINTERS\\My Printer"));
    EXPECT_EQ(g_specialCalls, 1);
    EXPECT_EQ(g_lastSpecial.mode, 1);
    EXPECT_EQ(g_lastSpecial.item, QByteArray("My Printer"));

    Korvane2::RunItemWithFile(QStringLiteral("CSIDL_PRINTERS\\My Printer"),
                              QStringLiteral(" /home/me/a b.txt "));
    kv::shell2::resetFunctions();
    EXPECT_EQ(g_specialCalls, 2);
    EXPECT_EQ(g_lastSpecial.text, QByteArray("\"/home/me/a b.txt\""));
    EXPECT_TRUE(shell.executed.isEmpty());
}

// --- RunItemWithFile -------------------------------------------------------

TEST_F(LauncherTest, ADroppedFileIsOneArgumentWhateverItHolds) {
    const QString program = box.makeProgram(root + QStringLiteral("/Tools"), QStringLiteral("viewer"));
    const QString dropped = write(QStringLiteral("in/it's a \"file\"; $(rm -rf x) & y.txt"), "x");
    platform::resetDoEventsCount();
    Korvane2::RunItemWithFile(program, dropped);
    EXPECT_EQ(platform::doEventsCount(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("viewer"));
    EXPECT_EQ(launch->arguments, QStringList{dropped});
}

TEST_F(LauncherTest, ADroppedFileStaysOneArgumentOnTheCommandLine) {
    const QString program = box.makeProgram(root + QStringLiteral("/Tools"), QStringLiteral("viewer"));
    const QString dropped = QStringLiteral("/x/a \"b\" c.txt");
    // With its arguments the command is no file: the shell refuses it.
    Korvane2::RunItemWithFile(program + QStringLiteral(" --view"), dropped);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->arguments, (QStringList{QStringLiteral("--view"), dropped}));
}

TEST_F(LauncherTest, RunItemWithFileFailures) {
    const QString dropped = write(QStringLiteral("drop.txt"), "x");
    struct Case {
        int error;
        QString file;
        bool message;
        bool openWith;
    } cases[] = {
        {platform::err::FileNotFound, dropped, true, false},
        {platform::err::BadFileName, dropped, true, false},
        {platform::err::InvalidProcedureCall, dropped, false, true},
        {platform::err::InvalidProcedureCall, root + QStringLiteral("/gone.txt"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        kvtest::ScriptedUi ui;
        if (c.message)
            ui.expectMsgBox(Unavailable);
        ShellDouble shell;
        shell.onExecute = [](const ShellDouble::Call &) { return se::FileNotFound; };
        platform::CommandRunnerDouble runner;
        runner.onRun = [&](const auto &) {
            throw platform::KvError(c.error, platform::errorDescription(c.error));
        };
        platform::OpenWithDouble openWith;
        Korvane2::RunItemWithFile(QStringLiteral("prog"), c.file);
        EXPECT_EQ(openWith.files, c.openWith ? QStringList{c.file} : QStringList());
        ASSERT_EQ(shell.executed.size(), 1);
        EXPECT_EQ(shell.executed[0].arguments, QStringList{c.file});
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// Every failed start names what it tried to start and why, in the
// system's words: a name one byte over the longest file name, a path over
// the longest path, a file where a folder should be and a loop of links,
// as a program or a shortcut, clicked or given a dropped file, twice.
TEST_F(LauncherTest, AStartThatFindsNothingNamesTheFileAndTheSystemsReason) {
    const QString words = write(QStringLiteral("words.txt"), "x");
    QFile::link(root + QStringLiteral("/loop"), root + QStringLiteral("/loop"));
    const QString dropped = write(QStringLiteral("in/dropped.txt"), "x");
    QString overLongPath;
    while (QFile::encodeName(overLongPath).size() < PATH_MAX)
        overLongPath += u'/' + QString(200, u'p');
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const struct {
        QString command, reason;
    } cases[] = {
        {u'/' + QString(256, u'x'), reason(ENAMETOOLONG)},
        {u'/' + QString(255, u'x'), reason(ENOENT)},
        {overLongPath, reason(ENAMETOOLONG)},
        {words + QStringLiteral("/prog"), reason(ENOTDIR)},
        {root + QStringLiteral("/loop/prog"), reason(ELOOP)},
        {root + u'/' + QString(252, u'l') + QStringLiteral(".lnk"), reason(ENAMETOOLONG)},
        {words + QStringLiteral("/To it.lnk"), reason(ENOTDIR)},
    };
    for (const auto &c : cases)
        expectToldOnEveryRoute(c.command, dropped,
                               platform::unavailableReport(platform::startRefused(c.command, c.reason)));
    EXPECT_TRUE(box.launches().isEmpty());
}

// A command that names nothing there is told in one box naming the program
// looked for, on every route (a menu item or single button, a file dropped
// on it), each twice: a bare program with arguments by its name, a quoted
// one as it is grouped; a missing path written with blanks and no quotes
// is named as the user wrote the command, never by its first word. A
// command of one word names the file looked for.
TEST_F(LauncherTest, AMissingCommandIsNamedAsWrittenOnEveryRoute) {
    const QString dropped = write(QStringLiteral("in/dropped file.txt"), "x");
    const auto missing = [](const QString &file) {
        return Unavailable + QStringLiteral("\r\nFile \"%1\": %2.")
                                 .arg(file, QString::fromLocal8Bit(std::strerror(ENOENT)));
    };
    const QString notHere = root + QStringLiteral("/not here.txt");
    const QString odd = root + QStringLiteral("/it's not $HOME 100%.txt");
    const QString gone = root + QStringLiteral("/gone.txt");
    const struct {
        QString command, named;
    } cases[] = {
        {notHere, notHere},
        {odd, odd},
        {QStringLiteral("kv-no-such-program --x \"a b\""), QStringLiteral("kv-no-such-program")},
        {QStringLiteral("kvnosuch prog arg"), QStringLiteral("kvnosuch")},
        {u'"' + notHere + QStringLiteral("\" --x"), notHere},
        {QStringLiteral("\"kv no such\" arg"), QStringLiteral("kv no such")},
        {gone + QStringLiteral(" --x"), gone + QStringLiteral(" --x")},
        {gone, gone},
        {QStringLiteral("kv-no-such-program"), QStringLiteral("kv-no-such-program")},
    };
    for (const auto &c : cases)
        expectToldOnEveryRoute(c.command, dropped, missing(c.named));
    EXPECT_TRUE(box.launches().isEmpty());
}

TEST_F(LauncherTest, AnExistingCommandWithBlanksIsOneWordOnTheCommandLine) {
    const QString program = write(QStringLiteral("My Tools/the viewer"), "x");
    const QString dropped = QStringLiteral("/x/a b.txt");
    ShellDouble shell;
    shell.onExecute = [](const ShellDouble::Call &) { return se::AccessDenied; };
    platform::CommandRunnerDouble runner;
    Korvane2::RunItemWithFile(program, dropped);
    Korvane2::RunItemWithFile(program + QStringLiteral(" --view"), dropped);
    ASSERT_EQ(runner.calls.size(), 2);
    EXPECT_EQ(runner.calls[0].argv, (QStringList{program, dropped}));
    EXPECT_EQ(runner.calls[1].argv,
              (QStringList{root + QStringLiteral("/My"), QStringLiteral("Tools/the"),
                           QStringLiteral("viewer"), QStringLiteral("--view"), dropped}));
}

// --- helpers -----------------------------------------------------------------

TEST_F(LauncherTest, ReadUrlFromShortcut) {
    struct Case {
        QByteArray text; // "" = no file
        QString result;  // "" = the path itself
    } cases[] = {
        {"[InternetShortcut]\r\nURL=http://a.example/x\r\n", QStringLiteral("http://a.example/x")},
        {"[InternetShortcut]\r\nurl=HTTPS://b.example/\r\n", QStringLiteral("HTTPS://b.example/")},
        // The key may stand anywhere; the address starts at its scheme.
        {"[X]\nBaseURL=see http://c.example/ there\nURL=http://d.example/\n",
         QStringLiteral("http://c.example/ there")},
        {"[InternetShortcut]\r\nURL=ftp://e.example/\r\n", {}},
        {"[InternetShortcut]\r\nComment=http://f.example/\r\n", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        const QString path = root + QStringLiteral("/s.url");
        QFile::remove(path);
        if (!c.text.isEmpty())
            write(QStringLiteral("s.url"), c.text);
        EXPECT_EQ(Korvane2::ReadUrlFromShortcut(path), c.result.isEmpty() ? path : c.result)
            << c.text.toStdString();
    }
}

TEST_F(LauncherTest, GetWorkingFolder) {
    struct Case {
        QString path, folder;
    } cases[] = {
        {QStringLiteral("/usr/bin/prog"), QStringLiteral("/usr/bin/")},
        {QStringLiteral("/prog"), QStringLiteral("/")},
        {QStringLiteral("/opt/my app/prog /home/me/doc.txt"), QStringLiteral("/opt/my app/prog /home/me/")},
        {QStringLiteral("prog /tmp/x"), QString()},
        {QStringLiteral("C:\\Windows\\notepad.exe"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Korvane2::GetWorkingFolder(c.path), c.folder) << c.path.toStdString();
}

TEST_F(LauncherTest, FindComputerPressesAndReleasesItsChordInOrder) {
    platform::KeyboardDouble keys;
    Korvane2::OpenFindComputer();
    using E = platform::KeyboardDouble::Event;
    const QList<E> expected{{17, 0}, {91, 0}, {70, 0}, {17, 2}, {91, 2}, {70, 2}};
    EXPECT_EQ(keys.events, expected);
}

} // namespace
