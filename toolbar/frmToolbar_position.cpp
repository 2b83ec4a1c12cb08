// The position rules that keep the strip on the screen and clear of a
// maximised window's caption buttons, and bringing the strip back to its
// resting place.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Options.h"
#include "platform/Twips.h"

void frmToolbar::AdjustToolbarPosition() {
    kv::Globals &g = kv::G();
    Timer1.setEnabled(true);
    // A press that closed a menu ends with its release and moves nothing.
    if (PressClosedMenu) {
        PressClosedMenu = kv::False;
        return;
    }
    if (g.FullScreen)
        return;
    const double screenW = platform::pxToTwipsX(platform::screenMetrics().screenWidthPx);
    // Without single buttons the menu-button strip is measured, with a
    // fixed reserve.
    const bool singles = g.SingleButtonCount >= 1;
    const double w = singles ? Width() : picToolbar->Width();
    const double d = singles ? CaptionButtonReserve() : 1750;
    double left = Left();
    if (!Korvane2::OptionOn(13) && left + w > screenW - d)
        left = screenW - w - d;
    if (!Korvane2::OptionOn(4))
        left = screenW - w - d;
    if (Width() > screenW)
        left = 0;
    if (!Korvane2::OptionOn(27) && left < 0)
        left = 0;
    setLeft(left);
    SavedLeft = float(Left());
}

void frmToolbar::ShowToolbar() {
    if (Height() != ToolbarHomeHeight)
        setHeight(ToolbarHomeHeight);
    if (Top() != ToolbarHomeTop)
        setTop(ToolbarHomeTop);
    if (Left() != SavedLeft && !kv::G().FullScreen)
        setLeft(SavedLeft);
    if (!Visible())
        ShowNoActivate();
}
