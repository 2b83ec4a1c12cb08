// Moving the strip by its own surface, the position rules that keep it on
// the screen and clear of a maximised window's caption buttons, and
// bringing the strip back to its resting place.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/MinimizePort.h"
#include "app/Options.h"
#include "app/frmHelp.h"
#include "platform/FormRegistry.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

#include <QMouseEvent>

using platform::skipOnError;

namespace {

using platform::screenWidthTwips;

// The toolkit's mouse event in twips within the window as it stands now:
// the window moves under a drag of its surface.
struct TwipsEvent {
    int16_t button, shift;
    float x, y;
};
TwipsEvent twipsEvent(const QWidget *w, const QMouseEvent *e, bool held) {
    const QPointF at = platform::placeNow(w, e);
    return {int16_t(held ? kvtoolbar::buttonsOf(e->buttons()) : kvtoolbar::buttonOf(e->button())),
            int16_t(kvtoolbar::shiftOf(e->modifiers())), float(platform::pxToTwipsX(at.x())),
            float(platform::pxToTwipsY(at.y()))};
}

} // namespace

double frmToolbar::PositionRules(double left, double measured, double windowWidth, double screenWidth,
                                 double reserve) {
    if (!Korvane2::OptionOn(13) && left + measured > screenWidth - reserve)
        left = screenWidth - measured - reserve;
    if (!Korvane2::OptionOn(4))
        left = screenWidth - measured - reserve;
    if (windowWidth > screenWidth)
        left = 0;
    if (!Korvane2::OptionOn(27) && left < 0)
        left = 0;
    return left;
}

// ---- the surface's mouse events -------------------------------------------------

void frmToolbar::Form_MouseDown(int16_t Button, int16_t Shift, float X, float Y) {
    (void)Button, (void)Shift, (void)Y;
    Timer1.setEnabled(false);
    CurSingleButton = 0;
    CurButton = 0;
    if (MenuMode) {
        PressClosedMenu = kv::True;
        ResetMenu();
    }
    GrabOffset = float(X - picToolbar->Width());
}

void frmToolbar::Form_MouseMove(int16_t Button, int16_t Shift, float X, float Y) {
    (void)Shift, (void)Y;
    kv::Globals &g = kv::G();
    if (Korvane2::tipShown())
        skipOnError([] { platform::form<frmHelp>().hide(); });
    if (!MenuMode)
        CurButton = 0;
    CurSingleButton = 0;
    if (g.ItemDragActive || g.FullScreen || PressClosedMenu)
        return;
    // The move pointer tells that the strip can be dragged.
    if (g.ToolbarMovable && cursor().shape() == Qt::ArrowCursor)
        setCursor(Qt::SizeHorCursor);
    if (Button == 1 && g.ToolbarMovable) {
        const double before = Left();
        setLeft(X + Left() - picToolbar->Width() - GrabOffset);
        MovedByUser = MovedByUser || Left() != before;
    }
}

void frmToolbar::Form_MouseUp(int16_t Button, int16_t Shift, float X, float Y) {
    (void)Shift;
    kv::Globals &g = kv::G();
    Timer1.setEnabled(true);
    // A press that closed a menu ends with its release and does nothing else.
    if (PressClosedMenu) {
        PressClosedMenu = kv::False;
        return;
    }
    if (Button == 2) {
        g.ContextRecord = 0;
        g.ContextKey = QStringLiteral("Toolbar");
        if (kv::MinimizePort *popup = kv::minimizePort()) {
            popup->DoButtonMenu();
            ShowToolbarPopup();
        }
        return;
    }
    if (g.FullScreen)
        return;
    // Without single buttons the menu-button strip is measured, with a
    // fixed reserve.
    const bool singles = g.SingleButtonCount >= 1;
    const double measured = singles ? Width() : picToolbar->Width();
    const double reserve = singles ? CaptionButtonReserve() : 1750;
    setLeft(PositionRules(Left(), measured, Width(), screenWidthTwips(), reserve));
    SavedLeft = float(Left());
}

void frmToolbar::AdjustToolbarPosition() { Form_MouseUp(1, 0, 1, 1); }

void frmToolbar::lblSep_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y) {
    Form_MouseDown(Button, Shift, float(X + lblSep.value(Index).Left), Y);
}
void frmToolbar::lblSep_MouseMove(int16_t Index, int16_t Button, int16_t Shift, float X, float Y) {
    Form_MouseMove(Button, Shift, float(X + lblSep.value(Index).Left), Y);
}
void frmToolbar::lblSep_MouseUp(int16_t Index, int16_t Button, int16_t Shift, float X, float Y) {
    Form_MouseUp(Button, Shift, float(X + lblSep.value(Index).Left), Y);
}

void frmToolbar::mousePressEvent(QMouseEvent *event) {
    // A click makes the window active, as a click on a window does; the
    // toolkit does not do it for a window placed outside the window manager.
    platform::requestActivation(this);
    const TwipsEvent e = twipsEvent(this, event, false);
    Form_MouseDown(e.button, e.shift, e.x, e.y);
}
void frmToolbar::mouseMoveEvent(QMouseEvent *event) {
    const TwipsEvent e = twipsEvent(this, event, true);
    Form_MouseMove(e.button, e.shift, e.x, e.y);
}
void frmToolbar::mouseReleaseEvent(QMouseEvent *event) {
    const TwipsEvent e = twipsEvent(this, event, false);
    Form_MouseUp(e.button, e.shift, e.x, e.y);
}
// A double click on the surface does nothing, not even a second press.
void frmToolbar::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

// ---- back to the resting place ------------------------------------------------------

void frmToolbar::ShowToolbar() {
    if (Height() != ToolbarHomeHeight)
        setHeight(ToolbarHomeHeight);
    if (Top() != ToolbarHomeTop)
        setTop(ToolbarHomeTop);
    if (Left() != SavedLeft && !kv::G().FullScreen)
        setLeft(SavedLeft);
    if (!Visible())
        ShowNoActivate();
    // Back at rest, the strip takes the pointer itself: the top edge is no
    // longer watched over it.
    followEdge();
}
