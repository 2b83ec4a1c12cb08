// The full-screen layout: the strip as wide as the screen at its left edge.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "platform/DoEvents.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

using platform::skipOnError;

void frmToolbar::MaximizeToolbar() {
    kv::Globals &g = kv::G();
    if (!g.FullScreen)
        return;
    skipOnError([&] { Timer1.setEnabled(false); });
    skipOnError([&] { AdjustToolbarHeight(); });
    skipOnError([&] {
        setWidth(platform::pxToTwipsX(platform::screenMetrics().screenWidthPx));
        setLeft(0);
        setTop(ToolbarHomeTop);
    });
    skipOnError([&] { AdjustSingleButtons(); });
    skipOnError([&] {
        setLeft(0);
        setTop(ToolbarHomeTop);
    });
    skipOnError([&] {
        ShowNoActivate();
        update();
        platform::DoEvents();
    });
    skipOnError([&] { Timer1.setEnabled(true); });
}

void frmToolbar::RestoreToolbar() {
    kv::Globals &g = kv::G();
    skipOnError([&] {
        Timer1.setEnabled(false);
        HideWindow();
    });
    skipOnError([&] { AdjustToolbarHeight(); });
    if (g.FullScreen) {
        skipOnError([&] {
            setWidth(platform::pxToTwipsX(platform::screenMetrics().screenWidthPx));
            AdjustSingleButtons();
            setLeft(0);
            setTop(ToolbarHomeTop);
        });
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
        skipOnError([&] {
            AdjustSingleButtons();
            AdjustToolbarPosition();
        });
    }
    skipOnError([&] { setTop(ToolbarHomeTop); });
    skipOnError([&] {
        ShowNoActivate();
        update();
        platform::DoEvents();
    });
    skipOnError([&] { Timer1.setEnabled(true); });
}
