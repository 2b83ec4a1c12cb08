#include "platform/InputState.h"

#include "platform/XcbConnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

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
    static const bool watching = [] {
        // The request holds until the display makes that window the focus
        // window; what the toolkit reports before that may be stale (the
        // window being replaced, or none in between).
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow *focus) {
            if (g_pending && focus && g_pending->windowHandle() == focus)
                g_pending = nullptr;
        });
        return true;
    }();
    (void)watching;
    g_pending = window;
    g_pendingSince = monotonicSeconds();
    window->activateWindow();
    // A window placed outside the window manager takes the focus at once,
    // whatever the time of the last event the toolkit saw: with that older
    // time the X server ignores the request when the focus changed since
    // (a menu hidden and shown again in one go loses it so).
    if (xcb_connection_t *c = xcbConnection();
        c && window->isVisible() && window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

QWidget *activeWindow() {
    if (g_pending && (!g_pending->isVisible() || monotonicSeconds() - g_pendingSince > PendingLimit))
        g_pending = nullptr;
    return g_pending ? g_pending.data() : QApplication::activeWindow();
}

FocusKeeper::FocusKeeper(QWidget *window) {
    if (window && activeWindow() == window->window())
        m_window = window->window();
}

FocusKeeper::~FocusKeeper() {
    // The window asks even when the toolkit still names it active: the
    // display tells the toolkit of the focus the rebuild took only later.
    if (m_window && m_window->isVisible())
        requestActivation(m_window);
}

} // namespace platform
