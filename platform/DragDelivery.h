#pragma once
// The drag messages other programs send to the toolkit's windows (XDND),
// handed to the toolkit in the order they were sent, each position
// answered in the name of the window it was sent to, and each drop at the
// place the pointer was let go.
//
// The toolkit takes a position together with every later position waiting
// in its queue, whichever window each was sent to and whatever leave and
// entry lie between, and answers only the last, as the window of the first.
// While the program lags behind a drag that crosses from one of its windows
// into another (the toolbar and the menu it opened), the position sent to
// the window entered is answered in the name of the window left, before
// that window's leave. The source takes that for a late answer and ignores
// it: it waits for an answer from the window it is over, sends that window
// nothing more until the pointer moves away, and the toolkit's drag stays
// with the window left, so a drop that comes now goes there and is
// refused. The watch sees the toolkit answer a position at another place
// than the one it took, and hands the position it answered back to the
// toolkit, sent to the window at that place, right after that window's
// entry; what came after that entry waits behind it, each message sent
// back to the program in turn, so the toolkit meets the drag as it went:
// leave, entry, position, drop.
//
// A drop carries no place: the toolkit drops at the last position it took.
// A source sends a position only when the pointer moves after an answer,
// and while the program lags it has sent none since the first place the
// pointer reached in the window (the menu's edge, as the pointer comes
// down from the toolbar); the pointer moved on to an item, stood still and
// was let go on it. The X server tells where: as the source ends its hold
// of the pointer, before the drop, the window under the pointer hears the
// pointer enter it (an EnterNotify of mode Ungrab). Where that is not the
// place of the toolkit's drag, the toolkit is handed a position there
// first, and the drop lands where the person let it go.
//
// Nor is a position answered for a place the program's lag left behind:
// as the toolkit answers a position, the pointer may be elsewhere in the
// same window (it went on while the program lagged, and the source sends
// nothing more until it has the answer and the pointer moves again). The
// toolkit's drag events then tell the pointer's place, so the highlight and
// the answer are for where the drag is, and a drop let go there without a
// move in between is one the source sends.

#include "platform/PointerEdge.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class QMimeData;

namespace platform {

/// A drag message as sent: the window it was sent to, its type (an atom of
/// XdndAtoms) and its data.
struct XdndMessage {
    uint32_t window = 0;
    uint32_t type = 0;
    std::array<uint32_t, 5> data{};
    bool operator==(const XdndMessage &) const = default;
};

/// The order the toolkit meets a drag's messages in (no X server needed).
class XdndDelivery {
  public:
    explicit XdndDelivery(const XdndAtoms &atoms) : m_atoms(atoms) {}

    /// A drag message for one of the toolkit's windows, as the display
    /// hands it over (one sent back by nextToSend() included): true when the
    /// toolkit takes it now, false when it waits behind those sent back
    /// before it, or behind a position at the place the pointer was let go
    /// (it is sent back in its turn).
    bool take(const XdndMessage &message);
    /// While taking the position `taken`, the toolkit answered the drag at
    /// `point` (root pixels, packed as a position's: x << 16 | y), another
    /// place, where the drag's target is `windowAtPoint` (0: none of the
    /// toolkit's): that position is owed to that window, after its entry.
    void answeredElsewhere(const XdndMessage &taken, uint32_t point, uint32_t windowAtPoint);
    /// The X server let the pointer go over `window`, one of the toolkit's,
    /// at `point` (root pixels, packed as a position's): a drag source ended
    /// its hold of the pointer there. A drop that follows for that window
    /// is handed to the toolkit after a position there.
    void pointerLetGo(uint32_t window, uint32_t point);
    /// The message to send back to the program now: the first of those
    /// waiting, once the one sent before has come back.
    std::optional<XdndMessage> nextToSend();
    /// Whether nextToSend() has a message now.
    bool sendDue() const { return !m_sent && !m_waiting.empty(); }
    /// Whether `message` is the one sent back and not yet come back: it
    /// comes back whatever became of its window, and the next waits for it.
    bool onItsWayBack(const XdndMessage &message) const { return m_sent && message == m_waiting.front(); }

  private:
    // A window of the toolkit's and a place on the screen (packed).
    struct Place {
        uint32_t window = 0, point = 0;
        bool operator==(const Place &) const = default;
    };
    bool isEnterOf(const XdndMessage &m, uint32_t window) const {
        return m.type == m_atoms.enter && m.window == window;
    }
    void takenNow(const XdndMessage &m);
    std::optional<XdndMessage> positionBefore(const XdndMessage &drop);
    XdndAtoms m_atoms;
    std::deque<XdndMessage> m_waiting; // in order; the first is on its way back once sent
    bool m_sent = false;
    std::optional<XdndMessage> m_owed; // a position answered elsewhere, for its window's entry
    std::optional<Place> m_toolkitAt;  // where the toolkit's drag stands: the last position it took
    std::optional<Place> m_letGo;      // where the pointer was let go, since the source's last message
    uint32_t m_action = 0;             // the action the source asked for at its last position
};

/// Watches the toolkit's drags on the program's X connection (XdndDelivery);
/// `entered` runs as the toolkit takes a drag's entry into one of its
/// windows (the toolkit itself tells of the entry only with the position
/// that follows, which a source that lags may never send before its drop).
/// `misplaced` runs with the drag's data as the toolkit answers a position
/// at another place than the one it took (the position it answered is
/// handed back later, after its window's entry): the data can be read then
/// and only then. A source hands its data over only to a request stamped
/// with the time of the last position it sent, which the toolkit holds
/// while it answers that position; the position handed back carries the
/// time of the one the toolkit took first, which is older.
/// Returns false without an X11 display; a second call changes nothing.
bool watchDragDelivery(std::function<void()> entered, std::function<void(const QMimeData &)> misplaced = {});

} // namespace platform
