// Moving the strip by its surface and the position rules, at 15 and 12
// twips per pixel.
#include "tests/toolbar/PlacementFixture.h"

#include "app/MinimizePort.h"
#include "app/Options.h"

#include <QMouseEvent>

using kvtest::PlacementFixture;

namespace {

// While it lives, this port replaces the real minimize popup and records each call. A fill is
// recorded with the context key it saw, and a show as "show".
class RecordingPopup : public kv::MinimizePort {
  public:
    RecordingPopup() { kv::setMinimizePort(this); }
    ~RecordingPopup() override { kv::setMinimizePort(nullptr); }
    QStringList calls;
    void DoButtonMenu() override { calls << QStringLiteral("fill ") + kv::G().ContextKey; }
    void ShowPopupMenu(QWidget *, double, double) override { calls << QStringLiteral("show"); }
};

} // namespace

class Position : public PlacementFixture {
  protected:
    // Options 4, 13 and 27 are the movable strip, the free right end and the free left end.
    static void options(bool movable, bool rightFree, bool leftFree) {
        option(4, movable);
        option(13, rightFree);
        option(27, leftFree);
    }
};

// With a 15360-twip screen, a 3000-twip window and a 900-twip reserve, the pushed-back place is
// 15360 − 3000 − 900 = 11460. A fixed strip gets 11460 from any left edge. A left edge of −300
// becomes 0 unless option 27 lets it stay. A 16000-twip window always starts at 0.
TEST_F(Position, RulesInTheirOrder) {
    const double screen = 15360, w = 3000, d = 900;
    const struct {
        const char *what;
        bool movable, rightFree, leftFree;
        double left, windowWidth, expected;
    } cases[] = {
        {"right end pushed back out of the reserve", true, false, false, 14000, w, screen - w - d},
        {"right end left alone", true, true, false, 14000, w, 14000},
        {"inside the screen", true, false, false, 5000, w, 5000},
        {"fixed place whatever option 13 says", false, true, false, 100, w, screen - w - d},
        {"left end snaps to 0", true, true, false, -300, w, 0},
        {"left end may stay off the screen", true, true, true, -300, w, -300},
        {"wider than the screen", true, true, true, 500, 16000, 0},
        {"fixed and wider than the screen", false, true, true, 500, 16000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        options(c.movable, c.rightFree, c.leftFree);
        // The window width is passed twice, as both the measured width and the window's own width.
        EXPECT_EQ(frmToolbar::PositionRules(c.left, c.windowWidth, c.windowWidth, screen, d), c.expected);
    }
}

// The expected reserves fit three title buttons plus 6 pixels: (3 × 18 + 6) × 15 = 900, (3 × 18 +
// 6) × 12 = 720 and (3 × 20 + 6) × 12 = 792. A button width of 0 gives 900 at both densities.
TEST_F(Position, CaptionButtonReserveAtBothDensities) {
    const struct {
        int tpp, buttonPx, reserve;
    } cases[] = {{15, 18, 900}, {12, 18, 720}, {12, 20, 792}, {15, 0, 900}, {12, 0, 900}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tpp << " twips per pixel, " << c.buttonPx << " px");
        platform::ScreenMetrics m;
        m.twipsPerPixelX = m.twipsPerPixelY = c.tpp;
        m.titleButtonWidthPx = c.buttonPx;
        platform::setScreenMetrics(m);
        EXPECT_EQ(frmToolbar::CaptionButtonReserve(), c.reserve);
    }
}

// A fixed strip is measured by its whole window and the caption reserve when it has single
// buttons. Without them it is measured by the menu strip and 1750 twips.
TEST_F(Position, FixedPlaceMeasuresTheWindowOrTheMenuStrip) {
    for (int tpp : {15, 12}) {
        for (bool singles : {true, false}) {
            SCOPED_TRACE(testing::Message() << tpp << " twips per pixel, single buttons " << singles);
            platform::unloadAllForms();
            clearMenus();
            platform::ScreenMetrics m;
            m.twipsPerPixelX = m.twipsPerPixelY = tpp;
            platform::setScreenMetrics(m);
            options(false, false, false);
            menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
            if (singles)
                single(QStringLiteral("BMENU001.BTN"), QStringLiteral("S"), QStringLiteral("icon"));
            frmToolbar &tb = toolbar();
            tb.setLeft(0);
            tb.AdjustToolbarPosition();
            const double measured = singles ? tb.Width() : tb.picToolbar->Width();
            const double reserve = singles ? frmToolbar::CaptionButtonReserve() : 1750;
            const double expected = screenWidth() - measured - reserve;
            // The window keeps whole pixels.
            EXPECT_EQ(tb.Left(), platform::roundHalfEven(expected / tpp) * tpp);
            // The fixed place is also stored as the saved position.
            EXPECT_EQ(tb.SavedLeft, float(tb.Left()));
        }
    }
}

// The press on separator 1 carries X relative to the separator, whose Left is 600, so x − 600
// stands for form X = x. The first move adds 1500 twips, so Left becomes 3000. The second move is
// reported in the window that has already moved, so x + 300 gives 3300.
TEST_F(Position, DragMovesByThePointersTravelAndTheReleaseStoresIt) {
    frmToolbar &tb = buildWithSingle();
    tb.setLeft(1500);
    tb.SavedLeft = 1500;
    // A separator gap is a grip too: its events carry its own Left.
    tb.lblSep.resize(2);
    tb.lblSep[1].Left = 600;
    const float x = float(tb.picToolbar->Width() + 60);
    tb.lblSep_MouseDown(1, 1, 0, x - 600, 30);
    // Timer1 stays off while the button is held and starts again at the release, which also stores
    // the place.
    EXPECT_FALSE(tb.Timer1.Enabled());
    tb.Form_MouseMove(1, 0, x + 1500, 30);
    EXPECT_EQ(tb.Left(), 3000);
    EXPECT_EQ(tb.SavedLeft, 1500) << "stored before the release";
    tb.Form_MouseMove(1, 0, x + 300, 30); // the window moved: X is relative to it
    EXPECT_EQ(tb.Left(), 3300);
    tb.Form_MouseUp(1, 0, x + 300, 30);
    EXPECT_EQ(tb.SavedLeft, 3300);
    EXPECT_TRUE(tb.Timer1.Enabled());
}

// The display places each event in the window where the window stood when
// it made the event; a program that lags behind the pointer is handed
// several made before its last move. Dragged by its surface or by a
// separator gap, the strip follows the pointer's travel on the screen all
// the same and ends where the pointer left it, never ahead of it. Each
// grip twice.
TEST_F(Position, ADragThatLagsBehindThePointerEndsWhereThePointerDoes) {
    // Separator 1 spans 600 to 720 twips in the menu strip and is visible, so a press at 660 twips
    // lands in the gap.
    frmToolbar &tb = buildWithSingle();
    tb.ToolbarSepCount = 1;
    tb.lblSep.resize(2);
    tb.lblSep[1].Left = 600;
    tb.lblSep[1].Width = 120;
    tb.lblSep[1].Visible = true;
    const struct {
        const char *grip;
        QWidget *window;
        QPointF at; // where the press lands in it, pixels
    } grips[] = {
        {"the surface", &tb, QPointF(platform::twipsToPxX(tb.picToolbar->Width()) + 4, 2)},
        {"a separator gap", tb.picToolbar, QPointF(platform::twipsToPxX(660), 2)},
    };
    const auto send = [](QWidget *w, QEvent::Type type, Qt::MouseButtons held, QPointF local,
                         QPointF global) {
        QMouseEvent e(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    for (const auto &g : grips)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(g.grip) + " #" + std::to_string(turn));
            tb.setLeft(1500);
            // The screen point is taken once, before anything moves. Every move and the release
            // then carry local and global offsets of 20, 40 and 60 px from the press, as events
            // made before the window moved would.
            const QPointF screen = g.window->mapToGlobal(g.at);
            send(g.window, QEvent::MouseButtonPress, Qt::LeftButton, g.at, screen);
            // Made before the program moved the window at all.
            for (const double dx : {20.0, 40.0, 60.0})
                send(g.window, QEvent::MouseMove, Qt::LeftButton, g.at + QPointF(dx, 0),
                     screen + QPointF(dx, 0));
            send(g.window, QEvent::MouseButtonRelease, Qt::NoButton, g.at + QPointF(60, 0),
                 screen + QPointF(60, 0));
            // Both grips must end exactly 60 pixels to the right, in twips, however many stale
            // moves came before the release.
            EXPECT_EQ(tb.Left(), 1500 + px(60));
            EXPECT_EQ(tb.SavedLeft, float(tb.Left()));
        }
}

// Each case forbids moving in its own way: a fixed strip, full screen, or an item drag already
// running. A press and a 900-twip move must leave Left at 1500.
TEST_F(Position, TheStripStaysWhereMovingIsNotAllowed) {
    frmToolbar &tb = buildWithSingle();
    kv::Globals &g = kv::G();
    const struct {
        const char *why;
        bool movable, fullScreen, itemDrag;
    } cases[] = {
        {"fixed", false, false, false}, {"full screen", true, true, false}, {"item drag", true, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        g.ToolbarMovable = c.movable ? kv::True : kv::False;
        g.FullScreen = c.fullScreen ? kv::True : kv::False;
        g.ItemDragActive = c.itemDrag ? kv::True : kv::False;
        tb.setLeft(1500);
        const float x = float(tb.picToolbar->Width() + 60);
        tb.Form_MouseDown(1, 0, x, 30);
        tb.Form_MouseMove(1, 0, x + 900, 30);
        EXPECT_EQ(tb.Left(), 1500);
    }
}

// Button 2 is the right button. The press that ends menu mode marks itself, so the move and the
// right release after it neither move the strip nor open the popup. The release then clears the
// mark.
TEST_F(Position, APressThatClosedAMenuNeitherMovesNorOpensThePopup) {
    frmToolbar &tb = buildWithSingle();
    RecordingPopup popup;
    tb.setLeft(1500);
    tb.SavedLeft = 1500;
    tb.MenuMode = kv::True;
    const float x = float(tb.picToolbar->Width() + 60);
    tb.Form_MouseDown(2, 0, x, 30);
    EXPECT_EQ(tb.MenuMode, kv::False);
    tb.Form_MouseMove(1, 0, x + 900, 30);
    tb.Form_MouseUp(2, 0, x + 900, 30);
    EXPECT_EQ(tb.Left(), 1500);
    EXPECT_TRUE(popup.calls.isEmpty());
    EXPECT_EQ(tb.PressClosedMenu, kv::False);

    // The next right click opens the toolbar's pop-up.
    kv::G().ContextRecord = 4;
    tb.Form_MouseDown(2, 0, x, 30);
    tb.Form_MouseUp(2, 0, x, 30);
    EXPECT_EQ(popup.calls, (QStringList{"fill Toolbar", "show"}));
    EXPECT_EQ(kv::G().ContextRecord, 0);
    EXPECT_EQ(tb.SavedLeft, 1500) << "a right release applies no rules";
}
