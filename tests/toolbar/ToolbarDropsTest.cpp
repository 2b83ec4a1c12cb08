// Drops from other programs on the toolbar: what the data offers, where
// files and web links land and what is refused.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/DropData.h"
#include "app/Korvane2_edit.h"
#include "app/WebLinkRequest.h"
#include "platform/FileSeam.h"
#include "platform/ShellExecute.h"
#include "tests/support/DropMime.h"
#include "tests/support/KillSwitch.h"
#include "tests/support/MenuFiles.h"
#include "tests/support/PathTooLong.h"
#include "tests/support/StartUpSequence.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragMoveEvent>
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
using kvtest::uriListData;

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
        {"a web address as a URL, its escapes kept",
         [](QMimeData &d) { d.setUrls({QUrl("https://example.org/a%20b?q=%24x&n='$1'")}); },
         {},
         "https://example.org/a%20b?q=%24x&n='$1'",
         "",
         false},
        {"a picture", [](QMimeData &d) { d.setData("image/png", "PNG"); }, {}, "", "", true},
        {"damaged and foreign file addresses are left out",
         [](QMimeData &d) {
             d.setData("text/uri-list", "file://(etc\r\nfile:rel/x\r\nfile://otherhost/etc/passwd\r\n"
                                        "file:\r\nfile://localhost/tmp/a%20b\r\nfile:///tmp/c\r\n");
         },
         {"/tmp/a b", "/tmp/c"},
         "",
         "",
         false},
        {"only a damaged file address: no file, text that holds no link",
         [](QMimeData &d) { d.setData("text/uri-list", "file://(etc\r\n"); },
         {},
         "",
         "",
         false},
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

TEST(DropData, ANameThatIsNoTextIsLeftOut) {
    // Latin-1 bytes escaped in the address, or sent raw and lost on the
    // way (a replacement character in a name that names no file).
    QMimeData data;
    data.setData("text/uri-list",
                 "file:///tmp/caf%E9.txt\r\nfile:///tmp/ok.txt\r\nfile:///tmp/%EF%BF%BDgone\r\n"
                 "file:///tmp/na%C3%AFve\r\n");
    const kv::DropData d = kv::readDropData(data);
    EXPECT_EQ(d.files, QStringList({"/tmp/ok.txt", QStringLiteral("/tmp/na\u00efve")}));
    EXPECT_EQ(d.unreadable,
              QStringList({QStringLiteral("/tmp/caf\uFFFD.txt"), QStringLiteral("/tmp/\uFFFDgone")}));
    EXPECT_TRUE(d.offersFiles);
    QMimeData only;
    only.setData("text/uri-list", "file:///tmp/caf%E9.txt\r\n");
    const kv::DropData o = kv::readDropData(only);
    EXPECT_TRUE(o.files.isEmpty());
    EXPECT_TRUE(o.offersFiles) << "a file list, though none of it can be taken";
    EXPECT_FALSE(o.unsupported());
}

TEST(DropData, TheActionIsOneTheSourceOffers) {
    kv::DropData files;
    files.offersFiles = true;
    files.files = QStringList{QStringLiteral("/tmp/a")};
    kv::DropData link;
    link.offersText = true;
    link.link = QStringLiteral("https://example.org/");
    struct Case {
        const kv::DropData &data;
        Qt::DropActions offered;
        Qt::DropAction taken;
    };
    const Case cases[] = {
        {files, Qt::CopyAction | Qt::MoveAction, Qt::CopyAction},
        {files, Qt::MoveAction, Qt::IgnoreAction},
        {files, Qt::LinkAction | Qt::MoveAction, Qt::IgnoreAction},
        {link, Qt::CopyAction | Qt::LinkAction, Qt::CopyAction},
        {link, Qt::LinkAction, Qt::LinkAction},
        {link, Qt::MoveAction, Qt::IgnoreAction},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kv::dropActionFor(c.data, c.offered), c.taken) << int(c.offered) << c.data.offersFiles;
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
    ~ToolbarDrops() override {
        frmToolbar::webLinkDialog() = nullptr;
        kv::DragDataCache::setStartsReportedForTest(std::nullopt);
    }

    QStringList links;

    struct Answer {
        bool accepted;
        Qt::DropAction action;
    };
    // A drag that hovers the strip at x (pixels in the strip) with `held`
    // down and the source offering `offered`, then drops there, as the
    // toolkit hands the events over: at the drop the buttons are up.
    Answer dragAndDrop(QWidget *strip, int x, const QMimeData &data, Qt::MouseButtons held,
                       Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
        frmToolbar &tb = toolbar();
        const bool single = strip == tb.picSingleButton;
        if (held != Qt::NoButton) {
            QDragMoveEvent over(QPoint(x, 4), offered, &data, held, Qt::NoModifier);
            EXPECT_TRUE(tb.stripDragEvent(single, &over));
        }
        QDropEvent e(QPointF(x, 4), offered, &data, Qt::NoButton, Qt::NoModifier);
        e.ignore();
        EXPECT_TRUE(tb.stripDragEvent(single, &e));
        return {e.isAccepted(), e.dropAction()};
    }
    // A drop on the strip at x (pixels in the strip), as the strip's drag
    // handler gets it from the toolkit.
    void drop(QWidget *strip, int x, const QMimeData &data) {
        const Answer a = dragAndDrop(strip, x, data, Qt::NoButton);
        EXPECT_TRUE(a.accepted);
        EXPECT_EQ(a.action, Qt::CopyAction);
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
    // Each is answered as refused, also where a box tells the refusal: the
    // source must not count it as copied.
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("s1"), QString(), QStringLiteral("/bin/true"));
    frmToolbar &tb = build(3);
    const QString file = made("a.txt", false);
    const QByteArray main = folder.read(QStringLiteral("Menus/BMENU001.MNU"));
    const QByteArray third = folder.read(QStringLiteral("Menus/BMENU003.MNU"));
    const QByteArray button = folder.read(QStringLiteral("Menus/BMENU001.BTN"));
    const auto picture = std::make_shared<QMimeData>();
    picture->setData("image/png", "PNG");
    const auto dropOf = [](const QString &path) { return std::shared_ptr<QMimeData>(filesData({path})); };
    struct Case {
        const char *name;
        int button; // menu button; 0: in front of single button 1
        bool customize;
        std::shared_ptr<QMimeData> data;
        const char *tag;
        QString box;
    };
    const QString tooLong = dropDir() + u'/' + QString(300, u'x');
    const Case cases[] = {
        {"main menu", 1, false, dropOf(file), "", {}},
        {"Customize open", 3, true, dropOf(file), "MSG", {}},
        {"Customize open, on the single buttons", 0, true, dropOf(file), "MSG", {}},
        {"path too long for its field", 3, false, dropOf(tooLong), "", kvtest::pathTooLongBox(tooLong)},
        {"path too long, on the single buttons", 0, false, dropOf(tooLong), "",
         kvtest::pathTooLongBox(tooLong)},
        {"data no item can hold", 2, false, picture, "MSG2", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kv::G().CustomizeOpen = c.customize ? kv::True : kv::False;
        tb.Timer1.Tag.clear();
        tb.DropPending = kv::False;
        if (!c.box.isEmpty())
            ui.expectMsgBox(c.box);
        const Answer a = c.button ? dragAndDrop(tb.picToolbar, buttonX(tb, c.button), *c.data, Qt::NoButton)
                                  : dragAndDrop(tb.picSingleButton, singleX(tb, 1), *c.data, Qt::NoButton);
        EXPECT_FALSE(a.accepted);
        settle();
        EXPECT_EQ(tb.Timer1.Tag, QString::fromLatin1(c.tag));
        EXPECT_EQ(tb.DropPending != 0, *c.tag != 0) << "the zone timer shows the tag's box";
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), main);
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), third);
        EXPECT_EQ(files(QStringLiteral("*.btn")), QStringList{"BMENU001.BTN"});
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.BTN")), button);
    }
    kv::G().CustomizeOpen = kv::False;
}

TEST_F(ToolbarDrops, FilesOnAMenuWithoutRoomForThemAreRefusedNamingIt) {
    // The file of menu button 3 has grown since the build: full, or with
    // room for one more item than the drop's two files.
    frmToolbar &tb = build(3);
    const QString menuFile = tb.lblButton[3].Tag;
    const QStringList two = {made("a.txt", false), made("b.txt", false)};
    struct Case {
        const char *name;
        int records;
        QStringList dropped;
        QString message;
    };
    const Case cases[] = {
        {"full", kv::MaxRecords, two.mid(0, 1),
         "The menu \"Big\" is full: a menu holds at most 4999 items, so nothing more can be added to it."},
        {"room for one", kv::MaxRecords - 1, two,
         "The menu \"Big\" has room for only 1 more item: a menu holds at most 4999 items, so none of the "
         "files was added."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<MenuRecord> records(
            c.records, {QStringLiteral("Item"), QStringLiteral("New"), QStringLiteral("/bin/i")});
        records[0] = {QStringLiteral("Big"), {}, {}};
        ASSERT_TRUE(kv::writeRecords(menuFile, records));
        const QByteArray before = folder.read(QStringLiteral("Menus/BMENU003.MNU"));
        ui.expectMsgBox(c.message);
        EXPECT_FALSE(
            dragAndDrop(tb.picToolbar, buttonX(tb, 3), *filesData(c.dropped), Qt::NoButton).accepted);
        settle();
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), before);
    }
    // A web link would make one more item of a full menu: refused with the
    // same box, the Web Link dialog never asked.
    QVector<MenuRecord> full(kv::MaxRecords,
                             {QStringLiteral("Item"), QStringLiteral("New"), QStringLiteral("/bin/i")});
    full[0] = {QStringLiteral("Big"), {}, {}};
    ASSERT_TRUE(kv::writeRecords(menuFile, full));
    ui.expectMsgBox(cases[0].message);
    EXPECT_FALSE(dragAndDrop(tb.picToolbar, buttonX(tb, 3), *textData(QStringLiteral("https://example.org/")),
                             Qt::NoButton)
                     .accepted);
    settle();
    EXPECT_TRUE(links.isEmpty());
}

TEST_F(ToolbarDrops, WhatWouldMakeTheThousandthSingleButtonIsRefusedNamingTheLimit) {
    // 999 single buttons: files or a web link, in front of a button or
    // after the last, twice each, are told by the box and answered as
    // refused; nothing is written.
    for (int n = 1; n <= kv::MaxMenuFileNumber; ++n)
        folder.write(QStringLiteral("Menus/") + kv::menuFileName(n, kv::BtnExt),
                     kv::encodeRecord({QString::number(n), {}, QStringLiteral("/bin/true")}));
    frmToolbar &tb = build(1);
    ASSERT_EQ(kv::G().SingleButtonCount, kv::MaxMenuFileNumber);
    const QStringList before = files(QStringLiteral("*.btn"));
    const QByteArray first = folder.read(QStringLiteral("Menus/BMENU001.BTN"));
    const int afterLast = platform::twipsToPxX(tb.SingleButtonRight[kv::MaxMenuFileNumber]) + 2;
    const auto file = filesData({made("a.txt", false)});
    const auto link = textData(QStringLiteral("https://example.org/"));
    for (int round = 0; round < 2; ++round)
        for (const int x : {singleX(tb, 1), afterLast})
            for (const QMimeData *data : {file.get(), link.get()}) {
                SCOPED_TRACE(x);
                ui.expectMsgBox(
                    QStringLiteral("The toolbar holds at most 999 single buttons: no more can be added."));
                EXPECT_FALSE(dragAndDrop(tb.picSingleButton, x, *data, Qt::LeftButton).accepted);
                settle();
            }
    EXPECT_TRUE(links.isEmpty());
    EXPECT_EQ(files(QStringLiteral("*.btn")), before);
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.BTN")), first);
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

TEST_F(ToolbarDrops, AMenuThatCannotBeReadTakesNoFilesAndIsNamedWithTheReason) {
    // Never replaced by the dropped files alone.
    frmToolbar &tb = build(3);
    const QString file = made("a.txt", false);
    const QString menuFile = tb.lblButton[3].Tag;
    const QByteArray before = platform::fs::read(menuFile).value_or(QByteArray());
    ASSERT_FALSE(before.isEmpty());
    platform::fs::setFailureHook([menuFile](platform::fs::Op op, const QString &path) {
        return op == platform::fs::Op::Read && path == menuFile;
    });
    ui.expectMsgBox(QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": %2.")
                        .arg(menuFile, QString::fromLocal8Bit(std::strerror(EIO))));
    drop(tb.picToolbar, buttonX(tb, 3), *filesData({file}));
    settle();
    platform::fs::clearFailureHook();
    EXPECT_EQ(platform::fs::read(menuFile), before);
}

TEST_F(ToolbarDrops, FilesOnTheSingleButtonStrip) {
    struct Case {
        const char *name;
        QStringList singles; // file names of the existing buttons
        int hovered;         // the button the drag hovered last; 0: none
        int onButton;        // 0: right of the last one; -1: the pixel between buttons 1 and 2;
                             // -2: the pixel right of the last button's band
        QStringList titles;  // the buttons afterwards, in order
        int tip;             // the button the tip names at the drop
    };
    const Case cases[] = {
        {"before button 2",
         {"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"},
         0,
         2,
         {"s1", "f1", "f2", "s2", "s3"},
         2},
        {"after the last", {"BMENU001.BTN", "BMENU002.BTN"}, 0, 0, {"s1", "s2", "f1", "f2"}, 0},
        {"numbers with a gap", {"BMENU001.BTN", "BMENU005.BTN"}, 0, 0, {"s1", "s2", "f1", "f2"}, 0},
        // Between two buttons the tip still names the one hovered last:
        // the drop lands in front of it, not at the strip's end.
        {"between two buttons, coming from the second",
         {"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"},
         2,
         -1,
         {"s1", "f1", "f2", "s2", "s3"},
         2},
        {"between two buttons, coming from the first",
         {"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"},
         1,
         -1,
         {"f1", "f2", "s1", "s2", "s3"},
         1},
        // Coming from neither (from another widget, or the program lagged
        // behind the drag): in front of the later of the two.
        {"between two buttons, the last hover elsewhere",
         {"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"},
         3,
         -1,
         {"s1", "f1", "f2", "s2", "s3"},
         2},
        {"between two buttons, no hover before",
         {"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"},
         0,
         -1,
         {"s1", "f1", "f2", "s2", "s3"},
         2},
        {"the pixel right of the last, coming from it",
         {"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"},
         3,
         -2,
         {"s1", "s2", "s3", "f1", "f2"},
         0},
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
        const int last = kv::G().SingleButtonCount;
        const int x = c.onButton > 0 ? singleX(tb, c.onButton)
                      : c.onButton == -1
                          ? platform::twipsToPxX((tb.SingleButtonRight[1] + tb.SingleButtonLeft[2]) / 2.0)
                      : c.onButton == -2 ? platform::twipsToPxX(tb.SingleButtonRight[last] + 15)
                                         : platform::twipsToPxX(tb.picSingleButton->Width()) - 2;
        const auto data = filesData(paths);
        if (c.hovered) {
            QDragMoveEvent over(QPoint(singleX(tb, c.hovered), 4), Qt::CopyAction, data.get(), Qt::LeftButton,
                                Qt::NoModifier);
            tb.stripDragEvent(true, &over);
        }
        // The drag moves on to the drop's place, then drops.
        const Answer a = dragAndDrop(tb.picSingleButton, x, *data, Qt::LeftButton);
        EXPECT_TRUE(a.accepted);
        EXPECT_EQ(tb.CurSingleButton, c.tip) << "the tip names the button the drop went to";
        settle();
        QStringList titles;
        for (const QString &name : files(QStringLiteral("*.btn")))
            titles << record1(name).FileTitle;
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(ToolbarDrops, TheButtonHeldWhileHoveringMakesARightButtonDrop) {
    platform::ShellDouble shell;
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Viewer"), QStringLiteral("icon.png"),
           QStringLiteral("/usr/bin/viewer"));
    single(QStringLiteral("BMENU002.BTN"), QStringLiteral("Other"), QStringLiteral("icon.png"),
           QStringLiteral("/usr/bin/other"));
    frmToolbar &tb = build(3);
    const QString file = made("a.txt", false);
    struct Case {
        const char *name;
        bool single;
        Qt::MouseButtons held;
        QStringList started; // "command file" per start
        int buttons;         // single buttons afterwards
        int items3;          // records of menu button 3's file afterwards (2: untouched)
        bool taken;          // the drop answered as taken
    };
    const Case cases[] = {
        {"right button on a single button", true, Qt::RightButton, {"/usr/bin/viewer " + file}, 2, 2, true},
        {"left button on a single button", true, Qt::LeftButton, {}, 3, 2, true},
        {"right button on a menu button", false, Qt::RightButton, {}, 3, 2, false},
        {"left button on a menu button", false, Qt::LeftButton, {}, 3, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shell.executed.clear();
        const Answer a = c.single
                             ? dragAndDrop(tb.picSingleButton, singleX(tb, 1), *filesData({file}), c.held)
                             : dragAndDrop(tb.picToolbar, buttonX(tb, 3), *filesData({file}), c.held);
        EXPECT_EQ(a.accepted, c.taken);
        EXPECT_EQ(tb.OleDragButton, 0) << "a drop forgets the drag's buttons";
        settle();
        QStringList started;
        for (const auto &call : shell.executed)
            started << call.file + u' ' + call.arguments.join(u' ');
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(files(QStringLiteral("*.btn")).size(), c.buttons);
        EXPECT_EQ(kv::recordCount(tb.lblButton[3].Tag), c.items3);
    }
}

TEST_F(ToolbarDrops, ADropTheSourceOffersNoCopyOfIsRefused) {
    frmToolbar &tb = build(3);
    const QString file = made("a.txt", false);
    const QByteArray third = folder.read(QStringLiteral("Menus/BMENU003.MNU"));
    for (const Qt::DropActions offered : {Qt::DropActions(Qt::MoveAction), Qt::DropActions(Qt::LinkAction)}) {
        for (QWidget *strip :
             {static_cast<QWidget *>(tb.picToolbar), static_cast<QWidget *>(tb.picSingleButton)}) {
            const auto data = filesData({file});
            const int x = strip == tb.picToolbar ? buttonX(tb, 3)
                                                 : platform::twipsToPxX(tb.picSingleButton->Width()) - 2;
            QDragMoveEvent over(QPoint(x, 4), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
            over.accept();
            tb.stripDragEvent(strip == tb.picSingleButton, &over);
            EXPECT_FALSE(over.isAccepted()) << "the drag shows it cannot drop here";
            const Answer a = dragAndDrop(strip, x, *data, Qt::LeftButton, offered);
            EXPECT_FALSE(a.accepted);
            settle();
        }
    }
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), third);
    EXPECT_TRUE(files(QStringLiteral("*.btn")).isEmpty());
    // A web link may come as a link: nothing is taken from the source.
    const Answer a =
        dragAndDrop(tb.picToolbar, buttonX(tb, 2), *textData(QStringLiteral("https://example.org/l")),
                    Qt::LeftButton, Qt::LinkAction);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.action, Qt::LinkAction);
    settle();
    EXPECT_EQ(links.size(), 1);
}

TEST_F(ToolbarDrops, ADragReadsItsDataFromTheSourceOnce) {
    // The source hands its data over at every read (a file manager's whole
    // selection): a drag reads it once, however long it hovers.
    frmToolbar &tb = build(3);
    const QString uriList = QStringLiteral("text/uri-list");
    kvtest::CountingMimeData data;
    data.setUrls({QUrl::fromLocalFile(made("a.txt", false))});
    const int free = platform::twipsToPxX(tb.picSingleButton->Width()) - 2;
    QDragEnterEvent enter(QPoint(free, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    tb.stripDragEvent(true, &enter);
    EXPECT_TRUE(enter.isAccepted());
    for (int i = 0; i < 25; ++i) {
        QDragMoveEvent move(QPoint(free - i % 3, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        tb.stripDragEvent(true, &move);
        EXPECT_TRUE(move.isAccepted());
    }
    QDropEvent drop(QPointF(free, 4), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    drop.ignore();
    tb.stripDragEvent(true, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(data.reads(uriList), 1);
    settle();
    EXPECT_EQ(files(QStringLiteral("*.btn")).size(), 1) << "the kept data is what drops";
    // The next drag, over the menu buttons, is read afresh, once.
    QDragEnterEvent again(QPoint(buttonX(tb, 3), 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    tb.stripDragEvent(false, &again);
    for (int i = 0; i < 5; ++i) {
        QDragMoveEvent move(QPoint(buttonX(tb, 3) + i % 2, 4), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        tb.stripDragEvent(false, &move);
        EXPECT_TRUE(move.isAccepted());
    }
    QDragLeaveEvent leave;
    tb.stripDragEvent(false, &leave);
    EXPECT_EQ(data.reads(uriList), 2);
}

TEST_F(ToolbarDrops, ADragCrossingTheStripsEdgesReadsItsDataOnce) {
    // The toolkit sends a leave and an entry each time the pointer crosses
    // between a strip and the window's own area or the other strip: one
    // drag, one read, however often it crosses. Two drags in a row, each
    // with data of its own (the second perhaps at the first one's address).
    frmToolbar &tb = build(3);
    const QString uriList = QStringLiteral("text/uri-list");
    const int free = platform::twipsToPxX(tb.picSingleButton->Width()) - 2;
    for (int drag = 1; drag <= 2; ++drag) {
        SCOPED_TRACE(drag);
        kvtest::CountingMimeData data;
        data.setUrls({QUrl::fromLocalFile(made(QStringLiteral("drag%1.txt").arg(drag), false))});
        for (int i = 0; i < 30; ++i) {
            const bool single = i % 3 != 1; // out to the window's area and back, now and then the other strip
            const QPoint at = single ? QPoint(free - i % 2, 4) : QPoint(buttonX(tb, 3), 4);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            tb.stripDragEvent(single, &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            tb.stripDragEvent(single, &move);
            EXPECT_TRUE(move.isAccepted());
            QDragLeaveEvent leave;
            tb.stripDragEvent(single, &leave);
        }
        QDragEnterEvent enter(QPoint(free, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        tb.stripDragEvent(true, &enter);
        QDropEvent drop(QPointF(free, 4), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        drop.ignore();
        tb.stripDragEvent(true, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(data.reads(uriList), 1);
        settle();
        EXPECT_EQ(files(QStringLiteral("*.btn")).size(), drag) << "each drag drops its own file";
    }
}

namespace {

// The toolkit's events of a drag at `at` (pixels of `widget`) over the window
// that holds it: an entry where the drag comes from another window, then a
// move. Whether the window took the position.
bool dragOverWindow(QWidget &widget, QPoint at, const QMimeData &data, bool entering) {
    QWidget &window = *widget.window();
    const QPoint inWindow = widget.mapTo(&window, at);
    if (entering) {
        QDragEnterEvent enter(inWindow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &enter);
    }
    QDragMoveEvent move(inWindow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &move);
    return move.isAccepted();
}

// The toolkit's leave of the window, as the drag goes on into another.
void leaveWindow(QWidget &window) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window.windowHandle(), &leave);
}

} // namespace

TEST_F(ToolbarDrops, ADragBackAndForthBetweenAMenuButtonAndTheMenuItOpensReadsItsDataOnce) {
    // A drag hovers menu button 2, whose menu opens under it, goes down into
    // the menu and back, over to the single buttons (the menu closes) and
    // back (it opens again), several times, and drops on an item of the
    // menu. The program gets round to each leave of a window only once the
    // pointer has gone on, as while it builds a menu or on a loaded machine:
    // the pointer is back over the window left, or already off the
    // program's windows, or the button is up for the drop. Each drag's start
    // is reported, as on X11. Two drags in a row, in the same data object.
    kv::DragDataCache::setStartsReportedForTest(true);
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("s"), QString(), QStringLiteral("/bin/true"));
    frmToolbar &tb = build(3);
    kvtoolbar::setMenuWindow(nullptr); // the program's menu window
    (void)tb.winId();
    // The offscreen platform tells a window that comes out from under its
    // pointer when a window over it hides, as the pointer's enter; while
    // another program's drag holds the X pointer, the program hears of no
    // such entry. Its pointer is kept off the program's windows.
    QCursor::setPos(QPoint(-100, -100));
    QCoreApplication::processEvents();
    const QString uriList = QStringLiteral("text/uri-list");
    const QPoint button2(buttonX(tb, 2), 4), single1(singleX(tb, 1), 4);
    const QPoint onButton2 = tb.picToolbar->mapToGlobal(button2);
    const auto overItem = [this](int n) {
        const frmQMenu &m = qmenu();
        return QPoint(platform::twipsToPxX(m.Lbl[n].Left) + 4, platform::twipsToPxY(m.Lbl[n].Top) + 4);
    };
    const auto buttonsHeld = [](int held) { kv::DragDataCache::setButtonsForTest([held] { return held; }); };
    for (int drag = 1; drag <= 2; ++drag) {
        SCOPED_TRACE(drag);
        kvtest::CountingMimeData data;
        const QString file = made(QStringLiteral("drag%1.txt").arg(drag), false);
        data.setUrls({QUrl::fromLocalFile(file)});
        kv::dragData().dragStarted();
        buttonsHeld(1);
        pointTo(onButton2);
        ASSERT_TRUE(dragOverWindow(*tb.picToolbar, button2, data, true));
        ASSERT_TRUE(tb.Timer2.fire());
        ASSERT_TRUE(qmenu().isVisible()) << "the menu of button 2 opens under the drag";
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // Into the menu; the pointer is back on the button, or gone off
            // the program's windows, when the leave is handled.
            pointTo(round == 1 ? onButton2 + QPoint(0, 400) : onButton2);
            leaveWindow(tb);
            EXPECT_TRUE(dragOverWindow(qmenu(), overItem(1), data, true));
            // Back onto the button; the pointer is in the menu again by then.
            pointTo(qmenu().mapToGlobal(overItem(1)));
            leaveWindow(qmenu());
            EXPECT_TRUE(dragOverWindow(*tb.picToolbar, button2, data, true));
            // Over to the single buttons, where the menu closes (it leaves
            // the screen once the hover's handler has returned), and back,
            // where it opens again.
            EXPECT_TRUE(dragOverWindow(*tb.picSingleButton, single1, data, false));
            settle();
            EXPECT_FALSE(qmenu().isVisible());
            pointTo(onButton2);
            EXPECT_TRUE(dragOverWindow(*tb.picToolbar, button2, data, false));
            ASSERT_TRUE(tb.Timer2.fire());
            ASSERT_TRUE(qmenu().isVisible());
        }
        // Into the menu once more, the button let go before the leave is
        // handled, and dropped on its first item.
        buttonsHeld(0);
        leaveWindow(tb);
        EXPECT_TRUE(dragOverWindow(qmenu(), overItem(1), data, true));
        QDropEvent drop(overItem(1), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(qmenu().windowHandle(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(data.reads(uriList), 1);
        settle();
        const kv::MenuRecord added = kv::readRecord(tb.lblButton[2].Tag, 2).value_or(kv::MenuRecord{});
        EXPECT_EQ(added.FileExe, file) << "each drag drops its own file, in front of the first item";
    }
}

TEST_F(ToolbarDrops, ADropRightBehindAMoveOntoTheSingleButtonsLandsWhereItWasLetGo) {
    // The program lagged behind a drag that opened the menu of button 2 and
    // went on, in the same window, to the single buttons, where the button
    // was let go: the toolkit meets the move there with the drop right
    // behind it. The move's handlers close the menu while the single
    // buttons become the drag's target; the drop is taken after them and
    // lands where it was let go: in front of the first button, and after
    // the last, twice each.
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("s1"), QString(), QStringLiteral("/bin/true"));
    frmToolbar &tb = build(3);
    (void)tb.winId();
    const QPoint button2(buttonX(tb, 2), 4);
    const struct {
        const char *name;
        bool front;
    } rows[] = {{"front 1", true}, {"front 2", true}, {"last 1", false}, {"last 2", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(made(QString::fromLatin1(row.name), false))});
        pointAt(tb, 2);
        ASSERT_TRUE(dragOverWindow(*tb.picToolbar, button2, data, true));
        ASSERT_TRUE(tb.Timer2.fire());
        ASSERT_TRUE(fake.m_visible) << "the menu of button 2 opens under the drag";
        // After the last: the pixel column right of it.
        const int last = kv::G().SingleButtonCount;
        const int x = row.front ? singleX(tb, 1) : platform::twipsToPxX(tb.SingleButtonRight[last]) + 1;
        const QPoint letGo(x, 4);
        QDropEvent drop(tb.picSingleButton->mapTo(&tb, letGo), Qt::CopyAction, &data, Qt::NoButton,
                        Qt::NoModifier);
        drop.ignore();
        QMetaObject::invokeMethod(
            &tb, [&] { QCoreApplication::sendEvent(tb.windowHandle(), &drop); }, Qt::QueuedConnection);
        EXPECT_TRUE(dragOverWindow(*tb.picSingleButton, letGo, data, false));
        EXPECT_FALSE(fake.m_visible);
        settle();
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        settle();
    }
    QStringList titles;
    for (const QString &name : files(QStringLiteral("*.btn")))
        titles << record1(name).FileTitle;
    EXPECT_EQ(titles, (QStringList{"front 2", "front 1", "s1", "last 1", "last 2"}));
}

TEST_F(ToolbarDrops, ADragReleasedOverTheToolbarWithoutADropLeavesNothingForTheNext) {
    // Released over the window's own area, where nothing takes it: the
    // toolkit's window hears the drag leave with the button up. The next
    // drag comes in the same data object (as every drag from another
    // program does) and is read afresh.
    frmToolbar &tb = build(3);
    const QString uriList = QStringLiteral("text/uri-list");
    const int free = platform::twipsToPxX(tb.picSingleButton->Width()) - 2;
    kvtest::CountingMimeData data;
    data.setUrls({QUrl::fromLocalFile(made(QStringLiteral("first.txt"), false))});
    QDragEnterEvent enter(QPoint(free, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    tb.stripDragEvent(true, &enter);
    QDragLeaveEvent leave;
    tb.stripDragEvent(true, &leave);
    kv::DragDataCache::setButtonsForTest([] { return 0; });
    (void)tb.winId();
    QDragLeaveEvent gone;
    QCoreApplication::sendEvent(tb.windowHandle(), &gone);
    data.setUrls({QUrl::fromLocalFile(made(QStringLiteral("second.txt"), false))});
    dragAndDrop(tb.picSingleButton, free, data, Qt::LeftButton);
    EXPECT_EQ(data.reads(uriList), 2);
    settle();
    EXPECT_EQ(titlesOf(folder.path(QStringLiteral("Menus/BMENU001.BTN"))), QStringList{"second"});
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
    // Text that only holds an address is ignored at the drop, and answered
    // as refused.
    links.clear();
    EXPECT_FALSE(dragAndDrop(tb.picToolbar, buttonX(tb, 2),
                             *textData(QStringLiteral("see http://example.org")), Qt::NoButton)
                     .accepted);
    settle();
    EXPECT_TRUE(links.isEmpty());
    EXPECT_EQ(kv::recordCount(tb.lblButton[2].Tag), 2);
}

TEST_F(ToolbarDrops, OnThePixelBetweenTwoMenuButtonsTheDropGoesWhereTheTipPoints) {
    frmToolbar &tb = build(3);
    const QString file = made("a.txt", false);
    // The pixel right of button 2's cell, before button 3's.
    const double gap = tb.lblButton[2].Left + tb.lblButton[2].Width + 7;
    ASSERT_LT(gap, tb.lblButton[3].Left);
    pointTo({platform::twipsToPxX(tb.Left() + gap), platform::twipsToPxY(tb.Top() + tb.Height() / 2)});
    const Answer a =
        dragAndDrop(tb.picToolbar, platform::twipsToPxX(gap), *filesData({file}), Qt::LeftButton);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(tb.CurButton, 2) << "the hover's hit test";
    settle();
    EXPECT_EQ(kv::recordCount(tb.lblButton[2].Tag), 3);
    EXPECT_EQ(kv::recordCount(tb.lblButton[3].Tag), 2);
}

TEST_F(ToolbarDrops, AFileWhoseNameIsNoTextIsLeftOutAndNamed) {
    platform::ShellDouble shell;
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Viewer"), QStringLiteral("icon.png"),
           QStringLiteral("/usr/bin/viewer"));
    frmToolbar &tb = build(3);
    const QString good = made("good.txt", false);
    // Latin-1 "café.txt": its last but three bytes are no UTF-8.
    const QByteArray odd = QUrl::fromLocalFile(dropDir()).toEncoded() + "/caf%E9.txt";
    const QString named =
        QStringLiteral("The file \"%1/caf\uFFFD.txt\" cannot be used: its name holds characters "
                       "that cannot be read as text here. Rename the file and drop it again.")
            .arg(dropDir());
    struct Case {
        const char *name;
        bool single;
        Qt::MouseButton held;
        bool withGood;       // the readable file dropped too; alone the drop is refused
        QStringList singles; // the single buttons' commands afterwards
        int items3;          // records of menu button 3's file afterwards
    };
    const Case cases[] = {
        {"on a menu button", false, Qt::LeftButton, true, {"/usr/bin/viewer"}, 3},
        {"in front of a single button", true, Qt::LeftButton, true, {good, "/usr/bin/viewer"}, 3},
        {"alone, with the right button on a single button",
         true,
         Qt::RightButton,
         false,
         {good, "/usr/bin/viewer"},
         3},
        {"alone, on a single button", true, Qt::LeftButton, false, {good, "/usr/bin/viewer"}, 3},
        {"alone, on a menu button", false, Qt::LeftButton, false, {good, "/usr/bin/viewer"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto data =
            uriListData(c.withGood ? QList<QByteArray>{QUrl::fromLocalFile(good).toEncoded(), odd}
                                   : QList<QByteArray>{odd});
        ui.expectMsgBox(named);
        const Answer a = c.single ? dragAndDrop(tb.picSingleButton, singleX(tb, 1), *data, c.held)
                                  : dragAndDrop(tb.picToolbar, buttonX(tb, 3), *data, c.held);
        EXPECT_EQ(a.accepted, c.withGood);
        settle();
        EXPECT_TRUE(shell.executed.isEmpty()) << "nothing is opened";
        QStringList singles;
        for (const QString &name : files(QStringLiteral("*.btn")))
            singles << record1(name).FileExe;
        EXPECT_EQ(singles, c.singles);
        const QVector<MenuRecord> items = kv::readRecords(tb.lblButton[3].Tag);
        ASSERT_EQ(items.size(), c.items3);
        EXPECT_EQ(items.back().FileExe, good);
    }
}

TEST_F(ToolbarDrops, ADropOfSeveralFilesKilledAtAnyStepKeepsTheOldStripOrTheWholeNewOne) {
    // Three files dropped in front of button 2, or after the last one, the
    // writer stopped at its k-th change of the disk for every k, then a
    // start: the strip is the old one or holds all three files.
    const auto twoButtons = [&]() -> frmToolbar & {
        platform::unloadAllForms();
        clearMenus();
        // Numbers with a gap: the new files come above the highest.
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("s1"), QStringLiteral("icon.png"),
               QStringLiteral("/bin/true"));
        single(QStringLiteral("BMENU003.BTN"), QStringLiteral("s2"), QStringLiteral("icon.png"),
               QStringLiteral("/bin/true"));
        return build(1);
    };
    twoButtons();
    const kvtest::StartedSet oldSet = kvtest::startToolbar();
    ASSERT_EQ(oldSet.singleButtons, QStringList({"s1", "s2"}));
    for (const bool afterTheLast : {false, true}) {
        SCOPED_TRACE(afterTheLast);
        const auto dropThree = [&](int k) {
            frmToolbar &tb = twoButtons();
            const auto data = filesData({made("f1", false), made("f2", false), made("f3", false)});
            const int x =
                afterTheLast ? platform::twipsToPxX(tb.picSingleButton->Width()) - 2 : singleX(tb, 2);
            EXPECT_TRUE(dragAndDrop(tb.picSingleButton, x, *data, Qt::LeftButton).accepted);
            kvtest::KillSwitch kill(k, &ui);
            settle();
            return kill.fired();
        };
        ASSERT_FALSE(dropThree(1 << 30));
        const kvtest::StartedSet newSet = kvtest::startToolbar();
        ASSERT_EQ(newSet.singleButtons, afterTheLast ? QStringList({"s1", "s2", "f1", "f2", "f3"})
                                                     : QStringList({"s1", "f1", "f2", "f3", "s2"}));
        EXPECT_GT(kvtest::expectOldOrNewAfterEveryKill(dropThree, oldSet, newSet), 3);
    }
}

TEST_F(ToolbarDrops, EachPlaceIsAnsweredWhileHoveringAsItsDropWillBe) {
    // Where nothing takes a drop and nothing tells of it (the main menu's
    // button, a right-button drag over a menu button, a right-button drag
    // off the single buttons or on a separator, text that is no web
    // address), the hover answers refused, the no-drop pointer, as the drop
    // there is; where a box refuses it (Customize open) the hover answers
    // taken, so that the drop comes and the box tells why. The entry is
    // accepted everywhere, since the toolkit sends no more moves to a strip
    // that refused it. Twice each.
    platform::ShellDouble shell;
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Viewer"), QStringLiteral("icon.png"),
           QStringLiteral("/usr/bin/viewer"));
    single(QStringLiteral("BMENU002.BTN"), QStringLiteral("-"), QStringLiteral("MenuLineSeparator"));
    single(QStringLiteral("BMENU003.BTN"), QStringLiteral("Other"), QStringLiteral("icon.png"),
           QStringLiteral("/usr/bin/other"));
    frmToolbar &tb = build(3);
    const auto file = [&] { return std::shared_ptr<QMimeData>(filesData({made("a.txt", false)})); };
    const auto text = [](const char *t) {
        return std::shared_ptr<QMimeData>(textData(QString::fromLatin1(t)));
    };
    enum Place { MainButton, Button3, AfterLast, Separator, Viewer, Other };
    struct Case {
        const char *name;
        Place place;
        Qt::MouseButtons held;
        std::shared_ptr<QMimeData> data;
        bool customize;
        bool hover, drop; // taken while hovering; taken at the drop
    };
    const Case cases[] = {
        {"files on the main menu's button", MainButton, Qt::LeftButton, file(), false, false, false},
        {"a link on the main menu's button", MainButton, Qt::LeftButton, text("https://example.org/m"), false,
         false, false},
        {"right button on menu button 3", Button3, Qt::RightButton, file(), false, false, false},
        {"text that is no address on menu button 3", Button3, Qt::LeftButton, text("see http://example.org"),
         false, false, false},
        {"files on menu button 3", Button3, Qt::LeftButton, file(), false, true, true},
        {"Customize open, the main menu's button: its box", MainButton, Qt::LeftButton, file(), true, true,
         false},
        {"right button after the last single button", AfterLast, Qt::RightButton, file(), false, false,
         false},
        {"right button on a separator", Separator, Qt::RightButton, file(), false, false, false},
        {"right button on a single button", Viewer, Qt::RightButton, file(), false, true, true},
        {"text that is no address on a single button", Viewer, Qt::LeftButton, text("see http://example.org"),
         false, false, false},
        {"a link on a single button", Other, Qt::LeftButton, text("https://example.org/s"), false, true,
         true},
        {"files after the last single button", AfterLast, Qt::LeftButton, file(), false, true, true},
    };
    for (const Case &c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(round));
            kv::G().CustomizeOpen = c.customize ? kv::True : kv::False;
            const bool single = c.place >= AfterLast;
            QWidget *strip = single ? static_cast<QWidget *>(tb.picSingleButton) : tb.picToolbar;
            const int x = c.place == MainButton  ? buttonX(tb, 1)
                          : c.place == Button3   ? buttonX(tb, 3)
                          : c.place == AfterLast ? platform::twipsToPxX(tb.picSingleButton->Width()) - 2
                          : c.place == Separator ? singleX(tb, 2)
                          : c.place == Viewer    ? singleX(tb, 1)
                                                 : singleX(tb, 3);
            if (!single)
                pointAt(tb, c.place == MainButton ? 1 : 3);
            QDragEnterEvent enter(QPoint(x, 4), Qt::CopyAction | Qt::MoveAction, c.data.get(), c.held,
                                  Qt::NoModifier);
            EXPECT_TRUE(tb.stripDragEvent(single, &enter));
            EXPECT_TRUE(enter.isAccepted()) << "the moves keep coming";
            QDragMoveEvent move(QPoint(x, 4), Qt::CopyAction | Qt::MoveAction, c.data.get(), c.held,
                                Qt::NoModifier);
            EXPECT_TRUE(tb.stripDragEvent(single, &move));
            EXPECT_EQ(move.isAccepted(), c.hover);
            const Answer a = dragAndDrop(strip, x, *c.data, c.held);
            EXPECT_EQ(a.accepted, c.drop);
            settle();
            tb.Timer1.Tag.clear();
            tb.DropPending = kv::False;
            kv::G().CustomizeOpen = kv::False;
        }
    }
    EXPECT_EQ(shell.executed.size(), 2u) << "the right-button drops on the single button";
    EXPECT_EQ(links.size(), 2);
}
