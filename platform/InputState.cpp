#include "platform/InputState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace platform {
namespace {
std::function<double()> g_clock;
QPointer<QWidget> g_pending; // asked to become active, not yet confirmed
double g_pendingSince = 0;
constexpr double PendingLimit = 0.5; // seconds
} // namespace

double monotonicSeconds() {
    if (g_clock)
        return g_clock();
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return 1.0 + double(started.nsecsElapsed()) / 1e9;
}

void setMonotonicClockForTest(std::function<double()> clock) { g_clock = std::move(clock); }

void requestActivation(QWidget *window) {
    if (!window)
        return;
    window = window->window();
    window->activateWindow();
    g_pending = QApplication::activeWindow() == window ? nullptr : window;
    g_pendingSince = monotonicSeconds();
}

QWidget *activeWindow() {
    QWidget *actual = QApplication::activeWindow();
    if (g_pending) {
        if (actual == g_pending || !g_pending->isVisible() ||
            monotonicSeconds() - g_pendingSince > PendingLimit)
            g_pending = nullptr;
        else
            return g_pending;
    }
    return actual;
}

} // namespace platform
