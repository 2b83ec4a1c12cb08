// Menu mode: menus opened by a press, shown under their button, following
// the pointer, closed by a second click or by another program; the release
// and tip deadlines on the monotonic clock; the tracking timer at rest.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/MinimizePort.h"
#include "app/ShowForms_mainmenu.h"

class MenuTracking : public kvtest::MenuModeFixture {};

TEST_F(MenuTracking, MenuStandsUnderItsButtonToTheTwip) {
    struct Case {
        int tpp, button;
        double left; // the toolbar's Left, twips
    };
    // x = the toolbar's Left + the cell's Left + 1 px; y = Top + Height.
    for (const Case c :
         {Case{15, 1, 0}, Case{15, 2, 0}, Case{15, 3, 1500}, Case{12, 2, 0}, Case{12, 3, 1200}}) {
        frmToolbar &tb = buildAt(c.tpp);
        tb.setLeft(c.left);
        open(tb, c.button);
        // Cells are 23 px wide every 24 px; the strip is 26 px high, the
        // window 2 px less, standing 6 px above the screen's edge.
        EXPECT_DOUBLE_EQ(fake.m_left, c.left + (c.button - 1) * 24 * c.tpp + c.tpp)
            << c.tpp << " " << c.button;
        EXPECT_DOUBLE_EQ(fake.m_top, -6 * c.tpp + 24 * c.tpp) << c.tpp;
        tb.ResetMenu();
    }
}

TEST_F(MenuTracking, PressEntersMenuModeAndTheNextTickShowsTheMenu) {
    frmToolbar &tb = build();
    tb.Timer2.setEnabled(false);
    pointAt(tb, 2);
    tb.picToolbar_MouseDown(1, 0, 0, 0);
    EXPECT_TRUE(tb.MenuMode);
    EXPECT_TRUE(tb.IsButtonPressed(2));
    EXPECT_FALSE(tb.IsButtonPressed(1));
    EXPECT_TRUE(tb.Timer2.Enabled());
    EXPECT_TRUE(fake.shown.isEmpty());

    ASSERT_TRUE(tb.Timer2.fire());
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown[0], QStringLiteral("F2|") + tb.lblButton[2].Tag);
    EXPECT_TRUE(fake.m_visible);
    EXPECT_TRUE(fake.focusTimer);
    EXPECT_EQ(fake.focuses, 1);
    EXPECT_TRUE(tb.Timer1.Enabled());
    EXPECT_TRUE(tb.Timer2.Enabled());

    // A tick that finds the shown menu unchanged builds nothing.
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_EQ(fake.shown.size(), 1);
}

TEST_F(MenuTracking, MenuIsShownOnlyWhenWiderThan300Twips) {
    for (const double width : {300.0, 301.0}) {
        fake.reset();
        fake.builtWidth = width;
        fake.m_tag = QStringLiteral("3"); // the button of an earlier menu
        platform::unloadAllForms();
        clearMenus();
        frmToolbar &tb = build();
        pointAt(tb, 2);
        click(tb);
        ASSERT_TRUE(tb.Timer2.fire());
        const bool wide = width > 300;
        EXPECT_EQ(fake.m_visible, wide) << width;
        EXPECT_EQ(fake.focusTimer, wide) << width;
        EXPECT_EQ(fake.m_tag, wide ? QStringLiteral("2") : QStringLiteral("3")) << width;
        EXPECT_TRUE(tb.Timer1.Enabled());
        EXPECT_TRUE(tb.Timer2.Enabled());
        // Not shown: the same request runs again at the next tick.
        ASSERT_TRUE(tb.Timer2.fire());
        EXPECT_EQ(fake.shown.size(), wide ? 1 : 2) << width;
    }
}

TEST_F(MenuTracking, HeldButtonKeepsTheFocusOffTheMenuAndTheTipAway) {
    frmToolbar &tb = build();
    pointAt(tb, 2);
    tb.picToolbar_MouseDown(1, 0, 0, 0);
    tb.picToolbar_MouseMove(1, 0, 0, 0);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_TRUE(fake.m_visible);
    EXPECT_EQ(fake.focuses, 0);
    EXPECT_EQ(tb.TipShowTime, 0);
    EXPECT_DOUBLE_EQ(tb.ReleaseTime, now + 0.5);
}

TEST_F(MenuTracking, MainMenuFileIsWrittenOncePerBuild) {
    frmToolbar &tb = build(1);
    const QString file = ShowForms::MainMenuFileName;
    ASSERT_FALSE(folder.exists(file));
    open(tb, 1);
    EXPECT_TRUE(fake.shown.last().startsWith(QStringLiteral("Q1|")));
    ASSERT_TRUE(folder.exists(file));
    ASSERT_TRUE(QFile::remove(folder.path(file)));

    tb.ResetMenu();
    open(tb, 1);
    EXPECT_FALSE(folder.exists(file));

    tb.ResetMenu();
    tb.InitToolbar();
    open(tb, 1);
    EXPECT_TRUE(folder.exists(file));
}

TEST_F(MenuTracking, ButtonWithoutFileShowsNothingButArmsItsTimes) {
    frmToolbar &tb = build();
    tb.lblButton[2].Tag = QStringLiteral("   ");
    pointAt(tb, 2);
    click(tb);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_TRUE(fake.shown.isEmpty());
    EXPECT_FALSE(fake.m_visible);
    EXPECT_DOUBLE_EQ(tb.TipShowTime, now + 1.0);
    EXPECT_DOUBLE_EQ(tb.ReleaseTime, now + 0.5);
    EXPECT_TRUE(tb.Timer1.Enabled());
    EXPECT_TRUE(tb.Timer2.Enabled());
}

TEST_F(MenuTracking, ReleaseOverTheMenuCountsHalfASecondAfterItShowed) {
    // Long uptimes and the hour around midnight alike: the deadline is kept
    // on the monotonic clock at full precision.
    for (const double start : {1.0, 86399.8, 1.0e7}) {
        fake.reset();
        platform::unloadAllForms();
        clearMenus();
        now = start;
        frmToolbar &tb = build();
        pointAt(tb, 2);
        tb.picToolbar_MouseDown(1, 0, 0, 0);
        tb.picToolbar_MouseMove(1, 0, 0, 0);
        ASSERT_TRUE(tb.Timer2.fire());
        ASSERT_TRUE(fake.m_visible);
        // Down onto the menu, 100 px below its top edge.
        const QPoint onMenu(platform::twipsToPxX(fake.m_left) + 10, platform::twipsToPxY(fake.m_top) + 100);
        pointTo(onMenu);
        tb.picToolbar_MouseMove(1, 0, 0, 0);
        ASSERT_FALSE(fake.moves.isEmpty());
        EXPECT_FLOAT_EQ(fake.moves.last(), float(platform::pxToTwipsY(onMenu.y()) - fake.m_top - 50));

        now = start + 0.3;
        tb.picToolbar_MouseUp(1, 0, 0, 0);
        EXPECT_TRUE(fake.ups.isEmpty()) << start;
        EXPECT_TRUE(fake.m_visible);

        now = start + 0.6;
        tb.picToolbar_MouseUp(1, 2, 0, 0);
        ASSERT_EQ(fake.ups.size(), 1) << start;
        EXPECT_EQ(fake.ups[0].button, 1);
        EXPECT_EQ(fake.ups[0].shift, 2);
        EXPECT_FLOAT_EQ(fake.ups[0].x, float(platform::pxToTwipsX(onMenu.x()) - fake.m_left));
        EXPECT_FLOAT_EQ(fake.ups[0].y, float(platform::pxToTwipsY(onMenu.y()) - fake.m_top - 50));
    }
}

TEST_F(MenuTracking, SecondClickOnTheButtonClosesTheMenu) {
    frmToolbar &tb = build();
    open(tb, 2);
    EXPECT_TRUE(tb.IsButtonPressed(2));
    click(tb);
    EXPECT_FALSE(tb.MenuMode);
    EXPECT_FALSE(fake.m_visible);
    EXPECT_EQ(fake.m_tag, QStringLiteral("0"));
    EXPECT_FALSE(fake.focusTimer);
    EXPECT_FALSE(tb.IsButtonPressed(2));
    EXPECT_EQ(tb.CurButton, 0);
    EXPECT_FALSE(tb.Timer2.Enabled());
    EXPECT_TRUE(tb.Timer1.Enabled());
    // The next press starts the tracking timer again.
    pointAt(tb, 2);
    tb.picToolbar_MouseDown(1, 0, 0, 0);
    EXPECT_TRUE(tb.Timer2.Enabled());
}

TEST_F(MenuTracking, AClickOnTheOpenMenusButtonClosesItWithNoMoveSeenBefore) {
    // The menu of button 2 stands open without a click having opened it (a
    // drop rebuilt it, a drag opened it), and the toolkit passed on no move
    // of the pointer coming onto the button (it passes over a move to the
    // place it saw last). A click there through the strip closes it; one on
    // another button opens that button's menu, which stays open.
    struct Case {
        int16_t button; // the mouse button clicked
        int at;         // the menu button under the pointer
        bool open;      // a menu open after the release
    };
    for (const Case c : {Case{1, 2, false}, Case{2, 2, false}, Case{1, 3, true}}) {
        kvtest::PopupDouble popup;
        kv::setMinimizePort(&popup);
        frmToolbar &tb = buildAt(15);
        fake.m_visible = true;
        fake.m_tag = QStringLiteral("2");
        pointAt(tb, 2);
        ASSERT_TRUE(tb.Timer2.fire()); // the next tick takes the open menu into menu mode
        ASSERT_TRUE(tb.MenuMode);
        pointAt(tb, c.at);
        const auto &cell = tb.lblButton[c.at];
        const double x = cell.Left + cell.Width / 2, y = tb.picToolbar->Height() / 2;
        tb.picToolbar->onMouseDown(c.button, 0, x, y);
        ASSERT_TRUE(tb.Timer2.fire());
        tb.picToolbar->onMouseUp(c.button, 0, x, y);
        EXPECT_EQ(fake.m_visible, c.open) << c.button << " " << c.at;
        EXPECT_EQ(bool(tb.MenuMode), c.open) << c.button << " " << c.at;
        if (c.open) {
            EXPECT_EQ(fake.m_tag, QString::number(c.at));
        }
        EXPECT_TRUE(popup.calls.isEmpty()) << c.button << " " << c.at;
        kv::setMinimizePort(nullptr);
    }
}

TEST_F(MenuTracking, DoubleClickCountsAsTwoClicks) {
    // The second click of a double click arrives as a press again.
    frmToolbar &tb = build();
    pointAt(tb, 3);
    tb.picToolbar_MouseDown(1, 0, 0, 0);
    ASSERT_TRUE(tb.Timer2.fire());
    tb.picToolbar_MouseUp(1, 0, 0, 0);
    ASSERT_TRUE(fake.m_visible);
    tb.picToolbar_MouseDown(1, 0, 0, 0);
    tb.picToolbar_MouseUp(1, 0, 0, 0);
    EXPECT_FALSE(fake.m_visible);
    EXPECT_FALSE(tb.MenuMode);
}

TEST_F(MenuTracking, OpenMenuFollowsThePointerAlongTheButtons) {
    frmToolbar &tb = build();
    tb.setLeft(3000);
    open(tb, 2);
    pointAt(tb, 3);
    tb.picToolbar_MouseMove(0, 0, 0, 0);
    EXPECT_TRUE(tb.IsButtonPressed(3));
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_EQ(fake.m_tag, QStringLiteral("3"));
    EXPECT_EQ(fake.shown.last(), QStringLiteral("F3|") + tb.lblButton[3].Tag);
    EXPECT_FALSE(tb.IsButtonPressed(2));

    struct Case {
        QPoint at;
        QString tag; // the menu shown after a tick there
    };
    const int middleY = platform::twipsToPxY(tb.Top() + tb.Height() / 2);
    const int leftPx = platform::twipsToPxX(tb.Left());
    const int rightPx = platform::twipsToPxX(tb.Left() + tb.picToolbar->Width());
    for (const Case &c : {
             // Off the strip downwards, not onto the menu: the menu stays.
             Case{{platform::twipsToPxX(fake.m_left) + 5, middleY + 200}, QStringLiteral("3")},
             // Left of the toolbar while it is active: the first button.
             Case{{leftPx - 40, middleY}, QStringLiteral("1")},
             // Right of the strip's end: the last button.
             Case{{rightPx + 3, middleY}, QStringLiteral("4")},
         }) {
        pointTo(c.at);
        ASSERT_TRUE(tb.Timer2.fire());
        EXPECT_EQ(fake.m_tag, c.tag) << c.at.x() << "," << c.at.y();
        EXPECT_TRUE(fake.m_visible);
    }
}

TEST_F(MenuTracking, APressOnItsWayIsHandledBeforeTheTickFollowsThePointer) {
    frmToolbar &tb = build();
    open(tb, 2);
    const int shownBefore = int(fake.shown.size());
    // An item of menu 2 pressed, then the pointer on button 3, before the
    // program has handled the press: the menu stays as the press found it.
    bool pressOnItsWay = true;
    kvtoolbar::zoneProbe().pressOnItsWay = [&] { return pressOnItsWay; };
    pointAt(tb, 3);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_EQ(fake.m_tag, QStringLiteral("2"));
    EXPECT_TRUE(fake.m_visible);
    EXPECT_EQ(int(fake.shown.size()), shownBefore);
    EXPECT_TRUE(tb.Timer2.Enabled());
    // The press picked the item up: the next tick opens menu 3 under it.
    pressOnItsWay = false;
    kv::G().ItemDragActive = kv::True;
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_EQ(fake.m_tag, QStringLiteral("3"));
    EXPECT_TRUE(fake.m_visible);
}

TEST_F(MenuTracking, AnotherProgramBecomingActiveClosesTheMenu) {
    frmToolbar &tb = build();
    open(tb, 2);
    // The menu and the tip being active keep it open.
    activate(&fake.self);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_TRUE(fake.m_visible);
    activate(nullptr);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_FALSE(fake.m_visible);
    EXPECT_FALSE(tb.MenuMode);
    EXPECT_FALSE(tb.Timer2.Enabled());
    EXPECT_TRUE(tb.Timer1.Enabled());
}

TEST_F(MenuTracking, TrackingTimerRestsWhileIdle) {
    frmToolbar &tb = build();
    EXPECT_EQ(tb.Timer2.Interval(), frmToolbar::TrackingIntervalMs);
    EXPECT_GE(frmToolbar::TrackingIntervalMs, 5);
    // Nothing to follow after the build: the first tick stops the timer.
    pointTo({500, 500});
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_FALSE(tb.Timer2.Enabled());
    // Hovering the buttons outside menu mode needs no tracking tick.
    pointAt(tb, 2);
    tb.picToolbar_MouseMove(0, 0, 0, 0);
    EXPECT_FALSE(tb.Timer2.Enabled());
    EXPECT_FALSE(tb.MenuMode);
}

TEST_F(MenuTracking, MenuShownOutsideMenuModeEntersItAtTheNextTick) {
    frmToolbar &tb = build();
    fake.m_visible = true;
    fake.m_tag = QStringLiteral("2");
    tb.ResetMenu(); // outside menu mode: changes nothing
    EXPECT_TRUE(fake.m_visible);
    EXPECT_EQ(fake.m_tag, QStringLiteral("2"));
    pointAt(tb, 2);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_TRUE(tb.MenuMode);
}

TEST_F(MenuTracking, TipOfTheOpenedButtonComesAfterOneSecondForOneAndAHalf) {
    frmToolbar &tb = build();
    open(tb, 2);
    const double shownAt = now;
    struct Step {
        double at;
        bool tip;
    };
    for (const Step s : {Step{0.9, false}, Step{1.1, true}, Step{2.5, true}, Step{2.7, false}}) {
        now = shownAt + s.at;
        ASSERT_TRUE(tb.Timer2.fire());
        const bool visible = platform::isLoaded<frmHelp>() && platform::form<frmHelp>().isVisible();
        EXPECT_EQ(visible, s.tip) << s.at;
        if (visible) {
            EXPECT_EQ(platform::form<frmHelp>().Label1->text().trimmed(),
                      QStringLiteral("T&1")); // button 2 holds the first menu file
        }
    }
    EXPECT_EQ(tb.TipShowTime, 0);
    EXPECT_EQ(tb.TipHideTime, 0);
}

TEST_F(MenuTracking, TheTipGoesWithItsMenuWhenAnotherProgramClosesIt) {
    frmToolbar &tb = build();
    open(tb, 2);
    now += 1.1;
    ASSERT_TRUE(tb.Timer2.fire());
    ASSERT_TRUE(Korvane2::tipShown());
    // Another program becomes active while the tip stands over the menu.
    QWidget other;
    activate(&other);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_FALSE(tb.MenuMode);
    EXPECT_FALSE(fake.m_visible);
    EXPECT_FALSE(Korvane2::tipShown());
}

TEST_F(MenuTracking, ClosingTheMenuCancelsAPendingTip) {
    frmToolbar &tb = build();
    open(tb, 2);
    ASSERT_GT(tb.TipShowTime, 0);
    tb.ResetMenu();
    EXPECT_EQ(tb.TipShowTime, 0);
    EXPECT_FALSE(tb.Timer2.Enabled());
}

TEST_F(MenuTracking, RightClickOnTheOpenMenusButtonClosesItTheNextShowsThePopup) {
    kvtest::PopupDouble popup;
    kv::setMinimizePort(&popup);
    frmToolbar &tb = build();
    kv::Globals &g = kv::G();
    open(tb, 2);
    // The pointer came to the button with no mouse button held.
    tb.picToolbar_MouseMove(0, 0, 0, 0);
    click(tb, 2);
    EXPECT_FALSE(tb.MenuMode);
    EXPECT_FALSE(fake.m_visible);
    EXPECT_TRUE(popup.calls.isEmpty());

    click(tb, 2);
    EXPECT_EQ(g.ContextKey, QStringLiteral("B2"));
    EXPECT_EQ(g.ContextRecord, 1);
    EXPECT_EQ(g.ContextTitle, QStringLiteral("T&1")); // record 1 of the button's file
    EXPECT_EQ(g.ContextFile, tb.lblButton[2].Tag);
    EXPECT_EQ(tb.LastMenuKey, QStringLiteral("F2"));
    const QPoint p = Korvane2::CursorPos();
    EXPECT_EQ(popup.calls,
              (QStringList{QStringLiteral("fill B2"), QStringLiteral("show %1 %2")
                                                          .arg(platform::pxToTwipsX(p.x()) - tb.Left())
                                                          .arg(platform::pxToTwipsY(p.y()) - tb.Top())}));
    kv::setMinimizePort(nullptr);
}

TEST_F(MenuTracking, RightClickOnTheMainButtonGivesAnEmptyContext) {
    kvtest::PopupDouble popup;
    kv::setMinimizePort(&popup);
    frmToolbar &tb = build();
    kv::Globals &g = kv::G();
    g.ContextTitle = g.ContextFile = QStringLiteral("old");
    pointAt(tb, 1);
    click(tb, 2);
    EXPECT_EQ(g.ContextKey, QStringLiteral("B1"));
    EXPECT_EQ(tb.LastMenuKey, QStringLiteral("B1"));
    EXPECT_EQ(g.ContextRecord, 0);
    EXPECT_TRUE(g.ContextTitle.isEmpty());
    EXPECT_TRUE(g.ContextFile.isEmpty());
    EXPECT_EQ(popup.calls.value(0), QStringLiteral("fill B1"));

    // A button whose label holds no file shows no pop-up.
    popup.calls.clear();
    tb.lblButton[2].Tag.clear();
    pointAt(tb, 2);
    click(tb, 2);
    EXPECT_TRUE(popup.calls.isEmpty());
    kv::setMinimizePort(nullptr);
}

TEST_F(MenuTracking, ItemDragSpringsMenusOpenButNotTheMainOne) {
    frmToolbar &tb = build();
    kv::G().ItemDragActive = kv::True;
    pointAt(tb, 3);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_TRUE(fake.m_visible);
    EXPECT_EQ(fake.m_tag, QStringLiteral("3"));
    EXPECT_TRUE(tb.IsButtonPressed(3));

    pointAt(tb, 1);
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_FALSE(fake.m_visible);
    EXPECT_FALSE(tb.IsButtonPressed(3));
    EXPECT_EQ(fake.shown.size(), 1);
}

TEST_F(MenuTracking, PressedButtonKeepsItsRightLineOnlyBeforeAGap) {
    menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
    menu(QStringLiteral("BMENU002.MNU"), QStringLiteral("-"), QStringLiteral("MenuLineSeparator"));
    menu(QStringLiteral("BMENU003.MNU"), QStringLiteral("B"), QString());
    frmToolbar &tb = toolbar();
    ASSERT_EQ(tb.MenuButtonCount, 3);
    struct Case {
        int pressed;
        bool rightLine; // a gap or the strip's end follows
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}}) {
        tb.PressButton(c.pressed);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(tb.IsButtonPressed(n), n == c.pressed);
            EXPECT_EQ(tb.LinTB1[n].Color,
                      n == c.pressed ? kvtoolbar::SysColor::ButtonShadow : kvtoolbar::SysColor::Highlight3D);
            EXPECT_EQ(tb.LinTB2[n].Visible, n != c.pressed || c.rightLine) << c.pressed << " " << n;
        }
    }
    tb.PressButton(0);
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(tb.IsButtonPressed(n));
}

TEST_F(MenuTracking, HidingTheFocusedMenuGivesTheFocusBackToTheToolbar) {
    frmToolbar &tb = build();
    kvtoolbar::resetZoneProbe();
    kvtoolbar::setMenuWindow(nullptr); // the program's menu window
    kvtoolbar::MenuWindowPort &port = kvtoolbar::menuWindow();
    frmQMenu &menu = qmenu();
    menu.Move(0, 600);
    menu.setWidth(1500);
    menu.setHeight(1500);
    port.showNoActivate();
    port.setFocus();
    ASSERT_EQ(platform::activeWindow(), &menu);
    port.hide();
    EXPECT_FALSE(menu.Visible());
    EXPECT_EQ(platform::activeWindow(), &tb);

    // A menu hidden while another program is active takes nothing from it.
    port.showNoActivate();
    now += 1; // every request has gone stale
    const QWidget *before = platform::activeWindow();
    ASSERT_NE(before, &menu);
    port.hide();
    EXPECT_EQ(platform::activeWindow(), before);
}
