#include "platform/DragDelivery.h"

#include "platform/XcbConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <xcb/xcb.h>

namespace platform {

bool XdndDelivery::take(const XdndMessage &message) {
    if (onItsWayBack(message)) {
        // Back from its way round: the toolkit's turn.
        m_waiting.pop_front();
        m_sent = false;
        takenNow(message);
        return true;
    }
    // The source sent this after the pointer was let go: that was no drop's
    // release (a drag cancelled, a new drag), or the source tells the
    // place itself.
    if (message.type != m_atoms.drop)
        m_letGo.reset();
    if (message.type == m_atoms.position)
        m_action = message.data[4];
    if (m_owed) {
        if (isEnterOf(message, m_owed->window)) {
            // The position owed follows its window's entry, as the source
            // sent it.
            const bool now = m_waiting.empty();
            if (!now)
                m_waiting.push_back(message);
            else
                takenNow(message);
            m_waiting.push_back(*std::exchange(m_owed, std::nullopt));
            return now;
        }
        // Every position waiting in the toolkit's queue went into the one
        // it answered: a position or a drop that comes before that window's
        // entry came after the position owed, and that window was never
        // entered after it (nothing answered elsewhere was owed to it).
        if (message.type == m_atoms.position || message.type == m_atoms.drop)
            m_owed.reset();
    }
    if (message.type == m_atoms.drop) {
        if (std::optional<XdndMessage> first = positionBefore(message)) {
            m_waiting.push_back(*first);
            m_waiting.push_back(message);
            return false;
        }
    }
    if (m_waiting.empty()) {
        takenNow(message);
        return true;
    }
    m_waiting.push_back(message);
    return false;
}

void XdndDelivery::takenNow(const XdndMessage &m) {
    // What the toolkit's drag makes of it: a position places the drag in its
    // window; the leave of that window takes it away, as does a drop.
    if (m.type == m_atoms.position)
        m_toolkitAt = Place{m.window, m.data[2]};
    else if ((m.type == m_atoms.leave && m_toolkitAt && m_toolkitAt->window == m.window) ||
             m.type == m_atoms.drop)
        m_toolkitAt.reset();
    if (m.type == m_atoms.drop)
        m_letGo.reset();
}

std::optional<XdndMessage> XdndDelivery::positionBefore(const XdndMessage &drop) {
    // The pointer let go over the drop's window is where the drop belongs.
    // Decided once for each drop, as it comes: what waits before it was
    // sent before the pointer was let go, so the drop follows a position
    // there all the same (at worst the toolkit meets one place twice).
    const std::optional<Place> letGo = std::exchange(m_letGo, std::nullopt);
    if (!letGo || letGo->window != drop.window || (m_waiting.empty() && m_toolkitAt == letGo))
        return std::nullopt;
    // From the drop's source, at the drop's time (the toolkit asks the
    // source for the data at that time, which the source knows the drop
    // by), for the action asked for last.
    return XdndMessage{
        drop.window, m_atoms.position, {drop.data[0], 0, letGo->point, drop.data[2], m_action}};
}

void XdndDelivery::answeredElsewhere(const XdndMessage &taken, uint32_t point, uint32_t windowAtPoint) {
    // The toolkit's drag stands where it answered, in the name of the
    // window that position was taken for.
    m_toolkitAt = Place{taken.window, point};
    if (windowAtPoint == 0 || point == taken.data[2])
        return;
    XdndMessage owed = taken;
    owed.window = windowAtPoint;
    owed.data[2] = point;
    // A source sends a position right after each entry: when that window's
    // entry already waits here, last of the entries, the position follows
    // what waits.
    const auto lastEnter = std::find_if(m_waiting.rbegin(), m_waiting.rend(),
                                        [&](const XdndMessage &m) { return m.type == m_atoms.enter; });
    if (lastEnter != m_waiting.rend() && lastEnter->window == windowAtPoint) {
        m_waiting.push_back(owed);
        m_owed.reset();
        return;
    }
    m_owed = owed;
}

void XdndDelivery::pointerLetGo(uint32_t window, uint32_t point) { m_letGo = Place{window, point}; }

std::optional<XdndMessage> XdndDelivery::nextToSend() {
    if (m_sent || m_waiting.empty())
        return std::nullopt;
    m_sent = true;
    return m_waiting.front();
}

namespace {

xcb_window_t displayRoot(xcb_connection_t *c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The toolkit's window of that id; its drag messages are the toolkit's.
QWindow *toolkitWindow(uint32_t id) {
    const QWindowList windows = QGuiApplication::allWindows();
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [&](QWindow *w) { return w->handle() && w->winId() == id; });
    return found == windows.end() ? nullptr : *found;
}

class DragDeliveryWatch final : public QObject, public QAbstractNativeEventFilter {
  public:
    DragDeliveryWatch(QCoreApplication *application, xcb_connection_t *c, const XdndAtoms &atoms,
                      std::function<void()> entered, std::function<void(const QMimeData &)> misplaced)
        : QObject(application), m_c(c), m_delivery(atoms), m_atoms(atoms), m_aware(xcbAtom(c, "XdndAware")),
          m_entered(std::move(entered)), m_misplaced(std::move(misplaced)) {
        // What is sent back goes to a window of the program's own that
        // never goes away, with the window it was sent to in the message
        // (the toolkit hands a message to the window it names): one for a
        // window closed meanwhile still comes back, and the order holds.
        m_mailbox = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_mailbox, displayRoot(c), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
        application->installNativeEventFilter(this);
        application->installEventFilter(this);
    }
    ~DragDeliveryWatch() override {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        m_taking.reset();
        m_answering.reset();
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_ENTER_NOTIFY) {
            // A drag's source holds the pointer until the drag ends; as it
            // lets it go, the window under the pointer hears the pointer
            // enter it, with the pointer's place then.
            const auto *e = static_cast<const xcb_enter_notify_event_t *>(message);
            if (e->mode == XCB_NOTIFY_MODE_UNGRAB && toolkitWindow(e->event))
                m_delivery.pointerLetGo(e->event,
                                        (uint32_t(uint16_t(e->root_x)) << 16) | uint16_t(e->root_y));
            return false;
        }
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *cm = static_cast<const xcb_client_message_event_t *>(message);
        const bool dragMessage = cm->type == m_atoms.enter || cm->type == m_atoms.position ||
                                 cm->type == m_atoms.leave || cm->type == m_atoms.drop;
        if (cm->format != 32 || !dragMessage)
            return false;
        XdndMessage m{cm->window, cm->type, {}};
        std::copy(cm->data.data32, cm->data.data32 + 5, m.data.begin());
        // One sent back comes back even when its window went away meanwhile
        // (a dialog closed): the messages after it wait for it.
        const bool toolkits = toolkitWindow(cm->window) != nullptr;
        if (!toolkits && !m_delivery.onItsWayBack(m))
            return false;
        const bool now = m_delivery.take(m);
        sendSoon();
        if (!now || !toolkits)
            return true;
        if (m.type == m_atoms.enter && m_entered)
            m_entered();
        if (m.type == m_atoms.position)
            m_taking = m;
        return false;
    }

    // The toolkit hands the position it took to the window's drag enter or
    // move, at the place it answers.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWindowType() || (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove))
            return false;
        auto *window = static_cast<QWindow *>(watched);
        if (!window->handle())
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        if (m_taking && window->winId() == m_taking->window) {
            const XdndMessage taken = *std::exchange(m_taking, std::nullopt);
            // The toolkit placed the position in the window by the window's
            // place as it knows it: the same place gives back the point it took.
            const qreal ratio = window->devicePixelRatio();
            const QPointF at = (QPointF(window->geometry().topLeft()) + drop->position()) * ratio;
            const int x = qRound(at.x()), y = qRound(at.y());
            const uint32_t point = (uint32_t(uint16_t(x)) << 16) | uint16_t(y);
            if (point != taken.data[2]) {
                if (m_misplaced && drop->mimeData())
                    m_misplaced(*drop->mimeData());
                const xcb_window_t target = xdndTargetAt(int16_t(x), int16_t(y));
                m_delivery.answeredElsewhere(taken, point, toolkitWindow(target) ? target : 0);
                sendSoon();
            }
            m_answering = answerPlace(window, point);
        }
        // The enter and the move of one position are answered for one place.
        if (m_answering && m_answering->window == window->winId())
            DropEventPlace::set(*drop, m_answering->at);
        return false;
    }

  private:
    // The place a drag event tells, which the toolkit lets only its own
    // kinds of event set.
    struct DropEventPlace : QDropEvent {
        static void set(QDropEvent &event, const QPointF &place) { event.*(&DropEventPlace::m_pos) = place; }
    };

    struct Answering {
        xcb_window_t window = XCB_NONE;
        QPointF at; // in the window
    };

    // Where the drag is while the toolkit answers a position at `point`
    // (root pixels, packed) in `window`: the pointer's place, where the
    // pointer is elsewhere in that window; nothing where it is at the
    // point, or has left the window. A source sends a position only for a
    // move after an answer; while the program lagged, the pointer went on
    // from the place of the position it sent (a menu's edge, on the way
    // down from the toolbar) and may rest on an item now. The answer is for
    // the item: the one for the edge would refuse the drop there, and the
    // source, given no reason to send again while the pointer rests, would
    // end the drag without a drop at the release.
    std::optional<Answering> answerPlace(QWindow *window, uint32_t point) const {
        const xcb_window_t root = displayRoot(m_c);
        XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, root), nullptr));
        if (!pointer || !pointer->same_screen)
            return std::nullopt;
        const uint32_t now = (uint32_t(uint16_t(pointer->root_x)) << 16) | uint16_t(pointer->root_y);
        if (now == point || xdndTargetAt(pointer->root_x, pointer->root_y) != window->winId())
            return std::nullopt;
        const qreal ratio = window->devicePixelRatio();
        return Answering{xcb_window_t(window->winId()),
                         QPointF(pointer->root_x, pointer->root_y) / ratio - QPointF(window->geometry().topLeft())};
    }

    // The window a drag source sends to with the pointer at (x, y): the
    // first that announces XdndAware on the way down from the topmost
    // window there, as sources look for it.
    xcb_window_t xdndTargetAt(int16_t x, int16_t y) const {
        const xcb_window_t root = displayRoot(m_c);
        xcb_window_t from = root, target = root;
        int16_t lx = x, ly = y;
        for (int depth = 0; target != XCB_NONE && depth < 8; ++depth) {
            XcbReply<xcb_translate_coordinates_reply_t> step(xcb_translate_coordinates_reply(
                m_c, xcb_translate_coordinates(m_c, from, target, lx, ly), nullptr));
            if (!step)
                return XCB_NONE;
            if (target != root) {
                XcbReply<xcb_get_property_reply_t> aware(xcb_get_property_reply(
                    m_c, xcb_get_property(m_c, 0, target, m_aware, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                    nullptr));
                if (aware && aware->type != XCB_NONE)
                    return target;
            }
            from = target;
            lx = step->dst_x;
            ly = step->dst_y;
            target = step->child;
        }
        return XCB_NONE;
    }

    // Sent back from the event loop, once the toolkit has handled what it
    // was given: one message at a time, so none sent back ever waits in the
    // toolkit's queue beside a position it takes.
    void sendSoon() {
        if (m_sendQueued || !m_delivery.sendDue())
            return;
        m_sendQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_sendQueued = false;
                const std::optional<XdndMessage> next = m_delivery.nextToSend();
                if (!next)
                    return;
                xcb_client_message_event_t e{};
                e.response_type = XCB_CLIENT_MESSAGE;
                e.format = 32;
                e.window = next->window;
                e.type = next->type;
                std::copy(next->data.begin(), next->data.end(), e.data.data32);
                xcb_send_event(m_c, false, m_mailbox, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&e));
                xcb_flush(m_c);
            },
            Qt::QueuedConnection);
    }

    xcb_connection_t *m_c;
    XdndDelivery m_delivery;
    XdndAtoms m_atoms;
    xcb_atom_t m_aware;
    std::function<void()> m_entered;
    std::function<void(const QMimeData &)> m_misplaced;
    xcb_window_t m_mailbox = XCB_NONE;
    std::optional<XdndMessage> m_taking;  // the position the toolkit is taking now
    std::optional<Answering> m_answering; // where the drag is while the toolkit answers it
    bool m_sendQueued = false;
};

} // namespace

bool watchDragDelivery(std::function<void()> entered, std::function<void(const QMimeData &)> misplaced) {
    static QPointer<DragDeliveryWatch> watch;
    if (watch)
        return true;
    QCoreApplication *application = QCoreApplication::instance();
    xcb_connection_t *c = application ? xcbConnection() : nullptr;
    if (!c)
        return false;
    watch = new DragDeliveryWatch(application, c, xdndAtoms(c), std::move(entered), std::move(misplaced));
    return true;
}

} // namespace platform
