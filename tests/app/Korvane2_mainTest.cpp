// The start procedure: one copy per user and display, the clean-up a new
// settings file needs, the order of the start's steps and the first-start
// questions.
#include "app/Korvane2_main.h"
#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Options.h"
#include "app/frmStartup.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/KvError.h"
#include "platform/OwnedFolder.h"
#include "platform/RunningCopies.h"
#include "platform/SystemImageList.h"
#include "platform/TerminationSignals.h"
#include "platform/UiServices.h"
#include "platform/X11Windows.h"
#include "platform/XdgDirs.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kvtest::ProgramFolder;
using kvtest::ScriptedUi;
namespace mb = platform::mb;

namespace {

class FakeStartHost : public Korvane2::StartHost {
  public:
    FakeStartHost() { Korvane2::setStartHost(this); }
    ~FakeStartHost() override { Korvane2::setStartHost(nullptr); }

    bool running = false;
    QString startupFolder;
    bool startupFolderFails = false;
    QStringList log;
    int splashDotsAtToolbarLoad = -1;

    bool AnotherInstanceRunning() override { return running; }
    void InitWebLinkIcon() override { log << QStringLiteral("weblink"); }
    void RegisterShellLinkLibrary(const QString &path) override { log << QStringLiteral("register ") + path; }
    void LoadToolbar() override {
        log << QStringLiteral("toolbar");
        if (platform::isLoaded<frmStartup>())
            splashDotsAtToolbarLoad = platform::form<frmStartup>().Dots();
    }
    void LoadMinimizeWindow() override { log << QStringLiteral("minimize"); }
    QString StartupFolder() override {
        if (startupFolderFails)
            throw platform::KvError(platform::err::CannotCreateObject, QStringLiteral("no library"));
        return startupFolder;
    }
    bool CreateShortcut(const QString &link, const QString &target, const QString &folder) override {
        log << QStringLiteral("shortcut %1 %2 %3").arg(link, target, folder);
        return true;
    }
    void ShowHelp(const QString &file, int context) override {
        log << QStringLiteral("help %1 %2").arg(file).arg(context);
    }
};

class FakeDesktop : public platform::DesktopWindows {
  public:
    FakeDesktop() { platform::setDesktopWindows(this); }
    ~FakeDesktop() override { platform::setDesktopWindows(nullptr); }

    QList<platform::TopLevelWindow> windows; // this user's, topmost first
    QSet<quint32> ofACopy;                   // those another running copy made
    QHash<quint32, QByteArray> marks;        // the running copy's mark each carries, judged as
                                             // the program judges it (its maker unknown)
    QList<quint32> restored, activated;

    std::optional<platform::TopLevelWindow> findByTitle(const QString &title) override {
        const QList<platform::TopLevelWindow> found = find(title, false);
        return found.isEmpty() ? std::nullopt : std::optional(found.first());
    }
    QList<platform::TopLevelWindow> findAnotherCopy(const QString &title) override {
        return find(title, true);
    }
    QList<platform::TopLevelWindow> find(const QString &title, bool copyOnly) {
        QList<platform::TopLevelWindow> found;
        for (const auto &w : windows)
            if (!w.title.isEmpty() && w.title.compare(title, Qt::CaseInsensitive) == 0 &&
                (!copyOnly || ofACopy.contains(w.id) ||
                 platform::isRunningCopy(marks.value(w.id), 0, platform::claimedCopyLocks())))
                found << w;
        return found;
    }
    void sendSizeRestored(quint32 window) override { restored << window; }
    void activate(quint32 window) override { activated << window; }
};

QString optionsWith(std::initializer_list<int> on) {
    QString s(32, u'0');
    for (int pos : on)
        s[pos - 1] = u'1';
    return s;
}

// A program folder whose options skip the clean-up and the questions, so
// a test looks at one step alone; option 9 keeps the splash away.
constexpr std::initializer_list<int> LaterStart = {1, 2, 9, 32};

class StartTest : public testing::Test {
  protected:
    ProgramFolder folder;
    FakeStartHost host;
    FakeDesktop desktop;
    QTemporaryDir autostart;
    void SetUp() override { host.startupFolder = autostart.path(); }
};

} // namespace

TEST_F(StartTest, FirstStartCleansUpAsksAndSavesTheFirstStartOptions) {
    folder.write(QStringLiteral("toolbarp.dat"), "\x10\x00\x00\x00");
    folder.write(QStringLiteral("mainmenu.dat"), "x");
    folder.write(QStringLiteral("Icons/grid.DAT"), "x");
    folder.write(QStringLiteral("anetsrch.org"), "Engine=1\r\n");
    folder.write(QStringLiteral("korvane.hlp"), "help");
    folder.write(QStringLiteral("keep.ini"), "k");
    ScriptedUi ui;
    ui.expectMsgBox(Korvane2::StartupQuestion, mb::Yes);

    EXPECT_TRUE(Korvane2::Main());

    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), optionsWith({1, 16, 21, 24, 32}).toLatin1());
    EXPECT_FALSE(folder.exists(QStringLiteral("toolbarp.dat")));
    EXPECT_FALSE(folder.exists(QStringLiteral("mainmenu.dat")));
    EXPECT_FALSE(folder.exists(QStringLiteral("Icons/grid.DAT")));
    EXPECT_FALSE(folder.exists(QStringLiteral("TTTTTTTT")));
    EXPECT_TRUE(folder.exists(QStringLiteral("keep.ini")));
    EXPECT_EQ(folder.read(QStringLiteral("netsrch.ini")), QByteArray("Engine=1\r\n"));
    const QString app = kv::G().AppDir;
    QString appNoSlash = app;
    appNoSlash.chop(1);
    EXPECT_EQ(
        host.log,
        (QStringList{
            QStringLiteral("weblink"),
            QStringLiteral("register ") + app + QStringLiteral("libKVSHELL1.so"),
            QStringLiteral("toolbar"),
            QStringLiteral("minimize"),
            QStringLiteral("shortcut %1/Korvane.desktop %2korvane %3").arg(autostart.path(), app, appNoSlash),
            QStringLiteral("help %1korvane.hlp 1002").arg(app),
        }));
    EXPECT_EQ(ui.shownBoxes.at(0).style, mb::YesNo | mb::Question);
    EXPECT_EQ(ui.shownBoxes.at(0).title, QStringLiteral("Korvane"));
    EXPECT_EQ(kv::G().StartingUp, 0);
    EXPECT_EQ(platform::appTitle(), QStringLiteral("Korvane"));
}

TEST_F(StartTest, TheWritesThatFailDuringTheStartAreNamedInOneBoxBeforeAnyQuestion) {
    // A read-only program folder fails every write of the start: the
    // toolbar's position, the sample set, the settings. One box names them
    // all, once the windows are loaded; later failures go to standard
    // error alone.
    class FailingWrites : public FakeStartHost {
      public:
        void LoadToolbar() override {
            FakeStartHost::LoadToolbar();
            kv::reportWriteFailure(QStringLiteral("/ro/toolbarp.dat"),
                                   QStringLiteral("Read-only file system"));
            kv::reportWriteFailure(QStringLiteral("/ro/Menus/"), QStringLiteral("Read-only file system"));
            kv::reportWriteFailure(QStringLiteral("/ro/toolbarp.dat"),
                                   QStringLiteral("Read-only file system"));
        }
    } failing;
    failing.startupFolder = autostart.path();
    ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("Korvane could not write \"/ro/toolbarp.dat\": Read-only file system.\r\n"
                                   "Korvane could not write \"/ro/Menus/\": Read-only file system.\r\n"
                                   "Changes to them will not be kept in this run."));
    ui.expectMsgBox(Korvane2::StartupQuestion, mb::No);
    EXPECT_TRUE(Korvane2::Main());
    testing::internal::CaptureStderr();
    kv::reportWriteFailure(QStringLiteral("/ro/nsearch.dat"), QStringLiteral("Read-only file system"));
    EXPECT_EQ(
        QString::fromStdString(testing::internal::GetCapturedStderr()),
        QStringLiteral("korvane: Korvane could not write \"/ro/nsearch.dat\": Read-only file system.\n"));
    EXPECT_EQ(ui.shownBoxes.size(), 2);
}

// The numbers the folder's menu files hold are those of its own table
// (found whatever its case), which the first start's clean-up keeps.
TEST_F(StartTest, IconNumbersComeFromTheProgramFoldersOwnTable) {
    const QByteArray table = "# Korvane system image list 1\nmime:application/octet-stream\n"
                             "icon:folder\nicon:user-home\n";
    folder.write(QStringLiteral("SYSIMAGE.LST"), table);
    ScriptedUi ui;
    ui.expectMsgBox(Korvane2::StartupQuestion, mb::No);
    EXPECT_TRUE(Korvane2::Main());
    EXPECT_EQ(platform::iconindex::lookupOrAdd(QStringLiteral("icon:user-home")), 2);
    EXPECT_EQ(folder.read(QStringLiteral("SYSIMAGE.LST")), table);
}

TEST_F(StartTest, UnreadableSettingsAreReportedAndNeitherCleanedUpNorOverwritten) {
    const QByteArray settings = optionsWith({2, 5, 21}).toLatin1(); // no option 32: would clean up
    folder.write(QStringLiteral("kvane300.dat"), settings);
    folder.write(QStringLiteral("toolbarp.dat"), "\x10\x00\x00\x00");
    folder.write(QStringLiteral("Icons/grid.DAT"), "x");
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
        return op == platform::fs::Op::Read && path.endsWith(QLatin1String("kvane300.dat"));
    });
    ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("Korvane could not read its settings file \"%1kvane300.dat\": %2.\r\n"
                                   "It is left as it is and will not be changed in this run.")
                        .arg(kv::G().AppDir, QString::fromLocal8Bit(strerror(EIO))));

    EXPECT_TRUE(Korvane2::Main());
    Korvane2::SetOption(7, true);
    Korvane2::SaveOptions(); // as the toolbar's build and exit do
    platform::fs::clearFailureHook();

    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), settings);
    EXPECT_TRUE(folder.exists(QStringLiteral("toolbarp.dat")));
    EXPECT_TRUE(folder.exists(QStringLiteral("Icons/grid.DAT")));
    EXPECT_FALSE(host.log.join(u' ').contains(QStringLiteral("shortcut")));
}

TEST_F(StartTest, ASettingsLinkThatLeadsToNoFileStaysALink) {
    // A loop is a settings file that cannot be read: left as it is, told
    // once, and no clean-up. A link to a file not there yet is a missing
    // settings file: the first start writes that file through the link.
    const struct {
        const char *what, *leadsTo;
        const char *madeAt; // where the first start's settings land ("" nowhere)
    } cases[] = {
        {"a loop", "kvane300.dat", ""},
        {"a link to a missing .dat file beside it", "settings.dat", "settings.dat"},
        {"a link into a missing folder", "gone/settings", ""},
    };
    platform::fs::setSkipHook(kv::reportSkippedFile); // as the program sets it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kv::resetGlobals();
        ProgramFolder fresh;
        const QString settings = fresh.path(QStringLiteral("kvane300.dat"));
        ASSERT_EQ(::symlink(c.leadsTo, QFile::encodeName(settings).constData()), 0);
        fresh.write(QStringLiteral("toolbarp.dat"), "\x10\x00\x00\x00");
        const bool loop = QByteArray(c.what).contains("loop");
        ScriptedUi ui;
        if (loop) {
            ui.expectMsgBox(QStringLiteral("Korvane could not read its settings file \"%1\": %2.\r\n"
                                           "It is left as it is and will not be changed in this run.")
                                .arg(settings, QString::fromLocal8Bit(strerror(ELOOP))));
        } else {
            ui.expectMsgBox(Korvane2::StartupQuestion, mb::No);
        }
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Korvane2::Main());
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());

        char target[256] = {};
        EXPECT_GT(::readlink(QFile::encodeName(settings).constData(), target, sizeof target - 1), 0);
        EXPECT_STREQ(target, c.leadsTo) << "the link stays as it was";
        const QFileInfo aside(fresh.path(QStringLiteral("TTTTTTTT")));
        EXPECT_FALSE(aside.exists() || aside.isSymLink()) << "no stray settings aside";
        EXPECT_EQ(fresh.exists(QStringLiteral("toolbarp.dat")), loop)
            << "the clean-up runs only on a first start";
        EXPECT_EQ(said.count(QStringLiteral("kvane300.dat")), loop ? 1 : 0) << said.toStdString();
        if (*c.madeAt) {
            EXPECT_EQ(fresh.read(QString::fromLatin1(c.madeAt)), optionsWith({1, 16, 21, 24, 32}).toLatin1());
        }
    }
    platform::fs::setSkipHook(nullptr);
}

TEST_F(StartTest, StartupQuestionIsSkippedOrDeclined) {
    struct Case {
        const char *name;
        bool linkExists;
        bool folderFails;
        bool asked;
        int answer;
    };
    const Case cases[] = {
        {"answered No", false, false, true, mb::No},
        {"link already there", true, false, false, 0},
        {"no shell-link library", false, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kv::resetGlobals();
        ProgramFolder fresh;
        fresh.write(QStringLiteral("kvane300.dat"), optionsWith({9, 32}).toLatin1());
        QTemporaryDir dir;
        host.startupFolder = dir.path();
        host.startupFolderFails = c.folderFails;
        host.log.clear();
        if (c.linkExists) {
            QFile link(dir.filePath(QStringLiteral("Korvane.desktop")));
            ASSERT_TRUE(link.open(QIODevice::WriteOnly));
        }
        ScriptedUi ui;
        if (c.asked)
            ui.expectMsgBox(Korvane2::StartupQuestion, c.answer);
        EXPECT_TRUE(Korvane2::Main());
        EXPECT_FALSE(host.log.join(u' ').contains(QStringLiteral("shortcut")));
        // The questions run once: option 1 is saved either way.
        EXPECT_TRUE(Korvane2::OptionOn(1));
        EXPECT_EQ(fresh.read(QStringLiteral("kvane300.dat")).at(0), '1');
    }
}

TEST_F(StartTest, LaterStartRunsNoCleanUpNoQuestionNoHelp) {
    folder.write(QStringLiteral("kvane300.dat"), optionsWith(LaterStart).toLatin1());
    folder.write(QStringLiteral("toolbarp.dat"), "\x10\x00\x00\x00");
    folder.write(QStringLiteral("korvane.hlp"), "help");
    ScriptedUi ui; // no box expected
    EXPECT_TRUE(Korvane2::Main());
    EXPECT_TRUE(folder.exists(QStringLiteral("toolbarp.dat")));
    EXPECT_EQ(host.log.size(), 4);
    EXPECT_EQ(kv::G().OptionString, optionsWith(LaterStart));
}

TEST_F(StartTest, CleanUpLeavesAnExistingEngineListAlone) {
    folder.write(QStringLiteral("NETSRCH.INI"), "mine");
    folder.write(QStringLiteral("anetsrch.org"), "shipped");
    Korvane2::CleanUpForNewVersion();
    EXPECT_EQ(folder.read(QStringLiteral("NETSRCH.INI")), QByteArray("mine"));
    EXPECT_FALSE(folder.exists(QStringLiteral("netsrch.ini")));
}

TEST_F(StartTest, CleanUpKeepsTheSettingsFileWhenItCannotBePutAside) {
    folder.write(QStringLiteral("kvane300.dat"), optionsWith({5, 7}).toLatin1());
    folder.write(QStringLiteral("other.dat"), "x");
    Korvane2::ReadOptions();
    // The settings file can be neither put aside nor saved again: it must
    // survive the deletion of the other .dat files.
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
        return op == platform::fs::Op::Rename &&
               (path.endsWith(QLatin1String("TTTTTTTT")) || path.endsWith(QLatin1String("kvane300.dat")));
    });
    Korvane2::CleanUpForNewVersion();
    platform::fs::clearFailureHook();
    EXPECT_FALSE(folder.exists(QStringLiteral("other.dat")));
    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), optionsWith({5, 7}).toLatin1());
}

TEST_F(StartTest, SettingsLeftAsideByAnInterruptedCleanUpAreBroughtBack) {
    folder.write(QStringLiteral("TTTTTTTT"), optionsWith(LaterStart).toLatin1());
    folder.write(QStringLiteral("toolbarp.dat"), "\x10\x00\x00\x00");
    ScriptedUi ui; // a first start would ask; this is none
    EXPECT_TRUE(Korvane2::Main());
    EXPECT_FALSE(folder.exists(QStringLiteral("TTTTTTTT")));
    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), optionsWith(LaterStart).toLatin1());
    EXPECT_TRUE(folder.exists(QStringLiteral("toolbarp.dat")));
}

TEST_F(StartTest, ASettingsFileDamagedBehindARunningCopyGetsItsOptionsWholeAndTheNextStartCleansNothing) {
    // The running copy read these options and ticks option 3; meanwhile
    // something else writes the file. Only another copy's save (32 bytes,
    // each "0" or "1") is merged with; anything else gets this run's
    // options whole, and the next start is no first start.
    const QByteArray held = optionsWith({1, 2, 4, 9, 16, 18, 21, 24, 32}).toLatin1();
    const QByteArray mine = optionsWith({1, 2, 3, 4, 9, 16, 18, 21, 24, 32}).toLatin1();
    QByteArray withNul = held;
    withNul[20] = '\0';
    const struct {
        const char *what;
        QByteArray meanwhile, saved;
    } cases[] = {
        {"cut short", held.left(12), mine},
        {"emptied", QByteArray(), mine},
        {"other bytes", QByteArray("[Options]\nAutoHide=1\nMovable=1\n\n"), mine},
        {"a NUL inside", withNul, mine},
        {"longer than a save writes", QByteArray(32, '0') + "\n", mine},
        {"another copy's save", optionsWith({1, 2, 4, 5, 9, 16, 18, 21, 24, 32}).toLatin1(),
         optionsWith({1, 2, 3, 4, 5, 9, 16, 18, 21, 24, 32}).toLatin1()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        folder.write(QStringLiteral("kvane300.dat"), held);
        folder.write(QStringLiteral("nsearch.dat"), "query\r\n");
        folder.write(QStringLiteral("mainmenu.dat"), "x");
        ScriptedUi ui; // no box
        Korvane2::ReadOptions();
        Korvane2::SetOption(3, true);
        folder.write(QStringLiteral("kvane300.dat"), c.meanwhile);
        Korvane2::SaveOptions();
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")).toStdString(), c.saved.toStdString());
        Korvane2::SaveOptions(); // a second save, as the exit makes after a rebuild
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")).toStdString(), c.saved.toStdString());

        EXPECT_TRUE(Korvane2::Main());
        EXPECT_TRUE(folder.exists(QStringLiteral("nsearch.dat"))) << "the next start cleaned up";
        EXPECT_TRUE(folder.exists(QStringLiteral("mainmenu.dat")));
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")).toStdString(), c.saved.toStdString());
    }
}

TEST_F(StartTest, SecondStartHandsOverOrTellsTheUser) {
    host.running = true;
    {
        SCOPED_TRACE("the running copy's windows answer, under another program's of its title: its box "
                     "above its restore window is sent the message too");
        desktop.windows = {{5, QStringLiteral("korvane"), false},
                           {41, QStringLiteral("Korvane"), false},
                           {42, QStringLiteral("Korvane"), true}};
        desktop.ofACopy = {41, 42};
        ScriptedUi ui; // no message
        EXPECT_FALSE(Korvane2::Main());
        EXPECT_EQ(desktop.restored, (QList<quint32>{41, 42}));
    }
    {
        SCOPED_TRACE("no copy's window answers: another program's of its title is none");
        desktop.restored.clear();
        desktop.ofACopy.clear();
        ScriptedUi ui;
        ui.expectMsgBox(Korvane2::AlreadyRunningMessage);
        EXPECT_FALSE(Korvane2::Main());
        EXPECT_EQ(ui.shownBoxes.at(0).style, mb::Information);
        // The application title of that moment: no start looks for a box
        // titled so (before, "Korvane", the running copy's title).
        EXPECT_EQ(ui.shownBoxes.at(0).title, QStringLiteral("xyz"));
        EXPECT_EQ(desktop.restored, QList<quint32>{});
    }
    // It ends before it reads the settings or loads any window.
    EXPECT_FALSE(folder.exists(QStringLiteral("kvane300.dat")));
    EXPECT_TRUE(host.log.isEmpty());
}

TEST(ActivateWindowByTitle, RestoresTheRunningCopyAndActivatesOthers) {
    FakeDesktop desktop;
    desktop.windows = {{7, QStringLiteral("Korvane Help"), true},
                       {8, QStringLiteral("Korvane"), false},
                       {9, QStringLiteral("KORVANE"), true}};
    desktop.ofACopy = {9};
    EXPECT_EQ(Korvane2::ActivateWindowByTitle(QStringLiteral("Korvane")), -1);
    EXPECT_EQ(Korvane2::ActivateWindowByTitle(QStringLiteral("Korvane Help")), -1);
    EXPECT_EQ(Korvane2::ActivateWindowByTitle(QStringLiteral("Nothing")), 0);
    EXPECT_EQ(desktop.restored, QList<quint32>{9});
    EXPECT_EQ(desktop.activated, QList<quint32>{7});
}

TEST_F(StartTest, SplashShowsDotsDuringTheStartAndIsGoneAfter) {
    folder.write(QStringLiteral("kvane300.dat"), optionsWith({1, 2, 32}).toLatin1());
    EXPECT_TRUE(Korvane2::Main());
    EXPECT_EQ(host.splashDotsAtToolbarLoad, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(platform::isLoaded<frmStartup>());

    // After the start, progress calls add nothing and show nothing.
    ShowForms::ShowStartupProgress();
    EXPECT_FALSE(platform::isLoaded<frmStartup>());
}

TEST_F(StartTest, NoSplashWhileOption9IsSet) {
    folder.write(QStringLiteral("kvane300.dat"), optionsWith(LaterStart).toLatin1());
    EXPECT_TRUE(Korvane2::Main());
    EXPECT_EQ(host.splashDotsAtToolbarLoad, -1);
    kv::G().StartingUp = kv::True;
    ShowForms::ShowStartupProgress();
    EXPECT_FALSE(platform::isLoaded<frmStartup>());
}

TEST_F(StartTest, TheIconThemeIsChosenBeforeTheFirstBox) {
    // The theme is chosen once a process: ctest runs each test in a
    // process of its own, where nothing chose one yet.
    if (!QIcon::themeName().isEmpty())
        GTEST_SKIP() << "an earlier test of this process chose the theme "
                     << QIcon::themeName().toStdString();
    host.running = true;
    ScriptedUi ui;
    ui.expectMsgBox(Korvane2::AlreadyRunningMessage);
    // This path looks up no icon: only the start itself can have set it.
    EXPECT_FALSE(Korvane2::Main());
    EXPECT_FALSE(QIcon::themeName().isEmpty());
}

TEST(SingleInstanceLock, KeyedByUserAndDisplay) {
    const QString a = platform::singleInstanceLockPath(QStringLiteral("korvane"), QStringLiteral(":0"));
    const QString b = platform::singleInstanceLockPath(QStringLiteral("korvane"), QStringLiteral(":1"));
    EXPECT_NE(a, b);
    EXPECT_EQ(platform::singleInstanceLockPath(QStringLiteral("korvane"), QStringLiteral(":0.0")), a);
    EXPECT_NE(platform::singleInstanceLockPath(QStringLiteral("korvane"), QStringLiteral(":10")), a);
    EXPECT_TRUE(a.contains(QString::number(getuid())));
    EXPECT_FALSE(QFileInfo(a).fileName().contains(u':'));
}

TEST(SingleInstanceLock, HeldByALiveCopyOnlyAndWrittenNothing) {
    qputenv("DISPLAY", ":4242");
    const QString path = platform::singleInstanceLockPath(QStringLiteral("kvtest"), QStringLiteral(":4242"));
    QFile::remove(path);
    // Another copy: a lock of its own on the same file.
    const int other = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(platform::claimSingleInstance(QStringLiteral("kvtest")));
    ::close(other); // that copy ended, however it ended
    EXPECT_TRUE(platform::claimSingleInstance(QStringLiteral("kvtest")));
    const int again = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0) << "the claim holds no lock";
    ::close(again);
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

namespace {

// Sets the environment of the lock for one test and puts it back after.
class LockEnvironment {
  public:
    void set(const char *name, const QString &value) {
        m_saved.push_back(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        value.isNull() ? qunsetenv(name) : qputenv(name, QFile::encodeName(value));
    }
    /// A start with its temporary folder and cache home in `tmp`, on the
    /// display ":4243".
    void startIn(const QString &tmp) {
        set("TMPDIR", tmp);
        set("XDG_CACHE_HOME", tmp + QStringLiteral("/cache"));
        set("DISPLAY", QStringLiteral(":4243"));
    }
    ~LockEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
    }

  private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// The lock of "kvtest" on ":4243" in the cache folder `folder`.
QString cacheLockIn(const QString &folder) {
    return folder + QStringLiteral("/kvtest-%1-%2-4243.lock").arg(getuid()).arg(QSysInfo::machineHostName());
}

// Another local user: a lock file of theirs at `path`, held.
int othersHeldLock(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && (::fchown(fd, getuid() + 1, getgid()) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

namespace {

// A copy's claim in a process of its own: this test program run again for
// the test that starts it, which claims as the program does (the marker
// window titled "Korvane"), says what the claim set aside, the mark its
// window would carry and its answer on its standard output and, while it
// holds the lock, keeps it until its standard input closes. The test
// program's start gives every process folders of its own and no display:
// the copy takes the temporary, cache and runtime folders and the display
// of the test that starts it instead. The offscreen platform has no
// windows: a copy told so finds the running copy's window, or one that
// carries a given mark.
constexpr char ClaimingCopy[] = "KV_TEST_CLAIMING_COPY";              // the cache home
constexpr char ClaimingRuntime[] = "KV_TEST_CLAIMING_RUNTIME";        // "" when unset
constexpr char ClaimingTemporary[] = "KV_TEST_CLAIMING_TEMPORARY";    // TMPDIR
constexpr char ClaimingDisplay[] = "KV_TEST_CLAIMING_DISPLAY";        // the display named
constexpr char ClaimingSeesWindow[] = "KV_TEST_CLAIMING_SEES_WINDOW"; // "copy" or "other"
constexpr char ClaimingSeesMark[] = "KV_TEST_CLAIMING_SEES_MARK";     // a window carrying this mark

// In such a copy: claims and reports. True when this process is one (the
// test then ends at once).
bool runAsClaimingCopy() {
    if (!qEnvironmentVariableIsSet(ClaimingCopy))
        return false;
    qputenv("XDG_CACHE_HOME", qgetenv(ClaimingCopy));
    qputenv("TMPDIR", qgetenv(ClaimingTemporary));
    // The test program's start drops $DISPLAY: the test names the display.
    qputenv("DISPLAY", qgetenv(ClaimingDisplay));
    const QByteArray runtime = qgetenv(ClaimingRuntime);
    runtime.isEmpty() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
    FakeDesktop desktop;
    // A window titled as the running copy's: of another running copy, or
    // of another program.
    if (qEnvironmentVariableIsSet(ClaimingSeesWindow))
        desktop.windows << platform::TopLevelWindow{7, Korvane2::ProgramTitle, false};
    if (qgetenv(ClaimingSeesWindow) == "copy")
        desktop.ofACopy << 7;
    if (qEnvironmentVariableIsSet(ClaimingSeesMark)) {
        desktop.windows << platform::TopLevelWindow{8, Korvane2::ProgramTitle, false};
        desktop.marks[8] = qgetenv(ClaimingSeesMark);
    }
    platform::fs::SetAside aside;
    const bool held = platform::claimSingleInstance(QStringLiteral("kvtest"), Korvane2::ProgramTitle, &aside);
    if (!aside.keptAs.isEmpty())
        std::printf("set aside: %s as %s\n", qPrintable(aside.what), qPrintable(aside.keptAs));
    std::printf("mark: %s\n", platform::thisCopysMark().constData());
    std::printf("claim: %s\n", held ? "held" : "refused");
    std::fflush(stdout);
    for (char c; held && ::read(STDIN_FILENO, &c, 1) > 0;) {
    }
    return true;
}

class ClaimingCopyProcess {
  public:
    enum class Window { None, OfARunningCopy, OfAnotherProgram };
    explicit ClaimingCopyProcess(Window window = Window::None, const QByteArray &seenMark = {}) {
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!seenMark.isNull())
            env.insert(QLatin1String(ClaimingSeesMark), QString::fromLatin1(seenMark));
        env.insert(QLatin1String(ClaimingCopy), QFile::decodeName(qgetenv("XDG_CACHE_HOME")));
        env.insert(QLatin1String(ClaimingRuntime), QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")));
        env.insert(QLatin1String(ClaimingTemporary), QFile::decodeName(qgetenv("TMPDIR")));
        env.insert(QLatin1String(ClaimingDisplay), QFile::decodeName(qgetenv("DISPLAY")));
        if (window != Window::None)
            env.insert(QLatin1String(ClaimingSeesWindow),
                       window == Window::OfARunningCopy ? QStringLiteral("copy") : QStringLiteral("other"));
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=%1.%2")
                             .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    }
    ~ClaimingCopyProcess() { end(); }

    // "held" or "refused", as the copy says; "" when it said neither in time.
    QString answer() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            m_said += m_process.readAllStandardOutput();
            for (const char *word : {"held", "refused"})
                if (m_said.contains(QByteArray("claim: ") + word + '\n'))
                    return QLatin1String(word);
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(100);
        }
        return {};
    }
    // The mark of the copy's window (the locks it holds); known once
    // answer() has returned.
    QByteArray mark() const {
        for (const QByteArray &line : m_said.split('\n'))
            if (line.startsWith("mark: "))
                return line.mid(6);
        return {};
    }
    // What the claim set aside ("a link to a folder as /…/korvane.untrusted"),
    // "" when nothing; known once answer() has returned.
    QString setAside() const {
        for (const QByteArray &line : m_said.split('\n'))
            if (line.startsWith("set aside: "))
                return QString::fromLocal8Bit(line.mid(11));
        return {};
    }
    // Ends the copy (it lets go of the lock) and hands back the lines of
    // the program's own that it told on standard error (the toolkit's
    // start may tell lines of its own).
    QString end() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.waitForFinished(60000);
        }
        m_told += QString::fromLocal8Bit(m_process.readAllStandardError());
        QString own;
        for (const QString &line : m_told.split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1String("korvane: ")))
                own += line + u'\n';
        return own;
    }

  private:
    QProcess m_process;
    QByteArray m_said;
    QString m_told;
};

// Whether a live process holds the lock at `path`.
bool lockHeld(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

TEST(SingleInstanceLock, WhatStandsInTheRuntimeFolderNeitherStopsTheFirstCopyNorLetsASecondRun) {
    // Without $XDG_RUNTIME_DIR the runtime folder is "runtime-UID" in the
    // shared temporary folder, a name another user can take first. What
    // stands there is never followed; the copy then ran without a lock,
    // so every start ran and two toolbars stood at one place. Now the lock
    // lies in the user's own cache folder then, and a second start finds it.
    if (runAsClaimingCopy())
        return;
    enum class At {
        OpenFolder,
        LinkedFolder,
        OthersFolder,
        OthersFolderCleared,
        LinkToPipe,
        LinkToNothing,
        Pipe,
        OthersFile
    };
    const struct {
        const char *what;
        At at;
    } cases[] = {
        {"a folder anyone may write", At::OpenFolder},
        {"a link to a folder", At::LinkedFolder},
        {"another user's folder, holding their locks", At::OthersFolder},
        {"another user's folder, cleared before the second start", At::OthersFolderCleared},
        {"a link to a pipe at the lock's name", At::LinkToPipe},
        {"a link that leads nowhere at the lock's name", At::LinkToNothing},
        {"a pipe at the lock's name", At::Pipe},
        {"another user's file at the lock's name", At::OthersFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary;
        const QString tmp = temporary.path();
        LockEnvironment env;
        env.startIn(tmp);
        const QString runtime = tmp + QStringLiteral("/runtime-%1").arg(getuid());
        const QByteArray runtimeName = QFile::encodeName(runtime);
        const QByteArray elsewhere = QFile::encodeName(tmp + QStringLiteral("/elsewhere"));
        const QByteArray pipe = QFile::encodeName(tmp + QStringLiteral("/pipe"));
        const QByteArray nowhere = QFile::encodeName(tmp + QStringLiteral("/made"));
        ASSERT_EQ(::mkdir(elsewhere.constData(), 0700), 0);
        ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
        const bool atLockName = c.at >= At::LinkToPipe;
        env.set("XDG_RUNTIME_DIR", atLockName ? QFile::decodeName(elsewhere) : QString());
        const QString lockName =
            platform::singleInstanceLockPath(QStringLiteral("kvtest"), QStringLiteral(":4243"));
        const QByteArray lockNative = QFile::encodeName(lockName);
        ASSERT_EQ(QFileInfo(lockName).path(), atLockName ? QFile::decodeName(elsewhere) : runtime);
        std::vector<int> othersLocks;
        QString refused = u'"' + runtime + u'"';
        switch (c.at) {
        case At::OpenFolder:
            ASSERT_EQ(::chmod(runtimeName.constData(), 0777), 0);
            refused += QStringLiteral(" is not private (mode 0777)");
            break;
        case At::LinkedFolder:
            ASSERT_EQ(::rmdir(runtimeName.constData()), 0);
            ASSERT_EQ(::symlink(elsewhere.constData(), runtimeName.constData()), 0);
            refused += QStringLiteral(" is a link, not a folder");
            break;
        case At::OthersFolder:
        case At::OthersFolderCleared:
            ASSERT_EQ(::chown(runtimeName.constData(), getuid() + 1, getgid()), 0);
            othersLocks = {othersHeldLock(lockName),
                           othersHeldLock(tmp + u'/' + QFileInfo(lockName).fileName())};
            for (int fd : othersLocks)
                ASSERT_GE(fd, 0);
            refused += QStringLiteral(" belongs to another user");
            break;
        case At::LinkToPipe:
            ASSERT_EQ(::symlink(pipe.constData(), lockNative.constData()), 0);
            refused = u'"' + lockName + QStringLiteral("\" is a link, not a file");
            break;
        case At::LinkToNothing:
            ASSERT_EQ(::symlink(nowhere.constData(), lockNative.constData()), 0);
            refused = u'"' + lockName + QStringLiteral("\" is a link, not a file");
            break;
        case At::Pipe:
            ASSERT_EQ(::mkfifo(lockNative.constData(), 0600), 0);
            refused = u'"' + lockName + QStringLiteral("\" is a named pipe, not a file");
            break;
        case At::OthersFile:
            ASSERT_EQ(::close(::open(lockNative.constData(), O_WRONLY | O_CREAT, 0600)), 0);
            ASSERT_EQ(::chown(lockNative.constData(), getuid() + 1, getgid()), 0);
            refused = u'"' + lockName + QStringLiteral("\" belongs to another user");
            break;
        }
        // What was refused: the runtime folder, or what stands at the lock's name.
        const QByteArray standing = atLockName ? lockNative : runtimeName;
        struct stat before {};
        ASSERT_EQ(::lstat(standing.constData(), &before), 0);
        // Where both copies look for the lock now: the cache folder.
        const QString lock =
            platform::singleInstanceLockPath(QStringLiteral("kvtest"), QStringLiteral(":4243"));
        EXPECT_EQ(QFileInfo(lock).path(), tmp + QStringLiteral("/cache/korvane"));
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            ClaimingCopyProcess first;
            ASSERT_EQ(first.answer(), QStringLiteral("held"));
            EXPECT_TRUE(lockHeld(lock));
            if (c.at == At::OthersFolderCleared) {
                // The other user clears the name: the second start finds a
                // private runtime folder of its own, and the first's lock.
                ::close(othersLocks[0]);
                ::unlink(lockNative.constData());
                ASSERT_EQ(::rmdir(runtimeName.constData()), 0);
            }
            {
                ClaimingCopyProcess second;
                EXPECT_EQ(second.answer(), QStringLiteral("refused"));
                EXPECT_EQ(second.end(), QString());
            }
            EXPECT_EQ(first.end(), QStringLiteral("korvane: Korvane keeps its single-instance lock in "
                                                  "\"%1/cache/korvane\": %2.\n")
                                       .arg(tmp, refused));
            EXPECT_FALSE(lockHeld(lock)) << "the lock ends with the copy";
            if (c.at == At::OthersFolderCleared) {
                // Taken back for the next round.
                ::unlink(lockNative.constData());
                ASSERT_EQ(::rmdir(runtimeName.constData()), 0);
                ASSERT_EQ(::mkdir(runtimeName.constData(), 0700), 0);
                ASSERT_EQ(::chown(runtimeName.constData(), getuid() + 1, getgid()), 0);
                othersLocks[0] = othersHeldLock(lockName);
                continue;
            }
            // What stood there is as it was, followed nowhere.
            struct stat after {};
            ASSERT_EQ(::lstat(standing.constData(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(nowhere))) << "a file made where a link leads";
            const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_LT(writer, 0) << "the pipe is held open";
            if (writer >= 0)
                ::close(writer);
            if (!atLockName) {
                EXPECT_EQ(
                    QDir(QFile::decodeName(elsewhere))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                    QStringList());
            }
        }
        // The other user's locks stay theirs.
        for (int fd : othersLocks)
            if (fd >= 0)
                ::close(fd);
    }
}

namespace {

// What stands at `path`, a link not followed: its type bits, and where a
// link leads or what a file holds.
QString standing(const QString &path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a link to ") + QFile::symLinkTarget(path);
    if (S_ISREG(st.st_mode)) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QStringLiteral("a file holding ") + file.readAll()
                                              : QStringLiteral("an unreadable file");
    }
    return QStringLiteral("type %1 mode %2").arg(st.st_mode & S_IFMT, 0, 8).arg(st.st_mode & 07777, 0, 8);
}

} // namespace

TEST(SingleInstanceLock, ACopyHoldsItsLockInBothFoldersSoASecondStartFindsItWhateverBecameOfOne) {
    // Before, a copy held one lock only. Without $XDG_RUNTIME_DIR and with
    // its "runtime-UID" refused, a cache folder "korvane" that was a link,
    // a file or a pipe left the copy without any lock; its splash then set
    // that aside and made a real folder, and the next start took the lock
    // there and ran beside it. A cleaner of old temporary files that
    // removed the runtime folder or the lock file let the next start make
    // a fresh lock and run too.
    if (runAsClaimingCopy())
        return;
    enum class At {
        RuntimeFolderRemoved,
        RuntimeVariablesFolderRemoved,
        RuntimeLockRemoved,
        CacheLink,
        CacheFile,
        CachePipe
    };
    const struct {
        const char *what;
        At at;
    } cases[] = {
        {"the runtime folder removed while the copy runs", At::RuntimeFolderRemoved},
        {"the folder $XDG_RUNTIME_DIR names removed while the copy runs", At::RuntimeVariablesFolderRemoved},
        {"the runtime folder's lock file removed while the copy runs", At::RuntimeLockRemoved},
        {"the runtime folder refused, the cache folder a link to a folder of the user's", At::CacheLink},
        {"the runtime folder refused, a file at the cache folder's name", At::CacheFile},
        {"the runtime folder refused, a pipe at the cache folder's name", At::CachePipe},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary;
        const QString tmp = temporary.path();
        LockEnvironment env;
        env.startIn(tmp);
        const QString runtimeUid = tmp + QStringLiteral("/runtime-%1").arg(getuid());
        const QString ownRuntime = tmp + QStringLiteral("/run");
        const QString cacheFolder = tmp + QStringLiteral("/cache/korvane");
        const QString mine = tmp + QStringLiteral("/mine");
        ASSERT_EQ(::mkdir(QFile::encodeName(ownRuntime).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(mine).constData(), 0700), 0);
        ASSERT_TRUE(QDir().mkpath(tmp + QStringLiteral("/cache")));
        const bool cacheCase = c.at >= At::CacheLink;
        env.set("XDG_RUNTIME_DIR", c.at == At::RuntimeVariablesFolderRemoved || c.at == At::RuntimeLockRemoved
                                       ? ownRuntime
                                       : QString());
        const QByteArray cacheNative = QFile::encodeName(cacheFolder);
        QString what;
        switch (c.at) {
        case At::CacheLink:
            ASSERT_EQ(::symlink(QFile::encodeName(mine).constData(), cacheNative.constData()), 0);
            what = QStringLiteral("a link to a folder");
            break;
        case At::CacheFile:
            ASSERT_EQ(::close(::open(cacheNative.constData(), O_WRONLY | O_CREAT, 0600)), 0);
            what = QStringLiteral("a file");
            break;
        case At::CachePipe:
            ASSERT_EQ(::mkfifo(cacheNative.constData(), 0600), 0);
            what = QStringLiteral("a named pipe");
            break;
        default:
            break;
        }
        if (cacheCase) {
            ASSERT_EQ(::mkdir(QFile::encodeName(runtimeUid).constData(), 0700), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(runtimeUid).constData(), 0777), 0);
        }
        const QString before = standing(cacheFolder);
        ClaimingCopyProcess first;
        ASSERT_EQ(first.answer(), QStringLiteral("held"));
        // Both places hold the lock now, or the cache folder's alone where
        // the runtime folder is refused.
        const QString cacheLock = cacheLockIn(cacheFolder);
        const QString runtimeLock = (cacheCase                          ? QString()
                                     : c.at == At::RuntimeFolderRemoved ? runtimeUid
                                                                        : ownRuntime) +
                                    QStringLiteral("/kvtest-%1-4243.lock").arg(getuid());
        EXPECT_TRUE(lockHeld(cacheLock));
        if (!cacheCase) {
            EXPECT_TRUE(lockHeld(runtimeLock));
        }
        EXPECT_EQ(first.setAside(),
                  cacheCase ? what + QStringLiteral(" as ") + cacheFolder + QStringLiteral(".untrusted")
                            : QString());
        switch (c.at) {
        case At::RuntimeFolderRemoved:
            ASSERT_TRUE(QDir(runtimeUid).removeRecursively());
            break;
        case At::RuntimeVariablesFolderRemoved:
            ASSERT_TRUE(QDir(ownRuntime).removeRecursively());
            break;
        case At::RuntimeLockRemoved:
            ASSERT_EQ(::unlink(QFile::encodeName(runtimeLock).constData()), 0);
            break;
        default:
            break;
        }
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            ClaimingCopyProcess second;
            EXPECT_EQ(second.answer(), QStringLiteral("refused"));
            EXPECT_EQ(second.setAside(), QString());
            EXPECT_EQ(second.end(), QString());
        }
        EXPECT_EQ(first.end(),
                  cacheCase ? QStringLiteral("korvane: Korvane keeps its single-instance lock in \"%1\": "
                                             "\"%2\" is not private (mode 0777).\n")
                                  .arg(cacheFolder, runtimeUid)
                            : QString());
        EXPECT_FALSE(lockHeld(cacheLock)) << "the lock ends with the copy";
        if (cacheCase) {
            // What stood there is kept as it was, followed nowhere; a real
            // private folder of the user's stands in its place.
            EXPECT_EQ(standing(tmp + QStringLiteral("/cache/korvane.untrusted")), before);
            EXPECT_TRUE(QDir(mine).isEmpty());
            struct stat st {};
            ASSERT_EQ(::lstat(cacheNative.constData(), &st), 0);
            EXPECT_EQ(st.st_mode, mode_t(S_IFDIR | 0700));
        }
    }
}

TEST(SingleInstanceLock, WhereNoLockCanBeHadTheRunningCopysWindowStandsForIt) {
    // Without $XDG_RUNTIME_DIR, with "runtime-UID" refused and the cache
    // folder open to others or something hostile at the lock's name there,
    // every copy ran, each saying so on standard error alone. A second
    // start now hands over to the window of the copy that runs; the first
    // copy, which finds none, still starts.
    if (runAsClaimingCopy())
        return;
    enum class At { OpenCacheFolder, LinkAtLockName, OthersFileAtLockName };
    const struct {
        const char *what;
        At at;
    } cases[] = {
        {"a cache folder anyone may write", At::OpenCacheFolder},
        {"a link at the cache lock's name", At::LinkAtLockName},
        {"another user's file at the cache lock's name", At::OthersFileAtLockName},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary;
        const QString tmp = temporary.path();
        LockEnvironment env;
        env.startIn(tmp);
        env.set("XDG_RUNTIME_DIR", QString());
        const QString runtimeUid = tmp + QStringLiteral("/runtime-%1").arg(getuid());
        ASSERT_EQ(::mkdir(QFile::encodeName(runtimeUid).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(runtimeUid).constData(), 0777), 0);
        const QString cacheFolder = tmp + QStringLiteral("/cache/korvane");
        ASSERT_TRUE(QDir().mkpath(cacheFolder));
        ASSERT_EQ(::chmod(QFile::encodeName(cacheFolder).constData(), 0700), 0);
        const QString cacheLock = cacheLockIn(cacheFolder);
        const QByteArray lockNative = QFile::encodeName(cacheLock);
        const QString target = tmp + QStringLiteral("/target");
        QString cacheFault;
        switch (c.at) {
        case At::OpenCacheFolder:
            ASSERT_EQ(::chmod(QFile::encodeName(cacheFolder).constData(), 0777), 0);
            cacheFault = u'"' + cacheFolder + QStringLiteral("\" may be written by others (mode 0777)");
            break;
        case At::LinkAtLockName:
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), lockNative.constData()), 0);
            cacheFault = u'"' + cacheLock + QStringLiteral("\" is a link, not a file");
            break;
        case At::OthersFileAtLockName:
            ASSERT_EQ(::close(::open(lockNative.constData(), O_WRONLY | O_CREAT, 0600)), 0);
            ASSERT_EQ(::chown(lockNative.constData(), getuid() + 1, getgid()), 0);
            cacheFault = u'"' + cacheLock + QStringLiteral("\" belongs to another user");
            break;
        }
        const QString before = standing(cacheLock);
        ClaimingCopyProcess first;
        ASSERT_EQ(first.answer(), QStringLiteral("held"));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            ClaimingCopyProcess second(ClaimingCopyProcess::Window::OfARunningCopy);
            EXPECT_EQ(second.answer(), QStringLiteral("refused"));
            EXPECT_EQ(second.end(), QString()) << "a start that hands over says nothing";
        }
        EXPECT_EQ(first.end(), QStringLiteral("korvane: Korvane runs without its single-instance lock: "
                                              "\"%1\" is not private (mode 0777); %2.\n")
                                   .arg(runtimeUid, cacheFault));
        EXPECT_EQ(standing(cacheLock), before) << "what stands at the lock's name is left as it was";
        EXPECT_FALSE(QFileInfo::exists(target)) << "a file made where a link leads";
        EXPECT_EQ(
            QDir(runtimeUid).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList());
    }
}

TEST(SingleInstanceLock, WhereOnePlaceIsRefusedTheRunningCopysWindowStandsForTheOtherLockOnceItIsGone) {
    // Without $XDG_RUNTIME_DIR, with "runtime-UID" fine and the cache folder
    // refused, a copy held its runtime folder's lock alone and said nothing
    // of the cache folder. A cleaner of old temporary files that removed
    // that folder or its lock let the next start make a fresh lock and run
    // beside it; likewise a removed cache folder where the runtime folder
    // is refused. A second start now hands over to the running copy's
    // window whenever a place is refused; the first copy, which finds none,
    // still starts and says once why the refused place holds no lock.
    if (runAsClaimingCopy())
        return;
    enum class Refused { OpenCacheFolder, OthersCacheFolder, PipeAtCacheLock, RuntimeFolder };
    enum class Lost { RuntimeFolder, RuntimeLock, CacheFolder };
    const struct {
        const char *what;
        Refused refused;
        Lost lost;
    } cases[] = {
        {"a cache folder anyone may write, the runtime folder removed", Refused::OpenCacheFolder,
         Lost::RuntimeFolder},
        {"a cache folder anyone may write, the runtime lock removed", Refused::OpenCacheFolder,
         Lost::RuntimeLock},
        {"another user's cache folder, the runtime folder removed", Refused::OthersCacheFolder,
         Lost::RuntimeFolder},
        {"another user's cache folder, the runtime lock removed", Refused::OthersCacheFolder,
         Lost::RuntimeLock},
        {"a pipe at the cache lock's name, the runtime folder removed", Refused::PipeAtCacheLock,
         Lost::RuntimeFolder},
        {"a pipe at the cache lock's name, the runtime lock removed", Refused::PipeAtCacheLock,
         Lost::RuntimeLock},
        {"the runtime folder refused, the cache folder removed", Refused::RuntimeFolder, Lost::CacheFolder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary;
        const QString tmp = temporary.path();
        LockEnvironment env;
        env.startIn(tmp);
        env.set("XDG_RUNTIME_DIR", QString());
        const QString runtimeUid = tmp + QStringLiteral("/runtime-%1").arg(getuid());
        const QByteArray runtimeNative = QFile::encodeName(runtimeUid);
        const QString runtimeLock = runtimeUid + QStringLiteral("/kvtest-%1-4243.lock").arg(getuid());
        const QString cacheFolder = tmp + QStringLiteral("/cache/korvane");
        const QByteArray cacheNative = QFile::encodeName(cacheFolder);
        const QString cacheLock = cacheLockIn(cacheFolder);
        ASSERT_TRUE(QDir().mkpath(cacheFolder));
        ASSERT_EQ(::chmod(cacheNative.constData(), 0700), 0);
        ASSERT_EQ(::mkdir(runtimeNative.constData(), 0700), 0);
        QString told;
        switch (c.refused) {
        case Refused::OpenCacheFolder:
            ASSERT_EQ(::chmod(cacheNative.constData(), 0777), 0);
            told = u'"' + cacheFolder + QStringLiteral("\" may be written by others (mode 0777)");
            break;
        case Refused::OthersCacheFolder:
            ASSERT_EQ(::chown(cacheNative.constData(), getuid() + 1, getgid()), 0);
            told = u'"' + cacheFolder + QStringLiteral("\" belongs to another user");
            break;
        case Refused::PipeAtCacheLock:
            ASSERT_EQ(::mkfifo(QFile::encodeName(cacheLock).constData(), 0600), 0);
            told = u'"' + cacheLock + QStringLiteral("\" is a named pipe, not a file");
            break;
        case Refused::RuntimeFolder:
            ASSERT_EQ(::chmod(runtimeNative.constData(), 0777), 0);
            told = u'"' + runtimeUid + QStringLiteral("\" is not private (mode 0777)");
            break;
        }
        const bool cacheRefused = c.refused != Refused::RuntimeFolder;
        const QString keptIn = cacheRefused ? runtimeUid : cacheFolder;
        const QString keptLock = cacheRefused ? runtimeLock : cacheLock;
        const QString cacheBefore = standing(cacheLock);

        ClaimingCopyProcess first;
        ASSERT_EQ(first.answer(), QStringLiteral("held"));
        EXPECT_TRUE(lockHeld(keptLock));
        switch (c.lost) {
        case Lost::RuntimeFolder:
            ASSERT_TRUE(QDir(runtimeUid).removeRecursively());
            break;
        case Lost::RuntimeLock:
            ASSERT_EQ(::unlink(QFile::encodeName(runtimeLock).constData()), 0);
            break;
        case Lost::CacheFolder:
            ASSERT_TRUE(QDir(cacheFolder).removeRecursively());
            break;
        }
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            ClaimingCopyProcess second(ClaimingCopyProcess::Window::OfARunningCopy);
            EXPECT_EQ(second.answer(), QStringLiteral("refused"));
            EXPECT_EQ(second.end(), QString()) << "a start that hands over says nothing";
            EXPECT_FALSE(lockHeld(keptLock)) << "the start that handed over kept a fresh lock";
        }
        EXPECT_EQ(first.end(),
                  QStringLiteral("korvane: Korvane keeps its single-instance lock in \"%1\": %2.\n")
                      .arg(keptIn, told));
        if (cacheRefused) {
            EXPECT_EQ(standing(cacheLock), cacheBefore) << "what stands at the lock's name is left as it was";
        }
    }
}

TEST(SingleInstanceLock, WithBothLocksCleanedAwayTheRunningCopysWindowStandsForThem) {
    // Both places usable, and both lock files (or both folders) removed
    // while the copy runs, as cleaners of old temporary files and of the
    // cache do: a second start took two fresh locks and ran a second
    // toolbar, saying nothing. It now hands over to the running copy's
    // window; a start that finds no such window still runs.
    if (runAsClaimingCopy())
        return;
    enum class Removed { LockFiles, Folders };
    const struct {
        const char *what;
        Removed removed;
        bool runtimeVariable; // $XDG_RUNTIME_DIR set, else "runtime-UID"
    } cases[] = {
        {"both lock files removed", Removed::LockFiles, false},
        {"the runtime folder and the cache folder removed", Removed::Folders, false},
        {"both lock files removed, the runtime folder $XDG_RUNTIME_DIR's", Removed::LockFiles, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary;
        const QString tmp = temporary.path();
        LockEnvironment env;
        env.startIn(tmp);
        const QString ownRuntime = tmp + QStringLiteral("/run");
        ASSERT_EQ(::mkdir(QFile::encodeName(ownRuntime).constData(), 0700), 0);
        env.set("XDG_RUNTIME_DIR", c.runtimeVariable ? ownRuntime : QString());
        const QString runtime =
            c.runtimeVariable ? ownRuntime : tmp + QStringLiteral("/runtime-%1").arg(getuid());
        const QString runtimeLock = runtime + QStringLiteral("/kvtest-%1-4243.lock").arg(getuid());
        const QString cacheFolder = tmp + QStringLiteral("/cache/korvane");
        const QString cacheLock = cacheLockIn(cacheFolder);

        ClaimingCopyProcess first;
        ASSERT_EQ(first.answer(), QStringLiteral("held"));
        ASSERT_TRUE(lockHeld(runtimeLock));
        ASSERT_TRUE(lockHeld(cacheLock));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            if (c.removed == Removed::LockFiles) {
                ASSERT_EQ(::unlink(QFile::encodeName(runtimeLock).constData()), 0);
                ASSERT_EQ(::unlink(QFile::encodeName(cacheLock).constData()), 0);
            } else {
                ASSERT_TRUE(QDir(runtime).removeRecursively());
                ASSERT_TRUE(QDir(cacheFolder).removeRecursively());
            }
            ClaimingCopyProcess second(ClaimingCopyProcess::Window::OfARunningCopy);
            EXPECT_EQ(second.answer(), QStringLiteral("refused"));
            EXPECT_EQ(second.end(), QString()) << "a start that hands over says nothing";
        }
        // A start that sees no such window takes the free locks and runs:
        // the window decides, not the missing files; another program's
        // window of its title is none.
        ClaimingCopyProcess alone(ClaimingCopyProcess::Window::OfAnotherProgram);
        EXPECT_EQ(alone.answer(), QStringLiteral("held"));
        EXPECT_TRUE(lockHeld(runtimeLock));
        EXPECT_TRUE(lockHeld(cacheLock));
        EXPECT_EQ(alone.end(), QString());
        EXPECT_EQ(first.end(), QString()) << "a copy holding both locks says nothing";
    }
}

TEST(SingleInstanceLock, TheRunningCopysMarkIsConfirmedByTheKernelWhateverBecameOfItsLocks) {
    // A start knows the running copy's window by the mark it carries, the
    // copy's process, believed only while the kernel shows that process
    // holding the lock of this display's key. Where the copy's lock files
    // were removed, or no place could hold one (its lock is then on a file
    // of no name named for the display's key), a start that takes the free
    // locks still finds the copy by that window, under any spelling of
    // the display; once the copy has ended, its mark stands for nothing.
    // The same user's copy on another display holds that display's lock: a
    // window carrying its mark (any client may copy a property) made a
    // start here give way, and no toolbar ran.
    if (runAsClaimingCopy())
        return;
    enum class Case { BothLocks, LockFilesRemoved, NoPlace };
    const struct {
        const char *what;
        Case at;
        qsizetype lockNames;
        const char *copyOn, *startOn;
        bool found;
    } cases[] = {
        {"both locks held", Case::BothLocks, 2, ":4243", ":4243", true},
        {"both lock files removed", Case::LockFilesRemoved, 2, "127.0.0.1:4243", ":4243", true},
        {"no place may hold the lock", Case::NoPlace, 1, ":4243", "localhost:4243.0", true},
        {"a copy on another display", Case::BothLocks, 2, ":4244", ":4243", false},
        {"a copy on another display, its lock files removed", Case::LockFilesRemoved, 2, ":4244", ":4243",
         false},
        {"a copy on another display where no place may hold the lock", Case::NoPlace, 1, ":4244", ":4243",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary;
        const QString tmp = temporary.path();
        LockEnvironment env;
        env.startIn(tmp);
        const QString ownRuntime = tmp + QStringLiteral("/run");
        ASSERT_EQ(::mkdir(QFile::encodeName(ownRuntime).constData(), 0700), 0);
        const QString cacheFolder = tmp + QStringLiteral("/cache/korvane");
        if (c.at == Case::NoPlace) {
            env.set("XDG_RUNTIME_DIR", QString());
            const QString runtimeUid = tmp + QStringLiteral("/runtime-%1").arg(getuid());
            ASSERT_EQ(::mkdir(QFile::encodeName(runtimeUid).constData(), 0700), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(runtimeUid).constData(), 0777), 0);
            ASSERT_TRUE(QDir().mkpath(cacheFolder));
            ASSERT_EQ(::chmod(QFile::encodeName(cacheFolder).constData(), 0777), 0);
        } else {
            env.set("XDG_RUNTIME_DIR", ownRuntime);
        }
        const QString copyOn = QLatin1String(c.copyOn), startOn = QLatin1String(c.startOn);
        const platform::RunningCopyLocks copysLocks =
            platform::runningCopyLocks(QStringLiteral("kvtest"), copyOn);
        const platform::RunningCopyLocks startsLocks =
            platform::runningCopyLocks(QStringLiteral("kvtest"), startOn);

        env.set("DISPLAY", copyOn);
        ClaimingCopyProcess first;
        ASSERT_EQ(first.answer(), QStringLiteral("held"));
        const QByteArray mark = first.mark();
        EXPECT_EQ(mark.count(' '), c.lockNames) << mark.toStdString();
        EXPECT_TRUE(platform::isRunningCopy(mark, 0, copysLocks)) << mark.toStdString();
        if (c.at == Case::LockFilesRemoved) {
            for (const QString &lock : copysLocks.files)
                ASSERT_EQ(::unlink(QFile::encodeName(lock).constData()), 0);
        }
        env.set("DISPLAY", startOn);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            ClaimingCopyProcess second(ClaimingCopyProcess::Window::None, mark);
            EXPECT_EQ(second.answer(), c.found ? QStringLiteral("refused") : QStringLiteral("held"));
            if (c.found) {
                EXPECT_EQ(second.mark(), QByteArray()) << "a start that finds the copy holds nothing";
            }
            const QString told = second.end();
            if (c.found || c.at != Case::NoPlace) {
                EXPECT_EQ(told, QString()) << "a start that hands over or holds both locks says nothing";
            }
            EXPECT_EQ(platform::isRunningCopy(mark, 0, startsLocks), c.found);
            EXPECT_TRUE(platform::isRunningCopy(mark, 0, copysLocks)) << "the copy still holds its locks";
        }
        first.end();
        EXPECT_FALSE(platform::isRunningCopy(mark, 0, copysLocks)) << "the copy has ended";
        ClaimingCopyProcess next(ClaimingCopyProcess::Window::None, mark);
        EXPECT_EQ(next.answer(), QStringLiteral("held")) << "a window whose mark stands for nothing";
        next.end();
    }
}

TEST(SingleInstanceLock, ATestsLocksLieInItsOwnFoldersAndNowhereElse) {
    // The test program's start gives it private folders; before, the
    // runtime folder was the caller's, and a claim of a test left its lock
    // file there for good. (A sandbox of the desktop's folders that an
    // earlier test made lies inside the process's own folder too.)
    const QString own = QDir::tempPath();
    const QStringList locks =
        platform::singleInstanceLockPaths(QStringLiteral("kvtest"), QStringLiteral(":4242"));
    ASSERT_EQ(locks.size(), 2) << locks.join(u' ').toStdString();
    for (const QString &lock : locks)
        EXPECT_TRUE(lock.startsWith(own + u'/')) << lock.toStdString();
}

TEST(SingleInstanceLock, EverySpellingOfOneDisplayGivesOneKey) {
    const auto key = [](const char *display) {
        return platform::singleInstanceLockPath(QStringLiteral("korvane"), QString::fromLatin1(display));
    };
    // A display of this machine is one server however it is named: its
    // local socket, and where it listens on TCP, every address of the
    // machine (before, "127.0.0.1:3" and ":3" made two locks, and two
    // copies ran on one display).
    const QByteArray thisMachine = QSysInfo::machineHostName().toLatin1();
    for (const QByteArray &same :
         {QByteArray(":3.0"), QByteArray("unix:3"), QByteArray("unix:3.0"), QByteArray("unix/:3"),
          QByteArray(" :3 "), QByteArray("localhost:3"), QByteArray("LOCALHOST:3.1"),
          QByteArray("tcp/localhost:3"), QByteArray("127.0.0.1:3"), QByteArray("127.0.0.2:3.0"),
          QByteArray("inet/127.0.0.1:3"), QByteArray("[::1]:3"), QByteArray("::1:3"),
          QByteArray("inet6/::1:3"), QByteArray("::ffff:127.0.0.1:3"), QByteArray("ip6-localhost:3"),
          QByteArray("localhost.localdomain:3"), thisMachine + ":3", thisMachine.toUpper() + ":3.0"})
        EXPECT_EQ(key(same.constData()), key(":3")) << same.constData();
    for (const char *other : {":30", "unix:4", "localhost:30", "127.0.0.1:4", "otherhost:3", "otherhost:3.1",
                              "128.0.0.1:3", "10.0.0.1:3", "::2:3", "localhost.other:3"})
        EXPECT_NE(key(other), key(":3")) << other;
    EXPECT_EQ(key("otherhost:3.1"), key("otherhost:3"));
    EXPECT_EQ(key("OtherHost:3"), key("otherhost:3"));
}

namespace {

// The exit as the program runs it: the saves that failed are kept for the
// box, and the flag that every window is closed is set.
const QString LostSettings =
    QStringLiteral("Korvane could not write \"/ro/kvane300.dat\": Read-only file system. "
                   "The settings of this run are lost.");

void exitWithAFailedSave() {
    platform::KvError failure = platform::writeFailure(QStringLiteral("/ro/kvane300.dat"));
    failure.Reason = QStringLiteral("Read-only file system");
    kv::reportExitSaveFailures({{failure, QStringLiteral("The settings of this run are lost.")}});
    kv::G().ExitDone = true;
}

class StartHostWithExit : public FakeStartHost {
  public:
    bool exitAtLoad = false;
    void LoadMinimizeWindow() override {
        FakeStartHost::LoadMinimizeWindow();
        // An exit run from the event processing of the start's last steps.
        if (exitAtLoad)
            exitWithAFailedSave();
    }
};

} // namespace

TEST(StartRun, TheEventLoopRunsUnlessAnExitRanDuringTheStartAndTheBoxOfAFailedSaveComesLast) {
    for (const bool exitDuringStart : {false, true}) {
        SCOPED_TRACE(exitDuringStart);
        kv::resetGlobals();
        ProgramFolder folder;
        folder.write(QStringLiteral("kvane300.dat"), optionsWith(LaterStart).toLatin1());
        StartHostWithExit host;
        host.exitAtLoad = exitDuringStart;
        QWidget tip; // a window still shown when the loop has ended
        tip.show();
        ScriptedUi ui;
        ui.expectMsgBox(LostSettings);
        int loops = 0;
        const int status = Korvane2::Run([&] {
            ++loops;
            EXPECT_TRUE(ui.shownBoxes.isEmpty());
            exitWithAFailedSave();
            return 3;
        });
        EXPECT_EQ(loops, exitDuringStart ? 0 : 1) << "an event loop no exit would end again";
        EXPECT_EQ(status, exitDuringStart ? 0 : 3);
        EXPECT_TRUE(tip.isHidden());
        EXPECT_EQ(ui.shownBoxes.size(), 1);
    }
}

namespace {

// A start whose toolbar load runs events (as the real one does) and meets
// a logout's signal there.
class SignalledStartHost : public FakeStartHost {
  public:
    void LoadToolbar() override {
        FakeStartHost::LoadToolbar();
        std::raise(SIGTERM);
        platform::DoEvents();
        std::raise(SIGTERM); // a logout that repeats itself
        platform::DoEvents();
    }
};

} // namespace

TEST(StartRun, ASignalDuringTheStartEndsTheProgramOnceTheStartIsOverAndAsksNothing) {
    kv::resetGlobals();
    ProgramFolder folder;
    // The first-start questions are still to come; help is there to open.
    folder.write(QStringLiteral("kvane300.dat"), optionsWith({2, 9, 32}).toLatin1());
    folder.write(QStringLiteral("korvane.hlp"), "help");
    SignalledStartHost host;
    QTemporaryDir autostart;
    host.startupFolder = autostart.path();
    ScriptedUi ui; // no box: nobody may be there to answer
    // As the program installs it: the signal marks the exit, the exit ends
    // the event loop.
    bool loopEnded = false;
    platform::runOnTerminationSignals(
        [&] {
            host.log << QStringLiteral("exit");
            loopEnded = true;
        },
        [] { kv::G().ExitBySignal = true; });
    const int status = Korvane2::Run([&] {
        host.log << QStringLiteral("event loop");
        for (int round = 0; round < 100 && !loopEnded; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host.log.filter(QRegularExpression(QStringLiteral("^(toolbar|minimize|event loop|exit|help)"))),
              (QStringList{"toolbar", "minimize", "event loop", "exit"}));
    // Nobody answered the questions: the next start asks them.
    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")).at(0), '0');
    platform::resetTermination();
}
