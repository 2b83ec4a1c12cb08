#include "platform/PointerButtons.h"

#include "platform/XcbConnection.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace platform {

int mouseButtonsDown() {
    xcb_connection_t *c = xcbConnection();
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
