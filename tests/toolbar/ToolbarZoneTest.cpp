// The zone timer: auto-hide tick by tick, the return at the top edge, the
// menu closed when another program is active, a new screen width, and the
// work a drop leaves for the timer, each handled once.
#include "tests/toolbar/PlacementFixture.h"

#include "app/Options.h"
#include "app/WindowEntries.h"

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
    const double upTop = tb.Top();
    tb.Timer1.fire();
    EXPECT_EQ(tb.Top(), upTop);

    // The pointer touches the top edge within the strip's extent.
    pointerAt(QPoint(pixels(tb).left() + 3, 0));
    tb.Timer1.fire();
    EXPECT_EQ(tb.Top(), homeTop);
    EXPECT_EQ(tb.Height(), homeHeight);
    EXPECT_EQ(tb.Left(), tb.SavedLeft);
    EXPECT_EQ(tb.InZone, 1);
    EXPECT_EQ(tb.HideCountdown, 0);
    EXPECT_EQ(tb.Timer1.Interval(), 100);
}

TEST_F(Zone, OptionFifteenHidesTheMovedUpStripUntilThePointerReturns) {
    option(3, true);
    option(15, true);
    frmToolbar &tb = buildWithSingle();
    EXPECT_EQ(ticksToMoveUp(tb), 3);
    EXPECT_FALSE(tb.Visible());
    // The zone is the window's geometry, hidden or not.
    pointerAt(QPoint(pixels(tb).left() + 3, 0));
    tb.Timer1.fire();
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
    }
    // Both gone: the strip goes up after its three ticks.
    qmenu().Hide();
    active = nullptr;
    tb.HideCountdown = 0;
    EXPECT_EQ(ticksToMoveUp(tb), 3);
}

TEST_F(Zone, AutoHideSwitchedOffPutsTheTopBackAtTheNextTick) {
    option(3, true);
    frmToolbar &tb = buildWithSingle();
    ASSERT_EQ(ticksToMoveUp(tb), 3);
    kv::G().AutoHide = kv::False;
    tb.Timer1.fire();
    EXPECT_EQ(tb.Top(), tb.ToolbarHomeTop);
    // The resting height comes back when the pointer next enters the zone.
    EXPECT_EQ(tb.Height(), tb.ToolbarHomeHeight + pxY(5));
    pointerAt(QPoint(pixels(tb).left() + 3, 0));
    tb.Timer1.fire();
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
        tb.DropPending = kv::True;
        tb.Timer1.Tag = QString::fromLatin1(c.tag);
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
        tb.DropPending = kv::True;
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
        // The same numbers read as desktop pixels lie off the primary screen
        // unless it starts at the desktop's corner.
        pointerAt(topEdge);
        tb.Timer1.fire();
        EXPECT_EQ(tb.Top() == tb.ToolbarHomeTop, origin.isNull());
        pointerAt(desktop(topEdge));
        tb.Timer1.fire();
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
