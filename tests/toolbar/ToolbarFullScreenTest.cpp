// Full-screen mode and the application bar that reserves the top edge,
// reached through the window commands the menus call.
#include "tests/toolbar/PlacementFixture.h"

#include "app/Options.h"
#include "app/ShowForms_windows.h"
#include "toolbar/frmAppBar.h"
#include "toolbar/frmMinimize.h"

using kvtest::PlacementFixture;

// Fixture helpers that build the toolbar in full-screen mode and switch modes the way the menu
// commands do: the global flag and the option are set together before the ShowForms call acts on
// them.
class FullScreen : public PlacementFixture {
  protected:
    // Option 14 goes on before the build, so the toolbar comes up screen-wide with its bar
    // registered.
    frmToolbar &buildFullScreen() {
        option(14, true);
        return buildWithSingle();
    }
    // FullScreen and option 14 are both cleared before RestoreToolbar runs, so the restore sees a
    // consistent normal mode.
    static void chooseNormal() {
        kv::G().FullScreen = kv::False;
        Korvane2::SetOption(14, false);
        ShowForms::RestoreToolbar();
    }
    // Option 8 is also turned off here; the "Full Screen chosen in between" case of the large-icon
    // table depends on that.
    static void chooseFullScreen() {
        kv::G().FullScreen = kv::True;
        Korvane2::SetOption(14, true);
        Korvane2::SetOption(8, false);
        ShowForms::MaximizeToolbar();
    }
};

TEST_F(FullScreen, TheBandIsRegisteredOnceAsHighAsTheVisibleStrip) {
    frmToolbar &tb = buildFullScreen();
    EXPECT_EQ(tb.Left(), 0);
    EXPECT_EQ(tb.Width(), screenWidth());
    // A registration shows up in the recorder as "new" followed by one "band", in call order.
    EXPECT_EQ(bars.calls, (QStringList{"new", "band"}));
    EXPECT_EQ(tb.AppBarRegistered, kv::True);
    // The window's top lies 6 px above the screen and its last row is not
    // reserved: a 24 px window reserves 17 rows.
    EXPECT_EQ(bars.heightPx, pixels(tb).height() - 7);
    EXPECT_EQ(bars.heightPx, 17);
    EXPECT_EQ(bars.widthPx, platform::screenMetrics().screenWidthPx);
    const frmAppBar &bar = platform::form<frmAppBar>();
    // These are the fields frmAppBar keeps for its bar; the rectangle's right edge equals the
    // recorded width and its bottom equals the reserved 17 rows.
    EXPECT_EQ(bar.AppBarData.cbSize, 36);
    EXPECT_EQ(bar.AppBarData.uCallbackMessage, 1124);
    EXPECT_EQ(bar.AppBarData.uEdge, 1);
    EXPECT_EQ(bar.AppBarData.rc.right, bars.widthPx);
    EXPECT_EQ(bar.AppBarData.rc.bottom, 17);

    // Maximizing again must not register a second bar: the "new" count stays at one, and the
    // toolbar stays visible with its timer running.
    tb.MaximizeToolbar();
    EXPECT_EQ(bars.count("new"), 1);
    EXPECT_TRUE(tb.Visible());
    EXPECT_TRUE(tb.Timer1.Enabled());
}

TEST_F(FullScreen, TheBandFollowsARebuildForAnotherScreen) {
    // A new mode or monitor rebuilds the toolbar while the bar stays
    // registered: the band takes the new screen's width and place.
    frmToolbar &tb = buildFullScreen();
    // The starting metrics give 1024 px, so the first case really widens the screen.
    ASSERT_EQ(bars.widthPx, 1024);
    const struct {
        const char *screen;
        int width, left;
        bool bandSet;
    } cases[] = {
        {"wider", 1280, 0, true},
        {"unchanged", 1280, 0, false},
        {"narrower", 800, 0, true},
        {"as wide, right of another", 800, 1280, true},
    };
    // Each case builds on the metrics the previous one left. "unchanged" repeats 1280 and expects
    // no band call, while the last case keeps 800 px but moves left to 1280. The band is therefore
    // re-sent only when the width or the left edge differs.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        platform::ScreenMetrics m;
        m.screenWidthPx = c.width;
        m.screenLeftPx = c.left;
        platform::setScreenMetrics(m);
        const qsizetype bands = bars.count("band");
        // The buttons are rebuilt without unloading the form, so the registration survives and
        // "new" stays at one.
        tb.InitNewButtons();
        EXPECT_EQ(bars.count("band") - bands, c.bandSet ? 1 : 0);
        EXPECT_EQ(bars.count("new"), 1);
        EXPECT_EQ(bars.widthPx, c.width);
        EXPECT_EQ(bars.heightPx, 17);
        EXPECT_EQ(platform::form<frmAppBar>().AppBarData.rc.right, c.width);
        EXPECT_EQ(tb.Width(), platform::screenWidthTwips());
    }
}

TEST_F(FullScreen, ModeChangesRegisterAndRemoveTheBand) {
    frmToolbar &tb = buildFullScreen();
    // Gives normal mode a known left edge, so the steps that are not screen-wide can check that
    // the toolbar returns there.
    tb.SavedLeft = 3000;
    kv::Globals &g = kv::G();
    const struct {
        const char *command;
        std::function<void()> run;
        const char *lastCall;
        bool registered, screenWide;
    } steps[] = {
        {"Auto Hide on", ShowForms::ToggleAutoHide, "remove", false, true},
        {"Auto Hide off", ShowForms::ToggleAutoHide, "band", true, true},
        {"Normal", chooseNormal, "remove", false, false},
        {"Auto Hide on in normal mode", ShowForms::ToggleAutoHide, "remove", false, false},
        {"Full Screen with Auto Hide", chooseFullScreen, "remove", false, true},
        {"Auto Hide off", ShowForms::ToggleAutoHide, "band", true, true},
    };
    // Steps run in order, each starting from the state the previous one left. Turning Auto Hide on
    // removes the band, and no band is set while in normal mode. Option 3 must track AutoHide
    // throughout.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.command);
        s.run();
        EXPECT_EQ(bars.calls.last(), QLatin1String(s.lastCall));
        EXPECT_EQ(tb.AppBarRegistered == kv::True, s.registered);
        EXPECT_EQ(platform::isLoaded<frmAppBar>(), s.registered);
        EXPECT_EQ(Korvane2::OptionOn(3), g.AutoHide == kv::True);
        if (s.screenWide) {
            EXPECT_EQ(tb.Left(), 0);
            EXPECT_EQ(tb.Width(), screenWidth());
        } else {
            EXPECT_EQ(tb.Left(), 3000);
            EXPECT_LT(tb.Width(), screenWidth());
        }
        EXPECT_EQ(tb.Top(), tb.ToolbarHomeTop);
        EXPECT_TRUE(tb.Visible());
    }
    // Every registration has a matching removal except the one still live after the last step.
    EXPECT_EQ(bars.count("new"), bars.count("remove") + 1);
}

TEST_F(FullScreen, ARefusedRegistrationIsNotRecordedNorRemoved) {
    // The recorder refuses the registration, so only "new" is logged and frmAppBar never loads.
    // The switch to normal then has nothing to remove.
    bars.accept = false;
    frmToolbar &tb = buildFullScreen();
    EXPECT_EQ(bars.calls, QStringList{"new"});
    EXPECT_EQ(tb.AppBarRegistered, kv::False);
    EXPECT_FALSE(platform::isLoaded<frmAppBar>());
    chooseNormal();
    EXPECT_EQ(bars.count("remove"), 0);
    // Once the desktop takes it, the next full screen registers it.
    bars.accept = true;
    chooseFullScreen();
    EXPECT_EQ(tb.AppBarRegistered, kv::True);
}

TEST_F(FullScreen, WhetherTheWindowManagerHonoursTheBandIsRecorded) {
    // Covers a window manager that announces struts, one that says it does not, and one that gives
    // no answer. Unloading all forms first makes frmAppBar record the fresh value on each build.
    for (std::optional<bool> struts :
         {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        SCOPED_TRACE(struts ? (*struts ? "announced" : "not announced") : "unknown");
        platform::unloadAllForms();
        bars.struts = struts;
        buildFullScreen();
        EXPECT_EQ(platform::form<frmAppBar>().StrutsHonoured, struts);
    }
}

TEST_F(FullScreen, TheExitGivesTheBandBack) {
    frmToolbar &tb = buildFullScreen();
    bool ended = false;
    // The process end is replaced with a flag, so unloading frmMinimize runs its exit path without
    // quitting the test. It is set back to exiting the application before the checks run.
    frmMinimize::endProcess() = [&] { ended = true; };
    platform::form<frmMinimize>();
    platform::unload<frmMinimize>();
    frmMinimize::endProcess() = [] { QCoreApplication::exit(0); };
    EXPECT_TRUE(ended);
    EXPECT_EQ(bars.calls.last(), QStringLiteral("remove"));
    EXPECT_EQ(bars.count("remove"), 1);
    EXPECT_FALSE(platform::isLoaded<frmAppBar>());
    (void)tb;
}

// Large icons (option 26) bring full screen only when it was off. Turning them off takes away only
// the full screen they brought, so full screen chosen in between, or on at the start, stays.
TEST_F(FullScreen, LargeIconsBringFullScreenAndTakeOnlyTheOneTheyBrought) {
    const struct {
        const char *what;
        QString startOptions; // positions 26, 14, 8
        std::vector<std::function<void()>> steps;
        QString endOptions;
        bool fullScreen;
        int iconSize;
    } cases[] = {
        {"on from normal mode", "000", {ShowForms::ToggleLargeIcons}, "111", true, 32},
        {"on and off from normal mode",
         "000",
         {ShowForms::ToggleLargeIcons, ShowForms::ToggleLargeIcons},
         "000",
         false,
         16},
        {"on in full screen", "010", {ShowForms::ToggleLargeIcons}, "110", true, 32},
        {"on and off in full screen",
         "010",
         {ShowForms::ToggleLargeIcons, ShowForms::ToggleLargeIcons},
         "010",
         true,
         16},
        {"Full Screen chosen in between",
         "000",
         {ShowForms::ToggleLargeIcons, chooseFullScreen, ShowForms::ToggleLargeIcons},
         "010",
         true,
         16},
    };
    // Each case starts from unloaded forms, an empty Menus folder and an empty call log, so the
    // counts below belong to that case alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        platform::unloadAllForms();
        clearMenus();
        bars.calls.clear();
        option(26, c.startOptions[0] == u'1');
        option(14, c.startOptions[1] == u'1');
        option(8, c.startOptions[2] == u'1');
        frmToolbar &tb = buildWithSingle();
        for (const auto &step : c.steps)
            step();
        // Reads positions 26, 14 and 8 (zero-based 25, 13 and 7) in the same order as the table's
        // strings.
        const QString now = kv::G().OptionString.mid(25, 1) + kv::G().OptionString.mid(13, 1) +
                            kv::G().OptionString.mid(7, 1);
        EXPECT_EQ(now, c.endOptions);
        EXPECT_EQ(kv::G().FullScreen == kv::True, c.fullScreen);
        EXPECT_EQ(tb.AppBarRegistered == kv::True, c.fullScreen);
        EXPECT_EQ(tb.Width() == screenWidth(), c.fullScreen);
        EXPECT_EQ(tb.IconSize, c.iconSize);
        // Every rebuild starts without a bar; at most one is registered.
        EXPECT_LE(bars.count("new") - bars.count("remove"), 1);
        // The rebuild saved them.
        const QByteArray saved = folder.read(QStringLiteral("kvane300.dat"));
        // At least 26 bytes are needed so that index 25 exists; the saved bytes must match the
        // options held in memory.
        ASSERT_GE(saved.size(), 26);
        EXPECT_EQ(QString::fromLatin1(QByteArray() + saved[25] + saved[13] + saved[7]), c.endOptions);
    }
}

// With only a menu file and no .BTN file, there are no single buttons, so picSingleButton stays
// hidden in normal mode.
TEST_F(FullScreen, BackToNormalWithoutSingleButtonsTheWindowIsTheMenuStrip) {
    option(14, true);
    menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
    frmToolbar &tb = toolbar();
    ASSERT_EQ(tb.Width(), screenWidth());
    tb.SavedLeft = 3000;
    chooseNormal();
    EXPECT_FALSE(tb.picSingleButton->Visible());
    // Movable: the menu-button strip and 100 twips of surface to grip, in
    // whole pixels.
    EXPECT_EQ(tb.Width(), platform::twipsToPxX(tb.picToolbar->Width() + 100) * 15);
    EXPECT_EQ(tb.Left(), 3000);
    // Leaving full screen removes the band.
    EXPECT_EQ(bars.calls.last(), QStringLiteral("remove"));
}
