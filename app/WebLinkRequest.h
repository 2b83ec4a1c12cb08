#pragma once
// A web address dropped on the toolbar or into an open menu waits here until
// a timer tick finishes it: the drop handler only copies the data and
// returns; the Web Link dialog (or, while option 18 is "1", the direct
// store) runs afterwards from the event loop.
//
// The request carries its own target, captured at the drop: a pop-up
// command or another drag between the drop and the tick changes the shared
// context item, never where this link goes.
//     drop:  kv::setPendingWebLink(request);
//     tick:  if (kv::hasPendingWebLink()) kv::openWindow(QStringLiteral("frmWebLink"));
// Header-only, so the toolbar and the menu window use it without linking
// the dialog's library.

#include "app/MenuRecord.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

struct WebLinkRequest {
    enum class Target {
        MenuItem,        // into an open menu, before the item under the pointer
        SingleButton,    // a new single button before the one under the pointer
        NewSingleButton, // a new single button past the last one
        MenuButton,      // appended to the end of menu button n's menu
    };
    Target target = Target::MenuButton;
    QString title;   // proposed title
    QString address; // the dropped address
    // The target, as it was at the drop:
    QString contextKey;   // MenuItem: the menu key ("F3"); SingleButton: "SingleButtons"
    QString file;         // MenuItem, SingleButton, MenuButton: the file; NewSingleButton: the folder
    int16_t record = 0;   // MenuItem: the record the link goes before (a listed item's number:
                          // before its folder entry, while that record is still `entry`)
    MenuRecord entry{};   // MenuItem: a listed item's folder entry, as its menu listed it
    int buttonNumber = 0; // MenuButton: n, the menu key being "F" and n
};

namespace detail {
inline std::optional<WebLinkRequest> &pendingWebLink() {
    static std::optional<WebLinkRequest> pending;
    return pending;
}
} // namespace detail

/// A drop handler's hand-over; a newer drop replaces an unfinished one.
inline void setPendingWebLink(const WebLinkRequest &request) { detail::pendingWebLink() = request; }
inline bool hasPendingWebLink() { return detail::pendingWebLink().has_value(); }
/// The waiting request, which is no longer waiting afterwards.
inline std::optional<WebLinkRequest> takePendingWebLink() {
    std::optional<WebLinkRequest> request;
    request.swap(detail::pendingWebLink());
    return request;
}

} // namespace kv
