// The minimised-mode window: its load, minimised mode and the restore
// handler, and the program's exit in its fixed order.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/FileReports.h"
#include "app/Options.h"
#include "toolbar/frmMinimize.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

using kvtest::ToolbarFixture;

namespace {

class Minimize : public ToolbarFixture {
  protected:
    Minimize() {
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Mail"), QStringLiteral("mail"));
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("Apps"), QString());
        frmMinimize::endProcess() = [this] {
            log << QStringLiteral("end");
            toolbarLoadedAtEnd = platform::isLoaded<frmToolbar>();
        };
    }
    ~Minimize() override {
        frmMinimize::unloaders().clear();
        frmMinimize::exitQuestions().clear();
        frmMinimize::endProcess() = [] { QCoreApplication::exit(0); };
    }
    frmMinimize &minimize() { return platform::form<frmMinimize>(); }
    // Runs what the window posted to the event loop.
    static void pump() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList log;
    bool toolbarLoadedAtEnd = true;
};

} // namespace

TEST_F(Minimize, LoadsHiddenWithTheProgramTitle) {
    frmMinimize &w = minimize();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Korvane"));
    EXPECT_FALSE(w.Visible());
    EXPECT_FALSE(w.Timer1.Enabled());
    EXPECT_EQ(w.Timer1.Interval(), 100);
    EXPECT_TRUE(w.Pix->isHidden());
    ASSERT_FALSE(w.Pix->pixmap().isNull());
    EXPECT_EQ(w.Pix->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(w.Pix->pixmap().toImage().pixelColor(0, 0), QColor(255, 0, 255));
}

TEST_F(Minimize, MinimisedModeAndTheRestoreHandler) {
    frmToolbar &tb = toolbar();
    ASSERT_TRUE(tb.Visible());
    frmMinimize &w = minimize();

    w.ShowMinimizedMode();
    EXPECT_EQ(kv::G().Minimized, kv::True);
    EXPECT_FALSE(tb.Visible());
    EXPECT_EQ(w.Left(), tb.Left());
    EXPECT_EQ(w.Width(), tb.Width());
    EXPECT_TRUE(w.isMinimized());
    pump(); // its own minimising is no restore
    EXPECT_EQ(kv::G().Minimized, kv::True);

    // Restored from the taskbar: the window's state change runs the handler.
    w.setWindowState(Qt::WindowNoState);
    pump();
    EXPECT_EQ(kv::G().Minimized, kv::False);
    EXPECT_FALSE(w.Visible());
    EXPECT_TRUE(tb.Visible());
    EXPECT_EQ(w.Height(), tb.Height());
}

TEST_F(Minimize, OnX11OnlyTheUsersRestoreFromTheTaskbarRestores) {
    // The window manager's WM_STATE values (1 normal, 3 iconic) after the
    // window was shown minimised: its first showing may be made normal once
    // unasked, and a normal state before the iconic one is the mapping.
    struct Case {
        const char *name;
        bool shownBefore;
        std::vector<quint32> states;
        std::vector<bool> restored; // after each state
    };
    const Case cases[] = {
        {"first showing, mapped normal first", false, {1, 3, 1}, {false, false, true}},
        {"first showing, made normal after iconic", false, {3, 1, 3, 1}, {false, false, false, true}},
        {"first showing, normal twice while mapped", false, {1, 1, 3, 1}, {false, false, false, true}},
        {"later showing", true, {3, 1}, {false, true}},
        {"later showing, mapped normal first", true, {1, 3, 1}, {false, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frmToolbar &tb = toolbar();
        frmMinimize &w = minimize();
        if (c.shownBefore) {
            w.ShowMinimizedMode();
            w.Form_Resize();
        }
        w.ShowMinimizedMode();
        pump();
        for (size_t i = 0; i < c.states.size(); ++i) {
            w.WindowManagerState(c.states[i]);
            pump();
            EXPECT_EQ(kv::G().Minimized == kv::False, c.restored[i]) << "after state " << i;
        }
        EXPECT_TRUE(tb.Visible());
        EXPECT_FALSE(w.Visible());
        platform::unload<frmMinimize>(); // a fresh window for the next case
        pump();
        log.clear();
    }
}

TEST_F(Minimize, ExitClosesTheWindowsInOrderAndSavesTheSettings) {
    frmToolbar &tb = toolbar();
    minimize();
    tb.AppBarRegistered = kv::True;
    kv::Globals &g = kv::G();
    g.NetSearchOpen = kv::True;
    g.PropertiesOpen = kv::False;
    g.CustomizeOpen = kv::True;
    for (const char *name : {"frmAppBar", "frmNetSearch", "frmProperties", "frmCust"}) {
        const QString window = QString::fromLatin1(name);
        frmMinimize::unloaders()[window] = [this, window, &g] {
            // A window's unload clears its open flag.
            if (window == QStringLiteral("frmCust"))
                g.CustomizeOpen = kv::False;
            log << window +
                       (platform::isLoaded<frmToolbar>() ? QString() : QStringLiteral(" after the toolbar"));
        };
    }
    Korvane2::SetOption(7, true); // an option changed in memory only
    folder.write(QStringLiteral("kvane300.dat"), QByteArray());

    EXPECT_TRUE(platform::unload<frmMinimize>());
    EXPECT_EQ(log, (QStringList{"frmAppBar", "frmNetSearch", "frmCust", "end"}));
    EXPECT_FALSE(toolbarLoadedAtEnd);
    EXPECT_EQ(tb.AppBarRegistered, kv::False);
    EXPECT_FALSE(platform::isLoaded<frmQMenu>());
    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), g.OptionString.toLatin1());
    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")).at(6), '1');
    EXPECT_TRUE(folder.exists(QStringLiteral("toolbarp.dat")));
}

TEST_F(Minimize, AFailedSaveAtExitIsToldOnceTheExitIsOver) {
    toolbar();
    minimize();
    // The position cannot be written: a folder took its name.
    QFile::remove(folder.path(QStringLiteral("toolbarp.dat")));
    ASSERT_TRUE(QDir().mkpath(folder.path(QStringLiteral("toolbarp.dat"))));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::unload<frmMinimize>()); // no box inside the exit
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(log, QStringList{"end"});
    EXPECT_TRUE(said.contains(QStringLiteral("toolbarp.dat")));
    // The program shows it once its event loop has returned.
    // The settings were saved: only the toolbar's position is lost.
    ui.expectMsgBox(
        QStringLiteral("Korvane could not write \"%1\": %2. The toolbar's position of this run is lost.")
            .arg(folder.path(QStringLiteral("toolbarp.dat")), QStringLiteral("It is a folder, not a file")));
    kv::showExitSaveFailures();
}

TEST_F(Minimize, AnExitWritesOnlyTheFilesWhoseBytesChangeSoAReadOnlyInstallSaysOnlyWhatIsLost) {
    // Installed for several people: the owner's run saves both files, then
    // the folder cannot be written. Every later run ends by its exit.
    folder.write(QStringLiteral("kvane300.dat"), kv::G().OptionString.toLatin1());
    const auto run = [&](const std::function<void(frmToolbar &)> &change) {
        Korvane2::ReadOptions();
        frmToolbar &tb = toolbar();
        minimize();
        change(tb);
        EXPECT_TRUE(platform::unload<frmMinimize>());
        pump();
    };
    run([](frmToolbar &) {});
    const QByteArray settings = folder.read(QStringLiteral("kvane300.dat"));
    const QByteArray position = folder.read(QStringLiteral("toolbarp.dat"));
    ASSERT_EQ(position.size(), 4);

    const QString readOnly = folder.path();
    int writes = 0;
    platform::fs::setFailureHook([&](platform::fs::Op op, const QString &path) {
        const bool write =
            op != platform::fs::Op::Read && op != platform::fs::Op::List && path.startsWith(readOnly);
        writes += write;
        return write;
    });
    const auto lostBox = [](const char *file, const char *lost) {
        return QStringLiteral("Korvane could not write \"%1\": %2. %3")
            .arg(platform::fs::join(kv::G().AppDir, QString::fromLatin1(file)),
                 QString::fromLocal8Bit(strerror(EIO)), QString::fromLatin1(lost));
    };
    const QString settingsLost = lostBox("kvane300.dat", "The settings of this run are lost.");
    const QString positionLost = lostBox("toolbarp.dat", "The toolbar's position of this run is lost.");
    const struct {
        const char *what;
        std::function<void(frmToolbar &)> change;
        QString box; // "" for none
    } cases[] = {
        {"nothing changed", [](frmToolbar &) {}, {}},
        {"nothing changed, again", [](frmToolbar &) {}, {}},
        {"an option changed and changed back",
         [](frmToolbar &) {
             Korvane2::SetOption(11, true);
             Korvane2::SetOption(11, false);
         },
         {}},
        {"an option changed", [](frmToolbar &) { Korvane2::SetOption(11, true); }, settingsLost},
        {"the toolbar moved", [](frmToolbar &tb) { tb.SavedLeft += 150; }, positionLost},
        {"both",
         [](frmToolbar &tb) {
             Korvane2::SetOption(19, true);
             tb.SavedLeft -= 150;
         },
         settingsLost + QStringLiteral("\r\n") + positionLost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writes = 0;
        run(c.change);
        if (!c.box.isEmpty())
            ui.expectMsgBox(c.box);
        kv::showExitSaveFailures(); // as the program does once its event loop has returned
        EXPECT_EQ(writes > 0, !c.box.isEmpty());
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), settings);
        EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), position);
    }
    platform::fs::clearFailureHook();
}

TEST_F(Minimize, ExitCancelledAtCustomizesQuestionLeavesEverythingAsItWas) {
    frmToolbar &tb = toolbar();
    minimize();
    tb.AppBarRegistered = kv::True;
    kv::Globals &g = kv::G();
    g.NetSearchOpen = g.PropertiesOpen = g.CustomizeOpen = kv::True;
    for (const char *name : {"frmAppBar", "frmNetSearch", "frmProperties", "frmCust"})
        frmMinimize::unloaders()[QString::fromLatin1(name)] = [this, name] {
            log << QString::fromLatin1(name);
        };
    int asked = 0;
    frmMinimize::exitQuestions()[QStringLiteral("frmCust")] = [&] {
        ++asked;
        return false; // Cancel
    };
    // The main menu's Exit.
    ASSERT_TRUE(frmQMenu::toolbarPort().Exit);
    frmQMenu::toolbarPort().Exit();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(log.isEmpty()) << log.join(u' ').toStdString();
    EXPECT_EQ(tb.AppBarRegistered, kv::True);
    EXPECT_TRUE(platform::isLoaded<frmMinimize>());
    EXPECT_TRUE(tb.Visible());
    EXPECT_TRUE(tb.Timer1.Enabled());
}

TEST_F(Minimize, ClosingTheTaskbarEntryEndsTheProgram) {
    toolbar();
    frmMinimize &w = minimize();
    QCloseEvent close;
    QCoreApplication::sendEvent(&w, &close);
    EXPECT_FALSE(close.isAccepted()); // the exit, not the close, unloads it
    pump();
    EXPECT_EQ(log, QStringList{"end"});
    EXPECT_FALSE(platform::isLoaded<frmMinimize>());
    EXPECT_FALSE(platform::isLoaded<frmToolbar>());
}

TEST_F(Minimize, AFullRebuildRestoresByTheWindowManagersState) {
    frmToolbar &tb = toolbar();
    frmMinimize &w = minimize();
    w.setWindowManagerStateWatched(true);
    w.ShowMinimizedMode();
    pump();
    w.WindowManagerState(3); // iconic, in the taskbar
    // The toolkit takes the window for normal while it stays in the taskbar.
    w.setWindowState(Qt::WindowNoState);
    pump();
    ASSERT_FALSE(w.isMinimized());
    ASSERT_EQ(kv::G().Minimized, kv::True);

    tb.InitNewButtons();
    pump();
    EXPECT_EQ(kv::G().Minimized, kv::False);
    EXPECT_FALSE(w.MinimizedMode());
    EXPECT_TRUE(tb.Visible());
    EXPECT_FALSE(w.Visible());
}
