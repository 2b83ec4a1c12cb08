// Menu mode: menus opened by a press, shown under their button, following
// the pointer, closed by a second click or by another program; the release
// and tip deadlines on the monotonic clock; the tracking timer at rest.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/ShowForms_mainmenu.h"
#include "app/frmHelp.h"
#include "platform/InputState.h"
#include "toolbar/MenuWindowPort.h"

#include <QWidget>

using kvtest::ToolbarFixture;

namespace {

/// A menu window that records what the toolbar asks of it and takes the
/// width a test gives the menus it builds.
class FakeMenu final : public kvtoolbar::MenuWindowPort {
  public:
    QString m_tag = QStringLiteral("0");
    bool m_visible = false, focusTimer = false;
    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    double builtWidth = 3000; // the width ShowMenu gives a menu
    QStringList shown;        // "key|file" per showMenu
    int resets = 0, focuses = 0;
    QList<float> moves;
    struct Up {
        int16_t button, shift;
        float x, y;
    };
    QList<Up> ups;
    QWidget self; // stands for the window when the test makes it active

    /// Back to a hidden, empty window.
    void reset() {
        m_tag = QStringLiteral("0");
        m_visible = focusTimer = false;
        m_left = m_top = m_width = m_height = 0;
        builtWidth = 3000;
        shown.clear();
        resets = focuses = 0;
        moves.clear();
        ups.clear();
    }

    QString tag() override { return m_tag; }
    void setTag(const QString &t) override { m_tag = t; }
    bool visible() override { return m_visible; }
    double left() override { return m_left; }
    double top() override { return m_top; }
    double width() override { return m_width; }
    double height() override { return m_height; }
    void move(double l, double t) override {
        m_left = l;
        m_top = t;
    }
    void showMenu(const QString &key, const QString &file) override {
        shown << key + u'|' + file;
        m_width = builtWidth;
        m_height = 3000;
    }
    void resetQMenu() override {
        ++resets;
        m_visible = false;
    }
    void showNoActivate() override { m_visible = true; }
    void hide() override { m_visible = false; }
    void setFocus() override { ++focuses; }
    void setFocusTimer(bool on) override { focusTimer = on; }
    void mouseMove(float y) override { moves << y; }
    void mouseUp(int16_t b, int16_t s, float x, float y) override { ups << Up{b, s, x, y}; }
    void keyPress(int16_t) override {}
    void keyDown(int16_t) override {}
    void itemDrag(int16_t) override {}
    const QWidget *window() override { return &self; }
};

} // namespace

class MenuTracking : public ToolbarFixture {
  protected:
    MenuTracking() {
        kvtoolbar::setMenuWindow(&fake);
        platform::setMonotonicClockForTest([this] { return now; });
    }
    ~MenuTracking() override {
        kvtoolbar::setMenuWindow(nullptr);
        platform::setMonotonicClockForTest({});
        kvtoolbar::resetZoneProbe();
        Korvane2::setCursorPosForTest(std::nullopt);
    }

    /// Builds a toolbar of the main button and `count` menu buttons and
    /// makes it the active window.
    frmToolbar &build(int count = 3) {
        for (int i = 1; i <= count; ++i)
            menu(QStringLiteral("BMENU%1.MNU").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("T&%1").arg(i),
                 QString());
        frmToolbar &tb = toolbar();
        activate(&tb);
        return tb;
    }
    /// The pointer over the middle of button n.
    void pointAt(frmToolbar &tb, int n) {
        const auto &c = tb.lblButton[n];
        pointTo({platform::twipsToPxX(tb.Left() + c.Left + c.Width / 2),
                 platform::twipsToPxY(tb.Top() + tb.Height() / 2)});
    }
    static void activate(QWidget *w) {
        kvtoolbar::zoneProbe().activeWindow = [w] { return w; };
    }
    static void pointTo(QPoint p) { Korvane2::setCursorPosForTest(p); }
    static void click(frmToolbar &tb, int16_t button = 1) {
        tb.picToolbar_MouseDown(button, 0, 0, 0);
        tb.picToolbar_MouseUp(button, 0, 0, 0);
    }
    /// Opens button n's menu as a click and the next tick do.
    void open(frmToolbar &tb, int n) {
        pointAt(tb, n);
        click(tb);
        ASSERT_TRUE(tb.Timer2.fire());
        ASSERT_TRUE(fake.m_visible);
        ASSERT_EQ(fake.m_tag, QString::number(n));
    }

    FakeMenu fake;
    double now = 100.0;
};

TEST_F(MenuTracking, MenuStandsUnderItsButtonToTheTwip) {
    struct Case {
        int tpp, button;
        double left; // the toolbar's Left, twips
    };
    // x = the toolbar's Left + the cell's Left + 1 px; y = Top + Height.
    for (const Case c :
         {Case{15, 1, 0}, Case{15, 2, 0}, Case{15, 3, 1500}, Case{12, 2, 0}, Case{12, 3, 1200}}) {
        platform::ScreenMetrics m;
        m.twipsPerPixelX = m.twipsPerPixelY = c.tpp;
        platform::setScreenMetrics(m);
        clearMenus();
        platform::unloadAllForms();
        fake.reset();
        frmToolbar &tb = build();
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
                      QStringLiteral("T&&1")); // button 2 holds the first menu file
        }
    }
    EXPECT_EQ(tb.TipShowTime, 0);
    EXPECT_EQ(tb.TipHideTime, 0);
}

TEST_F(MenuTracking, ClosingTheMenuCancelsAPendingTip) {
    frmToolbar &tb = build();
    open(tb, 2);
    ASSERT_GT(tb.TipShowTime, 0);
    tb.ResetMenu();
    EXPECT_EQ(tb.TipShowTime, 0);
    EXPECT_FALSE(tb.Timer2.Enabled());
}

TEST_F(MenuTracking, RightReleaseTakesTheButtonAsContextAndClosesTheMenu) {
    frmToolbar &tb = build();
    kv::Globals &g = kv::G();
    struct Case {
        int button;
        QString key, title, file;
        int16_t record;
    };
    const QString file2 = tb.lblButton[2].Tag;
    for (const Case &c : {Case{1, "B1", "", "", 0}, Case{2, "B2", "T&1", file2, 1}}) {
        g.ContextTitle = QStringLiteral("old");
        open(tb, c.button == 1 ? 2 : 1);
        // The pointer came to the button with no mouse button held.
        pointAt(tb, c.button);
        tb.picToolbar_MouseMove(0, 0, 0, 0);
        tb.CloseArmed = kv::False;
        tb.picToolbar_MouseUp(2, 0, 0, 0);
        EXPECT_EQ(g.ContextKey, c.key);
        EXPECT_EQ(g.ContextRecord, c.record);
        EXPECT_EQ(g.ContextTitle, c.title);
        EXPECT_EQ(g.ContextFile, c.file);
        EXPECT_EQ(tb.LastMenuKey, c.button == 1 ? QStringLiteral("B1") : QStringLiteral("F2"));
        EXPECT_FALSE(tb.MenuMode);
        EXPECT_FALSE(fake.m_visible);
    }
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
