#include "toolbar/frmAppBar.h"

#include "platform/AppBar.h"
#include "platform/Twips.h"
#include "toolbar/frmMinimize.h"
#include "toolbar/frmToolbar.h"

#include <QDebug>

frmAppBar::frmAppBar() = default;

void frmAppBar::Form_Load() {
    setWindowTitle(QString());
    // The exit gives the band back while the bar is registered.
    frmMinimize::unloaders()[QStringLiteral("frmAppBar")] = [] {
        if (!platform::isLoaded<frmAppBar>())
            return;
        platform::form<frmAppBar>().RemoveAppBar();
        platform::unload<frmAppBar>();
    };
}

bool frmAppBar::RegAppBar() {
    const platform::ScreenMetrics &m = platform::screenMetrics();
    const frmToolbar &toolbar = platform::form<frmToolbar>();
    setHeight(toolbar.Height() - 7.0 * m.twipsPerPixelY);
    setWidth(platform::screenWidthTwips());
    setTop(0);
    setLeft(0);
    const int heightPx = platform::roundHalfEven(Height() / m.twipsPerPixelY);
    const int widthPx = platform::roundHalfEven(Width() / m.twipsPerPixelX);

    platform::AppBars &bars = platform::appBars();
    StrutsHonoured = bars.strutsSupported();
    if (StrutsHonoured == false)
        qWarning("korvane: the window manager does not announce _NET_WM_STRUT_PARTIAL or _NET_WM_STRUT; "
                 "maximised windows may cover the full-screen toolbar");
    AppBarData.cbSize = 36;
    AppBarData.uCallbackMessage = 1124;
    if (!bars.newBar(*this))
        return false;
    AppBarData.hWnd = quint32(internalWinId());
    AppBarData.rc = {0, 0, widthPx, heightPx};
    AppBarData.uEdge = 1;
    bars.setTopBand(*this, widthPx, heightPx);
    return true;
}

void frmAppBar::RemoveAppBar() { platform::appBars().removeBar(*this); }
