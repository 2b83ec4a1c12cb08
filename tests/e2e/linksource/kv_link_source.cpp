// A drag source for the drop checks: a small window with the title given
// first on its command line that starts an XDND drag, on a left press, of
// the MIME data named by the pairs that follow ("text/x-moz-url" is sent
// as UTF-16, as browsers do, and its address also as text/uri-list: the
// toolkit builds the X selection's x-moz-url from the URL list; every other
// type goes as UTF-8).
//     kv_link_source "Page - Browser" text/x-moz-url $'https://example.org/\nPage'
// Options before the title:
//   --owned        the source is a dialog owned by a second small window
//                  titled "kv link owner": a window whose caption gives no
//                  page title
//   --report FILE  appends a line to FILE for every answer of the drop
//                  target, every read of the data and the drag's end
//                  (xdnd_report.h)
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include "xdnd_report.h"

namespace {
class Source : public QWidget {
  public:
    Source(const QString &title, QList<QPair<QString, QString>> data, QWidget *owner = nullptr)
        : QWidget(owner, owner ? Qt::Dialog : Qt::Window), m_data(std::move(data)) {
        setWindowTitle(title);
        resize(120, 80);
    }

  protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto *drag = new QDrag(this);
        auto *mime = new xdndreport::ReportedMimeData;
        for (const auto &[type, text] : m_data) {
            if (type == QLatin1String("text/x-moz-url")) {
                mime->setData(type,
                              QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
                mime->setUrls({QUrl(text.section(u'\n', 0, 0))});
            } else
                mime->setData(type, text.toUtf8());
        }
        drag->setMimeData(mime);
        xdndreport::reportEnd(drag->exec(Qt::CopyAction | Qt::LinkAction));
    }

  private:
    QList<QPair<QString, QString>> m_data;
};
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    int first = 1;
    QWidget owner;
    bool owned = false;
    for (; first < argc; ++first) {
        const QByteArray arg(argv[first]);
        if (arg == "--owned")
            owned = true;
        else if (arg == "--report" && first + 1 < argc)
            xdndreport::watch(app, QFile::decodeName(argv[++first]));
        else
            break;
    }
    if (owned) {
        owner.setWindowTitle(QStringLiteral("kv link owner"));
        owner.resize(80, 40);
        owner.move(300, 500);
        owner.show();
    }
    if (argc < first + 1)
        return 2;
    QList<QPair<QString, QString>> data;
    for (int i = first + 1; i + 1 < argc; i += 2)
        data.append({QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1])});
    Source source(QString::fromLocal8Bit(argv[first]), data, owned ? &owner : nullptr);
    source.move(20, 500);
    source.show();
    return QApplication::exec();
}
