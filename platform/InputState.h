#pragma once
// What the toolbar's tracking reads of the desktop on every tick, kept
// cheap: a monotonic clock for its deadlines and the window of ours that
// has the keyboard focus. The pointer itself comes from Korvane2::CursorPos (app/Pointer.h).

#include <functional>

class QWidget;

namespace platform {

/// Seconds on a monotonic clock, never 0 (callers keep 0 for "no
/// deadline"). Unlike the time of day it does not jump back at midnight
/// or when the clock is set.
double monotonicSeconds();
/// Makes monotonicSeconds() read `clock`; an empty function restores the
/// real clock.
void setMonotonicClockForTest(std::function<double()> clock);

/// Makes `window` the active window. The X server tells the toolkit a
/// moment later; until it does (half a second at most), activeWindow()
/// already answers `window`, as the desktop Korvane was designed for does
/// at once.
void requestActivation(QWidget *window);

/// The window of this program that is active, or nullptr when another
/// program's window is.
QWidget *activeWindow();

} // namespace platform
