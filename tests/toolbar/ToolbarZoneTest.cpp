// The zone timer: auto-hide tick by tick, the return at the top edge, the
// menu closed when another program is active, a changed screen, and the
// work a drop leaves for the timer, each handled once; its sleep while
// nothing moves and the events that wake it.
#include "tests/toolbar/PlacementFixture.h"

#include "app/Options.h"
#include "app/ShowForms_windows.h"
#include "app/WindowEntries.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QScreen>

using kvtest::PlacementFixture;

namespace {

// Runs a tick of the toolbar's zone timer inside the message box, as the
// event loop does while a box is open.
class TickingUi : public kvtest::ScriptedUi {
  public:
    std::function<void()> onBox;
    int msgBox(const QString &prompt, int style, const QString &title) override {
        if (onBox)
            onBox();
        return ScriptedUi::msgBox(prompt, style, title);
    }
};

} // namespace

class Zone : public PlacementFixture {
  protected:
    ~Zone() override { kv::clearWindowEntries(); }
    /// Ticks until the strip is moved up (at most `limit` ticks).
    static int ticksToMoveUp(frmToolbar &tb, int limit = 6) {
        for (int n = 1; n <= limit; ++n) {
            tb.Timer1.fire();
            if (tb.Top() != tb.ToolbarHomeTop)
                return n;
        }
        return 0;
    }
    /// The pointer reaches the screen's top edge at `desktopPx`: the watched
    /// edge tells the toolbar when the point lies in it.
    static void touchTopEdge(frmToolbar &tb, const QPoint &desktopPx) {
        pointerAt(desktopPx);
        if (tb.TopEdge->isShown() && tb.TopEdge->rect().contains(desktopPx))
            tb.TopEdge->entered();
    }
};

TEST_F(Zone, AutoHideMovesTheStripUpOnTheThirdTickAndTheTopEdgeBringsItBack) {
    option(3, true);
    frmToolbar &tb = buildWithSingle();
    const double homeTop = tb.ToolbarHomeTop;
    const double homeHeight = tb.ToolbarHomeHeight;
    ASSERT_EQ(tb.Top(), homeTop);
    ASSERT_EQ(tb.Height(), homeHeight);
    tb.SavedLeft = float(tb.Left());

    // Pointer away: two ticks count down, the third moves the strip up.
    for (int16_t expected : {2, 1}) {
        ASSERT_TRUE(tb.Timer1.fire());
        EXPECT_EQ(tb.HideCountdown, expected);
        EXPECT_EQ(tb.Top(), homeTop);
        EXPECT_EQ(tb.Timer1.Interval(), 300);
    }
    ASSERT_TRUE(tb.Timer1.fire());
    EXPECT_EQ(tb.Height(), homeHeight + pxY(5));
    EXPECT_EQ(tb.Top(), pxY(2) - tb.Height());
    EXPECT_EQ(pixels(tb).bottom() + 1, 2); // two rows stay on the screen
    EXPECT_TRUE(tb.Visible());
    // Up, the strip waits for the pointer without ticking: the edge rows of
    // the zone (y < Top + Height + 15 twips: three rows) over its extent
    // are watched instead.
    EXPECT_TRUE(tb.Timer1.isSleeping());
    EXPECT_FALSE(tb.Timer1.fire());
    ASSERT_TRUE(tb.TopEdge->isShown());
    EXPECT_EQ(tb.TopEdge->rect(), QRect(pixels(tb).left() + 1, 0, pixels(tb).width() - 1, 3));

    // The pointer touches the top edge within the strip's extent.
    touchTopEdge(tb, QPoint(pixels(tb).left() + 3, 0));
    EXPECT_EQ(tb.Timer1.Interval(), 100);
    ASSERT_TRUE(tb.Timer1.fire());
    EXPECT_EQ(tb.Top(), homeTop);
    EXPECT_EQ(tb.Height(), homeHeight);
    EXPECT_EQ(tb.Left(), tb.SavedLeft);
    EXPECT_EQ(tb.InZone, 1);
    EXPECT_EQ(tb.HideCountdown, 0);
    EXPECT_EQ(tb.Timer1.Interval(), 100);
    EXPECT_FALSE(tb.TopEdge->isShown()) << "the edge would take the strip's own clicks";
    EXPECT_FALSE(tb.Timer1.isSleeping());
}

TEST_F(Zone, OptionFifteenHidesTheMovedUpStripUntilThePointerReturns) {
    option(3, true);
    option(15, true);
    frmToolbar &tb = buildWithSingle();
    EXPECT_EQ(ticksToMoveUp(tb), 3);
    EXPECT_FALSE(tb.Visible());
    // The zone is the window's geometry, hidden or not.
    EXPECT_TRUE(tb.Timer1.isSleeping());
    touchTopEdge(tb, QPoint(pixels(tb).right() - 1, 2));
    ASSERT_TRUE(tb.Timer1.fire());
    EXPECT_TRUE(tb.Visible());
    EXPECT_EQ(tb.Top(), tb.ToolbarHomeTop);
}

TEST_F(Zone, AutoHideWaitsWhileAMenuIsOpenOrTheToolbarIsActiveAtRest) {
    option(3, true);
    frmToolbar &tb = buildWithSingle();
    const struct {
        const char *why;
        bool menuShown, toolbarActive;
    } cases[] = {{"menu shown", true, false}, {"toolbar active", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.menuShown)
            qmenu().ShowNoActivate();
        else
            qmenu().Hide();
        active = c.toolbarActive ? &tb : nullptr;
        EXPECT_EQ(ticksToMoveUp(tb), 0);
        EXPECT_EQ(tb.Top(), tb.ToolbarHomeTop);
        // An open menu is followed; an active toolbar at rest waits asleep
        // for another window to become active.
        EXPECT_EQ(tb.Timer1.isSleeping(), c.toolbarActive);
    }
    // Both gone: the change of the active window wakes the timer, and the
    // strip goes up after its three ticks.
    qmenu().Hide();
    active = nullptr;
    tb.HideCountdown = 0;
    emit qApp->focusWindowChanged(nullptr);
    EXPECT_EQ(ticksToMoveUp(tb), 3);
}

TEST_F(Zone, AutoHideSwitchedOffPutsTheTopBackAtTheNextTick) {
    option(3, true);
    frmToolbar &tb = buildWithSingle();
    ASSERT_EQ(ticksToMoveUp(tb), 3);
    ASSERT_TRUE(tb.Timer1.isSleeping());
    ShowForms::ToggleAutoHide();
    ASSERT_EQ(kv::G().AutoHide, kv::False);
    ASSERT_TRUE(tb.Timer1.fire());
    EXPECT_EQ(tb.Top(), tb.ToolbarHomeTop);
    EXPECT_FALSE(tb.TopEdge->isShown());
    // The resting height comes back when the pointer next enters the zone:
    // here the window itself, at its resting place.
    EXPECT_EQ(tb.Height(), tb.ToolbarHomeHeight + pxY(5));
    EXPECT_TRUE(tb.Timer1.isSleeping());
    pointerAt(QPoint(pixels(tb).left() + 3, 0));
    QEnterEvent enter(QPointF(3, 0), QPointF(3, 0), QPointF(pixels(tb).left() + 3, 0));
    QCoreApplication::sendEvent(&tb, &enter);
    ASSERT_TRUE(tb.Timer1.fire());
    EXPECT_EQ(tb.Height(), tb.ToolbarHomeHeight);
}

TEST_F(Zone, MinimisedTheTickChangesNothing) {
    option(3, true);
    frmToolbar &tb = buildWithSingle();
    ASSERT_EQ(ticksToMoveUp(tb), 3);
    const double top = tb.Top();
    kv::G().Minimized = kv::True;
    pointerAt(QPoint(pixels(tb).left() + 3, 0));
    tb.Timer1.fire();
    EXPECT_EQ(tb.Top(), top);
    EXPECT_EQ(tb.InZone, 0);
}

TEST_F(Zone, TheMenuClosesWhenAnotherProgramIsActive) {
    frmToolbar &tb = buildWithSingle();
    const struct {
        const char *who;
        QWidget *window;
        bool closes;
    } cases[] = {{"another program", nullptr, true},
                 {"the toolbar", &tb, false},
                 {"the menu window", &qmenu(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        tb.MenuMode = kv::True;
        active = c.window;
        tb.Timer1.fire();
        EXPECT_EQ(tb.MenuMode == kv::False, c.closes);
    }
}

TEST_F(Zone, ANewScreenWidthRebuildsTheToolbar) {
    option(14, true);
    frmToolbar &tb = buildWithSingle();
    platform::ScreenMetrics wider = platform::screenMetrics();
    wider.screenWidthPx = 1280;
    platform::setScreenMetrics(wider);
    tb.Timer1.fire();
    EXPECT_EQ(tb.BuildScreenWidth, float(1280 * wider.twipsPerPixelX));
    EXPECT_EQ(tb.Width(), 1280 * wider.twipsPerPixelX);
}

TEST_F(Zone, AScreenThatReplacesThePrimaryOneIsReadAfreshAndTheToolbarRebuiltForIt) {
    // An output switched off and on again in another mode, a monitor
    // replaced: the toolkit adds a new screen, makes it primary and removes
    // the old one. Each of these tells the toolbar, which was built for the
    // old screen's size (the metrics injected, 1024 px).
    option(14, true);
    frmToolbar &tb = buildWithSingle();
    QScreen *screen = QGuiApplication::primaryScreen();
    const int newWidth = screen->geometry().width() * platform::ScreenMetrics{}.twipsPerPixelX;
    const struct {
        const char *event;
        std::function<void()> happen;
    } events[] = {
        {"a screen added", [&] { emit qApp->screenAdded(screen); }},
        {"another screen made primary", [&] { emit qApp->primaryScreenChanged(screen); }},
        {"a screen removed", [&] { emit qApp->screenRemoved(screen); }},
    };
    for (const auto &e : events) {
        SCOPED_TRACE(e.event);
        platform::setScreenMetrics(platform::ScreenMetrics{});
        tb.InitNewButtons();
        ASSERT_EQ(tb.Width(), platform::screenWidthTwips());
        ASSERT_NE(tb.Width(), newWidth);
        tb.Timer1.fire();
        ASSERT_TRUE(tb.Timer1.isSleeping());
        e.happen();
        EXPECT_TRUE(tb.Timer1.isTicking());
        tb.Timer1.fire();
        EXPECT_EQ(tb.BuildScreenWidth, float(newWidth));
        EXPECT_EQ(tb.Width(), newWidth);
    }
}

TEST_F(Zone, APrimaryScreenInAnotherPlaceRebuildsTheToolbarThere) {
    frmToolbar &tb = buildWithSingle();
    // Another screen of the same width becomes the primary one, right of
    // the first: the layout's corner moves, and the window with it.
    platform::ScreenMetrics moved = platform::screenMetrics();
    moved.screenLeftPx = 1280;
    moved.screenTopPx = 40;
    platform::setScreenMetrics(moved);
    tb.Timer1.fire();
    EXPECT_EQ(tb.BuildScreenOrigin, QPoint(1280, 40));
    EXPECT_EQ(tb.geometry().topLeft(), QPoint(1280, 40) + pixels(tb).topLeft());
    // Built for it, the toolbar rests again.
    tb.Timer1.fire();
    EXPECT_TRUE(tb.Timer1.isSleeping());
}

TEST_F(Zone, DropMessagesShowOnceAfterTheTickThatFoundThem) {
    frmToolbar &tb = buildWithSingle();
    kv::Globals &g = kv::G();
    int customizeRaised = 0;
    kv::setWindowEntry(QStringLiteral("frmCust"), [&] { ++customizeRaised; });
    const struct {
        const char *tag;
        QString message;
        int raised;
    } cases[] = {
        {"MSG",
         QStringLiteral("Dragging items onto the toolbar is not allowed if the Customize window is opened."),
         1},
        {"msg2",
         QStringLiteral(
             "Dragging items other than files, folders and Web links is not supported. Graphical objects "
             "and virtual objects such as My Computer or Recycle Bin cannot be dragged onto Korvane."),
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        customizeRaised = 0;
        TickingUi box;
        box.expectMsgBox(c.message);
        bool tickedDuringBox = false;
        box.onBox = [&] { tickedDuringBox = tb.Timer1.fire(); };
        // As the menu window leaves it: the tag, then the flag, which wakes
        // a sleeping timer.
        tb.Timer1.Tag = QString::fromLatin1(c.tag);
        tb.SetURLFlag();
        g.DragOverToolbar = kv::True; // the drag's source stays known until the box
        g.DragSourceKnown = kv::True;

        ASSERT_TRUE(tb.Timer1.fire());
        EXPECT_TRUE(box.shownBoxes.isEmpty()) << "shown inside the tick";
        EXPECT_EQ(tb.DropPending, kv::False);
        EXPECT_TRUE(tb.Timer1.Tag.isEmpty());
        pump();
        ASSERT_EQ(box.shownBoxes.size(), 1);
        EXPECT_EQ(box.shownBoxes[0].style, platform::mb::Information);
        EXPECT_EQ(box.shownBoxes[0].title, QStringLiteral("Korvane"));
        EXPECT_TRUE(tickedDuringBox) << "the zone timer stood still while the box was open";
        EXPECT_EQ(g.DragSourceKnown, kv::False);
        EXPECT_EQ(customizeRaised, c.raised);
        // Later ticks show nothing more.
        box.onBox = nullptr;
        tb.Timer1.fire();
        pump();
        EXPECT_EQ(box.shownBoxes.size(), 1);
        g.DragOverToolbar = kv::False;
    }
}

TEST_F(Zone, AWaitingWebLinkGoesThroughTheDialogUnlessOptionEighteen) {
    frmToolbar &tb = buildWithSingle();
    kv::Globals &g = kv::G();
    const struct {
        bool option18;
        bool dialogShown;
        const char *dialogTag;
        int singles;
    } cases[] = {{false, true, "", 1}, {true, false, "SingleButtons", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option18);
        option(18, c.option18);
        QList<bool> calls;
        frmToolbar::webLinkDialog() = [&](bool showDialog) {
            calls << showDialog;
            const QString tag = QString::fromLatin1(c.dialogTag);
            if (tag == QLatin1String("SingleButtons"))
                single(QStringLiteral("BMENU002.BTN"), QStringLiteral("Link"), QStringLiteral("http"),
                       QStringLiteral("http://example.org/"));
            return tag;
        };
        g.ClipTitle = QStringLiteral("Link");
        tb.SetURLFlag();
        tb.Timer1.setInterval(50);
        tb.Timer1.fire();
        EXPECT_TRUE(calls.isEmpty()) << "run inside the tick";
        pump();
        EXPECT_EQ(calls, QList<bool>{c.dialogShown});
        EXPECT_EQ(g.SingleButtonCount, c.singles);
        EXPECT_EQ(g.ClipTitle.isEmpty(), c.singles == 2);
        tb.Timer1.fire();
        pump();
        EXPECT_EQ(calls.size(), 1) << "handled twice";
    }
}

TEST_F(Zone, TheWindowUnderThePointerFromOurOwnGeometry) {
    frmToolbar &tb = buildWithSingle();
    const QRect window = pixels(tb);
    const auto at = [&](const kvtoolbar::ToolbarStrip *strip) {
        return window.topLeft() + QPoint(platform::twipsToPxX(strip->Left()) + 2, window.height() / 2);
    };
    const QPoint gap =
        window.topLeft() + QPoint(platform::twipsToPxX(tb.picToolbar->Width()) + 3, window.height() / 2);
    using W = frmToolbar::ZoneWindow;
    const struct {
        const char *where;
        QPoint point;
        W expected;
    } cases[] = {
        {"menu buttons", at(tb.picToolbar), W::MenuStrip},
        {"single buttons", at(tb.picSingleButton), W::SingleStrip},
        {"the gap between the strips", gap, W::Toolbar},
        {"below the window", QPoint(gap.x(), window.bottom() + 1), W::None},
        {"right of the window", QPoint(window.right() + 1, gap.y()), W::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(tb.WindowAt(c.point), c.expected);
    }
    // The menu window lies over the strips; a hidden toolbar is under nothing.
    qmenu().Move(tb.Left(), tb.Top());
    qmenu().setWidth(tb.Width());
    qmenu().setHeight(tb.Height());
    qmenu().ShowNoActivate();
    EXPECT_EQ(tb.WindowAt(at(tb.picToolbar)), W::MenuWindow);
    qmenu().Hide();
    tb.HideWindow();
    EXPECT_EQ(tb.WindowAt(at(tb.picToolbar)), W::None);
}

TEST_F(Zone, ThePointerCountsFromThePrimaryScreensOrigin) {
    option(3, true);
    frmToolbar &tb = buildWithSingle();
    const int n = tb.MenuButtonCount;
    ASSERT_GE(n, 1);
    for (const QPoint origin : {QPoint(0, 0), QPoint(1920, 0), QPoint(1280, 200)}) {
        SCOPED_TRACE(origin.x() * 10000 + origin.y());
        platform::ScreenMetrics m;
        m.screenLeftPx = origin.x();
        m.screenTopPx = origin.y();
        platform::setScreenMetrics(m);
        // The pointer's place on the desktop, from a place on the primary screen.
        const auto desktop = [&](QPoint layout) {
            return platform::onDesktop(QRect(layout, layout)).topLeft();
        };
        const QPoint topEdge(pixels(tb).left() + 3, 0);

        pointerAt(desktop(QPoint(500, 500)));
        ASSERT_GT(ticksToMoveUp(tb), 0);
        // The watched edge lies on the primary screen's top: the same numbers
        // read as desktop pixels lie off it unless it starts at the desktop's
        // corner.
        touchTopEdge(tb, topEdge);
        EXPECT_EQ(tb.Timer1.isSleeping(), !origin.isNull());
        if (!origin.isNull()) {
            // Told the pointer is near, a tick still finds it out of the zone.
            tb.wakeZoneTimer();
            tb.Timer1.fire();
            EXPECT_NE(tb.Top(), tb.ToolbarHomeTop);
        }
        touchTopEdge(tb, desktop(topEdge));
        ASSERT_TRUE(tb.Timer1.fire());
        EXPECT_EQ(tb.Top(), tb.ToolbarHomeTop);
        EXPECT_EQ(tb.InZone, 1);

        // Tracking finds the button under the pointer.
        const auto &cell = tb.lblButton[n];
        const QPoint overButton(platform::twipsToPxX(tb.Left() + cell.Left + cell.Width / 2),
                                platform::twipsToPxY(tb.Top() + tb.Height() / 2));
        pointerAt(desktop(overButton));
        tb.GetCurButton();
        EXPECT_EQ(tb.CurButton, n);
        EXPECT_EQ(tb.WindowAt(tb.CursorPoint), frmToolbar::ZoneWindow::MenuStrip);
    }
}

TEST_F(Zone, AnIdleToolbarSleepsUntilAnEventWakesIt) {
    frmToolbar &tb = buildWithSingle();
    kv::Globals &g = kv::G();
    const struct {
        const char *event;
        std::function<void()> happen;
        int interval; // the rate it ticks at once woken
    } wakers[] = {
        {"the pointer enters the toolbar",
         [&] {
             QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(pixels(tb).topLeft() + QPoint(2, 2)));
             QCoreApplication::sendEvent(&tb, &enter);
         },
         100},
        {"the screen changes its size",
         [] { emit QGuiApplication::primaryScreen()->geometryChanged(QRect(0, 0, 1280, 1024)); }, 300},
        {"another window becomes active", [] { emit qApp->focusWindowChanged(nullptr); }, 300},
        {"a drop leaves a message",
         [&] {
             tb.Timer1.Tag = QStringLiteral("MSG2");
             tb.SetURLFlag();
         },
         300},
        {"the toolbar is moved", [&] { tb.setLeft(tb.Left() + px(10)); }, 300},
        {"Auto Hide is switched on", [] { ShowForms::ToggleAutoHide(); }, 300},
    };
    kvtest::ScriptedUi box;
    for (const auto &w : wakers) {
        SCOPED_TRACE(w.event);
        // The pointer away, no menu, nothing pending: one tick, then sleep.
        g.AutoHide = kv::False;
        tb.DropPending = kv::False;
        tb.Timer1.Tag.clear();
        tb.Timer1.setInterval(300);
        tb.Timer1.fire();
        ASSERT_TRUE(tb.Timer1.isSleeping());
        EXPECT_TRUE(tb.Timer1.Enabled());
        EXPECT_FALSE(tb.Timer1.fire());
        w.happen();
        EXPECT_TRUE(tb.Timer1.isTicking());
        EXPECT_EQ(tb.Timer1.Interval(), w.interval);
    }
    // A timer switched off (a build, a menu being shown) is not switched on
    // by an event: whoever switched it off does that.
    tb.Timer1.setEnabled(false);
    tb.wakeZoneTimer(100);
    EXPECT_FALSE(tb.Timer1.isTicking());
}

TEST_F(Zone, TheTimerKeepsTickingWhileSomethingMoves) {
    frmToolbar &tb = buildWithSingle();
    kv::Globals &g = kv::G();
    const struct {
        const char *what;
        std::function<void()> set, clear;
    } cases[] = {
        {"the pointer in the zone",
         [&] { pointerAt(QPoint(pixels(tb).left() + 3, pixels(tb).bottom() + 1)); },
         [] { pointerAt(QPoint(500, 500)); }},
        {"an open menu", [&] { qmenu().ShowNoActivate(); }, [&] { qmenu().Hide(); }},
        {"drops waiting for the buttons' release",
         [&] {
             g.DropsDisabled = kv::True;
             buttons = 1;
         },
         [&] { buttons = 0; }},
        {"a drag that opened a menu",
         [&] {
             g.DragOverToolbar = kv::True;
             buttons = 1;
         },
         [&] { buttons = 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        for (int n = 0; n < 5; ++n)
            ASSERT_TRUE(tb.Timer1.fire());
        c.clear();
        // Once it has gone, the next tick is the last.
        ASSERT_TRUE(tb.Timer1.fire());
        EXPECT_TRUE(tb.Timer1.isSleeping());
        tb.Timer1.wake();
    }
    // With Auto Hide the countdown is followed too, up to the strip's move.
    ShowForms::ToggleAutoHide();
    EXPECT_EQ(ticksToMoveUp(tb), 3);
    EXPECT_TRUE(tb.Timer1.isSleeping());
}
