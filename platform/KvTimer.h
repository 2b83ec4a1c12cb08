#pragma once
// A timer with the toolkit's Interval/Enabled semantics: it ticks every
// Interval milliseconds while Enabled is true and Interval is above 0;
// setting either restarts the countdown. A tick that comes while the
// handler still runs (inside a DoEvents) is dropped, so a handler never
// re-enters itself. Tests call fire() instead of waiting.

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
    bool isTicking() const { return m_enabled && m_interval > 0; }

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
};

} // namespace platform
