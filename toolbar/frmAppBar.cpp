/*
 * Keeps the invisible top-edge band window. RegAppBar sizes the window to the band, asks
 * platform::AppBars to reserve that band, and records its rectangle and struts. FitBand recomputes
 * the band and sets it again only when the struts differ. RemoveAppBar gives the band back.
 * Form_Load leaves frmMinimize an unloader that removes the bar before unloading the form.
 */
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

QSize frmAppBar::sizeToBand() {
    const platform::ScreenMetrics &m = platform::screenMetrics();
    const frmToolbar &toolbar = platform::form<frmToolbar>();
    // With a 450-twip toolbar at 15 twips per pixel, the height is 450 - 105 = 345 twips, which is
    // 23 px.
    setHeight(toolbar.Height() - 7.0 * m.twipsPerPixelY);
    setWidth(platform::screenWidthTwips());
    setTop(0);
    setLeft(0);
    // Ties round to even, so 22.5 px becomes 22.
    return {platform::roundHalfEven(Width() / m.twipsPerPixelX),
            platform::roundHalfEven(Height() / m.twipsPerPixelY)};
}

bool frmAppBar::RegAppBar() {
    const QSize band = sizeToBand();
    const int heightPx = band.height(), widthPx = band.width();

    platform::AppBars &bars = platform::appBars();
    // An unannounced strut support only warns; the registration goes on.
    StrutsHonoured = bars.strutsSupported();
    if (StrutsHonoured == false)
        qWarning("korvane: the window manager does not announce _NET_WM_STRUT_PARTIAL or _NET_WM_STRUT; "
                 "maximised windows may cover the full-screen toolbar");
    AppBarData.cbSize = 36;
    AppBarData.uCallbackMessage = 1124;
    // On failure hWnd and rc keep their old values and there is no bar to remove.
    if (!bars.newBar(*this))
        return false;
    AppBarData.hWnd = quint32(internalWinId());
    AppBarData.rc = {0, 0, widthPx, heightPx};
    AppBarData.uEdge = 1;
    bars.setTopBand(*this, widthPx, heightPx);
    // Kept so that FitBand can tell whether the band changed.
    m_struts = platform::topBandStruts(widthPx, heightPx);
    return true;
}

bool frmAppBar::FitBand() {
    // A new screen (another mode, another monitor) leaves the band as it
    // was set: as wide as the old screen, where the old screen lay.
    const QSize band = sizeToBand();
    const std::array<uint32_t, 12> struts = platform::topBandStruts(band.width(), band.height());
    // Equal struts skip the call entirely; a failed setTopBand leaves m_struts as it was, so the
    // next FitBand tries again.
    if (struts == m_struts || !platform::appBars().setTopBand(*this, band.width(), band.height()))
        return false;
    m_struts = struts;
    AppBarData.rc = {0, 0, band.width(), band.height()};
    return true;
}

void frmAppBar::RemoveAppBar() { platform::appBars().removeBar(*this); }
