#pragma once
// Screen geometry in twips (1/1440 inch), the unit all of Korvane's layout
// is held in. The metrics are injectable so that tests can run the same
// layout code at 15 twips per pixel (96 DPI) and at 12 (120 DPI).

#include <QRect>
#include <functional>
#include <optional>

class QObject;

namespace platform {

struct ScreenMetrics {
    int twipsPerPixelX = 15;
    int twipsPerPixelY = 15;
    // The primary screen: its size, and where it lies on the desktop. The
    // layout's coordinates start at its top-left corner, as if it were the
    // only screen; top-level windows are placed by adding its origin.
    int screenWidthPx = 1024;
    int screenHeightPx = 768;
    int screenLeftPx = 0;
    int screenTopPx = 0;
    int titleBarHeightPx = 22;   // the window manager's caption height
    int titleButtonWidthPx = 18; // width of one caption button
    int largeIconSizePx = 32;    // the desktop's "large" icon size
    int smallIconSizePx = 16;
};

/// The metrics in force. Until set, read from the primary screen (or the
/// defaults above when there is none, as under the offscreen platform) and
/// kept until the primary screen changes.
const ScreenMetrics &screenMetrics();
/// Replaces the metrics; tests call this, the program never needs to.
void setScreenMetrics(const ScreenMetrics &metrics);
/// Forgets injected metrics; the next read asks the screen again.
void resetScreenMetrics();

/// Follows the primary screen through every change the toolkit reports: a
/// screen added or removed, another screen made primary (a monitor
/// replaced, a laptop docked: the old screen object goes and a new one
/// comes), the primary's geometry or resolution changed. At each the kept
/// metrics are dropped, then `onChange` runs, so that it reads the new
/// screen. It runs until `context` is destroyed.
void followPrimaryScreen(QObject *context, std::function<void()> onChange);

/// Follows the primary screen's work area (workAreaPx): a panel or dock
/// that comes, goes or changes its size (the window manager's
/// _NET_WORKAREA on the root window, which the toolkit hears of), a work
/// area set for a test, and every change followPrimaryScreen follows.
/// `onChange` runs after each, until `context` is destroyed.
void followWorkArea(QObject *context, std::function<void()> onChange);

/// Rounds to the nearest whole number, halves to the even neighbour; a
/// value beyond int's range gives the nearer end of it, NaN gives 0.
int roundHalfEven(double value);

/// A rectangle of the layout's coordinates (pixels from the primary
/// screen's corner) on the desktop, where top-level windows are placed.
QRect onDesktop(const QRect &layoutPx);
/// A point of the desktop (where the pointer is read) in the layout's
/// coordinates: the primary screen's origin taken off.
QPoint inLayout(const QPoint &desktopPx);

/// The part of the primary screen that windows may cover, in the layout's
/// coordinates: the screen less what the window manager reserves for its
/// panels and docks (_NET_WORKAREA, as the toolkit reads it); the whole
/// screen when it reserves nothing or says nothing.
QRect workAreaPx();
/// Replaces the work area (tests); nullopt goes back to the screen's.
/// A change is told to those following the work area.
void setWorkAreaForTest(const std::optional<QRect> &area);

int pxToTwipsX(double px);
int pxToTwipsY(double px);
int twipsToPxX(double twips);
int twipsToPxY(double twips);

/// The primary screen's width and height in twips.
int screenWidthTwips();
int screenHeightTwips();
/// n pixels as twips, across and down: the small sizes the layout code
/// writes in pixels (n * twips per pixel).
double pixelsX(double n);
double pixelsY(double n);

} // namespace platform
