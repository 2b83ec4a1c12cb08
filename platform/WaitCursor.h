#pragma once
// The hourglass while the program works, put back however the work ends
// (a return, an exception). Two kinds, for two kinds of work.

#include <QElapsedTimer>
#include <QGuiApplication>

namespace platform {

/// The hourglass from now until the end of the scope.
class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

/// The hourglass for work that is often quick: it shows only once a call
/// of step() finds the work has taken `afterMs` (showing it for a few
/// milliseconds would cost more than the work), and goes at the end of the
/// scope if it came.
class DelayedWaitCursor {
  public:
    explicit DelayedWaitCursor(qint64 afterMs) : m_afterMs(afterMs) { m_started.start(); }
    ~DelayedWaitCursor() {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    DelayedWaitCursor(const DelayedWaitCursor &) = delete;
    DelayedWaitCursor &operator=(const DelayedWaitCursor &) = delete;
    /// A step of the work is done: the hourglass shows when it is time.
    void step() {
        if (!m_shown && m_started.elapsed() >= m_afterMs) {
            m_shown = true;
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    bool shown() const { return m_shown; }

  private:
    QElapsedTimer m_started;
    qint64 m_afterMs;
    bool m_shown = false;
};

} // namespace platform
