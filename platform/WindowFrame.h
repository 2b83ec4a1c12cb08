#pragma once
// Korvane gives a window's size as its outer size, the window manager's
// frame and caption included, while the toolkit sizes the client area
// inside that frame. OuterFrame keeps a top-level window at a given outer
// size: it sizes the client from the frame the window manager really draws
// (_NET_FRAME_EXTENTS, read as soon as the window manager sets it), and
// from a usual frame until then.
//
// A fixed window also asks the window manager for a fixed frame: no resize
// handle and no maximise button (the Motif hints' functions and
// decorations), and a minimise button only where the window has one. Some
// window managers (openbox among them) keep their minimise button on every
// window whatever the hints say; a window that has none comes straight
// back when it is minimised all the same, since a dialog without a
// taskbar entry would otherwise be lost.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace platform {

/// The frame's width on each side of a window, in pixels.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const FrameExtents &) const = default;
};

/// The frame assumed until the window manager reports one: a 1-px border
/// and the caption of the screen metrics.
FrameExtents usualFrameExtents();

/// The client size inside `frame` of a window of outer size `outerPx`
/// (at least 1 x 1).
QSize clientSizeWithin(QSize outerPx, const FrameExtents &frame);

/// Motif hints bits (_MOTIF_WM_HINTS: flags, functions, decorations).
namespace mwm {
constexpr quint32 FlagFunctions = 1, FlagDecorations = 2;
constexpr quint32 FuncResize = 2, FuncMove = 4, FuncMinimize = 8, FuncMaximize = 16, FuncClose = 32;
constexpr quint32 DecorBorder = 2, DecorResizeH = 4, DecorTitle = 8, DecorMenu = 16, DecorMinimize = 32,
                  DecorMaximize = 64;
} // namespace mwm

class OuterFrame : public QObject, public QAbstractNativeEventFilter {
  public:
    enum Kind {
        FixedDialog,       // fixed size; close button only
        FixedNoControlBox, // fixed size; no buttons at all: only the dialog's own buttons end it
        FixedWithMinimise, // fixed size; minimise and close buttons
        Sizable,           // the user may resize it; only the first size is kept
    };
    OuterFrame(QWidget *window, Kind kind);
    ~OuterFrame() override;

    /// The outer size in pixels; sizes the client from the frame known now.
    void setOuterSize(QSize outerPx);
    /// The window's outer size now: its client and the frame known now.
    QSize outerSize() const;
    /// The frame reported by the window manager, or the usual one.
    FrameExtents frame() const { return m_frame; }
    bool frameReported() const { return m_reported; }

    /// The Motif hints (functions, decorations) this kind of window asks for.
    static quint32 functionsFor(Kind kind);
    static quint32 decorationsFor(Kind kind);

    /// The window manager framed the window with `extents`: the client is
    /// sized again so that the outer size stays (a sizable window only
    /// until the user resized it; a minimised one once it is normal again).
    void onFrameReported(const FrameExtents &extents);
    /// The window was minimised: a window without a minimise button comes back.
    void onMinimised();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void applyClientSize();
    void writeHints();
    QPointer<QWidget> m_window;
    Kind m_kind;
    QSize m_outer;
    QSize m_clientSet;          // the client size this object gave the window last
    bool m_sizePending = false; // a size to give once the window is no longer minimised
    FrameExtents m_frame;
    bool m_reported = false;
    quint32 m_extentsAtom = 0;
    quintptr m_hintedWindow = 0; // the native window the hints were written on
};

} // namespace platform
