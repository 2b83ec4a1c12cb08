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

#include <QAbstractNativeEventFilter>
#include <QRect>
#include <functional>
#include <memory>

namespace platform {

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
    std::function<void()> m_onEntered;
    QRect m_rect;
    bool m_shown = false;
    quint32 m_window = 0;
    quint32 m_activeAtom = 0;
    bool m_filtering = false;
};

} // namespace platform
