/*
 * Reaches the X server through the connection Qt's X11 native interface holds, interns atoms over
 * it, and picks out of the native events a filter receives the property changes aimed at one
 * widget's own window. xcbAtoms sends every intern request before waiting on any reply, so a batch
 * costs one round trip. Each reply is released with std::free.
 */
#include "platform/XcbConnection.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

xcb_connection_t *xcbConnection() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t xcbAtom(xcb_connection_t *c, const char *name, bool onlyIfExists) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, onlyIfExists, uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<xcb_atom_t> xcbAtoms(xcb_connection_t *c, std::initializer_list<const char *> names) {
    std::vector<xcb_intern_atom_cookie_t> asked;
    asked.reserve(names.size());
    for (const char *name : names)
        asked.push_back(xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(asked.size());
    // Replies are collected only after all requests are out, and in the order of `names`, so entry
    // i of the result always belongs to the i-th name.
    for (const xcb_intern_atom_cookie_t cookie : asked) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return atoms;
}

bool hasNativeWindow(const QWidget *window) {
    return window && window->testAttribute(Qt::WA_WState_Created);
}

const xcb_property_notify_event_t *propertyChangeOf(const QByteArray &eventType, void *message,
                                                    const QWidget *window) {
    if (eventType != "xcb_generic_event_t" || !hasNativeWindow(window))
        return nullptr;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit of response_type marks an event another client sent with SendEvent; masking it
    // with 0x7f lets such a PropertyNotify through as well.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return nullptr;
    const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    // The window check above runs first, so winId is read only for a widget whose native window
    // already exists.
    return change->window == xcb_window_t(window->winId()) ? change : nullptr;
}

} // namespace platform
