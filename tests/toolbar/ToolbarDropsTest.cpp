// Drops from other programs on the toolbar: what the data offers, where
// files and web links land and what is refused.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/DropData.h"
#include "app/Korvane2_edit.h"
#include "app/WebLinkRequest.h"
#include "platform/FileSeam.h"
#include "tests/support/DropMime.h"
#include "tests/support/MenuFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <cstring>

using kv::MenuRecord;

namespace {

QByteArray utf16le(const QString &text) {
    QByteArray out;
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

using kvtest::filesData;

std::unique_ptr<QMimeData> textData(const QString &text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

using kvtest::titlesOf;

} // namespace

TEST(DropData, ReadsFilesAndWebLinks) {
    struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        QStringList files;
        QString link, title;
        bool unsupported;
    };
    const Case cases[] = {
        {"local files, in order",
         [](QMimeData &d) {
             d.setUrls({QUrl::fromLocalFile("/b/x"), QUrl::fromLocalFile("/a/y")});
         },
         {"/b/x", "/a/y"},
         "",
         "",
         false},
        {"x-moz-url with its title",
         [](QMimeData &d) { d.setData("text/x-moz-url", utf16le("https://example.org/a\nA page")); },
         {},
         "https://example.org/a",
         "A page",
         false},
        {"_NETSCAPE_URL",
         [](QMimeData &d) { d.setData("_NETSCAPE_URL", "http://example.org/n\nN"); },
         {},
         "http://example.org/n",
         "N",
         false},
        {"plain text, any case",
         [](QMimeData &d) { d.setText("  HTTPS://Example.org/t \nmore"); },
         {},
         "HTTPS://Example.org/t",
         "more",
         false},
        {"text that only holds an address",
         [](QMimeData &d) { d.setText("see http://example.org"); },
         {},
         "",
         "",
         false},
        {"a web address as a URL",
         [](QMimeData &d) { d.setUrls({QUrl("https://example.org/u")}); },
         {},
         "https://example.org/u",
         "",
         false},
        {"a picture", [](QMimeData &d) { d.setData("image/png", "PNG"); }, {}, "", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        const kv::DropData d = kv::readDropData(data);
        EXPECT_EQ(d.files, c.files);
        EXPECT_EQ(d.link, c.link);
        EXPECT_EQ(d.linkTitle, c.title);
        EXPECT_EQ(d.unsupported(), c.unsupported);
    }
}

class ToolbarDrops : public kvtest::MenuModeFixture {
  protected:
    ToolbarDrops() {
        frmToolbar::webLinkDialog() = [this](bool) {
            const auto r = kv::takePendingWebLink();
            if (r)
                links << QStringLiteral("%1|%2|%3|%4").arg(int(r->target)).arg(r->address, r->title, r->file);
            return QString();
        };
    }
    ~ToolbarDrops() override { frmToolbar::webLinkDialog() = nullptr; }

    QStringList links;

    // A drop on the strip at x (pixels in the strip), as the strip's drag
    // handler gets it from the toolkit.
    void drop(QWidget *strip, int x, const QMimeData &data) {
        frmToolbar &tb = toolbar();
        QDropEvent e(QPointF(x, 4), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        e.ignore();
        EXPECT_TRUE(tb.stripDragEvent(strip == tb.picSingleButton, &e));
        EXPECT_TRUE(e.isAccepted());
        EXPECT_EQ(e.dropAction(), Qt::CopyAction);
    }
    static void settle() { QCoreApplication::processEvents(); }
    static int buttonX(frmToolbar &tb, int n) {
        return platform::twipsToPxX(tb.lblButton[n].Left + tb.lblButton[n].Width / 2);
    }
    static int singleX(frmToolbar &tb, int n) {
        return platform::twipsToPxX((tb.SingleButtonLeft[n] + tb.SingleButtonRight[n]) / 2.0);
    }
    QString dropDir() const { return folder.path(QStringLiteral("dropped")); }
    QString made(const QString &name, bool dir) const {
        const QString p = dropDir() + u'/' + name;
        if (dir)
            QDir().mkpath(p);
        else
            folder.write(QStringLiteral("dropped/") + name, "x");
        return p;
    }
};

TEST_F(ToolbarDrops, FilesOnAMenuButtonFolderFirst) {
    frmToolbar &tb = build(3);
    const QStringList paths = {made("b.txt", false), made("zdir", true), made("a.txt", false)};
    const QString menuFile = tb.lblButton[3].Tag;
    drop(tb.picToolbar, buttonX(tb, 3), *filesData(paths));
    // Nothing is written inside the drop handler.
    EXPECT_EQ(kv::recordCount(menuFile), 2);
    settle();
    const QVector<MenuRecord> r = kv::readRecords(menuFile);
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(QStringList({r[2].FileExe, r[3].FileExe, r[4].FileExe}),
              QStringList({paths[1], paths[2], paths[0]}));
    EXPECT_EQ(r[2].FileName, paths[1]);
    EXPECT_EQ(titlesOf(menuFile).mid(0, 2), QStringList({"T&2", "Item"}));
}

TEST_F(ToolbarDrops, RefusedDropsChangeNoFile) {
    frmToolbar &tb = build(3);
    const QString file = made("a.txt", false);
    const QByteArray main = folder.read(QStringLiteral("Menus/BMENU001.MNU"));
    const QByteArray third = folder.read(QStringLiteral("Menus/BMENU003.MNU"));
    struct Case {
        const char *name;
        int button;
        bool customize;
        QString path;
        const char *tag;
    };
    const QString tooLong = dropDir() + u'/' + QString(300, u'x');
    const Case cases[] = {
        {"main menu", 1, false, file, ""},
        {"Customize open", 3, true, file, "MSG"},
        {"path too long for its field", 3, false, tooLong, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kv::G().CustomizeOpen = c.customize ? kv::True : kv::False;
        tb.Timer1.Tag.clear();
        if (QString::fromLatin1(c.name).startsWith(u'p'))
            ui.expectMsgBox(Korvane2::PathTooLongMessage);
        drop(tb.picToolbar, buttonX(tb, c.button), *filesData({c.path}));
        settle();
        EXPECT_EQ(tb.Timer1.Tag, QString::fromLatin1(c.tag));
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), main);
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), third);
    }
    kv::G().CustomizeOpen = kv::False;
    QMimeData picture;
    picture.setData("image/png", "PNG");
    drop(tb.picToolbar, buttonX(tb, 2), picture);
    EXPECT_EQ(tb.Timer1.Tag, QStringLiteral("MSG2"));
    EXPECT_TRUE(tb.DropPending);
}

TEST_F(ToolbarDrops, AFileThatCannotBeWrittenIsNamedWithTheReason) {
    frmToolbar &tb = build(3);
    const QString file = made("a.txt", false);
    const QString menuFile = tb.lblButton[3].Tag;
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU003.MNU"));
    const QString fixed = QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": %2.");
    const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
    platform::fs::setFailureHook(
        [](platform::fs::Op op, const QString &) { return op == platform::fs::Op::Write; });
    // On a menu button, and after the last single button.
    ui.expectMsgBox(fixed.arg(menuFile, reason));
    drop(tb.picToolbar, buttonX(tb, 3), *filesData({file}));
    settle();
    ui.expectMsgBox(fixed.arg(kv::G().MenusDir + QStringLiteral("BMENU001.BTN"), reason));
    drop(tb.picSingleButton, platform::twipsToPxX(tb.picSingleButton->Width()) - 2, *filesData({file}));
    settle();
    platform::fs::clearFailureHook();
    EXPECT_EQ(ui.shownBoxes.size(), 2);
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), before);
    EXPECT_TRUE(files(QStringLiteral("*.btn")).isEmpty());
}

TEST_F(ToolbarDrops, FilesOnTheSingleButtonStrip) {
    struct Case {
        const char *name;
        QStringList singles; // file names of the existing buttons
        int onButton;        // 0: right of the last one
        QStringList titles;  // the buttons afterwards, in order
    };
    const Case cases[] = {
        {"before button 2",
         {"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"},
         2,
         {"s1", "f1", "f2", "s2", "s3"}},
        {"after the last", {"BMENU001.BTN", "BMENU002.BTN"}, 0, {"s1", "s2", "f1", "f2"}},
        {"numbers with a gap", {"BMENU001.BTN", "BMENU005.BTN"}, 0, {"s1", "s2", "f1", "f2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::unloadAllForms();
        clearMenus();
        int i = 0;
        for (const QString &name : c.singles)
            single(name, QStringLiteral("s%1").arg(++i), QStringLiteral("icon.png"),
                   QStringLiteral("/bin/true"));
        frmToolbar &tb = build(1);
        const QStringList paths = {made("f1", false), made("f2", false)};
        const int x =
            c.onButton ? singleX(tb, c.onButton) : platform::twipsToPxX(tb.picSingleButton->Width()) - 2;
        drop(tb.picSingleButton, x, *filesData(paths));
        settle();
        QStringList titles;
        for (const QString &name : files(QStringLiteral("*.btn")))
            titles << record1(name).FileTitle;
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(ToolbarDrops, WebLinksWaitForTheEventLoopEachOnce) {
    frmToolbar &tb = build(3);
    drop(tb.picToolbar, buttonX(tb, 2), *textData(QStringLiteral("https://example.org/one")));
    drop(tb.picToolbar, buttonX(tb, 3), *textData(QStringLiteral("http://example.org/two")));
    EXPECT_TRUE(links.isEmpty());
    settle();
    const int menuButton = int(kv::WebLinkRequest::Target::MenuButton);
    EXPECT_EQ(
        links,
        QStringList(
            {QStringLiteral("%1|https://example.org/one||%2").arg(menuButton).arg(tb.lblButton[2].Tag),
             QStringLiteral("%1|http://example.org/two||%2").arg(menuButton).arg(tb.lblButton[3].Tag)}));
    // Text that only holds an address is ignored at the drop.
    links.clear();
    drop(tb.picToolbar, buttonX(tb, 2), *textData(QStringLiteral("see http://example.org")));
    settle();
    EXPECT_TRUE(links.isEmpty());
    EXPECT_EQ(kv::recordCount(tb.lblButton[2].Tag), 2);
}
