#pragma once
// The icon Library hands the chosen icon back to the window that asked for
// it, through that window itself: never by name, and never by loading a
// window that has closed meanwhile.
//
// An asker opens the Library and then names itself:
//     kv::openWindow(QStringLiteral("frmLibrary"));
//     kv::setIconAsker(this);
// A later asker takes over the hand-back. When the asker unloads it calls
//     kv::withdrawIconAsker(this);
//     kv::closeIconLibrary();
// so the Library never hands an icon to a window that is gone, and closes
// with the window that opened it. Header-only: every window library uses it
// without linking the Library's.

#include "app/Globals.h"

#include <QString>
#include <functional>

namespace kv {

/// A window that takes an icon from the icon Library.
class IconAsker {
  public:
    virtual ~IconAsker() = default;
    /// The Library's OK: `spec` is "\icons\" followed by the chosen icon's
    /// file name. The asker puts it into its Icon box, draws or applies it,
    /// and comes to the front with the focus.
    virtual void TakeLibraryIcon(const QString &spec) = 0;
};

namespace detail {
inline IconAsker *&currentIconAsker() {
    static IconAsker *asker = nullptr;
    return asker;
}
inline std::function<void()> &iconLibraryCloser() {
    static std::function<void()> closer;
    return closer;
}
} // namespace detail

/// Names the window that receives the Library's next OK (nullptr: none).
inline void setIconAsker(IconAsker *asker) { detail::currentIconAsker() = asker; }
/// The window that receives the Library's OK, or nullptr.
inline IconAsker *iconAsker() { return detail::currentIconAsker(); }
/// Forgets `asker` when it is the one named; an asker calls it as it unloads.
inline void withdrawIconAsker(IconAsker *asker) {
    if (detail::currentIconAsker() == asker)
        detail::currentIconAsker() = nullptr;
}

/// Installed by the Library's window library: how the Library unloads.
inline void setIconLibraryCloser(std::function<void()> closer) {
    detail::iconLibraryCloser() = std::move(closer);
}
/// Unloads the icon Library, visible or hidden, while it is loaded
/// (LibraryOpen); nothing otherwise.
inline void closeIconLibrary() {
    if (G().LibraryOpen == True && detail::iconLibraryCloser())
        detail::iconLibraryCloser()();
}

} // namespace kv
