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
        std::unique_ptr<xcb_query_extension_reply_t, decltype(&free)> input(
            xcb_query_extension_reply(c, xcb_query_extension(c, 15, "XInputExtension"), nullptr), &free);
        m_input = input && input->present ? input->major_opcode : 0;
        application->installNativeEventFilter(this);
    }
    ~PressWatch() override {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool pressOnItsWay() {
        const int server = serverButtons(m_c);
        const int unseen = server & ~toolkitButtons();
        // Buttons the server no longer holds are no one's any more.
        m_read &= server;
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
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event);
            noteRead(type == XCB_BUTTON_PRESS, press->detail);
            return false;
        }
        if (type == XCB_GE_GENERIC) {
            const auto *input = reinterpret_cast<const InputButtonEvent *>(event);
            if (m_input && input->extension == m_input &&
                (input->eventType == InputButtonPress || input->eventType == InputButtonRelease))
                noteRead(input->eventType == InputButtonPress, input->detail);
            return false;
        }
        if (type != XCB_CLIENT_MESSAGE)
            return false;
        const auto *answer = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (answer->window != m_window || answer->type != m_atom)
            return false;
        // Every press that came to the program before the question has been
        // read: one that was not read here, nor seen by the toolkit, was
        // another program's. One read but not yet handed to the toolkit's
        // widgets is still on its way.
        m_asked = false;
        m_elsewhere |= m_unseenWhenAsked & ~toolkitButtons() & ~m_read;
        return true;
    }

  private:
    // The head of an input extension (version 2) button event, as the X
    // protocol lays it out: the button is its detail.
    struct InputButtonEvent {
        uint8_t responseType;
        uint8_t extension;
        uint16_t sequence;
        uint32_t length;
        uint16_t eventType;
        uint16_t device;
        uint32_t time;
        uint32_t detail;
    };
    static constexpr uint16_t InputButtonPress = 4, InputButtonRelease = 5;

    // A press or release read from the server, on its way to the toolkit
    // (button 1 left, 2 middle, 3 right).
    void noteRead(bool pressed, uint32_t button) {
        const int bit = button == 1 ? 1 : button == 3 ? 2 : button == 2 ? 4 : 0;
        m_read = pressed ? (m_read | bit) : (m_read & ~bit);
    }

    xcb_connection_t *m_c;
    uint8_t m_input = 0; // the input extension's opcode, 0 where the server has none
    xcb_atom_t m_atom = XCB_ATOM_NONE;
    xcb_window_t m_window = XCB_NONE;
    bool m_asked = false;
    int m_unseenWhenAsked = 0;
    int m_read = 0;      // pressed, as read from the server here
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
