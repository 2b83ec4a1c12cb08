#include "platform/KvTimer.h"

namespace platform {

namespace {
bool g_realTicking = true;
}

void KvTimer::setRealTicking(bool on) { g_realTicking = on; }

KvTimer::KvTimer(QObject *parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { fire(); });
}

void KvTimer::setInterval(int ms) {
    m_interval = ms < 0 ? 0 : ms;
    m_sleeping = false;
    restart();
}

void KvTimer::setEnabled(bool enabled) {
    m_enabled = enabled;
    m_sleeping = false;
    restart();
}

void KvTimer::sleep() {
    m_sleeping = true;
    m_timer.stop();
}

void KvTimer::wake() {
    if (!m_sleeping)
        return;
    m_sleeping = false;
    restart();
}

void KvTimer::restart() {
    if (isTicking() && g_realTicking)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

bool KvTimer::fire() {
    if (!isTicking() || m_inHandler || !onTimer)
        return false;
    m_inHandler = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_inHandler};
    onTimer();
    return true;
}

} // namespace platform
