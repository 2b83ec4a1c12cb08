#pragma once
// A reserved band at the top edge of the screen that maximised windows stay
// below. On X11 the band is carried by a small mapped dock window whose
// _NET_WM_STRUT_PARTIAL and _NET_WM_STRUT the window manager honours (the
// window manager ignores struts of an unmapped window, so the dock window
// is mapped, one pixel in the corner, under the toolbar). Removing the
// band drops the struts and unmaps the window; the window manager then
// gives the edge back.

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <optional>

class QWidget;

namespace platform {

class AppBars {
  public:
    virtual ~AppBars() = default;

    /// Makes `window` (a top-level widget not yet shown) the desktop's dock
    /// window for a band. False when there is no desktop to take it (no
    /// display); the window is then left as it was.
    virtual bool newBar(QWidget &window) = 0;

    /// Reserves the top `heightPx` rows across the first `widthPx` columns
    /// of the screen for `window` (a window newBar took) and maps it, on
    /// every workspace (the band is the toolbar's, which stands on all).
    /// False when the band could not be set.
    virtual bool setTopBand(QWidget &window, int widthPx, int heightPx) = 0;

    /// Gives the band of `window` back and unmaps the window.
    virtual void removeBar(QWidget &window) = 0;

    /// Whether the window manager announces that it honours struts
    /// (_NET_SUPPORTED lists _NET_WM_STRUT_PARTIAL or _NET_WM_STRUT);
    /// nothing when that cannot be told (no display, no EWMH manager).
    virtual std::optional<bool> strutsSupported() = 0;
};

/// The _NET_WM_STRUT_PARTIAL values (left, right, top, bottom, then each
/// band's start and end) for the top `heightPx` rows across the first
/// `widthPx` columns of the primary screen. Struts count from the edges of
/// the whole desktop, so the screen's origin (platform::screenMetrics) is
/// added; the first four values are _NET_WM_STRUT.
std::array<uint32_t, 12> topBandStruts(int widthPx, int heightPx);

/// The service in force: the X11 one unless a test set another.
AppBars &appBars();
/// Installs `bars` (not owned) in place of the X11 one; nullptr restores it.
void setAppBars(AppBars *bars);

} // namespace platform
