#pragma once
// An invisible strip of the desktop that tells when the pointer reaches it:
// a toolbar that has moved out of the way learns that the pointer touches
// the screen's edge without asking the X server where the pointer is, so
// it costs nothing while the pointer is elsewhere.
//
// On X11 the strip is an input-only, override-redirect window selecting
// only EnterWindow; it is kept above other windows (raised again whenever
// the desktop's active window changes). Without an X11 connection (the
// offscreen platform) it is bookkeeping only, and tests call entered().
//
// While another program drags (a file from a file manager, text from a
// terminal), that program holds the pointer and the X server sends Enter
// events to it alone. The strip hears of such a drag through the drag
// protocol itself (XDND): it announces XdndAware, counts the drag's
// XdndEnter and XdndPosition as the pointer entering, and refuses every
// position, so the drag source looks for its target again at the next
// move, once whatever the strip brought back lies there.

#include <QAbstractNativeEventFilter>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <xcb/xcb.h>

namespace platform {

/// The XDND messages the strip takes part in, by their atoms.
struct XdndAtoms {
    uint32_t enter = 0, position = 0, status = 0, leave = 0, drop = 0, finished = 0;
};
/// The protocol's atoms on the connection `c`, asked for together.
XdndAtoms xdndAtoms(xcb_connection_t *c);

/// What the strip does with a client message of type `type` and data
/// `data` sent to it (window `strip`): whether the message is one of the
/// drag protocol's (`ours`), whether it counts as the pointer entering,
/// and the message it sends back, if any (`replyType` 0 for none), to the
/// drag source's window `replyTo`. A position is refused (no action, an
/// empty rectangle: the source asks again at every move); a drop, which a
/// source sends only after an acceptance, is finished as not taken.
struct XdndAnswer {
    bool ours = false;
    bool entered = false;
    uint32_t replyTo = 0;
    uint32_t replyType = 0;
    std::array<uint32_t, 5> replyData{};
};
XdndAnswer xdndAnswer(const XdndAtoms &atoms, uint32_t strip, uint32_t type, const std::array<uint32_t, 5> &data);

class PointerEdge : public QAbstractNativeEventFilter {
  public:
    /// `onEntered` runs from the event loop each time the pointer enters
    /// the strip while it is shown.
    explicit PointerEdge(std::function<void()> onEntered);
    ~PointerEdge() override;
    PointerEdge(const PointerEdge &) = delete;
    PointerEdge &operator=(const PointerEdge &) = delete;

    /// Places the strip over `desktopRect` (desktop pixels) and maps it on
    /// top; a pointer already inside counts as entering.
    void show(const QRect &desktopRect);
    /// Unmaps the strip; it reports nothing until shown again.
    void hide();
    bool isShown() const { return m_shown; }
    /// Where the strip was last placed (desktop pixels).
    QRect rect() const { return m_rect; }

    /// The pointer entered: runs the callback when the strip is shown.
    void entered();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

  private:
    void raise();
    bool clientMessage(const void *event);
    std::function<void()> m_onEntered;
    XdndAtoms m_xdnd;
    QRect m_rect;
    bool m_shown = false;
    quint32 m_window = 0;
    quint32 m_activeAtom = 0;
    bool m_filtering = false;
};

} // namespace platform
