// Drags inside the tree and drops from other programs.
#include "app/DropData.h"
#include "tests/customize/CustFixture.h"
#include "tests/support/DropMime.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/PathTooLong.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <functional>

namespace {

using kvtest::CustFixture;
using kvtest::rec;
using kvtest::Sep;

// Fixture for the drop tests: it builds one fixed arrangement of two menu buttons and two single
// buttons, prints the tree as a short string for comparison, and sends drags to the tree's
// viewport as the toolkit would.
class CustDrop : public CustFixture {
  protected:
    // B1 "One" (items A, B), B2 "Two" (item C), single buttons S1, S2.
    frmCust &openArrangement() {
        // In each menu file the first record is the button's own title and the records after it
        // are its items, so this file gives button "One" with items "A" and "B".
        writeMenu(QStringLiteral("BMENU001.MNU"), {rec("One"), rec("A"), rec("B")});
        writeMenu(QStringLiteral("BMENU002.MNU"), {rec("Two"), rec("C")});
        writeMenu(QStringLiteral("BMENU001.BTN"), {rec("S1")});
        writeMenu(QStringLiteral("BMENU002.BTN"), {rec("S2")});
        // open() builds the window from the menu files just written, so each call starts from this
        // same arrangement.
        return open();
    }
    // Walks the children of the roots "QM" and "QM2", in that order, and joins them with spaces;
    // each button is printed with its items in parentheses, for example "One(A,B) Two(C) S1 S2".
    // The roots' own texts are never printed, and both roots must exist because Find's result is
    // used unchecked.
    static QString layout(frmCust &w) {
        QStringList parts;
        for (const char *root : {"QM", "QM2"})
            for (const auto &child : w.Tree.Find(QString::fromLatin1(root))->Children) {
                QStringList items;
                for (const auto &item : child->Children)
                    items << item->Text;
                // A button with no items is printed bare, with no empty parentheses, so single
                // buttons read as "S1" and not "S1()".
                parts << child->Text + (items.isEmpty() ? QString() : u'(' + items.join(u',') + u')');
            }
        return parts.join(u' ');
    }
    // Scans tree positions 1 to Count, which are 1-based, and returns the first node whose text
    // matches exactly. If two nodes share a text, the earlier one wins; if none matches, the
    // result is null.
    static frmCust::Node *byText(frmCust &w, const QString &text) {
        for (int i = 1; i <= w.Tree.Count(); ++i)
            if (w.Tree.At(i)->Text == text)
                return w.Tree.At(i);
        return nullptr;
    }
    // Data from another program dragged onto the tree and dropped there,
    // as the toolkit hands it over; the drop's work then runs.
    static void dropOnTree(frmCust &w, const QMimeData &data) { (void)answerToDrop(w, data); }
    // The same; whether the drop was answered as taken.
    static bool answerToDrop(frmCust &w, const QMimeData &data) {
        // Every event targets the centre of the selected entry's row, so the drop lands on the
        // selection. The order enter, move, drop follows a real drag: if the tree refused the
        // entry, the toolkit would send it no moves.
        const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(w.SelectedItem())).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &move);
        EXPECT_TRUE(move.isAccepted()) << "a drop a box refuses is taken while it hovers";
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &drop);
        // Runs queued work, such as a message box or a deferred fill, before the answer and the
        // tree are read.
        QCoreApplication::processEvents();
        // The drop event's own acceptance is what the source program is told: taken or refused.
        return drop.isAccepted();
    }
    // A web address as a browser offers it: the address with the page's
    // title (x-moz-url, UTF-16), and the address as text.
    static std::unique_ptr<QMimeData> linkData(const QString &address, const QString &sentTitle) {
        auto data = std::make_unique<QMimeData>();
        const QString moz = sentTitle.isEmpty() ? address : address + u'\n' + sentTitle;
        data->setData(QStringLiteral("text/x-moz-url"),
                      QByteArray(reinterpret_cast<const char *>(moz.utf16()), moz.size() * 2));
        // The plain-text copy of the address is a second format, one the tree can read if it does
        // not take the x-moz-url one.
        data->setText(address);
        return data;
    }
};

// TreeView1_DragDrop takes the target first and the dragged node second. A refused move leaves the
// layout unchanged, beeps once and leaves Dirty at 0. Some traces: "Two" on "One" goes before
// "One"; a button on the "Menu Buttons" root goes to the end; item "A" on button "Two" is appended
// to its items; single button "S2" on item "B" goes in before "B".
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
        // Each case starts from a fresh window, so one case's move cannot change the next case's
        // starting layout.
        platform::unloadAllForms();
        frmCust &w = openArrangement();
        // Only the beeps made during this case are counted, as the difference from this snapshot.
        const int beeps = ui.beeps;
        w.TreeView1_DragDrop(byText(w, QString::fromLatin1(c.target)),
                             byText(w, QString::fromLatin1(c.dragged)));
        EXPECT_EQ(layout(w), QString::fromLatin1(c.after)) << c.dragged << " on " << c.target;
        EXPECT_EQ(ui.beeps - beeps, c.beep ? 1 : 0) << c.dragged << " on " << c.target;
        // Dirty is set only when the move was taken, so a refusal must leave it at 0.
        EXPECT_EQ(w.Dirty, c.beep ? 0 : 1);
    }
}

// Three paths dropped on item "A": the folder comes first, then the files in name order, and
// titles drop the extension. The first entry takes A's place and the rest follow it, giving
// "z-folder, a, b, B". The selection then moves to the last one added, b.txt.
TEST_F(CustDrop, DroppedFilesFillTheSelectionAndFollowItFoldersFirst) {
    // A name ending in '/' gets "x" appended, so "z-folder/" writes "drop/z-folder/x"; this makes
    // a folder with a file in it.
    for (const char *name : {"b.txt", "a.txt", "z-folder/"})
        folder.write(QStringLiteral("drop/") + QLatin1String(name) +
                         (QLatin1String(name).endsWith('/') ? "x" : ""),
                     "x");
    const QString dir = folder.path(QStringLiteral("drop/"));
    frmCust &w = openArrangement();
    select(w, "M3"); // item A
    // The first argument is the list of dropped paths and the second is dropped text, which is
    // empty here.
    w.TreeView1_OLEDragDrop({dir + "b.txt", dir + "a.txt", dir + "z-folder"}, {});
    EXPECT_EQ(childTexts(w, "B1"), (QStringList{"z-folder", "a", "b", "B"}));
    // InsertAfter and AddingFiles must both be back at 0 once the drop is done, so the next action
    // does not inherit them.
    EXPECT_EQ(w.InsertAfter, 0);
    EXPECT_EQ(w.AddingFiles, 0);
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, dir + "b.txt");
    EXPECT_EQ(w.Dirty, 1);

    // A separator is replaced too.
    select(w, "M4"); // item B
    // The Sep mark put into this box and applied with OK turns item "B" into a separator; the drop
    // that follows must overwrite it like any other entry.
    w.txtFile->setText(Sep);
    w.cmdOK_Click();
    w.TreeView1_OLEDragDrop({dir + "a.txt"}, {});
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileName, dir + "a.txt");

    // On a root: the message, one second later.
    select(w, "QM");
    // On a root the drop is refused, but the message only shows when Timer1 ticks. That is why the
    // box is expected after the drop call and before the tick is fired.
    w.TreeView1_OLEDragDrop({dir + "a.txt"}, {});
    ui.expectMsgBox(QStringLiteral("You have to select an item other Korvane main icons before dragging "
                                   "files onto the Customize window."));
    w.Timer1.fire();
    QCoreApplication::processEvents();
}

// The cases show the rule. Surrounding spaces are trimmed. Only the first line is kept, and its
// space becomes %20. Text that is quoted, that has words before the address, or that is a bare
// scheme is refused, and the entry keeps its previous FileExe.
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
        // The value is captured before each case because the accepting cases change the entry; a
        // refused case must leave whatever the case before it stored.
        const QString before = w.nodeFile(QStringLiteral("M5")).FileExe;
        w.TreeView1_OLEDragDrop({}, QString::fromLatin1(c.text));
        const QString stored = w.nodeFile(w.SelectedItem()->Key).FileExe;
        // An empty expected string marks a refused case, in which the entry must still hold its
        // earlier value.
        EXPECT_EQ(stored, *c.stored ? QString::fromLatin1(c.stored) : before) << c.text;
        if (*c.stored) {
            // An accepted address also sets FileName to "http".
            EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileName, QStringLiteral("http"));
        }
    }
}

TEST_F(CustDrop, AWebAddressIsTitledAsOnEveryDropTarget) {
    // The caption of the window that was active when the drag first
    // hovered the tree, before its last hyphen; with no such window a
    // browser's window on the desktop; else the title the source sent with
    // the address; else none. Two drops in a row each, onto two entries.
    kvtest::FakeDesktop desktop;
    // Setting this service name up front means the drop does not have to find out which browser is
    // in use first.
    kv::G().BrowserDdeService = QStringLiteral("IExplore"); // the browser is known already
    using W = platform::ClientWindow;
    const struct {
        const char *name;
        // Window ids sit far above the platform's own, so a real window's id can never match one
        // of these by chance.
        QList<W> windows; // topmost first; ids far above the offscreen platform's own
        quint32 active;
        const char *sent, *title;
    } cases[] = {
        {"the source's caption",
         {{90008, "News - Firefox"}, {90007, "Example Page - LinkSrc"}},
         90007,
         "Sent title",
         "Example Page"},
        {"a caption without a hyphen", {{90007, "LinkSrc"}}, 90007, "", "LinkSrc"},
        {"no source: a browser's window", {{90008, "News - Firefox"}}, 0, "", "News"},
        {"nothing on the desktop: the title sent", {}, 0, "Sent title", "Sent title"},
        {"nothing at all", {}, 0, "", ""},
    };
    frmCust &w = openArrangement();
    // Each drop gets its own numbered address (page1, page2, and so on), so a value left over from
    // an earlier drop cannot pass the check.
    int n = 0;
    for (const auto &c : cases) {
        desktop.windows = c.windows;
        for (const char *key : {"M5", "M3"}) {
            SCOPED_TRACE(std::string(c.name) + " on " + key);
            // The active window is set again before every drop, because each drop uses up the
            // source it saw.
            desktop.active = c.active;
            select(w, QString::fromLatin1(key));
            const QString address = QStringLiteral("https://example.org/page%1").arg(++n);
            const auto data = linkData(address, QString::fromLatin1(c.sent));
            EXPECT_TRUE(answerToDrop(w, *data));
            // Traces: the first case's active caption "Example Page - LinkSrc" gives "Example
            // Page", and the sent title is ignored. The third case has no active window (0), so
            // the browser window "News - Firefox" gives "News".
            EXPECT_EQ(node(w, QString::fromLatin1(key))->Text, QString::fromLatin1(c.title));
            EXPECT_EQ(w.nodeFile(QString::fromLatin1(key)).FileExe, address);
            EXPECT_EQ(w.nodeFile(QString::fromLatin1(key)).FileName, QStringLiteral("http"));
            // After the drop, DragSourceKnown is back at False, so the next drag has to look for
            // its own source again.
            EXPECT_EQ(kv::G().DragSourceKnown, kv::False) << "the drop used the source up";
        }
    }
}

TEST_F(CustDrop, TheNextDragTakesItsOwnWindow) {
    // A drag from one window hovers the tree and is dropped on another
    // program; the next drag, from another window, titles its address.
    kvtest::FakeDesktop desktop;
    kv::G().BrowserDdeService = QStringLiteral("IExplore");
    // Both windows are on the desktop throughout; only the active id changes between the abandoned
    // drag and the next one.
    desktop.windows = {{90007, "First - LinkSrc"}, {90008, "Second - LinkSrc"}};
    frmCust &w = openArrangement();
    select(w, "M5");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        desktop.active = 90007;
        const auto first = linkData(QStringLiteral("https://example.org/first"), {});
        const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(w.SelectedItem())).center();
        QDragEnterEvent enter(at, Qt::CopyAction, first.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        // Ends the drag as if it had been dropped outside the tree, so no drop event reaches the
        // tree and any source the entry remembered must be cleared here.
        kv::dragData().end(); // dropped on another program
        desktop.active = 90008;
        const QString address = QStringLiteral("https://example.org/next%1").arg(round);
        EXPECT_TRUE(answerToDrop(w, *linkData(address, {})));
        // "Second" comes from window 90008's caption cut before its last hyphen; "First" would
        // mean the abandoned drag's source had been kept. The second round checks that this holds
        // when it happens again.
        EXPECT_EQ(w.SelectedItem()->Text, QStringLiteral("Second"));
        EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, address);
    }
}

TEST_F(CustDrop, NoRoadFillsAnEntryWithAPathItsRecordWouldCut) {
    // Every road that fills the boxes from a path refuses one longer than
    // its record field holds with the box that names it, and the entry
    // keeps what it had: nothing is cut, no entry is added. Twice each.
    const QString deep =
        folder.path(QStringLiteral("deep/") + QString(130, u'd') + u'/' + QString(130, u'e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    for (const char *name : {"/a.txt", "/b.txt"})
        folder.write(deep.mid(folder.path().size()) + QLatin1String(name), "x");
    folder.write(QStringLiteral("short.txt"), "x");
    const QString a = deep + QStringLiteral("/a.txt"), b = deep + QStringLiteral("/b.txt"),
                  shortFile = folder.path(QStringLiteral("short.txt"));
    const QString longAddress = QStringLiteral("https://example.org/") + QString(250, u'p');
    const QString longIcon = QStringLiteral("\\icons\\") + QString(250, u'i') + QStringLiteral(".ico");
    // The shell-link folder is the deep directory, so a shortcut made for a folder with no path of
    // its own, "Recycle Bin.lnk", would get a path that is too long as well.
    const QString shellLinks = deep + u'/';
    const QString link = shellLinks + QStringLiteral("Recycle Bin.lnk");
    for (int position : {5, 6, 7})
        Korvane2::SetOption(position, true); // the pickers' tips were dismissed before
    frmCust &w = openArrangement();
    // Returns a step that sets LabelButtons.LastButton to 1 and then calls the given button
    // handler, so it can run after the picker's answer has been queued.
    const auto label = [&](void (frmCust::*click)()) {
        return [&w, click] {
            w.LabelButtons.LastButton = 1;
            (w.*click)();
        };
    };
    const auto drop = [&](std::unique_ptr<QMimeData> data) {
        // std::function needs a copyable callable, so the unique_ptr is moved into a shared_ptr.
        // The same data then serves both turns.
        return [&w, data = std::shared_ptr<QMimeData>(std::move(data))] {
            EXPECT_FALSE(answerToDrop(w, *data)) << "the source is told of the refusal";
        };
    };
    // Ctrl+V over the selected text replaces the box's contents. The box must hold the whole path,
    // not a cut one, and Return then applies it.
    const auto paste = [&](QLineEdit *box) {
        return [&w, box, a] {
            QApplication::clipboard()->setText(a);
            box->setFocus();
            box->selectAll();
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(box->text(), a) << "the paste is kept whole";
            QTest::keyClick(box, Qt::Key_Return);
        };
    };
    // Pastes without applying, then saves with a change pending. Every menu file is then searched
    // for the path's first 200 characters, which would be there if a shortened copy had been
    // written.
    const auto pasteAndSave = [&](QLineEdit *box) {
        return [&w, box, a, this] {
            QApplication::clipboard()->setText(a);
            box->setFocus();
            box->selectAll();
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            w.Dirty = 1; // an earlier change waits to be saved
            w.cmdSave_Click();
            const QDir menus(folder.path(QStringLiteral("Menus")));
            for (const QString &name : menus.entryList(QDir::Files))
                EXPECT_FALSE(folder.read(QStringLiteral("Menus/") + name).contains(a.left(200).toUtf8()))
                    << "the path was saved cut short in " << name.toStdString();
        };
    };
    // Each road names the entry to select, an optional step that queues the user's answer to a
    // picker, the action itself, and the exact box it must show. Only the two pastes applied with
    // Return leave the tree marked changed.
    const struct {
        const char *name;
        const char *key;                   // the entry selected
        std::function<void()> picker = {}; // what the user answers the picker
        std::function<void()> run;
        QString box;
        bool typed = false; // an apply of what was typed marks the tree changed
    } roads[] = {
        {"a file dropped", "M5", {}, drop(kvtest::filesData({a})), kvtest::pathTooLongBox(a)},
        {"a file dropped within the guard", "M5", [&] { w.StartGuard(); }, drop(kvtest::filesData({a})),
         kvtest::pathTooLongBox(a)},
        {"files dropped, one too long",
         "M5",
         {},
         drop(kvtest::filesData({shortFile, b})),
         kvtest::pathTooLongBox(b)},
        {"files dropped on a menu button",
         "B2",
         {},
         drop(kvtest::filesData({a, shortFile})),
         kvtest::pathTooLongBox(a)},
        {"a web address dropped",
         "M5",
         {},
         drop(linkData(longAddress, {})),
         QStringLiteral("The address is too long to be kept in a menu item. The link was not added.")},
        {"Add File..., one file", "M5", [&] { ui.expectOpenFiles({a}); }, [&] { w.cmdBrowseFiles_Click(); },
         kvtest::pathTooLongBox(a)},
        {"Add File..., two files", "M5",
         [&] {
             ui.expectOpenFiles({a, b});
         },
         [&] { w.cmdBrowseFiles_Click(); }, kvtest::pathTooLongBox(a)},
        {"Add Folder", "M5", [&] { ui.expectBrowseFolder(deep); }, [&] { w.cmdBrowseFolders_Click(); },
         kvtest::pathTooLongBox(deep)},
        {"Add Folder, a folder with no path", "M5",
         [&] {
             kv::G().ShellLinkDir = shellLinks;
             ui.expectBrowseFolder(QStringLiteral("trash:///"));
         },
         [&] { w.cmdBrowseFolders_Click(); }, kvtest::pathTooLongBox(link)},
        {"the File box's File button", "M5", [&] { ui.expectOpenFiles({a}); },
         label(&frmCust::cmdSelectFile_Click), kvtest::pathTooLongBox(a)},
        {"the File box's Folder button", "M5", [&] { ui.expectBrowseFolder(deep); },
         label(&frmCust::cmdSelectFolder_Click), kvtest::pathTooLongBox(deep)},
        {"the Icon box's File button", "M5", [&] { ui.expectOpenFiles({a}); },
         label(&frmCust::cmdAllFiles_Click), kvtest::pathTooLongBox(a)},
        {"the icon Library",
         "M5",
         {},
         [&] { w.TakeLibraryIcon(longIcon); },
         kvtest::pathTooLongBox(longIcon)},
        {"a paste into the File box", "M5", {}, paste(w.txtCommand), kvtest::pathTooLongBox(a, true), true},
        {"a paste into the Icon box", "M5", {}, paste(w.txtFile), kvtest::pathTooLongBox(a, true), true},
        {"a paste left in the File box at Update Toolbar", "M5", {}, pasteAndSave(w.txtCommand),
         kvtest::pathTooLongBox(a, true)},
    };
    // Each road runs twice, so a refusal must not leave behind any state that changes the second
    // try.
    for (const auto &road : roads) {
        for (int turn = 1; turn <= 2; ++turn) {
            SCOPED_TRACE(std::string(road.name) + " #" + std::to_string(turn));
            const QString key = QString::fromLatin1(road.key);
            select(w, key);
            // Ends a guard left by the road before, so this road's action is not held back by the
            // one-second guard.
            if (w.Timer1.Enabled())
                w.Timer1.fire();
            w.Dirty = 0;
            const QString layoutBefore = layout(w), title = node(w, key)->Text;
            // The title, layout and file fields are saved here so that after the refusal
            // everything can be compared with what the entry had.
            const kvcust::clsFile entry = w.nodeFile(key);
            if (road.picker)
                road.picker();
            // Exactly one box must appear during the road: the expected refusal, and no other
            // message next to it.
            const qsizetype boxes = ui.shownBoxes.size();
            ui.expectMsgBox(road.box);
            road.run();
            QCoreApplication::processEvents();
            ASSERT_EQ(ui.shownBoxes.size(), boxes + 1);
            EXPECT_EQ(layout(w), layoutBefore);
            EXPECT_EQ(node(w, key)->Text, title);
            EXPECT_EQ(w.nodeFile(key).FileName, entry.FileName);
            EXPECT_EQ(w.nodeFile(key).FileExe, entry.FileExe);
            EXPECT_EQ(w.Dirty, road.typed ? 1 : 0);
            // Refills the boxes from the stored entry, so the second turn starts from its saved
            // values and not from the refused text left in a box.
            w.ShowNodeProperties(); // the boxes show the entry again
        }
    }
    // The folder-with-no-path road must not leave its shortcut on disk after the refusal.
    EXPECT_FALSE(QFile::exists(link)) << "no shortcut for an entry that could not keep it";
    w.Dirty = 0;
}

TEST_F(CustDrop, AFileDragFromAnotherProgramReachesTheSelectedEntry) {
    folder.write(QStringLiteral("notes.txt"), "x");
    frmCust &w = openArrangement();
    select(w, "M5");
    w.Timer1.fire();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.path(QStringLiteral("notes.txt")))});
    // The drag lands on the row of item "C" (key M5), the entry selected above.
    const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(node(w, "M5"))).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // No move is sent here: the drop follows the entry directly, and it must still be taken.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, folder.path(QStringLiteral("notes.txt")));
    // The title is the file's name without its extension.
    EXPECT_EQ(w.SelectedItem()->Text, QStringLiteral("notes"));
}

TEST_F(CustDrop, ADragFromAnotherProgramIsReadOnceWhileItHovers) {
    // The source hands its data over at every read: the tree reads a drag
    // once, however long it hovers, as the toolbar and the menus do.
    folder.write(QStringLiteral("notes.txt"), "x");
    frmCust &w = openArrangement();
    select(w, "M5");
    w.Timer1.fire();
    // CountingMimeData counts reads for each format, so the test can tell how often the tree asked
    // the source for its data.
    kvtest::CountingMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.path(QStringLiteral("notes.txt")))});
    const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(node(w, "M5"))).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    for (int i = 0; i < 20; ++i) {
        // i % 3 moves the point by 0, 1 or 2 pixels, so the moves are not all identical and each
        // could make the tree read again.
        QDragMoveEvent move(at + QPoint(i % 3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.TreeView1->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.TreeView1->viewport(), &drop);
    QCoreApplication::processEvents();
    // One read of the file list across the entry, twenty moves and the drop.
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
    // The file that cannot be read is left out entirely: the layout and Dirty are exactly as they
    // were before.
    EXPECT_EQ(layout(w), QStringLiteral("One(A,B) Two(C) S1 S2"));
    EXPECT_EQ(w.Dirty, 0);
    // Beside a readable file: named, and the readable one fills the entry.
    ui.expectMsgBox(named);
    dropOnTree(w, *kvtest::uriListData({good, odd}));
    // The readable file still fills item "C", which takes its title "good", and the unreadable one
    // is named in the box.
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
    // Sends entry and drop with no move in between, and returns the drop's acceptance.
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
        // A root is selected, so the drop is refused. Its box comes on the next tick, so it is
        // expected after the drop and before the timer is fired.
        EXPECT_FALSE(answer({a}));
        ui.expectMsgBox(QStringLiteral("You have to select an item other Korvane main icons before dragging "
                                       "files onto the Customize window."));
        w.Timer1.fire();
        QCoreApplication::processEvents();
        select(w, bigItem);
        w.Timer1.fire();
        // Unlike the root message, the full-menu box is shown during the drop, so it is expected
        // before the drop is sent.
        ui.expectMsgBox(
            QStringLiteral("The menu \"Big\" is full: a menu holds at most 4999 items, so nothing "
                           "more can be added to it."));
        EXPECT_FALSE(answer({a, b}));
        select(w, c);
        w.Timer1.fire();
        // Rounds alternate a.txt and b.txt, so a value kept from round one cannot pass the check
        // in round two.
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
    // This is what the item holds after that fill; each refused step below must leave it
    // unchanged.
    const QString heldTitle = w.Tree.Find(bigItem)->Text, heldExe = w.nodeFile(bigItem).FileExe;

    // Every way an entry comes into it is refused, naming it, and leaves
    // the selected entry as it was; Update Toolbar, offered "Huge", writes
    // nothing and keeps the window open.
    w.TreeClipTitle = QStringLiteral("Clip");
    w.TreeClipFileExe = QStringLiteral("/bin/clip");
    // Sends a Ctrl shortcut through the tree's key handler, the same way a key press on the tree
    // would.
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
             // Removing the last item frees one place and Ctrl+M takes it again, so the Ctrl+Z
             // that follows must be refused as overfilling the menu. The item count is back at the
             // limit either way.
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
             // Yes is queued for the save question. The save finds "Huge" over the limit and
             // writes nothing, and cancel comes back as 1, so the window stays open.
             w.Form_QueryUnload(cancel);
             EXPECT_EQ(cancel, 1);
         },
         overfull,
         [&] {
             ui.expectMsgBox(QStringLiteral("Do you want to save your changes before you exit?"),
                             platform::mb::Yes);
         }},
    };
    // Snapshots of all three menu files; every refused step must leave each one byte for byte as
    // it was.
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
        // Dirty stays 1 from the earlier two-file fill; a refusal neither clears it nor changes
        // anything else.
        EXPECT_EQ(w.Dirty, 1);
        // No toolbar rebuild may happen, not even from the Update Toolbar row.
        EXPECT_EQ(toolbar.rebuilds, 0);
        EXPECT_EQ(menuBytes(QStringLiteral("BMENU001.MNU")), files[0]);
        EXPECT_EQ(menuBytes(QStringLiteral("BMENU002.MNU")), files[1]);
        EXPECT_EQ(menuBytes(QStringLiteral("BMENU003.MNU")), files[2]);
    }
    // Closing with Yes was refused, so the customize window is still loaded.
    EXPECT_TRUE(platform::isLoaded<frmCust>());
    // Within the full menu an entry still moves.
    const QString last = big->Children.back()->Key;
    if (w.Timer1.Enabled())
        w.Timer1.fire();
    // The last item is the "New Menu Item" added by the undo row. Dropping it on the first item
    // puts it first, and the count stays at 4999, so a move within a full menu is allowed.
    w.TreeView1_DragDrop(w.Tree.Find(bigItem), w.Tree.Find(last));
    EXPECT_EQ(items(), size_t(kv::MaxMenuItems));
    EXPECT_EQ(big->Children.front()->Text, QStringLiteral("New Menu Item"));
    // Dirty is cleared at the end, so the window is left with no pending change.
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
    // "One" is the button whose expand or collapse starts the guard in the first two rows.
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
            // The button is put in the state opposite to what the guard's start does, and Timer1
            // is fired to end any guard that setting it began. The expand or collapse in the start
            // step then really happens and starts a guard of its own.
            w.TreeView1->setExpanded(one, g.expanded);
            w.Timer1.fire();
            select(w, "M5"); // item C
            g.start();
            ASSERT_TRUE(w.Timer1.Enabled()) << "the guard runs";
            const auto data = kvtest::filesData({path});
            const QPoint at = w.TreeView1->visualRect(w.Tree.indexFor(node(w, "M5"))).center();
            // Both copy and move are offered; the tree must answer with copy at the move and at
            // the drop.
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
            // The tree's own node format carrying key "M3" stands for a drag inside the tree.
            // While the guard runs its entry must be refused.
            nodeData.setData(frmCust::NodeMimeType, QByteArrayLiteral("M3"));
            QDragEnterEvent nodeEnter(at, Qt::MoveAction, &nodeData, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.TreeView1->viewport(), &nodeEnter);
            EXPECT_FALSE(nodeEnter.isAccepted());
            w.Timer1.fire();
            QCoreApplication::processEvents();
            // The guard's end must not undo or change the file the drop placed in the entry.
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
    // The first two reads fail, as with a source that has not handed its data over yet. The entry
    // is taken by its format alone, the first move is refused, and the moves after it are accepted
    // once the data can be read.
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
    // The drop still fills the selected entry with the file that could not be read at first.
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileExe, folder.path(QStringLiteral("notes.txt")));
}
