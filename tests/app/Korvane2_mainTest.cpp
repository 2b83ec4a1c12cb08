// The start procedure: one copy per user and display, the clean-up a new
// settings file needs, the order of the start's steps and the first-start
// questions.
#include "app/Korvane2_main.h"
#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Options.h"
#include "app/frmStartup.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/KvError.h"
#include "platform/SystemImageList.h"
#include "platform/UiServices.h"
#include "platform/X11Windows.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QFileInfo>
#include <QIcon>
#include <QTemporaryDir>
#include <QWidget>
#include <cerrno>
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

    QList<platform::TopLevelWindow> windows;
    QList<quint32> restored, activated;

    std::optional<platform::TopLevelWindow> findByTitle(const QString &title) override {
        for (const auto &w : windows)
            if (!w.title.isEmpty() && w.title.compare(title, Qt::CaseInsensitive) == 0)
                return w;
        return std::nullopt;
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

TEST_F(StartTest, SecondStartHandsOverOrTellsTheUser) {
    host.running = true;
    {
        SCOPED_TRACE("the running copy's window answers");
        desktop.windows = {{42, QStringLiteral("Korvane"), false}};
        ScriptedUi ui; // no message
        EXPECT_FALSE(Korvane2::Main());
        EXPECT_EQ(desktop.restored, QList<quint32>{42});
    }
    {
        SCOPED_TRACE("no window answers");
        desktop.windows.clear();
        ScriptedUi ui;
        ui.expectMsgBox(Korvane2::AlreadyRunningMessage);
        EXPECT_FALSE(Korvane2::Main());
        EXPECT_EQ(ui.shownBoxes.at(0).style, mb::Information);
    }
    // It ends before it reads the settings or loads any window.
    EXPECT_FALSE(folder.exists(QStringLiteral("kvane300.dat")));
    EXPECT_TRUE(host.log.isEmpty());
}

TEST(ActivateWindowByTitle, RestoresTheRunningCopyAndActivatesOthers) {
    FakeDesktop desktop;
    desktop.windows = {{7, QStringLiteral("Korvane Help"), true}, {9, QStringLiteral("KORVANE"), true}};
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
    // ctest runs each test in a process of its own: nothing chose a theme yet.
    ASSERT_TRUE(QIcon::themeName().isEmpty()) << QIcon::themeName().toStdString();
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
    ~LockEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
    }

  private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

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

TEST(SingleInstanceLock, AnotherUsersFilesAtTheForeseeableNamesKeepNoCopyFromStarting) {
    // Without $XDG_RUNTIME_DIR (su, ssh, cron) the lock lay in the shared
    // temporary folder under a name anyone can foresee: another user who
    // made it first and held it kept Korvane from starting. Now it lies in
    // a private folder of the user's; one another user made first is
    // refused, and the program runs without the lock and says so once.
    QTemporaryDir temporary;
    LockEnvironment env;
    env.set("TMPDIR", temporary.path());
    env.set("XDG_RUNTIME_DIR", QString());
    env.set("DISPLAY", QStringLiteral(":4243"));
    const QString name =
        QStringLiteral("kvtest-%1-%2.lock").arg(getuid()).arg(platform::displayKey(QStringLiteral(":4243")));
    const QString folder = temporary.path() + QStringLiteral("/runtime-%1").arg(getuid());
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), getuid() + 1, getgid()), 0);
    const int inShared = othersHeldLock(temporary.path() + u'/' + name);
    const int inFolder = othersHeldLock(folder + u'/' + name);
    ASSERT_GE(inShared, 0);
    ASSERT_GE(inFolder, 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::claimSingleInstance(QStringLiteral("kvtest")));
    EXPECT_TRUE(platform::claimSingleInstance(QStringLiteral("kvtest")));
    EXPECT_EQ(
        QString::fromStdString(testing::internal::GetCapturedStderr()),
        QStringLiteral("korvane: Korvane runs without its single-instance lock: \"%1\" belongs to another "
                       "user.\n")
            .arg(folder));
    ::close(inShared);
    ::close(inFolder);
}

TEST(SingleInstanceLock, OnlyARegularFileOfTheUsersIsLockedNeverThroughALink) {
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    LockEnvironment env;
    env.set("XDG_RUNTIME_DIR", runtime.path());
    env.set("DISPLAY", QStringLiteral(":4244"));
    const QString path = platform::singleInstanceLockPath(QStringLiteral("kvtest"), QStringLiteral(":4244"));
    ASSERT_EQ(QFileInfo(path).path(), runtime.path());
    const QByteArray lockName = QFile::encodeName(path);
    const QByteArray pipe = QFile::encodeName(runtime.filePath(QStringLiteral("pipe")));
    const QByteArray nowhere = QFile::encodeName(runtime.filePath(QStringLiteral("made")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // Whether anyone holds the pipe open to read it: a writer that does
    // not wait opens it only then.
    const auto pipeHeldOpen = [&] {
        const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        return writer >= 0;
    };
    enum class At { LinkToPipe, LinkToNothing, Pipe, OthersFile };
    const struct {
        const char *what;
        At at;
    } cases[] = {{"a link to a pipe", At::LinkToPipe},
                 {"a link that leads nowhere", At::LinkToNothing},
                 {"a pipe", At::Pipe},
                 {"another user's file", At::OthersFile}};
    testing::internal::CaptureStderr();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(lockName.constData());
        switch (c.at) {
        case At::LinkToPipe:
            ASSERT_EQ(::symlink(pipe.constData(), lockName.constData()), 0);
            break;
        case At::LinkToNothing:
            ASSERT_EQ(::symlink(nowhere.constData(), lockName.constData()), 0);
            break;
        case At::Pipe:
            ASSERT_EQ(::mkfifo(lockName.constData(), 0600), 0);
            break;
        case At::OthersFile:
            ASSERT_EQ(::close(::open(lockName.constData(), O_WRONLY | O_CREAT, 0600)), 0);
            ASSERT_EQ(::chown(lockName.constData(), getuid() + 1, getgid()), 0);
            break;
        }
        // The program runs, twice in a row, and holds nothing.
        EXPECT_TRUE(platform::claimSingleInstance(QStringLiteral("kvtest")));
        EXPECT_TRUE(platform::claimSingleInstance(QStringLiteral("kvtest")));
        EXPECT_FALSE(pipeHeldOpen());
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(nowhere))) << "a file made where a link leads";
        if (c.at == At::Pipe) {
            const int writer = ::open(lockName.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_LT(writer, 0) << "the pipe at the lock's name is held open";
            if (writer >= 0)
                ::close(writer);
        }
        if (c.at == At::OthersFile) {
            const int other = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(other, 0);
            EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "another user's file is held";
            ::close(other);
        }
    }
    EXPECT_EQ(
        QString::fromStdString(testing::internal::GetCapturedStderr()),
        QStringLiteral("korvane: Korvane runs without its single-instance lock: \"%1\" is a link, not a "
                       "file.\n")
            .arg(path));
    // Nothing there: the user's own file is made and held.
    ::unlink(lockName.constData());
    EXPECT_TRUE(platform::claimSingleInstance(QStringLiteral("kvtest")));
    const int again = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0) << "the claim holds no lock";
    ::close(again);
}

TEST(SingleInstanceLock, EverySpellingOfOneDisplayGivesOneKey) {
    const auto key = [](const char *display) {
        return platform::singleInstanceLockPath(QStringLiteral("korvane"), QString::fromLatin1(display));
    };
    for (const char *same : {":3.0", "unix:3", "unix:3.0", "unix/:3", " :3 "})
        EXPECT_EQ(key(same), key(":3")) << same;
    for (const char *other : {":30", "unix:4", "otherhost:3", "otherhost:3.1"})
        EXPECT_NE(key(other), key(":3")) << other;
    EXPECT_EQ(key("otherhost:3.1"), key("otherhost:3"));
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
