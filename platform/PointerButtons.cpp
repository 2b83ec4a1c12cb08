#include "platform/PointerButtons.h"

#include "platform/XcbConnection.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace platform {

namespace {

int buttonsOfMask(uint16_t mask) {
    return (mask & XCB_BUTTON_MASK_1 ? 1 : 0) | (mask & XCB_BUTTON_MASK_3 ? 2 : 0) |
           (mask & XCB_BUTTON_MASK_2 ? 4 : 0);
}

int toolkitButtons() {
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int serverButtons(xcb_connection_t *c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&free)> r(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &free);
    return r ? buttonsOfMask(r->mask) : 0;
}

// The question sent to the program itself through the server: a client
// message to an input-only window of its own, which comes back after every
// event the server sent the program before it. Owned by the application
// object, so it goes with the connection it is sent on.
class PressWatch final : public QObject, public QAbstractNativeEventFilter {
  public:
    PressWatch(QCoreApplication *application, xcb_connection_t *c) : QObject(application), m_c(c) {
        m_atom = xcbAtom(c, "_KORVANE_INPUT_HANDLED");
        m_window = xcb_generate_id(c);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        application->installNativeEventFilter(this);
    }
    ~PressWatch() override {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool pressOnItsWay() {
        const int unseen = serverButtons(m_c) & ~toolkitButtons();
        // Buttons the server no longer holds are no one's any more.
        m_elsewhere &= unseen;
        if ((unseen & ~m_elsewhere) == 0)
            return false;
        if (!m_asked) {
            // Everything the server sent before the query above comes
            // before the answer to this.
            xcb_client_message_event_t message;
            std::memset(&message, 0, sizeof message);
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = m_window;
            message.type = m_atom;
            xcb_send_event(m_c, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
            xcb_flush(m_c);
            m_asked = true;
            m_unseenWhenAsked = unseen;
        }
        return true;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *answer = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (answer->window != m_window || answer->type != m_atom)
            return false;
        // Every press that came to the program before the question has been
        // handled: one the toolkit has still not seen was another program's.
        m_asked = false;
        m_elsewhere |= m_unseenWhenAsked & ~toolkitButtons();
        return true;
    }

  private:
    xcb_connection_t *m_c;
    xcb_atom_t m_atom = XCB_ATOM_NONE;
    xcb_window_t m_window = XCB_NONE;
    bool m_asked = false;
    int m_unseenWhenAsked = 0;
    int m_elsewhere = 0; // held, pressed over another program's window
};

} // namespace

int mouseButtonsDown() {
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return toolkitButtons();
    return serverButtons(c);
}

bool pressOnItsWay() {
    static QPointer<PressWatch> watch;
    QCoreApplication *application = QCoreApplication::instance();
    xcb_connection_t *c = application ? xcbConnection() : nullptr;
    if (!c)
        return false;
    if (!watch)
        watch = new PressWatch(application, c);
    return watch->pressOnItsWay();
}

} // namespace platform
