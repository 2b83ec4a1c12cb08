#pragma once
// The toolkit's own connection to the X server, for the few requests Qt
// has no call for (window properties, input-only windows, the pointer's
// buttons), and the one way atoms are interned over it.

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

class QByteArray;
class QWidget;

namespace platform {

/// A reply (or error) from the X server, freed as xcb wants.
struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, XcbFree>;

/// The connection the toolkit talks to the X server on; null when the
/// program runs on another platform (the unit tests' offscreen one).
xcb_connection_t *xcbConnection();

/// The atom named `name`; XCB_ATOM_NONE when the server gives none (with
/// `onlyIfExists`, when no client has interned it yet).
xcb_atom_t xcbAtom(xcb_connection_t *c, const char *name, bool onlyIfExists = false);
/// The atoms named `names`, in their order, asked for together: one round
/// trip for them all (XCB_ATOM_NONE for one the server gives none).
std::vector<xcb_atom_t> xcbAtoms(xcb_connection_t *c, std::initializer_list<const char *> names);

/// Whether `window` has its window on the display yet.
bool hasNativeWindow(const QWidget *window);
/// A native event a filter is handed, as a change of one of `window`'s own
/// properties; null for any other event, or while the window has none.
const xcb_property_notify_event_t *propertyChangeOf(const QByteArray &eventType, void *message,
                                                    const QWidget *window);

} // namespace platform
