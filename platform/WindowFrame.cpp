#include "platform/WindowFrame.h"

#include "platform/Twips.h"
#include "platform/XcbConnection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The four widths of _NET_FRAME_EXTENTS (left, right, top, bottom); false
// when the window manager has not set them (or they make no sense).
bool readExtents(xcb_connection_t *c, xcb_window_t window, xcb_atom_t atom, FrameExtents &out) {
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    bool ok = false;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // A frame wider than a few hundred pixels is no frame.
        if (std::all_of(v, v + 4, [](quint32 x) { return x < 512; })) {
            out = FrameExtents{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
            ok = true;
        }
    }
    std::free(reply);
    return ok;
}

} // namespace

FrameExtents usualFrameExtents() {
    return FrameExtents{1, 1, std::max(1, screenMetrics().titleBarHeightPx), 1};
}

QSize clientSizeWithin(QSize outerPx, const FrameExtents &frame) {
    return QSize(std::max(1, outerPx.width() - frame.left - frame.right),
                 std::max(1, outerPx.height() - frame.top - frame.bottom));
}

quint32 OuterFrame::functionsFor(Kind kind) {
    switch (kind) {
    case FixedDialog:
        return mwm::FuncMove | mwm::FuncClose;
    case FixedNoControlBox:
        return mwm::FuncMove;
    case FixedWithMinimise:
        return mwm::FuncMove | mwm::FuncMinimize | mwm::FuncClose;
    case Sizable:
        break;
    }
    return mwm::FuncMove | mwm::FuncResize | mwm::FuncMinimize | mwm::FuncMaximize | mwm::FuncClose;
}

quint32 OuterFrame::decorationsFor(Kind kind) {
    const quint32 base = mwm::DecorBorder | mwm::DecorTitle | mwm::DecorMenu;
    switch (kind) {
    case FixedDialog:
        return base;
    case FixedNoControlBox:
        return mwm::DecorBorder | mwm::DecorTitle;
    case FixedWithMinimise:
        return base | mwm::DecorMinimize;
    case Sizable:
        break;
    }
    return base | mwm::DecorResizeH | mwm::DecorMinimize | mwm::DecorMaximize;
}

OuterFrame::OuterFrame(QWidget *window, Kind kind)
    : QObject(window), m_window(window), m_kind(kind), m_frame(usualFrameExtents()) {
    window->installEventFilter(this);
    if (xcbConnection())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

OuterFrame::~OuterFrame() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void OuterFrame::setOuterSize(QSize outerPx) {
    m_outer = outerPx;
    applyClientSize();
}

QSize OuterFrame::outerSize() const {
    if (!m_window)
        return {};
    return QSize(m_window->width() + m_frame.left + m_frame.right,
                 m_window->height() + m_frame.top + m_frame.bottom);
}

void OuterFrame::applyClientSize() {
    if (!m_window || m_outer.isEmpty())
        return;
    // A minimised window is sized once it is normal again: the toolkit
    // takes a window it places out of the minimised state and maps it
    // again, which the window manager takes for a restore (a window
    // manager that frames a minimised window anew, as openbox does when it
    // handles a window taken down and mapped again late, would bring it
    // back on the screen).
    m_sizePending = m_window->isMinimized();
    if (m_sizePending)
        return;
    m_clientSet = clientSizeWithin(m_outer, m_frame);
    if (m_kind == Sizable)
        m_window->resize(m_clientSet);
    else
        m_window->setFixedSize(m_clientSet);
}

void OuterFrame::onFrameReported(const FrameExtents &extents) {
    const bool untouched = m_window && m_window->size() == m_clientSet;
    m_reported = true;
    if (extents == m_frame)
        return;
    m_frame = extents;
    // A sizable window the user has resized keeps the size they gave it.
    if (m_kind != Sizable || untouched)
        applyClientSize();
}

void OuterFrame::onMinimised() {
    if ((m_kind != FixedDialog && m_kind != FixedNoControlBox) || !m_window)
        return;
    // From the event loop: the window manager finishes its minimising first.
    QTimer::singleShot(0, m_window, [w = m_window] {
        if (w && w->isVisible() && w->isMinimized()) {
            w->showNormal();
            w->raise();
            w->activateWindow();
        }
    });
}

void OuterFrame::writeHints() {
    xcb_connection_t *c = xcbConnection();
    if (!c || !hasNativeWindow(m_window) || m_window->winId() == m_hintedWindow)
        return;
    // Written once per native window, after the toolkit's own hints, which
    // it sets when it creates the window: the window manager reads them
    // when the window is mapped, and they stay while it is hidden. Written
    // again at a later showing, they would reach the window manager while
    // it may still be taking the window down (a window hidden and shown
    // minimised at once would come back normal).
    m_hintedWindow = m_window->winId();
    const quint32 hints[5] = {mwm::FlagFunctions | mwm::FlagDecorations, functionsFor(m_kind),
                              decorationsFor(m_kind), 0, 0};
    const xcb_atom_t atom = xcbAtom(c, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(m_window->winId()), atom, atom, 32, 5, hints);
    if (m_extentsAtom == 0)
        m_extentsAtom = xcbAtom(c, "_NET_FRAME_EXTENTS");
    FrameExtents known;
    if (m_extentsAtom && readExtents(c, xcb_window_t(m_window->winId()), m_extentsAtom, known))
        onFrameReported(known);
}

bool OuterFrame::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window) {
        if (event->type() == QEvent::Show)
            writeHints(); // before the window is mapped
        else if (event->type() == QEvent::WindowStateChange && m_window->isMinimized())
            onMinimised();
        else if (event->type() == QEvent::WindowStateChange && m_sizePending)
            applyClientSize();
    }
    return false;
}

bool OuterFrame::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    const xcb_property_notify_event_t *pn = propertyChangeOf(eventType, message, m_window);
    if (!pn || pn->state != XCB_PROPERTY_NEW_VALUE)
        return false;
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return false;
    if (m_extentsAtom == 0)
        m_extentsAtom = xcbAtom(c, "_NET_FRAME_EXTENTS");
    FrameExtents extents;
    // Watched, never consumed: the toolkit reads the frame too.
    // Sized from the event loop, not from inside the toolkit's event handling.
    if (pn->atom == m_extentsAtom && readExtents(c, pn->window, m_extentsAtom, extents))
        QMetaObject::invokeMethod(
            this, [this, extents] { onFrameReported(extents); }, Qt::QueuedConnection);
    return false;
}

} // namespace platform
