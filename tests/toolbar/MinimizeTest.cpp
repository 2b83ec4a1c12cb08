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
#include <QtEndian>
#include <cerrno>
#include <cmath>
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
    // A run of the program: it starts with the settings the file holds,
    // the user does `change`, and the run ends by its exit.
    void runToExit(const std::function<void(frmToolbar &)> &change) {
        Korvane2::ReadOptions();
        frmToolbar &tb = toolbar();
        minimize();
        change(tb);
        EXPECT_TRUE(platform::unload<frmMinimize>());
        pump();
    }
    // The user drags the toolbar 20 px towards the screen's middle by its
    // surface, the gap between its two strips.
    static void dragTowardsTheMiddle(frmToolbar &tb) {
        const bool rightHalf = tb.Left() + tb.Width() / 2 > platform::screenWidthTwips() / 2;
        const float step = rightHalf ? -300.0f : 300.0f;
        const float x = float(tb.picToolbar->Width() + 60);
        const double before = tb.Left();
        tb.Form_MouseDown(1, 0, x, 30);
        tb.Form_MouseMove(1, 0, x + step, 30);
        tb.Form_MouseUp(1, 0, x + step, 30);
        EXPECT_EQ(tb.Left(), before + step);
        EXPECT_EQ(tb.SavedLeft, float(tb.Left()));
    }
    // Every write under the program folder fails, as on a read-only
    // install; returns how many were tried.
    int &failWritesUnderTheFolder() {
        const QString readOnly = folder.path();
        writesTried = 0;
        platform::fs::setFailureHook([this, readOnly](platform::fs::Op op, const QString &path) {
            const bool write =
                op != platform::fs::Op::Read && op != platform::fs::Op::List && path.startsWith(readOnly);
            writesTried += write;
            return write;
        });
        return writesTried;
    }
    static QString lostBox(const char *file, const char *lost) {
        return QStringLiteral("Korvane could not write \"%1\": %2. %3")
            .arg(platform::fs::join(kv::G().AppDir, QString::fromLatin1(file)),
                 QString::fromLocal8Bit(strerror(EIO)), QString::fromLatin1(lost));
    }
    // toolbarp.dat's bytes for a place.
    static QByteArray positionBytes(float left) {
        QByteArray bytes(4, '\0');
        qToLittleEndian<float>(left, bytes.data());
        return bytes;
    }
    static QString positionLostBox() {
        return lostBox("toolbarp.dat", "The toolbar's position of this run is lost.");
    }

    QStringList log;
    bool toolbarLoadedAtEnd = true;
    int writesTried = 0;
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
    // The window manager's WM_STATE values (0 withdrawn, 1 normal, 3
    // iconic) after the window was shown minimised: a normal state before
    // the iconic one is the mapping, after it the user's restore.
    struct Case {
        const char *name;
        bool shownBefore;
        std::vector<quint32> states;
        std::vector<bool> restored; // after each state
    };
    const Case cases[] = {
        {"first showing, mapped normal first", false, {1, 3, 1}, {false, false, true}},
        {"first showing, iconic at once", false, {3, 1}, {false, true}},
        {"first showing, let go and mapped anew by a late manager",
         false,
         {0, 1, 3, 1},
         {false, false, false, true}},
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
    runToExit([](frmToolbar &) {});
    const QByteArray settings = folder.read(QStringLiteral("kvane300.dat"));
    const QByteArray position = folder.read(QStringLiteral("toolbarp.dat"));
    ASSERT_EQ(position.size(), 4);

    int &writes = failWritesUnderTheFolder();
    const QString settingsLost = lostBox("kvane300.dat", "The settings of this run are lost.");
    const QString positionLost = positionLostBox();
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
        {"the toolbar moved", dragTowardsTheMiddle, positionLost},
        {"both",
         [](frmToolbar &tb) {
             Korvane2::SetOption(19, true);
             dragTowardsTheMiddle(tb);
         },
         settingsLost + QStringLiteral("\r\n") + positionLost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writes = 0;
        runToExit(c.change);
        if (!c.box.isEmpty())
            ui.expectMsgBox(c.box);
        kv::showExitSaveFailures(); // as the program does once its event loop has returned
        EXPECT_EQ(writes > 0, !c.box.isEmpty());
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), settings);
        EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), position);
    }
    platform::fs::clearFailureHook();
}

TEST_F(Minimize, AStartThatFitsTheSavedPlaceToTheScreenEndsQuietlyOnAReadOnlyInstallAndAMoveIsToldOnce) {
    // The owner's run, on a wider screen, saves the toolbar's place there,
    // near its right edge, as the first start leaves it.
    folder.write(QStringLiteral("kvane300.dat"), kv::G().OptionString.toLatin1());
    platform::ScreenMetrics wide;
    wide.screenWidthPx = 1280;
    platform::setScreenMetrics(wide);
    folder.write(QStringLiteral("toolbarp.dat"), positionBytes(float(platform::screenWidthTwips())));
    runToExit([](frmToolbar &) {});
    const QByteArray onTheWiderScreen = folder.read(QStringLiteral("toolbarp.dat"));
    ASSERT_EQ(onTheWiderScreen.size(), 4);
    const QByteArray notANumber = positionBytes(std::nanf(""));
    const QByteArray beyondAnyScreen = positionBytes(1e12f);

    // Another person's screen is narrower; a start there fits the place
    // the file holds onto it, which the file cannot take.
    platform::ScreenMetrics narrow;
    narrow.screenWidthPx = 800;
    platform::setScreenMetrics(narrow);
    const struct {
        const char *what;
        QByteArray position;
    } files[] = {
        {"saved on a wider screen", onTheWiderScreen},
        {"damaged: not a number", notANumber},
        {"beyond any screen", beyondAnyScreen},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.what);
        platform::fs::clearFailureHook();
        folder.write(QStringLiteral("toolbarp.dat"), f.position);
        int &writes = failWritesUnderTheFolder();
        const auto fitted = [&](frmToolbar &tb) {
            EXPECT_NE(positionBytes(tb.SavedLeft), f.position);
            EXPECT_GE(tb.Left(), 0);
            EXPECT_LE(tb.Left() + tb.Width(), platform::screenWidthTwips());
        };
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run << " without a move");
            writes = 0;
            runToExit(fitted);
            EXPECT_GT(writes, 0) << "the fitted place is offered to the file";
            EXPECT_TRUE(kv::G().ExitSaveFailures.isEmpty())
                << kv::G().ExitSaveFailures.join(u'\n').toStdString();
            kv::showExitSaveFailures();
            EXPECT_TRUE(ui.shownBoxes.isEmpty());
        }
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run << " with a move");
            ui.shownBoxes.clear();
            runToExit([&](frmToolbar &tb) {
                fitted(tb);
                dragTowardsTheMiddle(tb);
            });
            EXPECT_EQ(kv::G().ExitSaveFailures.size(), 1);
            ui.expectMsgBox(positionLostBox());
            kv::showExitSaveFailures();
            EXPECT_EQ(ui.shownBoxes.size(), 1);
            ui.shownBoxes.clear();
        }
        EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), f.position);
    }

    // Without a position file the rules place the toolbar, and do so
    // again at the next start: its exit is quiet unless the person moved
    // it (the start says once that it cannot make the file).
    platform::fs::clearFailureHook();
    QFile::remove(folder.path(QStringLiteral("toolbarp.dat")));
    failWritesUnderTheFolder();
    ui.expectMsgBox(QStringLiteral("Korvane could not write \"%1\": Input/output error.\r\n"
                                   "Changes to it will not be kept in this run.")
                        .arg(folder.path(QStringLiteral("toolbarp.dat"))));
    for (const bool moved : {false, false, true, true}) {
        SCOPED_TRACE(moved ? "no file, moved" : "no file, not moved");
        ui.shownBoxes.clear();
        runToExit([&](frmToolbar &tb) {
            if (moved)
                dragTowardsTheMiddle(tb);
        });
        EXPECT_EQ(kv::G().ExitSaveFailures.size(), moved ? 1 : 0);
        if (moved)
            ui.expectMsgBox(positionLostBox());
        ui.shownBoxes.clear();
        kv::showExitSaveFailures();
        EXPECT_EQ(ui.shownBoxes.size(), moved ? 1 : 0);
        EXPECT_FALSE(folder.exists(QStringLiteral("toolbarp.dat")));
    }
    ui.shownBoxes.clear();

    // Where the folder can be written, the exit keeps the fitted place, as
    // it always has; the next start finds it there and writes nothing.
    platform::fs::clearFailureHook();
    folder.write(QStringLiteral("toolbarp.dat"), onTheWiderScreen);
    float fittedLeft = 0;
    runToExit([&](frmToolbar &tb) { fittedLeft = float(tb.Left()); });
    const QByteArray fittedBytes = positionBytes(fittedLeft);
    EXPECT_NE(fittedBytes, onTheWiderScreen);
    EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), fittedBytes);
    int &writes = failWritesUnderTheFolder();
    runToExit([](frmToolbar &) {});
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), fittedBytes);
    EXPECT_TRUE(ui.shownBoxes.isEmpty());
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
