#pragma once
// A timer with the toolkit's Interval/Enabled semantics: it ticks every
// Interval milliseconds while Enabled is true and Interval is above 0;
// setting either restarts the countdown. A tick that comes while the
// handler still runs (inside a DoEvents) is dropped, so a handler never
// re-enters itself. Tests call fire() instead of waiting.
//
// An owner whose tick found nothing left to follow lets the timer sleep:
// it then costs no wake-up at all until an event wakes it again (or
// Enabled or Interval is set), with its Enabled and Interval kept.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace platform {

class KvTimer : public QObject {
    Q_OBJECT
  public:
    explicit KvTimer(QObject *parent = nullptr);

    int Interval() const { return m_interval; }
    void setInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    /// True while the timer would tick on its own.
    bool isTicking() const { return m_enabled && m_interval > 0 && !m_sleeping; }

    /// Stops the ticks until wake(), setEnabled() or setInterval(); a
    /// sleeping timer does not fire. Enabled and Interval stay as they are.
    void sleep();
    /// Ends a sleep: the next tick comes one Interval from now. A timer
    /// that is awake keeps its countdown, so a stream of wakes (pointer
    /// moves) never postpones its tick.
    void wake();
    bool isSleeping() const { return m_sleeping; }

    /// Runs one tick now, as the event loop would: the handler runs when
    /// the timer is ticking and not already inside its handler. Returns
    /// whether it ran.
    bool fire();

    /// Whether timers tick on their own (the default). Unit tests switch
    /// this off for the whole process, so a tick happens only when the test
    /// calls fire(): a handler that pumps events can then never let a timer
    /// run behind the test's back, however slow the machine.
    static void setRealTicking(bool on);

    /// Free text the owner keeps with the timer (used as a message slot).
    QString Tag;

    /// The tick handler, such as the toolbar's Timer1_Timer.
    std::function<void()> onTimer;

  private:
    void restart();
    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = true;
    bool m_inHandler = false;
    bool m_sleeping = false;
};

} // namespace platform
