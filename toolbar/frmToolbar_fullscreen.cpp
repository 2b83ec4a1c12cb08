// The full-screen layout (the strip as wide as the screen at its left edge)
// and the application bar that keeps maximised windows below it.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "platform/DoEvents.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "toolbar/frmAppBar.h"

using platform::skipOnError;

using platform::screenWidthTwips;

void frmToolbar::MaximizeToolbar() {
    kv::Globals &g = kv::G();
    if (!g.FullScreen)
        return;
    skipOnError([&] { Timer1.setEnabled(false); });
    const bool wasRegistered = AppBarRegistered;
    if (g.FullScreen && !g.AutoHide && !AppBarRegistered) {
        skipOnError([&] { HideWindow(); });
        skipOnError([&] {
            // Recorded as the desktop answered: a bar it did not take is
            // neither counted as registered nor removed later.
            const bool registered = platform::form<frmAppBar>().RegAppBar();
            AppBarRegistered = registered ? kv::True : kv::False;
            if (!registered)
                platform::unload<frmAppBar>();
        });
        skipOnError([] { platform::DoEvents(); });
    }
    skipOnError([&] { AdjustToolbarHeight(); });
    // A rebuild for a new screen finds the bar registered: its band follows
    // the screen's width and place and the toolbar's height.
    if (wasRegistered && AppBarRegistered)
        skipOnError([] { platform::form<frmAppBar>().FitBand(); });
    skipOnError([&] {
        setWidth(screenWidthTwips());
        Move(0, ToolbarHomeTop);
    });
    skipOnError([&] { AdjustSingleButtons(); });
    skipOnError([&] { Move(0, ToolbarHomeTop); });
    skipOnError([&] {
        ShowNoActivate();
        repaint();
        platform::DoEvents();
    });
    skipOnError([&] { Timer1.setEnabled(true); });
}

void frmToolbar::xyzRemoveAppBar() {
    if (!AppBarRegistered)
        return;
    frmAppBar &bar = platform::form<frmAppBar>();
    bar.hide();
    bar.RemoveAppBar();
    AppBarRegistered = kv::False;
    // The next registration makes a new window.
    platform::unload<frmAppBar>();
    platform::DoEvents();
}

void frmToolbar::RestoreToolbar() {
    kv::Globals &g = kv::G();
    skipOnError([&] {
        Timer1.setEnabled(false);
        HideWindow();
    });
    skipOnError([&] { AdjustToolbarHeight(); });
    skipOnError([&] { xyzRemoveAppBar(); });
    if (g.FullScreen) {
        // Auto Hide in full-screen mode: the strip stays screen-wide.
        skipOnError([&] { setWidth(screenWidthTwips()); });
        skipOnError([&] { AdjustSingleButtons(); });
        skipOnError([&] { Move(0, ToolbarHomeTop); });
    } else {
        skipOnError([&] {
            if (g.SingleButtonCount < 1) {
                picSingleButton->setVisible(false);
            } else {
                picSingleButton->setWidth(SingleButtonRight.value(g.SingleButtonCount) + 60);
                setWidth(picSingleButton->Left() + picSingleButton->Width());
            }
        });
        skipOnError([&] { setLeft(SavedLeft); });
        skipOnError([&] { AdjustSingleButtons(); });
        skipOnError([&] { AdjustToolbarPosition(); });
    }
    skipOnError([&] { setTop(ToolbarHomeTop); });
    skipOnError([&] {
        ShowNoActivate();
        repaint();
        platform::DoEvents();
    });
    skipOnError([&] { Timer1.setEnabled(true); });
}
