// A drag source for the end-to-end checks: a small window titled
// "kv drag source" that starts an XDND drag of the files named on its
// command line (text/uri-list, each name's bytes as they are) when a mouse
// button is pressed on it.
//
// Options before the files:
//   --button left|right   the button whose press starts the drag (left)
//   --actions LIST        the actions offered, of copy, move and link,
//                         joined by commas; the first is the one the source
//                         asks for (copy)
//   --report FILE         appends a line to FILE for every status the drop
//                         target sends ("status 1 copy": accepted, as a
//                         copy; "status 0 none": refused) and one for the
//                         drag's end ("result copy", "result none", ...)
// As a file manager does, a drag that ends in a move removes its files.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

QString g_report;

void report(const QByteArray &line) {
    if (g_report.isEmpty())
        return;
    QFile file(g_report);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

QByteArray actionName(Qt::DropAction action) {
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

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

// Reports every XdndStatus the drop target sends back while the drag goes.
class StatusWatch : public QAbstractNativeEventFilter {
  public:
    explicit StatusWatch(xcb_connection_t *c)
        : m_status(atom(c, "XdndStatus")), m_copy(atom(c, "XdndActionCopy")), m_move(atom(c, "XdndActionMove")),
          m_link(atom(c, "XdndActionLink")) {}
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *m = static_cast<const xcb_client_message_event_t *>(message);
        if (m->type != m_status || m->format != 32)
            return false;
        const bool accepted = m->data.data32[1] & 1;
        const xcb_atom_t a = m->data.data32[4];
        const QByteArray action = !accepted     ? "none"
                                  : a == m_copy ? "copy"
                                  : a == m_move ? "move"
                                  : a == m_link ? "link"
                                                : "other";
        report("status " + QByteArray(accepted ? "1 " : "0 ") + action);
        return false;
    }

  private:
    xcb_atom_t m_status, m_copy, m_move, m_link;
};

class Source : public QWidget {
  public:
    Source(QList<QUrl> urls, QStringList paths, Qt::MouseButton button, QList<Qt::DropAction> actions)
        : m_urls(std::move(urls)), m_paths(std::move(paths)), m_button(button), m_actions(std::move(actions)) {
        setWindowTitle(QStringLiteral("kv drag source"));
        resize(120, 80);
    }

  protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != m_button)
            return;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls(m_urls);
        drag->setMimeData(data);
        Qt::DropActions offered;
        for (const Qt::DropAction a : m_actions)
            offered |= a;
        const Qt::DropAction result = drag->exec(offered, m_actions.front());
        if (result == Qt::MoveAction)
            for (const QString &path : m_paths)
                QFile::remove(path);
        report("result " + actionName(result));
    }

  private:
    QList<QUrl> m_urls;
    QStringList m_paths;
    Qt::MouseButton m_button;
    QList<Qt::DropAction> m_actions;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Qt::MouseButton button = Qt::LeftButton;
    QList<Qt::DropAction> actions{Qt::CopyAction};
    QList<QUrl> urls;
    QStringList paths;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--button" && i + 1 < argc) {
            button = QByteArray(argv[++i]) == "right" ? Qt::RightButton : Qt::LeftButton;
        } else if (arg == "--actions" && i + 1 < argc) {
            actions.clear();
            for (const QByteArray &name : QByteArray(argv[++i]).split(','))
                actions << (name == "move" ? Qt::MoveAction : name == "link" ? Qt::LinkAction : Qt::CopyAction);
        } else if (arg == "--report" && i + 1 < argc) {
            g_report = QFile::decodeName(argv[++i]);
        } else {
            // The name's bytes as they are, whether or not they read as text.
            urls << QUrl::fromEncoded("file://" + arg.toPercentEncoding("/"), QUrl::StrictMode);
            paths << QFile::decodeName(arg);
        }
    }
    if (auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>())
        app.installNativeEventFilter(new StatusWatch(x11->connection()));
    else
        std::fprintf(stderr, "kv_drag_source: no X11 connection: target statuses are not reported\n");
    Source source(urls, paths, button, actions);
    source.move(20, 500);
    source.show();
    return QApplication::exec();
}
