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
//                         copy; "status 0 none": refused), one for its
//                         answer to the drop ("finished 1 copy"), one for
//                         every read of the drag's data ("read
//                         text/uri-list") and one for the drag's end
//                         ("result copy", "result none", ...)
// As a file manager does, a drag that ends in a move removes its files.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include "xdnd_report.h"

namespace {

using xdndreport::report;

class Source : public QWidget {
  public:
    Source(QList<QUrl> urls, QStringList paths, Qt::MouseButton button, QList<Qt::DropAction> actions)
        : m_urls(std::move(urls)), m_paths(std::move(paths)), m_button(button),
          m_actions(std::move(actions)) {
        setWindowTitle(QStringLiteral("kv drag source"));
        resize(120, 80);
    }

  protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != m_button)
            return;
        auto *drag = new QDrag(this);
        auto *data = new xdndreport::ReportedMimeData;
        data->setUrls(m_urls);
        drag->setMimeData(data);
        Qt::DropActions offered;
        for (const Qt::DropAction a : m_actions)
            offered |= a;
        const Qt::DropAction result = drag->exec(offered, m_actions.front());
        if (result == Qt::MoveAction)
            for (const QString &path : m_paths)
                QFile::remove(path);
        xdndreport::reportEnd(result);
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
                actions << (name == "move"   ? Qt::MoveAction
                            : name == "link" ? Qt::LinkAction
                                             : Qt::CopyAction);
        } else if (arg == "--report" && i + 1 < argc) {
            xdndreport::watch(app, QFile::decodeName(argv[++i]));
        } else {
            // The name's bytes as they are, whether or not they read as text.
            urls << QUrl::fromEncoded("file://" + arg.toPercentEncoding("/"), QUrl::StrictMode);
            paths << QFile::decodeName(arg);
        }
    }
    Source source(urls, paths, button, actions);
    source.move(20, 500);
    source.show();
    return QApplication::exec();
}
