#include "platform/PointerButtons.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace platform {

int mouseButtonsDown() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c) {
        const Qt::MouseButtons b = QGuiApplication::mouseButtons();
        return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&free)> r(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &free);
    if (!r)
        return 0;
    return (r->mask & XCB_BUTTON_MASK_1 ? 1 : 0) | (r->mask & XCB_BUTTON_MASK_3 ? 2 : 0) |
           (r->mask & XCB_BUTTON_MASK_2 ? 4 : 0);
}

} // namespace platform
