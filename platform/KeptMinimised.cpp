#include "platform/KeptMinimised.h"

#include "platform/XcbConnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <cstring>
#include <xcb/xcb.h>

namespace platform {

// ---- the rule ---------------------------------------------------------------

void MinimiseRule::asked() {
    m_minimised = true;
    m_iconicSeen = false;
    m_asksAgain = 0;
}

void MinimiseRule::letGo() {
    m_minimised = false;
    m_iconicSeen = false;
}

MinimiseRule::Step MinimiseRule::windowManagerState(quint32 state) {
    if (!m_minimised)
        return Step::None;
    switch (state) {
    case wmstate::Iconic:
        m_iconicSeen = true;
        return Step::None;
    case wmstate::Withdrawn:
        // The window manager let the window go (the program took it down
        // and maps it again): its next state comes from a mapping again,
        // which may be normal before it reads the iconic request.
        m_iconicSeen = false;
        return Step::None;
    case wmstate::Normal:
        if (m_iconicSeen) {
            // Only the user brings an iconic window back (the taskbar, a
            // pager): let it be.
            m_minimised = false;
            m_iconicSeen = false;
            return Step::Restored;
        }
        if (m_asksAgain >= MaxAsksAgain)
            return Step::None;
        ++m_asksAgain;
        return Step::AskAgain;
    default:
        return Step::None;
    }
}

// ---- the window -------------------------------------------------------------

bool askIconic(const QWidget &window) {
    xcb_connection_t *c = xcbConnection();
    if (!c || !hasNativeWindow(&window))
        return false;
    const xcb_atom_t changeState = xcbAtom(c, "WM_CHANGE_STATE");
    if (changeState == XCB_ATOM_NONE)
        return false;
    // A client asks for the iconic state with this message (ICCCM) to the
    // root window, which the window manager reads.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.winId());
    event.type = changeState;
    event.data.data32[0] = wmstate::Iconic;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    return true;
}

KeptMinimised::KeptMinimised(QWidget *window) : QObject(window), m_window(window) {
    // The toolkit may report a window that stays in the taskbar as normal,
    // and the other way round; on X11 the window manager's WM_STATE alone
    // tells where the window stands.
    askAgain = [this] {
        if (m_window)
            askIconic(*m_window);
    };
    window->installEventFilter(this);
    if (xcbConnection()) {
        m_watched = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

KeptMinimised::~KeptMinimised() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void KeptMinimised::minimise() {
    if (!m_window)
        return;
    m_rule.asked();
    const bool shown = m_window->isVisible();
    const bool minimisedAlready = m_window->isMinimized();
    // The toolkit places the native window of a hidden window placed since
    // it was last shown as it maps it, and placing a window takes it out
    // of the minimised state: it would be mapped normal, or made iconic and
    // restored at once. It is placed here, before it is shown.
    if (QWindow *handle = m_window->windowHandle(); handle && !shown) {
        if (m_window->testAttribute(Qt::WA_Moved))
            handle->setGeometry(m_window->geometry());
        else
            handle->resize(m_window->size()); // the window manager places it
    }
    m_minimising = true;
    m_window->showMinimized();
    m_minimising = false;
    // A shown window the toolkit already takes for minimised is asked
    // nothing by it: the request goes out here.
    if (shown && minimisedAlready && askAgain)
        askAgain();
}

void KeptMinimised::showNormal() {
    m_rule.letGo();
    if (!m_window)
        return;
    const bool shown = m_window->isVisible();
    m_window->showNormal();
    // The toolkit asks nothing for a window it already takes for normal,
    // which the window manager may still hold iconic: mapping an iconic
    // window is the ICCCM request for the normal state, and a window that
    // is mapped already is left as it is.
    if (shown)
        if (xcb_connection_t *c = xcbConnection(); c && hasNativeWindow(m_window)) {
            xcb_map_window(c, xcb_window_t(m_window->winId()));
            xcb_flush(c);
        }
}

void KeptMinimised::hide() {
    m_rule.letGo();
    if (m_window)
        m_window->hide();
}

void KeptMinimised::windowManagerState(quint32 state) {
    switch (m_rule.windowManagerState(state)) {
    case MinimiseRule::Step::None:
        break;
    case MinimiseRule::Step::AskAgain:
        // From the event loop, not inside the native dispatch; a window the
        // program restored or hid meanwhile is asked nothing.
        QTimer::singleShot(0, this, [this] {
            if (m_rule.minimised() && !m_rule.iconicSeen() && askAgain)
                askAgain();
        });
        break;
    case MinimiseRule::Step::Restored:
        restoredByUser();
        break;
    }
}

void KeptMinimised::restoredByUser() {
    // The handler may hide this very window: it runs from the event loop.
    QTimer::singleShot(0, this, [this] {
        if (onRestored)
            onRestored();
    });
}

bool KeptMinimised::eventFilter(QObject *watched, QEvent *event) {
    // Without the window manager's state (another platform than X11), the
    // toolkit's state change from minimised to normal is the restore.
    if (watched == m_window && !m_watched && !m_minimising && event->type() == QEvent::WindowStateChange &&
        m_rule.minimised()) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !(m_window->windowState() & Qt::WindowMinimized)) {
            m_rule.letGo();
            restoredByUser();
        }
    }
    return false;
}

bool KeptMinimised::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    const xcb_property_notify_event_t *pn = propertyChangeOf(eventType, message, m_window);
    if (!pn)
        return false;
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return false;
    if (m_wmStateAtom == 0)
        m_wmStateAtom = xcbAtom(c, "WM_STATE");
    if (pn->atom != m_wmStateAtom)
        return false;
    // Watched, never consumed: the toolkit reads WM_STATE too. The value
    // is read as the window manager left it; a removed one is withdrawn.
    quint32 state = wmstate::Withdrawn;
    if (pn->state == XCB_PROPERTY_NEW_VALUE) {
        XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, pn->window, m_wmStateAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr));
        if (!r || r->type == XCB_ATOM_NONE || xcb_get_property_value_length(r.get()) < 4)
            return false;
        std::memcpy(&state, xcb_get_property_value(r.get()), 4);
    }
    windowManagerState(state);
    return false;
}

} // namespace platform
