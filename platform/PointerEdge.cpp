/*
 * Keeps an input-only window over a strip of the desktop and turns what the X server sends it into
 * the `onEntered` callback. On its first use, show() creates the window, watches the root's
 * properties, announces XdndAware and installs the object as a native event filter; later calls
 * only move the window, and every call raises it. nativeEventFilter() sends Enter events to
 * entered() and client messages to clientMessage(), which asks xdndAnswer() what to reply and
 * whether the message counts as entering. A change of `_NET_ACTIVE_WINDOW` raises the strip again.
 * Without a connection, show() and hide() only keep `m_rect` and `m_shown`.
 */
#include "platform/PointerEdge.h"

#include "platform/XcbConnection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace platform {

namespace {

xcb_window_t rootOf(xcb_connection_t *c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The drag protocol's version the strip announces.
constexpr uint32_t XdndVersion = 5;

} // namespace

XdndAtoms xdndAtoms(xcb_connection_t *c) {
    // The names are given in the order of XdndAtoms' fields, so `a[i]` fills the field of the same
    // name.
    const std::vector<xcb_atom_t> a =
        xcbAtoms(c, {"XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished"});
    return {a[0], a[1], a[2], a[3], a[4], a[5]};
}

XdndAnswer xdndAnswer(const XdndAtoms &atoms, uint32_t strip, uint32_t type, const std::array<uint32_t, 5> &data) {
    XdndAnswer answer;
    // An atom that came back as 0 would match a type of 0, so such a message is never counted as
    // ours.
    if (type == 0)
        return answer;
    // Word 0 of every XDND message is the source's window, where any reply goes.
    const uint32_t source = data[0];
    if (type == atoms.enter) {
        answer.ours = answer.entered = true;
    } else if (type == atoms.position) {
        answer.ours = answer.entered = true;
        // Refused: no acceptance, an empty rectangle, no action.
        answer.replyTo = source;
        answer.replyType = atoms.status;
        // Flags 0 means not accepted. For example, a Position from source 0x400001 is answered by
        // XdndStatus sent to 0x400001 with {strip, 0, 0, 0, 0}.
        answer.replyData = {strip, 0, 0, 0, 0};
    } else if (type == atoms.leave) {
        answer.ours = true;
    } else if (type == atoms.drop) {
        answer.ours = true;
        // Nothing was taken.
        answer.replyTo = source;
        answer.replyType = atoms.finished;
        // Flags 0 tell the source the drop was not taken.
        answer.replyData = {strip, 0, 0, 0, 0};
    }
    return answer;
}

PointerEdge::PointerEdge(std::function<void()> onEntered) : m_onEntered(std::move(onEntered)) {}

PointerEdge::~PointerEdge() {
    // The filter was installed only together with the window, so only then is it removed.
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (xcb_connection_t *c = m_window ? xcbConnection() : nullptr) {
        xcb_destroy_window(c, m_window);
        xcb_flush(c);
    }
}

void PointerEdge::show(const QRect &desktopRect) {
    // An empty rectangle hides the strip instead of placing a window of no size.
    if (desktopRect.isEmpty()) {
        hide();
        return;
    }
    // Compared before `m_rect` is overwritten, so an unchanged rectangle sends no configure
    // request.
    const bool moved = desktopRect != m_rect;
    m_rect = desktopRect;
    xcb_connection_t *c = xcbConnection();
    if (!c) {
        // Offscreen there is only bookkeeping; tests call entered() themselves.
        m_shown = true;
        return;
    }
    const xcb_window_t root = rootOf(c);
    if (!m_window) {
        m_window = xcb_generate_id(c);
        // Input only: nothing is drawn, and only the pointer's entering is
        // asked for, so motion over the strip wakes nobody.
        const uint32_t values[] = {1, XCB_EVENT_MASK_ENTER_WINDOW};
        // XCB takes the values in the order of the mask's bits: override-redirect (1) comes before
        // the event mask.
        xcb_create_window(c, 0, m_window, root, int16_t(m_rect.x()), int16_t(m_rect.y()),
                          uint16_t(m_rect.width()), uint16_t(m_rect.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        // The desktop's active window is watched on the root window, to
        // raise the strip above a window the window manager raises. The
        // toolkit's own mask on the root is kept.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attrs(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr), &free);
        // The toolkit's mask is extended rather than replaced, and left alone when it already
        // holds PROPERTY_CHANGE.
        if (attrs && !(attrs->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            const uint32_t mask = attrs->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        }
        m_activeAtom = xcbAtom(c, "_NET_ACTIVE_WINDOW");
        // Drags of other programs reach the strip through the drag
        // protocol; it takes part only to hear of them.
        m_xdnd = xdndAtoms(c);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, xcbAtom(c, "XdndAware"), XCB_ATOM_ATOM, 32, 1,
                            &XdndVersion);
        // Installed only after `m_window` is set; until then the filter passes every event on.
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    } else if (moved) {
        const uint32_t geometry[] = {uint32_t(m_rect.x()), uint32_t(m_rect.y()), uint32_t(m_rect.width()),
                                     uint32_t(m_rect.height())};
        xcb_configure_window(c, m_window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             geometry);
    }
    // Raised on every show, since other windows may have been stacked over the strip meanwhile.
    raise();
    // Mapped only when hidden; a second show while shown only moves and raises it.
    if (!m_shown)
        xcb_map_window(c, m_window);
    m_shown = true;
    xcb_flush(c);
}

void PointerEdge::hide() {
    // A second hide sends nothing.
    if (!m_shown)
        return;
    m_shown = false;
    if (xcb_connection_t *c = m_window ? xcbConnection() : nullptr) {
        xcb_unmap_window(c, m_window);
        xcb_flush(c);
    }
}

void PointerEdge::raise() {
    if (xcb_connection_t *c = m_window ? xcbConnection() : nullptr) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
}

void PointerEdge::entered() {
    // An Enter queued before hide() arrives after `m_shown` went false and is dropped here.
    if (m_shown && m_onEntered)
        m_onEntered();
}

bool PointerEdge::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_ENTER_NOTIFY:
        // Enter events for other windows go on to the toolkit.
        if (reinterpret_cast<xcb_enter_notify_event_t *>(event)->event != m_window)
            return false;
        entered();
        return true;
    case XCB_CLIENT_MESSAGE:
        return clientMessage(event);
    case XCB_PROPERTY_NOTIFY: {
        // Watched, never consumed: the toolkit follows the active window too.
        auto *pn = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (m_shown && m_activeAtom && pn->atom == m_activeAtom)
            if (xcb_connection_t *c = xcbConnection()) {
                // raise() does not flush, so the request is flushed here.
                raise();
                xcb_flush(c);
            }
        return false;
    }
    default:
        return false;
    }
}

bool PointerEdge::clientMessage(const void *message) {
    const auto *event = static_cast<const xcb_client_message_event_t *>(message);
    // XDND messages carry five 32-bit words; anything else is left to the toolkit.
    if (event->window != m_window || event->format != 32)
        return false;
    std::array<uint32_t, 5> data{};
    std::copy(event->data.data32, event->data.data32 + 5, data.begin());
    const XdndAnswer answer = xdndAnswer(m_xdnd, m_window, event->type, data);
    if (!answer.ours)
        return false;
    // Enter and Leave need no reply, so nothing is sent for them.
    if (answer.replyType != 0 && answer.replyTo != 0)
        if (xcb_connection_t *c = xcbConnection()) {
            xcb_client_message_event_t reply{};
            reply.response_type = XCB_CLIENT_MESSAGE;
            reply.format = 32;
            reply.window = answer.replyTo;
            reply.type = answer.replyType;
            std::copy(answer.replyData.begin(), answer.replyData.end(), reply.data.data32);
            // With no event mask, the message goes to the client that made the source window.
            xcb_send_event(c, false, answer.replyTo, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&reply));
            xcb_flush(c);
        }
    // Runs after the reply is flushed, so the callback cannot hold the source's answer back.
    if (answer.entered)
        entered();
    return true;
}

} // namespace platform
