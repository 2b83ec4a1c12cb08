#pragma once
// What the toolbar's tracking reads of the desktop on every tick, kept
// cheap: a monotonic clock for its deadlines and the window of ours that
// has the keyboard focus. The pointer itself comes from Korvane2::CursorPos.
// Tests set both.

#include <functional>
#include <optional>

class QWidget;

namespace platform {

/// Seconds on a monotonic clock, never 0 (callers keep 0 for "no
/// deadline"). Unlike the time of day it does not jump back at midnight
/// or when the clock is set.
double monotonicSeconds();
/// Makes monotonicSeconds() read `clock`; an empty function restores the
/// real clock.
void setMonotonicClockForTest(std::function<double()> clock);

/// The window of this program that is active, or nullptr when another
/// program's window is.
QWidget *activeWindow();
/// Makes activeWindow() answer `window` (which may be nullptr: another
/// program is active); nothing restores the toolkit's answer.
void setActiveWindowForTest(std::optional<QWidget *> window);

} // namespace platform
