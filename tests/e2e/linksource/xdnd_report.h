#pragma once
// What the drop target answered, for the drag sources of the end-to-end
// checks: with a report file set, a line for every XdndStatus the target
// sends ("status 1 copy": accepted, as a copy; "status 0 none": refused;
// of statuses waiting together, the toolkit shows this watch the first
// alone and acts on the last), one for the target's answer to the drop ("finished 1 copy"; "finished 0
// none": refused), one for every read of the drag's data
// ("read text/uri-list"), one for every drag message the source sends
// ("sent position 790,40 to 0x400007", "sent enter to ...", "sent leave
// to ...", "sent drop to ...") and, from the source, one for the drag's
// end once its drop has been sent ("result copy", ...).
//
// The messages sent are seen where the toolkit sends them: the program
// that includes this header defines xcb_send_event, which the toolkit's
// X11 plugin calls in its stead (the program exports its symbols:
// ENABLE_EXPORTS), reports the drag's messages and hands every event on
// to the library's own. Include it in one file of a program only.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMimeData>

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace xdndreport {

inline QString &reportPath() {
    static QString path;
    return path;
}

inline void report(const QByteArray &line) {
    if (reportPath().isEmpty())
        return;
    QFile file(reportPath());
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

inline QByteArray actionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "none";
    }
}

inline xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Reports every XdndStatus the drop target sends back while the drag goes,
// and its XdndFinished.
class StatusWatch : public QAbstractNativeEventFilter {
  public:
    explicit StatusWatch(xcb_connection_t *c)
        : m_status(atom(c, "XdndStatus")), m_finished(atom(c, "XdndFinished")),
          m_copy(atom(c, "XdndActionCopy")), m_move(atom(c, "XdndActionMove")),
          m_link(atom(c, "XdndActionLink")) {}
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *m = static_cast<const xcb_client_message_event_t *>(message);
        if ((m->type != m_status && m->type != m_finished) || m->format != 32)
            return false;
        // The answer's flags and action: a status has them in its second and
        // fifth field, a finished (version 5) in its second and third.
        const bool accepted = m->data.data32[1] & 1;
        const xcb_atom_t a = m->data.data32[m->type == m_status ? 4 : 2];
        const QByteArray action = !accepted     ? "none"
                                  : a == m_copy ? "copy"
                                  : a == m_move ? "move"
                                  : a == m_link ? "link"
                                                : "other";
        const QByteArray answer = QByteArray(accepted ? "1 " : "0 ") + action;
        if (m->type == m_finished) {
            report("finished " + answer);
            return false;
        }
        report("status " + answer);
        return false;
    }

  private:
    xcb_atom_t m_status, m_finished, m_copy, m_move, m_link;
};

/// The drag's data, each read of a format told to the report: a drop
/// target that reads the data once for the whole drag makes one line.
class ReportedMimeData : public QMimeData {
  protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override {
        report("read " + format.toUtf8());
        return QMimeData::retrieveData(format, type);
    }
};

/// Reports the drag's end. What the drag sent last (the drop) may still
/// wait in the connection's buffer until the event loop runs again, and a
/// check may end this program as soon as it reads the line. An X server
/// that finds a client gone closes its connection without reading what is
/// left in it, so sending the buffer is not enough: a round trip makes sure
/// the server has handled the drop, and handed it to the target, before
/// the line tells of it.
inline void reportEnd(Qt::DropAction action) {
    if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        std::free(
            xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
    report("result " + actionName(action));
}

/// The drag messages the source sends, by their atoms (0 until watched).
struct SentNames {
    std::array<xcb_atom_t, 4> atoms{};
    std::array<const char *, 4> names{"enter", "position", "leave", "drop"};
};
inline SentNames &sentNames() {
    static SentNames names;
    return names;
}

/// Reports a drag message among the events the source sends.
inline void reportSent(const char *event) {
    const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
    if ((m->response_type & 0x7f) != XCB_CLIENT_MESSAGE || m->format != 32)
        return;
    const SentNames &sent = sentNames();
    for (size_t i = 0; i < sent.atoms.size(); ++i) {
        if (sent.atoms[i] == 0 || m->type != sent.atoms[i])
            continue;
        QByteArray line = QByteArray("sent ") + sent.names[i];
        if (i == 1)
            line += ' ' + QByteArray::number(m->data.data32[2] >> 16) + ',' +
                    QByteArray::number(m->data.data32[2] & 0xffff);
        report(line + " to 0x" + QByteArray::number(m->window, 16));
    }
}

/// Starts reporting to `path` on the application's X connection.
inline void watch(QApplication &app, const QString &path) {
    reportPath() = path;
    if (auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
        app.installNativeEventFilter(new StatusWatch(x11->connection()));
        const char *names[] = {"XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop"};
        for (size_t i = 0; i < sentNames().atoms.size(); ++i)
            sentNames().atoms[i] = atom(x11->connection(), names[i]);
    } else {
        std::fprintf(stderr, "no X11 connection: the target's answers are not reported\n");
    }
}

} // namespace xdndreport

// Every event the toolkit sends goes through here (see above).
extern "C" xcb_void_cookie_t xcb_send_event(xcb_connection_t *c, uint8_t propagate, xcb_window_t destination,
                                            uint32_t eventMask, const char *event) {
    using Send = xcb_void_cookie_t (*)(xcb_connection_t *, uint8_t, xcb_window_t, uint32_t, const char *);
    static const auto library = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "xcb_send_event"));
    xdndreport::reportSent(event);
    return library(c, propagate, destination, eventMask, event);
}
