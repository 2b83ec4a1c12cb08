// Drops from other programs into an open menu: files and folders go in
// front of the highlighted item, folders first; a web link waits for the
// event loop with its target; the main menu and a drop while Customize is
// open change no file.
#include "tests/menus/MenuFixture.h"

#include "app/DropData.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/Pointer.h"
#include "app/ShowForms_mainmenu.h"
#include "app/StagedSet.h"
#include "platform/FileSeam.h"
#include "platform/ShellExecute.h"
#include "platform/Twips.h"
#include "tests/support/DropMime.h"
#include "tests/support/KillSwitch.h"
#include "tests/support/MenuFiles.h"
#include "tests/support/PathTooLong.h"
#include "tests/support/QuietEditHost.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SecondCopy.h"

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
        port.LinkTitle = [](const kv::DropData &) { return QStringLiteral("Page"); };
        port.QueueWebLink = [this](const kv::WebLinkRequest &r) {
            lastLink = r;
            calls
                << QStringLiteral("Link %1 %2 %3 %4").arg(r.contextKey).arg(r.record).arg(r.address, r.title);
        };
    }
    ~MenuDrops() override { frmQMenu::toolbarPort() = {}; }

    QStringList calls;
    kv::WebLinkRequest lastLink;

    // Hovers over the middle of the item at height y (twips) with `held`
    // down, then drops, as the toolkit hands the events over: at the drop
    // the buttons are up. Whether the drop was taken.
    bool dragAndDrop(frmQMenu &m, double y, const QMimeData &data, Qt::MouseButtons held = Qt::LeftButton,
                     Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
        const QPointF at(platform::twipsToPxX(50), platform::twipsToPxY(y));
        QDragMoveEvent move(at.toPoint(), offered, &data, held, Qt::NoModifier);
        m.menuDragEvent(&move);
        QDropEvent drop(at, offered, &data, Qt::NoButton, Qt::NoModifier);
        drop.ignore();
        EXPECT_TRUE(m.menuDragEvent(&drop));
        QCoreApplication::processEvents();
        return drop.isAccepted();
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

using kvtest::filesData;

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
            ui.expectMsgBox(kvtest::pathTooLongBox(c.dropped));
        frmQMenu &m = open(QStringLiteral("F2"), file);
        // The box tells the refusal; the source is answered with one.
        EXPECT_FALSE(dragAndDrop(m, 100, *filesData({c.dropped})));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
    }
    kv::G().CustomizeOpen = kv::False;
}

TEST_F(MenuDrops, ARightButtonDropOpensTheFileWithTheItemsCommand) {
    platform::ShellDouble shell;
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    const QString path = made("a.txt", false);
    frmQMenu &m = open(QStringLiteral("F2"), file);
    EXPECT_TRUE(dragAndDrop(m, 400, *filesData({path}), Qt::RightButton)); // item B
    ASSERT_EQ(shell.executed.size(), 1);
    EXPECT_EQ(shell.executed[0].file, QStringLiteral("/bin/b"));
    EXPECT_EQ(shell.executed[0].arguments, QStringList{path});
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
    EXPECT_EQ(m.DragButton, 0);
}

TEST_F(MenuDrops, ADropTheSourceOffersNoCopyOfIsRefused) {
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    frmQMenu &m = open(QStringLiteral("F2"), file);
    EXPECT_FALSE(dragAndDrop(m, 400, *filesData({made("a.txt", false)}), Qt::LeftButton, Qt::MoveAction));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MenuDrops, ADropWhereNoItemTakesItIsAnsweredAsRefused) {
    // Over the menu's top edge no item highlights: the drop there is
    // refused, never answered as copied; over an item it is taken. Files,
    // a link and a right-button drop, twice each.
    platform::ShellDouble shell;
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    QMimeData link;
    link.setText(QStringLiteral("https://example.org/x"));
    const auto files = filesData({made("a file.txt", false)});
    struct Case {
        const char *name;
        const QMimeData *data;
        Qt::MouseButtons held;
    };
    const Case cases[] = {{"files", files.get(), Qt::LeftButton},
                          {"a link", &link, Qt::LeftButton},
                          {"right button", files.get(), Qt::RightButton}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; ++round) {
            calls.clear();
            shell.executed.clear();
            const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
            frmQMenu &m = open(QStringLiteral("F2"), file);
            EXPECT_FALSE(dragAndDrop(m, 0, *c.data, c.held));
            EXPECT_EQ(m.HighlightedItem, 0);
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_TRUE(shell.executed.empty());
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
            EXPECT_TRUE(dragAndDrop(m, 400, *c.data, c.held)); // item B
        }
    }
}

TEST_F(MenuDrops, WebLinkKeepsItsTarget) {
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    frmQMenu &m = open(QStringLiteral("F2"), file);
    QMimeData link;
    link.setText(QStringLiteral("https://example.org/x"));
    dragAndDrop(m, 400, link);
    EXPECT_EQ(calls, QStringList({"Link F2 3 https://example.org/x Page"}));
}

namespace {

using kvtest::titlesOf;

} // namespace

TEST_F(MenuDrops, ItemDragMovesAndCopies) {
    kvtest::QuietEditHost host;
    struct Case {
        const char *name;
        const char *sourceKey;
        int sourceRecord; // the dragged item
        int targetItem;   // the item of F2 it is released on
        int16_t shift;    // 2: Ctrl held at the release
        bool changedOnDisk;
        QStringList f2, f3;                       // the titles afterwards
        QStringList singles = {"S1", "S2", "S3"}; // of BMENU001.BTN, ... afterwards
    };
    const Case cases[] = {
        {"move down", "F2", 3, 4, 0, false, {"Button", "A", "C", "B", "D"}, {"Button", "X", "Y"}},
        {"move up", "F2", 5, 2, 0, false, {"Button", "A", "D", "B", "C"}, {"Button", "X", "Y"}},
        {"copy", "F2", 3, 4, 2, false, {"Button", "A", "B", "C", "B", "D"}, {"Button", "X", "Y"}},
        {"move from another menu",
         "F3",
         2,
         2,
         0,
         false,
         {"Button", "A", "X", "B", "C", "D"},
         {"Button", "Y"}},
        {"onto itself", "F2", 3, 2, 0, false, {"Button", "A", "B", "C", "D"}, {"Button", "X", "Y"}},
        {"source changed on disk", "F3", 2, 2, 0, true, {"Button", "A", "B", "C", "D"}, {"Button", "Z", "Y"}},
        // A single button: its file name comes back holding the next one.
        {"single button moved",
         "SB",
         1,
         3,
         0,
         false,
         {"Button", "A", "B", "S1", "C", "D"},
         {"Button", "X", "Y"},
         {"S2", "S3"}},
        {"last single button moved",
         "SB",
         3,
         2,
         0,
         false,
         {"Button", "A", "S3", "B", "C", "D"},
         {"Button", "X", "Y"},
         {"S1", "S2"}},
        {"single button copied",
         "SB",
         2,
         2,
         2,
         false,
         {"Button", "A", "S2", "B", "C", "D"},
         {"Button", "X", "Y"},
         {"S1", "S2", "S3"}},
        {"single button changed on disk",
         "SB",
         1,
         2,
         0,
         true,
         {"Button", "A", "B", "C", "D"},
         {"Button", "X", "Y"},
         {"Z", "S2", "S3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString f2 = menu(QStringLiteral("BMENU002.MNU"), {{"A", "a.png", "/bin/a"},
                                                                 {"B", "b.png", "/bin/b"},
                                                                 {"C", "c.png", "/bin/c"},
                                                                 {"D", "d.png", "/bin/d"}});
        const QString f3 =
            menu(QStringLiteral("BMENU003.MNU"), {{"X", "x.png", "/bin/x"}, {"Y", "y.png", "/bin/y"}});
        QStringList singleFiles;
        for (int n = 1; n <= 3; ++n) {
            singleFiles << folder.path(QStringLiteral("Menus/") + kv::menuFileName(n, kv::BtnExt));
            ASSERT_TRUE(writeRaw(singleFiles.back(), {{QStringLiteral("S%1").arg(n), QStringLiteral("s.png"),
                                                       QStringLiteral("/bin/s%1").arg(n)}}));
        }
        const QString key = QString::fromLatin1(c.sourceKey);
        const bool single = key == u"SB";
        // A single button is record 1 of its own file.
        const QString sourceFile = single ? singleFiles[c.sourceRecord - 1] : key == u"F2" ? f2 : f3;
        const int sourceRecord = single ? 1 : c.sourceRecord;
        const MenuRecord s = *kv::readRecord(sourceFile, sourceRecord);
        if (c.changedOnDisk)
            kv::writeRecord(sourceFile, sourceRecord, {QStringLiteral("Z"), s.FileName, s.FileExe});
        // The drag's start: the context and clipboard items hold the source.
        kv::Globals &g = kv::G();
        g.ItemDragActive = kv::True;
        g.ContextKey = single ? QStringLiteral("SingleButtons") : key;
        g.ContextFile = sourceFile;
        g.ContextRecord = int16_t(sourceRecord);
        g.ContextTitle = g.ClipTitle = s.FileTitle;
        g.ContextFileName = g.ClipFileName = s.FileName;
        g.ContextFileExe = g.ClipFileExe = s.FileExe;
        if (c.changedOnDisk)
            ui.expectMsgBox(Korvane2::RecordMismatchMessage);
        frmQMenu &m = open(QStringLiteral("F2"), f2);
        m.Form_MouseMove(0, 0, 50, float(100 + (c.targetItem - 1) * 300 + 100));
        ASSERT_EQ(m.HighlightedItem, c.targetItem);
        m.DoItemDrag(c.shift);
        g.ItemDragActive = kv::False;
        EXPECT_EQ(titlesOf(f2), c.f2);
        EXPECT_EQ(titlesOf(f3), c.f3);
        // The single buttons, numbered from 1 in their order.
        QStringList singles, names;
        for (const QString &name : platform::fs::list(kv::G().MenusDir, QStringLiteral("*.btn"))) {
            singles << titlesOf(platform::fs::join(kv::G().MenusDir, name));
            names << name;
        }
        EXPECT_EQ(singles, c.singles);
        for (int n = 1; n <= names.size(); ++n)
            EXPECT_EQ(names[n - 1], kv::menuFileName(n, kv::BtnExt));
    }
}

TEST_F(MenuDrops, ASingleButtonTakenFromAStripAnotherCopyChangedIsToldAndTheStripBuiltAgain) {
    // The strip as the toolbar builds it: its basis read from the files.
    struct StripHost : kvtest::QuietEditHost {
        int builds = 0;
        void DoSingleButtons() override {
            ++builds;
            kv::G().SingleButtonsRead = Korvane2::ReadSingleButtonFiles(kv::G().MenusDir).read;
        }
    } host;
    const QString f2 =
        menu(QStringLiteral("BMENU002.MNU"), {{"A", "a.png", "/bin/a"}, {"B", "b.png", "/bin/b"}});
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(writeRaw(
            folder.path(QStringLiteral("Menus/") + kv::menuFileName(n, kv::BtnExt)),
            {{QStringLiteral("S%1").arg(n), QStringLiteral("s.png"), QStringLiteral("/bin/s%1").arg(n)}}));
    host.DoSingleButtons();
    host.builds = 0;
    const QString first = folder.path(QStringLiteral("Menus/BMENU001.BTN"));
    const auto singles = [&] {
        QStringList out;
        for (const QString &name : platform::fs::list(kv::G().MenusDir, QStringLiteral("*.btn")))
            out << titlesOf(platform::fs::join(kv::G().MenusDir, name));
        return out;
    };
    // Ctrl-drags the strip's first button, as this copy's strip shows it,
    // onto the menu's second item.
    const auto dragFirstButton = [&](const QString &title) {
        kv::Globals &g = kv::G();
        g.ItemDragActive = kv::True;
        kv::setContextItem({title, QStringLiteral("s.png"), QStringLiteral("/bin/") + title.toLower(),
                            QStringLiteral("SingleButtons"), first, 1});
        g.ClipTitle = title;
        g.ClipFileName = QStringLiteral("s.png");
        g.ClipFileExe = QStringLiteral("/bin/") + title.toLower();
        frmQMenu &m = open(QStringLiteral("F2"), f2);
        m.Form_MouseMove(0, 0, 50, float(100 + 300 + 100));
        ASSERT_EQ(m.HighlightedItem, 2);
        m.DoItemDrag(0);
        g.ItemDragActive = kv::False;
    };

    // The other copy moves S1 to its strip's end; this one still shows S1
    // first. The drag writes nothing and says why, over the strip built again.
    ASSERT_TRUE(kvtest::SecondCopy::movesToTheEnd(QStringLiteral("S1")));
    ASSERT_EQ(singles(), (QStringList{"S2", "S3", "S1"}));
    ui.expectMsgBox(Korvane2::SingleButtonsChangedMessage).whileShown([&] { EXPECT_EQ(host.builds, 1); });
    dragFirstButton(QStringLiteral("S1"));
    EXPECT_EQ(ui.shownBoxes.size(), 1);
    EXPECT_EQ(titlesOf(f2), (QStringList{"Button", "A", "B"}));
    EXPECT_EQ(singles(), (QStringList{"S2", "S3", "S1"}));

    // From the strip as it is now, the first button goes in, twice in a row.
    dragFirstButton(QStringLiteral("S2"));
    dragFirstButton(QStringLiteral("S3"));
    EXPECT_EQ(ui.shownBoxes.size(), 1);
    EXPECT_EQ(titlesOf(f2), (QStringList{"Button", "A", "S3", "S2", "B"}));
    EXPECT_EQ(singles(), (QStringList{"S1"}));
}

TEST_F(MenuDrops, WhatGoesInFrontOfAListedItemNeedsTheEntryThatListedIt) {
    // Files, links and dragged items dropped on an item listed from a
    // folder go in front of its folder entry, while the record its number
    // names is still that entry.
    kvtest::QuietEditHost host;
    const QString docs = made("docs/f.txt", false).section(u'/', 0, -2);
    const QString file =
        menu(QStringLiteral("BMENU002.MNU"),
             {{"A", {}, "/bin/a"}, {"Docs", {}, docs + QStringLiteral("/*.*")}, {"B", {}, "/bin/b"}});
    frmQMenu &m = open(QStringLiteral("F2"), file);
    int listed = 0;
    for (int i = 1; i <= m.ItemCount && !listed; ++i)
        if (m.GetRecordNum(i) > kv::ListedItemBase)
            listed = i;
    ASSERT_GT(listed, 0);
    ASSERT_EQ(m.GetRecordNum(listed), kv::ListedItemBase + 3);
    const double y = m.Lbl[listed].Top + m.Lbl[listed].Height / 2;
    const QString dropped = made("z.txt", false);
    // The entry is still the one that listed the item: the file goes in front of it.
    dragAndDrop(m, y, *filesData({dropped}));
    EXPECT_EQ(exes(file), QStringList({"", "/bin/a", dropped, docs + QStringLiteral("/*.*"), "/bin/b"}));
    // The menu as built still numbers the item by record 3, which now
    // holds the dropped file: nothing more goes in there.
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    calls.clear();
    ui.expectMsgBox(Korvane2::ModifyMismatchMessage);
    dragAndDrop(m, y, *filesData({made("y.txt", false)}));
    for (const int16_t shift : {int16_t(0), int16_t(2)}) {
        SCOPED_TRACE(shift);
        // A Ctrl drag of item A released on the listed item: moved or copied.
        kv::Globals &g = kv::G();
        g.ItemDragActive = kv::True;
        kv::setContextItem(
            {QStringLiteral("A"), {}, QStringLiteral("/bin/a"), QStringLiteral("F2"), file, 2});
        g.ClipTitle = QStringLiteral("A");
        g.ClipFileName.clear();
        g.ClipFileExe = QStringLiteral("/bin/a");
        m.Form_MouseMove(0, 0, 50, float(y));
        ASSERT_EQ(m.HighlightedItem, listed);
        // The target changed, not the item taken: nothing is deleted.
        ui.expectMsgBox(Korvane2::ModifyMismatchMessage);
        m.DoItemDrag(shift);
        g.ItemDragActive = kv::False;
    }
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
    EXPECT_FALSE(calls.contains(QStringLiteral("Refresh F2")));
    // A link waits with the item's number and command: its paste checks them.
    QMimeData link;
    link.setText(QStringLiteral("https://example.org/x"));
    dragAndDrop(m, y, link);
    EXPECT_EQ(calls.last(),
              QStringLiteral("Link F2 %1 https://example.org/x Page").arg(kv::ListedItemBase + 3));
}

TEST_F(MenuDrops, AListedItemTakesDropsOnlyWhileItsEntryIsTheOneThatListedIt) {
    // "Txt" lists the text files of a folder, "All" every file of the same
    // folder, so f.txt is shown twice: once by each entry.
    kvtest::QuietEditHost host;
    const QString docs = made("docs/f.txt", false).section(u'/', 0, -2);
    made("docs/g.doc", false);
    const MenuRecord txt{QStringLiteral("Txt"), {}, docs + QStringLiteral("/*.txt")},
        all{QStringLiteral("All"), {}, docs + QStringLiteral("/*.*")},
        b{QStringLiteral("B"), {}, QStringLiteral("/bin/b")};
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {txt, all, b});
    const QString f3 = menu(QStringLiteral("BMENU003.MNU"), {{"X", {}, "/bin/x"}});
    const auto listedByTxt = [&](frmQMenu &m) {
        for (int i = 1; i <= m.ItemCount; ++i)
            if (m.GetRecordNum(i) > kv::ListedItemBase && m.GetExeName(i).endsWith(QLatin1String("/f.txt")) &&
                m.ListingEntry(m.GetRecordNum(i) - kv::ListedItemBase).FileTitle == txt.FileTitle)
                return i;
        return 0;
    };
    const auto yOf = [](frmQMenu &m, int i) { return m.Lbl[i].Top + m.Lbl[i].Height / 2; };

    // Unchanged, the entry takes a dropped file in front of it, twice in a
    // row, each time on the menu built after the drop before.
    QStringList dropped;
    for (const char *name : {"y.txt", "z.txt"}) {
        qmenu().Caches.clear();
        frmQMenu &m = open(QStringLiteral("F2"), file);
        const int i = listedByTxt(m);
        ASSERT_GT(i, 0);
        dropped << made(QString::fromLatin1(name), false);
        EXPECT_TRUE(dragAndDrop(m, yOf(m, i), *filesData({dropped.last()})));
        QStringList expected{"", dropped.first()};
        if (dropped.size() == 2)
            expected << dropped.last();
        EXPECT_EQ(exes(file), expected + QStringList({txt.FileExe, all.FileExe, b.FileExe}));
    }

    // The menu built from Txt and All; then another copy of the program
    // removes the two dropped records and Txt, so that the number f.txt
    // carries from Txt names All.
    ASSERT_TRUE(writeRaw(file, {{QStringLiteral("Button"), {}, {}}, txt, all, b}));
    qmenu().Caches.clear();
    frmQMenu &m = open(QStringLiteral("F2"), file);
    const int listed = listedByTxt(m);
    ASSERT_GT(listed, 0);
    ASSERT_EQ(m.GetRecordNum(listed), kv::ListedItemBase + 2);
    ASSERT_TRUE(writeRaw(file, {{QStringLiteral("Button"), {}, {}}, all, b}));
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    const double y = yOf(m, listed);
    calls.clear();
    ui.expectMsgBox(Korvane2::ModifyMismatchMessage);
    EXPECT_TRUE(dragAndDrop(m, y, *filesData({made("w.txt", false)})));
    for (const int16_t shift : {int16_t(0), int16_t(2)}) {
        SCOPED_TRACE(shift);
        // A Ctrl drag of another menu's item released on the listed item.
        kv::Globals &g = kv::G();
        g.ItemDragActive = kv::True;
        kv::setContextItem({QStringLiteral("X"), {}, QStringLiteral("/bin/x"), QStringLiteral("F3"), f3, 2});
        g.ClipTitle = QStringLiteral("X");
        g.ClipFileName.clear();
        g.ClipFileExe = QStringLiteral("/bin/x");
        m.Form_MouseMove(0, 0, 50, float(y));
        ASSERT_EQ(m.HighlightedItem, listed);
        // The target changed, not the item taken: nothing is deleted.
        ui.expectMsgBox(Korvane2::ModifyMismatchMessage);
        m.DoItemDrag(shift);
        g.ItemDragActive = kv::False;
    }
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
    EXPECT_EQ(titlesOf(f3), (QStringList{"Button", "X"}));
    EXPECT_FALSE(calls.contains(QStringLiteral("Refresh F2")));
    // A link waits with the entry that listed the item, which its paste
    // wants at the number.
    QMimeData link;
    link.setText(QStringLiteral("https://example.org/x"));
    dragAndDrop(m, y, link);
    EXPECT_EQ(lastLink.record, kv::ListedItemBase + 2);
    EXPECT_EQ(lastLink.entry.FileTitle, txt.FileTitle);
    EXPECT_EQ(lastLink.entry.FileExe, txt.FileExe);
}

TEST_F(MenuDrops, AnItemDraggedOntoAFullMenuIsRefusedNamingIt) {
    // The open menu's file has grown to the most records a menu holds since
    // it was built: a move and a copy onto its item write nothing.
    kvtest::QuietEditHost host;
    for (const int16_t shift : {int16_t(0), int16_t(2)}) {
        SCOPED_TRACE(shift);
        const QString f2 =
            menu(QStringLiteral("BMENU002.MNU"), {{"A", "a.png", "/bin/a"}, {"B", "b.png", "/bin/b"}});
        const QString f3 = menu(QStringLiteral("BMENU003.MNU"), {{"X", "x.png", "/bin/x"}});
        frmQMenu &m = open(QStringLiteral("F2"), f2);
        QVector<MenuRecord> full(kv::MaxRecords,
                                 {QStringLiteral("A"), QStringLiteral("a.png"), QStringLiteral("/bin/a")});
        full[0] = {QStringLiteral("Big"), {}, {}};
        ASSERT_TRUE(writeRaw(f2, full));
        const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU")) +
                                  folder.read(QStringLiteral("Menus/BMENU003.MNU"));
        kv::Globals &g = kv::G();
        g.ItemDragActive = kv::True;
        g.ContextKey = QStringLiteral("F3");
        g.ContextFile = f3;
        g.ContextRecord = 2;
        g.ContextTitle = g.ClipTitle = QStringLiteral("X");
        g.ContextFileName = g.ClipFileName = QStringLiteral("x.png");
        g.ContextFileExe = g.ClipFileExe = QStringLiteral("/bin/x");
        m.Form_MouseMove(0, 0, 50, 400);
        ASSERT_EQ(m.HighlightedItem, 2);
        ui.expectMsgBox(
            QStringLiteral("The menu \"Big\" is full: a menu holds at most 4999 items, so nothing "
                           "more can be added to it."));
        m.DoItemDrag(shift);
        g.ItemDragActive = kv::False;
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")) +
                      folder.read(QStringLiteral("Menus/BMENU003.MNU")),
                  before);
    }
}

TEST_F(MenuDrops, FilesDroppedOnAFullMenuAreRefusedNamingIt) {
    // The open menu's file has grown to the most records a menu holds since
    // it was built.
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    frmQMenu &m = open(QStringLiteral("F2"), file);
    QVector<MenuRecord> full(kv::MaxRecords, {QStringLiteral("A"), {}, QStringLiteral("/bin/a")});
    full[0] = {QStringLiteral("Big"), {}, {}};
    ASSERT_TRUE(writeRaw(file, full));
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    // Files, and a web link, which would make one more item: each told by
    // the box and answered as refused, the Web Link dialog never asked.
    const QString told =
        QStringLiteral("The menu \"Big\" is full: a menu holds at most 4999 items, so nothing "
                       "more can be added to it.");
    for (int round = 0; round < 2; ++round) {
        ui.expectMsgBox(told);
        EXPECT_FALSE(dragAndDrop(m, 400, *filesData({made("a.txt", false)})));
        ui.expectMsgBox(told);
        QMimeData link;
        link.setText(QStringLiteral("https://example.org/a%20b"));
        EXPECT_FALSE(dragAndDrop(m, 400, link));
    }
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
    EXPECT_FALSE(calls.contains(QStringLiteral("Refresh F2")));
    EXPECT_TRUE(calls.filter(QStringLiteral("Link")).isEmpty()) << calls.join(u',').toStdString();
}

TEST_F(MenuDrops, AFileWhoseNameIsNoTextIsLeftOutAndNamed) {
    platform::ShellDouble shell;
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    const QString good = made("good.txt", false);
    const QString dir = folder.path(QStringLiteral("dropped"));
    const QByteArray odd = QUrl::fromLocalFile(dir).toEncoded() + "/caf%E9.txt";
    const QString named =
        QStringLiteral("The file \"%1/caf\uFFFD.txt\" cannot be used: its name holds characters "
                       "that cannot be read as text here. Rename the file and drop it again.")
            .arg(dir);
    // With the left button beside a readable file, which goes in front of
    // item B; alone with the right button on item B, which opens nothing.
    ui.expectMsgBox(named);
    frmQMenu &m = open(QStringLiteral("F2"), file);
    EXPECT_TRUE(dragAndDrop(m, 400, *kvtest::uriListData({QUrl::fromLocalFile(good).toEncoded(), odd})));
    EXPECT_EQ(exes(file), QStringList({"", "/bin/a", good, "/bin/b"}));
    // Alone, it leaves the drop nothing: refused.
    ui.expectMsgBox(named);
    EXPECT_FALSE(
        dragAndDrop(open(QStringLiteral("F2"), file), 400, *kvtest::uriListData({odd}), Qt::RightButton));
    ui.expectMsgBox(named);
    EXPECT_FALSE(dragAndDrop(open(QStringLiteral("F2"), file), 400, *kvtest::uriListData({odd})));
    EXPECT_TRUE(shell.executed.isEmpty());
    EXPECT_EQ(exes(file), QStringList({"", "/bin/a", good, "/bin/b"}));
}

TEST_F(MenuDrops, AMoveKilledAtAnyStepStartsWithTheItemInOnePlace) {
    // A menu item and a single button moved onto an item of another menu,
    // each stopped at its k-th change of the disk for every k; then the
    // start's recovery: the files are exactly the old ones or the new ones.
    kvtest::QuietEditHost host;
    auto files = [] {
        QMap<QString, QByteArray> all;
        for (const QString &name : platform::fs::list(kv::G().MenusDir))
            all.insert(name, platform::fs::read(platform::fs::join(kv::G().MenusDir, name)).value_or("?"));
        return all;
    };
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single button" : "menu item");
        auto move = [&](int k) {
            platform::unloadAllForms();
            for (const QString &name : platform::fs::list(kv::G().MenusDir))
                platform::fs::remove(platform::fs::join(kv::G().MenusDir, name));
            const QString f2 =
                menu(QStringLiteral("BMENU002.MNU"), {{"A", "a.png", "/bin/a"}, {"B", "b.png", "/bin/b"}});
            const QString f3 = menu(QStringLiteral("BMENU003.MNU"), {{"X", "x.png", "/bin/x"}});
            const QString s1 = folder.path(QStringLiteral("Menus/BMENU001.BTN"));
            EXPECT_TRUE(
                writeRaw(s1, {{QStringLiteral("S1"), QStringLiteral("s.png"), QStringLiteral("/bin/s1")}}));
            EXPECT_TRUE(
                writeRaw(folder.path(QStringLiteral("Menus/BMENU002.BTN")),
                         {{QStringLiteral("S2"), QStringLiteral("s.png"), QStringLiteral("/bin/s2")}}));
            const QString sourceFile = single ? s1 : f3;
            const int record = single ? 1 : 2;
            const MenuRecord r = *kv::readRecord(sourceFile, record);
            kv::Globals &g = kv::G();
            g.ItemDragActive = kv::True;
            g.ContextKey = single ? QStringLiteral("SingleButtons") : QStringLiteral("F3");
            g.ContextFile = sourceFile;
            g.ContextRecord = int16_t(record);
            g.ContextTitle = g.ClipTitle = r.FileTitle;
            g.ContextFileName = g.ClipFileName = r.FileName;
            g.ContextFileExe = g.ClipFileExe = r.FileExe;
            frmQMenu &m = open(QStringLiteral("F2"), f2);
            m.Form_MouseMove(0, 0, 50, float(100 + 300 + 100));
            EXPECT_EQ(m.HighlightedItem, 2);
            kvtest::KillSwitch kill(k, &ui);
            m.DoItemDrag(0);
            g.ItemDragActive = kv::False;
            return kill.fired();
        };
        auto start = [&] {
            platform::unloadAllForms();
            kv::staged::recoverAtStart(kv::G().AppDir, kv::G().MenusDir);
            return files();
        };
        move(0); // stopped before its first change
        const auto oldSet = start();
        ASSERT_FALSE(move(1 << 30));
        const auto newSet = start();
        ASSERT_NE(newSet, oldSet);
        int k = 1;
        for (bool fired = true; fired; ++k) {
            SCOPED_TRACE(k);
            fired = move(k);
            const auto seen = start();
            EXPECT_TRUE(seen == oldSet || seen == newSet)
                << QStringList(seen.keys()).join(u' ').toStdString();
        }
        EXPECT_GT(k, 3);
    }
}

TEST_F(MenuDrops, AnEntryWhoseDataCannotBeReadYetStaysTheDragsTarget) {
    // The toolkit sends no more moves to a window that refused a drag's
    // entry. A file list whose data the source has not handed over at the
    // entry (an empty read, as from a source slow to answer) is taken by its
    // format and offered actions there; each move then judges the data it
    // reads: an empty read refuses that position, a list of files is taken.
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), numbered(2)));
    const QPointF at(platform::twipsToPxX(50), platform::twipsToPxY(200));
    QMimeData unread;
    unread.setData(QStringLiteral("text/uri-list"), QByteArray());
    struct Case {
        Qt::DropActions offered;
        Qt::DropAction entry;
    };
    for (const Case c :
         {Case{Qt::CopyAction | Qt::MoveAction, Qt::CopyAction}, Case{Qt::MoveAction, Qt::IgnoreAction}}) {
        QDragEnterEvent enter(at.toPoint(), c.offered, &unread, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        EXPECT_TRUE(m.menuDragEvent(&enter));
        EXPECT_EQ(enter.isAccepted(), c.entry != Qt::IgnoreAction) << int(c.offered);
        if (enter.isAccepted()) {
            EXPECT_EQ(enter.dropAction(), c.entry);
        }
        QDragMoveEvent move(at.toPoint(), c.offered, &unread, Qt::LeftButton, Qt::NoModifier);
        EXPECT_TRUE(m.menuDragEvent(&move));
        EXPECT_FALSE(move.isAccepted()) << int(c.offered);
    }
    const auto data = filesData({made("a.txt", false)});
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    m.menuDragEvent(&move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(m.HighlightedItem, 1);
}

TEST_F(MenuDrops, ADragReadsItsDataFromTheSourceOnceItCameThrough) {
    // The source hands its data over at every read (a file manager's whole
    // selection): a drag keeps the first read that brought its files, up
    // to its drop. Reads that brought nothing (a source slow to answer) are
    // not kept, and the menu stays the drag's target.
    const QString file = menu(QStringLiteral("BMENU002.MNU"), numbered(2));
    frmQMenu &m = open(QStringLiteral("F2"), file);
    const QPointF at(platform::twipsToPxX(50), platform::twipsToPxY(200));
    const QString uriList = QStringLiteral("text/uri-list");
    kvtest::CountingMimeData data;
    const QString dropped = made("a.txt", false);
    data.setUrls({QUrl::fromLocalFile(dropped)});
    data.failing = 2; // the entry's read and the first move's
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    m.menuDragEvent(&enter);
    EXPECT_TRUE(enter.isAccepted());
    for (int i = 0; i < 25; ++i) {
        QDragMoveEvent move(at.toPoint() + QPoint(i % 3, 0), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        m.menuDragEvent(&move);
        EXPECT_EQ(move.isAccepted(), i > 0) << i;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    drop.ignore();
    m.menuDragEvent(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(data.reads(uriList), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(exes(file), QStringList({"", dropped, "", ""}));
    // The next drag, in the same object, is read afresh: the drop ended the
    // first. Crossing the menu's edge out and back (to the toolbar, the
    // button held) many times, it is read once.
    kv::DragDataCache::setButtonsForTest([] { return 1; });
    QWidget toolbar;
    toolbar.setGeometry(m.geometry().translated(m.width() + 20, 0));
    toolbar.show();
    for (int i = 0; i < 30; ++i) {
        QDragEnterEvent again(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        m.menuDragEvent(&again);
        EXPECT_TRUE(again.isAccepted());
        QDragLeaveEvent leave;
        m.menuDragEvent(&leave);
        Korvane2::setCursorPosForTest(toolbar.geometry().center());
        QDragLeaveEvent windowLeft;
        QCoreApplication::sendEvent(m.windowHandle(), &windowLeft);
    }
    EXPECT_EQ(data.reads(uriList), 4);
    // Released there: the drag has ended, and the next one reads afresh.
    kv::DragDataCache::setButtonsForTest([] { return 0; });
    QDragLeaveEvent released;
    QCoreApplication::sendEvent(toolbar.windowHandle(), &released);
    Korvane2::setCursorPosForTest(std::nullopt);
    QDragEnterEvent next(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    m.menuDragEvent(&next);
    EXPECT_EQ(data.reads(uriList), 5);
}

TEST_F(MenuDrops, TheMainMenuTakesNoDrops) {
    ShowForms::WriteMainMenu(kv::G().AppDir);
    const QString file = platform::fs::join(kv::G().AppDir, ShowForms::MainMenuFileName);
    const QStringList before = exes(file);
    frmQMenu &m = open(QStringLiteral("Q1"), file);
    const auto data = filesData({made("a.txt", false)});
    const QPointF at(platform::twipsToPxX(50), platform::twipsToPxY(200));
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
    m.menuDragEvent(&move);
    EXPECT_FALSE(move.isAccepted());
    dragAndDrop(m, 200, *data);
    EXPECT_EQ(exes(file), before);
    EXPECT_TRUE(calls.isEmpty());
}

namespace {

// A drag from another program coming into the menu at height y (twips), as
// the toolkit hands it over: the entry, then a move at the same place.
// Whether the move was answered as taken.
bool hoverAt(frmQMenu &m, double y, const QMimeData &data, Qt::MouseButtons held = Qt::LeftButton) {
    const QPoint at(platform::twipsToPxX(50), platform::twipsToPxY(y));
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, held, Qt::NoModifier);
    m.menuDragEvent(&enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, held, Qt::NoModifier);
    m.menuDragEvent(&move);
    return move.isAccepted();
}

} // namespace

TEST_F(MenuDrops, TheItemUnderARestingDragStaysHighlightedWhenTheFocusMovesLate) {
    // The focus moves between the toolbar and the menu as a drag crosses
    // them, handed over by the X server at its own pace: a change that
    // comes after the drag's last position (the source sends none while the
    // pointer rests) leaves the item under it highlighted, and the drop goes
    // in front of it. Once the drag has left, a change unhighlights as ever.
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        calls.clear();
        frmQMenu &m = open(QStringLiteral("F2"), file);
        const int records = kv::recordCount(file);
        const QString path = made(QStringLiteral("late %1.txt").arg(round), false);
        const auto data = filesData({path});
        EXPECT_TRUE(hoverAt(m, 400, *data)); // the second item
        m.Form_Deactivate();
        EXPECT_EQ(m.HighlightedItem, 2);
        EXPECT_TRUE(m.Shape1.Visible);
        QDropEvent drop(QPointF(platform::twipsToPxX(50), platform::twipsToPxY(400)), Qt::CopyAction,
                        data.get(), Qt::NoButton, Qt::NoModifier);
        drop.ignore();
        m.menuDragEvent(&drop);
        EXPECT_TRUE(drop.isAccepted());
        QCoreApplication::processEvents();
        EXPECT_EQ(kv::recordCount(file), records + 1);
        EXPECT_EQ(exes(file).value(2), path) << "in front of the second item";

        frmQMenu &again = open(QStringLiteral("F2"), file);
        EXPECT_TRUE(hoverAt(again, 400, *data));
        QDragLeaveEvent leave;
        again.menuDragEvent(&leave);
        again.Form_Deactivate();
        EXPECT_EQ(again.HighlightedItem, 0);
        EXPECT_FALSE(again.Shape1.Visible);
        kv::dragData().end(); // that drag went on elsewhere and ended there
    }
}

TEST_F(MenuDrops, AMenuBuiltAgainUnderADragHighlightsTheItemTheDragMovesOnto) {
    // A menu built again while one of its items was highlighted (shown
    // again from its file, the caches dropped) highlights no stale item: a
    // drag's move onto that same item draws its bar. Twice.
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    frmQMenu &m = open(QStringLiteral("F2"), file);
    const auto data = filesData({made("a.txt", false)});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(hoverAt(m, 400, *data)); // item B
        ASSERT_EQ(m.HighlightedItem, 2);
        for (kvmenus::MenuCacheView *cache :
             {&m.MenuPageCache, &m.MenuItemCache, &m.MenuInfoCache, &m.MenuFolderCache})
            cache->remove(QStringLiteral("F2"));
        const int builds = m.BuildCount;
        m.ShowMenu(QStringLiteral("F2"), file);
        ASSERT_EQ(m.BuildCount, builds + 1);
        EXPECT_FALSE(m.Shape1.Visible);
        EXPECT_EQ(m.HighlightedItem, 0) << "the bar and the item named go together";
        EXPECT_TRUE(hoverAt(m, 400, *data));
        EXPECT_EQ(m.HighlightedItem, 2);
        EXPECT_TRUE(m.Shape1.Visible);
    }
}

TEST_F(MenuDrops, EachPlaceIsAnsweredWhileHoveringAsItsDropWillBe) {
    // Where no item is highlighted (the menu's top edge) nothing takes a
    // drop: the hover answers refused, as the drop there is; over an item,
    // taken. Where a box refuses it (Customize open) the hover answers taken,
    // so that the drop comes and the box tells why. Files, a link, text that
    // is no address and a right-button drop, twice each.
    platform::ShellDouble shell;
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"A", {}, "/bin/a"}, {"B", {}, "/bin/b"}});
    QMimeData link, plain;
    link.setText(QStringLiteral("https://example.org/x"));
    plain.setText(QStringLiteral("see http://example.org"));
    const auto files = filesData({made("a file.txt", false)});
    struct Case {
        const char *name;
        const QMimeData *data;
        Qt::MouseButtons held;
        double y;
        bool customize;
        bool hover, drop;
    };
    const Case cases[] = {
        {"files on the edge", files.get(), Qt::LeftButton, 0, false, false, false},
        {"files on an item", files.get(), Qt::LeftButton, 400, false, true, true},
        {"a link on the edge", &link, Qt::LeftButton, 0, false, false, false},
        {"a link on an item", &link, Qt::LeftButton, 400, false, true, true},
        {"right button on the edge", files.get(), Qt::RightButton, 0, false, false, false},
        {"right button on an item", files.get(), Qt::RightButton, 400, false, true, true},
        {"text that is no address on an item", &plain, Qt::LeftButton, 400, false, false, false},
        {"Customize open, on an item: its box", files.get(), Qt::LeftButton, 400, true, true, false},
    };
    for (const Case &c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(round));
            kv::G().CustomizeOpen = c.customize ? kv::True : kv::False;
            frmQMenu &m = open(QStringLiteral("F2"), file);
            const QPoint at(platform::twipsToPxX(50), platform::twipsToPxY(c.y));
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, c.data, c.held, Qt::NoModifier);
            m.menuDragEvent(&enter);
            EXPECT_TRUE(enter.isAccepted()) << "the moves keep coming";
            QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, c.data, c.held, Qt::NoModifier);
            m.menuDragEvent(&move);
            EXPECT_EQ(move.isAccepted(), c.hover);
            EXPECT_EQ(dragAndDrop(m, c.y, *c.data, c.held), c.drop);
            kv::G().CustomizeOpen = kv::False;
            kv::dragData().end();
        }
    }
    EXPECT_EQ(shell.executed.size(), 2u) << "the right-button drops on an item";
}
