#include "platform/InputState.h"

#include <QApplication>
#include <QElapsedTimer>

namespace platform {
namespace {
std::function<double()> g_clock;
std::optional<QWidget *> g_active;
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

QWidget *activeWindow() { return g_active ? *g_active : QApplication::activeWindow(); }

void setActiveWindowForTest(std::optional<QWidget *> window) { g_active = window; }

} // namespace platform
