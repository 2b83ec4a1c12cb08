// Drags inside the tree and drops from other programs.
#include "tests/customize/CustFixture.h"
#include "tests/support/DropMime.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <functional>

namespace {

using kvtest::CustFixture;
using kvtest::rec;
using kvtest::Sep;

class CustDrop : public CustFixture {
  protected:
    // B1 "One" (items A, B), B2 "Two" (item C), single buttons S1, S2.
    frmCust &openArrangement() {
        writeMenu(QStringLiteral("BMENU001.MNU"), {rec("One"), rec("A"), rec("B")});
        writeMenu(QStringLiteral("BMENU002.MNU"), {rec("Two"), rec("C")});
        writeMenu(QStringLiteral("BMENU001.BTN"), {rec("S1")});
        writeMenu(QStringLiteral("BMENU002.BTN"), {rec("S2")});
        return open();
    }
    static QString layout(frmCust &w) {
        QStringList parts;
        for (const char *root : {"QM", "QM2"})
            for (const auto &child : w.Tree.Find(QString::fromLatin1(root))->Children) {
                QStringList items;
                for (const auto &item : child->Children)
                    items << item->Text;
                parts << child->Text + (items.isEmpty() ? QString() : u'(' + items.join(u',') + u')');
            }
        return parts.join(u' ');
    }
    static frmCust::Node *byText(frmCust &w, const QString &text) {
        for (int i = 1; i <= w.Tree.Count(); ++i)
            if (w.Tree.At(i)->Text == text)
                return w.Tree.At(i);
        return nullptr;
    }
    // Data from another program dragged onto the tree and dropped there,
    // as the toolkit hands it over; the drop's work then runs.
    static void dropOnTree(frmCust &w, const QMimeData &data) {
        const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(w.SelectedItem())).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &drop);
        QCoreApplication::processEvents();
    }
};

TEST_F(CustDrop, NodesDroppedOnNodesMoveAsTheirKindsAllow) {
    const struct {
        const char *dragged, *target, *after;
        bool beep;
    } cases[] = {
        {"Two", "One", "Two(C) One(A,B) S1 S2", false},
        {"One", "Menu Buttons", "Two(C) One(A,B) S1 S2", false},
        {"One", "S1", "One(A,B) Two(C) S1 S2", true},
        {"One", "A", "One(A,B) Two(C) S1 S2", true},
        {"A", "Two", "One(B) Two(C,A) S1 S2", false},
        {"A", "Single Buttons", "One(B) Two(C) S1 S2 A", false},
        {"S2", "B", "One(A,S2,B) Two(C) S1", false},
        {"A", "Menu Buttons", "One(A,B) Two(C) S1 S2", true},
        {"A", "A", "One(A,B) Two(C) S1 S2", true},
        {"Menu Buttons", "Two", "One(A,B) Two(C) S1 S2", true},
    };
    for (const auto &c : cases) {
        platform::unloadAllForms();
        frmCust &w = openArrangement();
        const int beeps = ui.beeps;
        w.TreeView1_DragDrop(byText(w, QString::fromLatin1(c.target)),
                             byText(w, QString::fromLatin1(c.dragged)));
        EXPECT_EQ(layout(w), QString::fromLatin1(c.after)) << c.dragged << " on " << c.target;
        EXPECT_EQ(ui.beeps - beeps, c.beep ? 1 : 0) << c.dragged << " on " << c.target;
        EXPECT_EQ(w.Dirty, c.beep ? 0 : 1);
    }
}

TEST_F(CustDrop, DroppedFilesFillTheSelectionAndFollowItFoldersFirst) {
    for (const char *name : {"b.txt", "a.txt", "z-folder/"})
        folder.write(QStringLiteral("drop/") + QLatin1String(name) +
                         (QLatin1String(name).endsWith('/') ? "x" : ""),
                     "x");
    const QString dir = folder.path(QStringLiteral("drop/"));
    frmCust &w = openArrangement();
    select(w, "M3"); // item A
    w.TreeView1_OLEDragDrop({dir + "b.txt", dir + "a.txt", dir + "z-folder"}, {});
    EXPECT_EQ(childTexts(w, "B1"), (QStringList{"z-folder", "a", "b", "B"}));
    EXPECT_EQ(w.InsertAfter, 0);
    EXPECT_EQ(w.AddingFiles, 0);
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, dir + "b.txt");
    EXPECT_EQ(w.Dirty, 1);

    // A separator is replaced too.
    select(w, "M4"); // item B
    w.txtFile->setText(Sep);
    w.cmdOK_Click();
    w.TreeView1_OLEDragDrop({dir + "a.txt"}, {});
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileName, dir + "a.txt");

    // On a root: the message, one second later.
    select(w, "QM");
    w.TreeView1_OLEDragDrop({dir + "a.txt"}, {});
    ui.expectMsgBox(QStringLiteral("You have to select an item other Korvane main icons before dragging "
                                   "files onto the Customize window."));
    w.Timer1.fire();
    QCoreApplication::processEvents();
}

TEST_F(CustDrop, OnlyAWholeWebAddressIsTakenFromDroppedText) {
    const struct {
        const char *text, *stored;
    } cases[] = {
        {"http://example.com/a b\r\nsecond line", "http://example.com/a%20b"},
        {"  https://example.org/x  ", "https://example.org/x"},
        {"\"http://q\" and more", ""},
        {"see http://example.com", ""},
        {"http://", ""},
    };
    frmCust &w = openArrangement();
    for (const auto &c : cases) {
        select(w, "M5"); // item C
        const QString before = w.nodeFile(QStringLiteral("M5")).FileExe;
        w.TreeView1_OLEDragDrop({}, QString::fromLatin1(c.text));
        const QString stored = w.nodeFile(w.SelectedItem()->Key).FileExe;
        EXPECT_EQ(stored, *c.stored ? QString::fromLatin1(c.stored) : before) << c.text;
        if (*c.stored) {
            EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileName, QStringLiteral("http"));
        }
    }
}

TEST_F(CustDrop, AFileDragFromAnotherProgramReachesTheSelectedEntry) {
    folder.write(QStringLiteral("notes.txt"), "x");
    frmCust &w = openArrangement();
    select(w, "M5");
    w.Timer1.fire();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.path(QStringLiteral("notes.txt")))});
    const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(node(w, "M5"))).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, folder.path(QStringLiteral("notes.txt")));
    EXPECT_EQ(w.SelectedItem()->Text, QStringLiteral("notes"));
}

TEST_F(CustDrop, ADragFromAnotherProgramIsReadOnceWhileItHovers) {
    // The source hands its data over at every read: the tree reads a drag
    // once, however long it hovers, as the toolbar and the menus do.
    folder.write(QStringLiteral("notes.txt"), "x");
    frmCust &w = openArrangement();
    select(w, "M5");
    w.Timer1.fire();
    kvtest::CountingMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.path(QStringLiteral("notes.txt")))});
    const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(node(w, "M5"))).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    for (int i = 0; i < 20; ++i) {
        QDragMoveEvent move(at + QPoint(i % 3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(data.reads(QStringLiteral("text/uri-list")), 1);
    EXPECT_EQ(data.reads(QStringLiteral("text/plain")), 0) << "beside a file list no text is read";
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, folder.path(QStringLiteral("notes.txt")));
}

TEST_F(CustDrop, AFileWhoseNameIsNoTextIsLeftOutAndNamed) {
    folder.write(QStringLiteral("dropped/good.txt"), "x");
    const QString dir = folder.path(QStringLiteral("dropped"));
    const QByteArray good = QUrl::fromLocalFile(dir + QStringLiteral("/good.txt")).toEncoded();
    // Latin-1 "café.txt": a byte that is no UTF-8.
    const QByteArray odd = QUrl::fromLocalFile(dir).toEncoded() + "/caf%E9.txt";
    const QString named =
        QStringLiteral("The file \"%1/caf\uFFFD.txt\" cannot be used: its name holds characters "
                       "that cannot be read as text here. Rename the file and drop it again.")
            .arg(dir);
    frmCust &w = openArrangement();
    select(w, "M5"); // item C
    w.Timer1.fire();
    // Alone: named, and nothing changes.
    ui.expectMsgBox(named);
    dropOnTree(w, *kvtest::uriListData({odd}));
    EXPECT_EQ(layout(w), QStringLiteral("One(A,B) Two(C) S1 S2"));
    EXPECT_EQ(w.Dirty, 0);
    // Beside a readable file: named, and the readable one fills the entry.
    ui.expectMsgBox(named);
    dropOnTree(w, *kvtest::uriListData({good, odd}));
    EXPECT_EQ(layout(w), QStringLiteral("One(A,B) Two(good) S1 S2"));
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, dir + QStringLiteral("/good.txt"));
}

TEST_F(CustDrop, ADropTheTreeRefusesIsAnsweredAsRefused) {
    // Refused with a box (no entry selected; more files than the menu has
    // room for) the source is answered with a refusal, never as a copy;
    // taken, as a copy. Twice each.
    writeMenu(QStringLiteral("BMENU001.MNU"), kvtest::menu(QStringLiteral("Big"), kv::MaxRecords - 1));
    writeMenu(QStringLiteral("BMENU002.MNU"), {rec("Two"), rec("C")});
    for (const char *name : {"a.txt", "b.txt"})
        folder.write(QStringLiteral("drop/") + QLatin1String(name), "x");
    const QString a = folder.path(QStringLiteral("drop/a.txt")),
                  b = folder.path(QStringLiteral("drop/b.txt"));
    frmCust &w = open();
    const QString bigItem = byText(w, QStringLiteral("Big"))->Children.front()->Key;
    const QString c = byText(w, QStringLiteral("C"))->Key;
    const auto answer = [&](const QStringList &paths) {
        const auto data = kvtest::filesData(paths);
        const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(w.SelectedItem())).center();
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &drop);
        QCoreApplication::processEvents();
        return drop.isAccepted();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        select(w, "QM");
        EXPECT_FALSE(answer({a}));
        ui.expectMsgBox(QStringLiteral("You have to select an item other Korvane main icons before dragging "
                                       "files onto the Customize window."));
        w.Timer1.fire();
        QCoreApplication::processEvents();
        select(w, bigItem);
        w.Timer1.fire();
        ui.expectMsgBox(
            QStringLiteral("The menu \"Big\" is full: a menu holds at most 4999 items, so nothing "
                           "more can be added to it."));
        EXPECT_FALSE(answer({a, b}));
        select(w, c);
        w.Timer1.fire();
        EXPECT_TRUE(answer({round ? b : a}));
        EXPECT_EQ(w.nodeFile(c).FileExe, round ? b : a);
    }
}

TEST_F(CustDrop, AMenuTakesNoMoreEntriesThanAMenuHolds) {
    // "Big" has room for one more item: its button's record and 4998 items.
    writeMenu(QStringLiteral("BMENU001.MNU"), kvtest::menu(QStringLiteral("Big"), kv::MaxRecords - 2));
    writeMenu(QStringLiteral("BMENU002.MNU"), {rec("Two"), rec("C", QStringLiteral("New"), "/bin/c")});
    // "Huge" holds one item more than a menu can, as some other program left it.
    folder.write(QStringLiteral("Menus/BMENU003.MNU"),
                 kvtest::fileBytes(kvtest::menu(QStringLiteral("Huge"), kv::MaxRecords)));
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        folder.write(QStringLiteral("drop/") + QLatin1String(name), "x");
    const QString dir = folder.path(QStringLiteral("drop/"));
    frmCust &w = open();
    frmCust::Node *big = byText(w, QStringLiteral("Big"));
    ASSERT_TRUE(big);
    const auto items = [&] { return big->Children.size(); };
    const QString bigItem = big->Children.front()->Key, c = byText(w, QStringLiteral("C"))->Key;
    const QString full =
        QStringLiteral("The menu \"Big\" is full: a menu holds at most 4999 items, so nothing "
                       "more can be added to it.");

    // Three files on one of its items: two new entries, one too many.
    select(w, bigItem);
    ui.expectMsgBox(
        QStringLiteral("The menu \"Big\" has room for only 1 more item: a menu holds at most 4999 "
                       "items, so none of the files was added."));
    w.TreeView1_OLEDragDrop({dir + "a.txt", dir + "b.txt", dir + "c.txt"}, {});
    EXPECT_EQ(items(), size_t(kv::MaxRecords - 2));
    EXPECT_EQ(w.nodeFile(bigItem).FileExe, QStringLiteral("/bin/item1"));
    EXPECT_EQ(w.Dirty, 0);

    // Two files fill the item and add one: now it is full.
    w.TreeView1_OLEDragDrop({dir + "a.txt", dir + "b.txt"}, {});
    EXPECT_EQ(items(), size_t(kv::MaxMenuItems));
    const QString heldTitle = w.Tree.Find(bigItem)->Text, heldExe = w.nodeFile(bigItem).FileExe;

    // Every way an entry comes into it is refused, naming it, and leaves
    // the selected entry as it was; Update Toolbar, offered "Huge", writes
    // nothing and keeps the window open.
    w.TreeClipTitle = QStringLiteral("Clip");
    w.TreeClipFileExe = QStringLiteral("/bin/clip");
    const auto ctrl = [&](Qt::Key key) { w.TreeView1_KeyDown(key, Qt::ControlModifier); };
    const QString overfull = QStringLiteral("The menu \"Huge\" holds 5000 items, but a menu holds at most "
                                            "4999. Update Toolbar wrote nothing: take items out of this "
                                            "menu first.");
    const struct {
        const char *name;
        std::function<void()> step;
        QString box;
        std::function<void()> before = {}; // what the user answers before the box
    } refused[] = {
        {"paste on it",
         [&] {
             select(w, big->Key);
             w.mnuPopupPaste_Click();
         },
         full},
        {"paste on an item",
         [&] {
             select(w, bigItem);
             w.mnuPopupPaste_Click();
         },
         full},
        {"an entry dragged in", [&] { w.TreeView1_DragDrop(w.Tree.Find(bigItem), w.Tree.Find(c)); }, full},
        {"two files dropped",
         [&] {
             select(w, bigItem);
             w.TreeView1_OLEDragDrop({dir + "b.txt", dir + "c.txt"}, {});
         },
         full},
        {"Add Menu Item on it",
         [&] {
             select(w, big->Key);
             ctrl(Qt::Key_M);
         },
         full},
        {"Add Menu Item on an item",
         [&] {
             select(w, bigItem);
             ctrl(Qt::Key_M);
         },
         full},
        {"Insert Menu Item",
         [&] {
             select(w, bigItem);
             w.mnuPopupInsertMenuItem_Click();
         },
         full},
        {"Insert Separator",
         [&] {
             select(w, bigItem);
             ctrl(Qt::Key_S);
         },
         full},
        {"a built-in module on it",
         [&] {
             select(w, big->Key);
             w.InsertModule(QStringLiteral("Net Search"), QStringLiteral("\\icons\\netsrch.ico"),
                            QStringLiteral("NetSearch"));
         },
         full},
        {"a built-in module on an item",
         [&] {
             select(w, bigItem);
             w.InsertModule(QStringLiteral("Net Search"), QStringLiteral("\\icons\\netsrch.ico"),
                            QStringLiteral("NetSearch"));
         },
         full},
        {"two files picked with Add Files",
         [&] {
             select(w, bigItem);
             w.cmdBrowseFiles_Click();
         },
         full,
         [&] {
             ui.expectOpenFiles({dir + "b.txt", dir + "c.txt"});
         }},
        {"Undo Delete once the room is taken again",
         [&] {
             select(w, big->Children.back()->Key);
             w.mnuPopupRemove_Click();
             select(w, big->Key);
             ctrl(Qt::Key_M);
             ctrl(Qt::Key_Z);
         },
         full},
        {"Update Toolbar", [&] { w.cmdSave_Click(); }, overfull},
        {"closing with Yes",
         [&] {
             int cancel = 0;
             w.Form_QueryUnload(cancel);
             EXPECT_EQ(cancel, 1);
         },
         overfull,
         [&] {
             ui.expectMsgBox(QStringLiteral("Do you want to save your changes before you exit?"),
                             platform::mb::Yes);
         }},
    };
    const QByteArray files[] = {menuBytes(QStringLiteral("BMENU001.MNU")),
                                menuBytes(QStringLiteral("BMENU002.MNU")),
                                menuBytes(QStringLiteral("BMENU003.MNU"))};
    for (const auto &row : refused) {
        SCOPED_TRACE(row.name);
        if (w.Timer1.Enabled()) // the one-second guard holds node drags back
            w.Timer1.fire();
        if (row.before)
            row.before();
        ui.expectMsgBox(row.box);
        row.step();
        EXPECT_EQ(items(), size_t(kv::MaxMenuItems));
        EXPECT_EQ(childTexts(w, QStringLiteral("B2")), QStringList({"C"}));
        EXPECT_EQ(big->Text, QStringLiteral("Big"));
        EXPECT_EQ(w.nodeFile(big->Key).FileExe, QString());
        EXPECT_EQ(w.Tree.Find(bigItem)->Text, heldTitle);
        EXPECT_EQ(w.nodeFile(bigItem).FileExe, heldExe);
        EXPECT_EQ(w.Dirty, 1);
        EXPECT_EQ(toolbar.rebuilds, 0);
        EXPECT_EQ(menuBytes(QStringLiteral("BMENU001.MNU")), files[0]);
        EXPECT_EQ(menuBytes(QStringLiteral("BMENU002.MNU")), files[1]);
        EXPECT_EQ(menuBytes(QStringLiteral("BMENU003.MNU")), files[2]);
    }
    EXPECT_TRUE(platform::isLoaded<frmCust>());
    // Within the full menu an entry still moves.
    const QString last = big->Children.back()->Key;
    if (w.Timer1.Enabled())
        w.Timer1.fire();
    w.TreeView1_DragDrop(w.Tree.Find(bigItem), w.Tree.Find(last));
    EXPECT_EQ(items(), size_t(kv::MaxMenuItems));
    EXPECT_EQ(big->Children.front()->Text, QStringLiteral("New Menu Item"));
    w.Dirty = 0;
}

} // namespace

TEST_F(CustDrop, AFileFromAnotherProgramIsTakenWithinTheGuardsSecond) {
    // The one-second guard after an expand or a collapse, and a picker's
    // click, keep a click under way from dragging a node; a file another
    // program drags onto the tree meanwhile is answered at its entry, at
    // every move and at its drop, and fills the selected entry. Twice after
    // each; a node's drag is still held back.
    frmCust &w = openArrangement();
    const QModelIndex one = w.Tree.indexFor(byText(w, QStringLiteral("One")));
    const struct {
        const char *name;
        bool expanded; // "One" before the guard starts
        std::function<void()> start;
    } guards[] = {
        {"an expand", false, [&] { w.TreeView1->expand(one); }},
        {"a collapse", true, [&] { w.TreeView1->collapse(one); }},
        {"a picker's click", true,
         [&] {
             w.PickerShown = 1;
             w.StartGuard();
         }},
    };
    int n = 0;
    for (const auto &g : guards) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(g.name) + " " + std::to_string(round));
            const QString path = folder.path(QStringLiteral("drop/f%1.txt").arg(++n));
            folder.write(QStringLiteral("drop/f%1.txt").arg(n), "x");
            w.TreeView1->setExpanded(one, g.expanded);
            w.Timer1.fire();
            select(w, "M5"); // item C
            g.start();
            ASSERT_TRUE(w.Timer1.Enabled()) << "the guard runs";
            const auto data = kvtest::filesData({path});
            const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(node(w, "M5"))).center();
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(w.TreeView1->viewport(), &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(w.TreeView1->viewport(), &move);
            EXPECT_TRUE(move.isAccepted());
            EXPECT_EQ(move.dropAction(), Qt::CopyAction);
            QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(w.TreeView1->viewport(), &drop);
            EXPECT_TRUE(drop.isAccepted());
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
            QCoreApplication::processEvents();
            EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, path);
            EXPECT_EQ(w.Dirty, 1);

            // A node dragged inside the tree waits for the guard's end.
            QMimeData nodeData;
            nodeData.setData(frmCust::NodeMimeType, QByteArrayLiteral("M3"));
            QDragEnterEvent nodeEnter(at, Qt::MoveAction, &nodeData, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.TreeView1->viewport(), &nodeEnter);
            EXPECT_FALSE(nodeEnter.isAccepted());
            w.Timer1.fire();
            QCoreApplication::processEvents();
            EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, path) << "the guard's tick keeps the entry";
        }
    }
}

TEST_F(CustDrop, AnEntryWhoseDataCannotBeReadYetKeepsTheTreeTheDragsTarget) {
    // The toolkit sends no more moves to a tree that refused a drag's entry:
    // a file list whose data the source has not handed over yet (a source
    // slow to answer) is taken by its format there, the moves judge the
    // data, and the drop fills the selected entry.
    folder.write(QStringLiteral("notes.txt"), "x");
    frmCust &w = openArrangement();
    select(w, "M5");
    kvtest::CountingMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.path(QStringLiteral("notes.txt")))});
    data.failing = 2; // the entry's read and the first move's
    const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(node(w, "M5"))).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    for (int i = 0; i < 3; ++i) {
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &move);
        EXPECT_EQ(move.isAccepted(), i > 0) << i;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, folder.path(QStringLiteral("notes.txt")));
}
