#include "platform/AppBar.h"

#include "platform/Twips.h"
#include "platform/X11Windows.h"
#include "platform/XcbConnection.h"

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace platform {

namespace {

class X11AppBars final : public AppBars {
  public:
    bool newBar(QWidget &window) override {
        xcb_connection_t *c = xcbConnection();
        if (!c)
            return false;
        // A dock window: no frame, no focus, never in a taskbar or a
        // pager, and it takes no input (it lies under the toolbar anyway).
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.setAttribute(Qt::WA_TransparentForMouseEvents);
        window.setGeometry(onDesktop(QRect(0, 0, 1, 1)));
        const auto id = xcb_window_t(window.winId());
        if (!id)
            return false;
        // The type is written here, on the native window: the toolkit's
        // dock attribute, set before that window exists, never reaches the
        // server, and the window would be listed as a normal one (a blank
        // entry in every task list for as long as the bar stands).
        const xcb_atom_t dock = xcbAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, xcbAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &dock);
        xcb_flush(c);
        return true;
    }

    bool setTopBand(QWidget &window, int widthPx, int heightPx) override {
        xcb_connection_t *c = xcbConnection();
        if (!c || widthPx <= 0 || heightPx < 0)
            return false;
        const auto id = xcb_window_t(window.winId());
        const std::array<uint32_t, 12> partial = topBandStruts(widthPx, heightPx);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, xcbAtom(c, "_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, uint32_t(partial.size()), partial.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, xcbAtom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32,
                            4, partial.data());
        xcb_flush(c);
        // The band is the toolbar's, and the toolbar stands on every
        // workspace: so does the band, or maximised windows on the other
        // workspaces would lie under the strip.
        if (!window.isVisible())
            keepOutOfTaskLists(window, Workspaces::All);
        window.show();
        return true;
    }

    void removeBar(QWidget &window) override {
        xcb_connection_t *c = xcbConnection();
        if (c && window.internalWinId()) {
            const auto id = xcb_window_t(window.winId());
            xcb_delete_property(c, id, xcbAtom(c, "_NET_WM_STRUT_PARTIAL"));
            xcb_delete_property(c, id, xcbAtom(c, "_NET_WM_STRUT"));
            xcb_flush(c);
        }
        window.hide();
    }

    std::optional<bool> strutsSupported() override {
        xcb_connection_t *c = xcbConnection();
        if (!c)
            return std::nullopt;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_atom_t supported = xcbAtom(c, "_NET_SUPPORTED");
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
                                   nullptr),
            &free);
        if (!r || r->type != XCB_ATOM_ATOM || r->format != 32)
            return std::nullopt;
        const xcb_atom_t partial = xcbAtom(c, "_NET_WM_STRUT_PARTIAL");
        const xcb_atom_t strut = xcbAtom(c, "_NET_WM_STRUT");
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
        const int n = xcb_get_property_value_length(r.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < n; ++i)
            if (atoms[i] == partial || atoms[i] == strut)
                return true;
        return false;
    }
};

AppBars *g_override = nullptr;

} // namespace

std::array<uint32_t, 12> topBandStruts(int widthPx, int heightPx) {
    const ScreenMetrics &m = screenMetrics();
    const auto left = uint32_t(m.screenLeftPx);
    // left, right, top, bottom, then the start and end of each band:
    // left y, right y, top x, bottom x.
    return {0, 0,    uint32_t(m.screenTopPx + heightPx),     0, 0, 0, 0,
            0, left, uint32_t(m.screenLeftPx + widthPx - 1), 0, 0};
}

AppBars &appBars() {
    static X11AppBars x11;
    return g_override ? *g_override : x11;
}

void setAppBars(AppBars *bars) { g_override = bars; }

} // namespace platform
