// Drops from other programs into an open menu: files and folders go in
// front of the highlighted item, folders first; a web link waits for the
// event loop with its target; the main menu and a drop while Customize is
// open change no file.
#include "tests/menus/MenuFixture.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "platform/Twips.h"
#include "tests/support/ScriptedUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using kv::MenuRecord;

namespace {

class MenuDrops : public kvtest::MenuFixture {
  protected:
    MenuDrops() {
        frmQMenu::ToolbarPort &port = frmQMenu::toolbarPort();
        port.ResetMenu = [this] { calls << QStringLiteral("ResetMenu"); };
        port.RefreshMenu = [this](const QString &k) { calls << QStringLiteral("Refresh ") + k; };
        port.DeferDropMessage = [this](const QString &tag) { calls << QStringLiteral("Defer ") + tag; };
        port.WindowTitle = [](const QString &) { return QStringLiteral("Page "); };
        port.QueueWebLink = [this](const kv::WebLinkRequest &r) {
            calls
                << QStringLiteral("Link %1 %2 %3 %4").arg(r.contextKey).arg(r.record).arg(r.address, r.title);
        };
    }
    ~MenuDrops() override { frmQMenu::toolbarPort() = {}; }

    QStringList calls;

    // Hovers over the middle of the item at height y (twips), then drops.
    void dragAndDrop(frmQMenu &m, double y, const QMimeData &data) {
        const QPointF at(platform::twipsToPxX(50), platform::twipsToPxY(y));
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton,
                            Qt::NoModifier);
        m.menuDragEvent(&move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        drop.ignore();
        EXPECT_TRUE(m.menuDragEvent(&drop));
        QCoreApplication::processEvents();
    }
    QString made(const QString &name, bool dir) {
        const QString p = folder.path(QStringLiteral("dropped/") + name);
        if (dir)
            QDir().mkpath(p);
        else
            folder.write(QStringLiteral("dropped/") + name, "x");
        return p;
    }
    static QStringList exes(const QString &path) {
        QStringList out;
        for (const MenuRecord &r : kv::readRecords(path))
            out << r.FileExe;
        return out;
    }
};

std::unique_ptr<QMimeData> filesData(const QStringList &paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

} // namespace

TEST_F(MenuDrops, FilesGoInFrontOfTheHighlightedItem) {
    const QString file =
        menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}, {"C", {}, "/bin/c"}});
    frmQMenu &m = open(QStringLiteral("F2"), file);
    const QStringList paths = {made("z.txt", false), made("dir", true), made("a.txt", false)};
    dragAndDrop(m, 400, *filesData(paths)); // item B, record 3
    EXPECT_EQ(exes(file), QStringList({"", "/bin/a", paths[1], paths[2], paths[0], "/bin/b", "/bin/c"}));
    EXPECT_EQ(calls, QStringList({"Refresh F2"}));
}

TEST_F(MenuDrops, RefusedDropsChangeNothing) {
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    const QString path = made("a.txt", false);
    struct Case {
        const char *name;
        bool customize;
        QString dropped;
        QStringList calls;
    };
    const Case cases[] = {
        {"Customize open", true, path, {"Defer MSG", "ResetMenu"}},
        {"path too long", false, folder.path(QStringLiteral("dropped/")) + QString(300, u'x'), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        kv::G().CustomizeOpen = c.customize ? kv::True : kv::False;
        if (!c.customize)
            ui.expectMsgBox(Korvane2::PathTooLongMessage);
        frmQMenu &m = open(QStringLiteral("F2"), file);
        dragAndDrop(m, 100, *filesData({c.dropped}));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
    }
    kv::G().CustomizeOpen = kv::False;
}

TEST_F(MenuDrops, WebLinkKeepsItsTarget) {
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    frmQMenu &m = open(QStringLiteral("F2"), file);
    QMimeData link;
    link.setText(QStringLiteral("https://example.org/x"));
    dragAndDrop(m, 400, link);
    EXPECT_EQ(calls, QStringList({"Link F2 3 https://example.org/x Page"}));
}
