#pragma once
// What the toolbar's tracking reads of the desktop on every tick, kept
// cheap: a monotonic clock for its deadlines and the window of ours that
// has the keyboard focus. The pointer itself comes from Korvane2::CursorPos (app/Pointer.h).

#include <QPointer>
#include <QWidget>
#include <functional>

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

/// Keeps the keyboard focus on a window across one of its commands that
/// may hand it to another window of the program: a rebuild of the
/// toolbar ends by giving the toolbar the focus, so the keys the user
/// types next would miss the window the command came from. When the
/// window was the active one as the command began and is still shown at
/// its end, it asks for the focus again (requestActivation). A command
/// that closes the window leaves the focus alone.
class FocusKeeper {
  public:
    explicit FocusKeeper(QWidget *window);
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper &) = delete;
    FocusKeeper &operator=(const FocusKeeper &) = delete;

  private:
    QPointer<QWidget> m_window; // null when the window was not active
};

} // namespace platform
