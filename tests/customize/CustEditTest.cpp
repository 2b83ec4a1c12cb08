// The tree's commands: the pop-up menu's rules, applying the panel, undo
// and moves.
#include "tests/customize/CustFixture.h"

#include "app/Korvane2_edit.h"
#include "app/Options.h"
#include "app/WindowEntries.h"
#include "tests/support/PathTooLong.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

using kvtest::CustFixture;
using kvtest::menu;
using kvtest::rec;

const QString SepFile = QStringLiteral("MenuLineSeparator");

class CustEdit : public CustFixture {
  protected:
    // B1 "Menu" with an item (M3) and a separator (M4); B2 a toolbar
    // separator; B3 a hidden button with one item (M5); single buttons M1
    // and a separator M2.
    frmCust &openArrangement() {
        writeMenu(QStringLiteral("BMENU001.MNU"),
                  {rec(QStringLiteral("Menu")), rec(QStringLiteral("Item"), {}, QStringLiteral("/bin/true")),
                   rec(QStringLiteral("-"), SepFile)});
        writeMenu(QStringLiteral("BMENU002.MNU"), {rec(QStringLiteral("Bar"), SepFile)});
        writeMenu(QStringLiteral("BMENU003.MNU"),
                  {rec(QStringLiteral("Hidden"), {}, QStringLiteral("/h")), rec(QStringLiteral("H1"))});
        writeMenu(QStringLiteral("BMENU001.BTN"),
                  {rec(QStringLiteral("Single"), {}, QStringLiteral("/bin/ls"))});
        writeMenu(QStringLiteral("BMENU002.BTN"), {rec(QStringLiteral("-"), SepFile)});
        return open();
    }
    QString popupState(frmCust &w) {
        QString state;
        for (const char *name :
             {"mnuNetSearch", "mnuDesktopItems", "mnuPopupAddButton", "mnuPopupInsertButton",
              "mnuPopupHideButton", "mnuPopupAddMenuItem", "mnuPopupInsertMenuItem", "mnuPopupSeparator",
              "mnuPopupCut", "mnuPopupCopy", "mnuPopupPaste", "mnuPopupRemove", "mnuPopupRename"})
            state += w.popupEntry(QString::fromLatin1(name))->Enabled ? u'1' : u'0';
        return state;
    }
};

TEST_F(CustEdit, PopupEntriesFollowTheKindOfTheSelection) {
    frmCust &w = openArrangement();
    w.TreeClipTitle = QStringLiteral("clip");
    // NetSearch DesktopItems AddButton InsertButton HideButton AddMenuItem
    // InsertMenuItem Separator Cut Copy Paste Delete Rename
    const struct {
        const char *key;
        const char *state;
    } cases[] = {
        {"QM", "0010000000000"}, {"QM2", "1010000000100"}, {"B1", "1111110100111"}, {"B2", "1111010100110"},
        {"M3", "1110011111111"}, {"M4", "1110011111110"},  {"M1", "1011000111111"}, {"M2", "1011000111111"},
    };
    for (const auto &c : cases) {
        select(w, QString::fromLatin1(c.key));
        w.SetPopupMenuState();
        EXPECT_EQ(popupState(w), QString::fromLatin1(c.state)) << c.key;
        EXPECT_EQ(w.SelIndex, w.Tree.IndexOf(node(w, QString::fromLatin1(c.key))));
    }
    select(w, "B3");
    w.SetPopupMenuState();
    EXPECT_TRUE(w.popupEntry(QStringLiteral("mnuPopupHideButton"))->Checked);
    EXPECT_TRUE(w.popupEntry(QStringLiteral("mnuPopupSort"))->Enabled == false);
    select(w, "B1");
    w.SetPopupMenuState();
    EXPECT_FALSE(w.popupEntry(QStringLiteral("mnuPopupHideButton"))->Checked);
    EXPECT_TRUE(w.popupEntry(QStringLiteral("mnuPopupSort"))->Enabled);
    EXPECT_FALSE(w.popupEntry(QStringLiteral("mnuPopupUndo"))->Enabled);

    // An empty clipboard disables Paste; a delete enables Undo everywhere.
    w.TreeClipTitle.clear();
    select(w, "M3");
    w.mnuPopupRemove_Click();
    for (const char *key : {"QM", "QM2", "B1", "M1"}) {
        select(w, QString::fromLatin1(key));
        w.SetPopupMenuState();
        EXPECT_FALSE(w.popupEntry(QStringLiteral("mnuPopupPaste"))->Enabled) << key;
        EXPECT_TRUE(w.popupEntry(QStringLiteral("mnuPopupUndo"))->Enabled) << key;
    }
}

TEST_F(CustEdit, RightClickShowsThePopupAndRunsTheChosenEntry) {
    frmCust &w = openArrangement();
    select(w, "M3");
    w.Timer1.fire(); // opening the button started the one-second guard
    ui.expectPopup(QStringLiteral("Insert Menu Item"));
    w.TreeView1_MouseUp(2);
    ASSERT_EQ(ui.shownPopups.size(), 1);
    EXPECT_EQ(childTexts(w, "B1"), (QStringList{"New Menu Item", "Item", "-"}));
    EXPECT_EQ(w.Dirty, 1);
    // While the one-second guard runs, the tree's clicks do nothing.
    w.Timer1.setEnabled(true);
    w.TreeView1_MouseUp(2);
    EXPECT_EQ(ui.shownPopups.size(), 1);
}

TEST_F(CustEdit, TheGuardSwallowsTheClickUnderWayNotTheNextOne) {
    // The guard starts as an expand changes the tree under a right click
    // already pressed: that click's release is swallowed. The user's next
    // click is taken while the guard still runs (its tick may come late on
    // a busy machine).
    frmCust &w = openArrangement();
    w.show();
    QWidget *viewport = w.TreeView1->viewport();
    const auto clickAt = [&](const QString &key) {
        return w.TreeView1->visualRect(w.Tree.indexFor(node(w, key))).center();
    };
    QTest::mousePress(viewport, Qt::RightButton, {}, clickAt(QStringLiteral("B2")));
    w.TreeView1->expand(w.Tree.indexFor(node(w, QStringLiteral("B1"))));
    ASSERT_TRUE(w.Timer1.Enabled());
    QTest::mouseRelease(viewport, Qt::RightButton, {}, clickAt(QStringLiteral("B2")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui.shownPopups.isEmpty());

    ui.expectPopup(QString());
    QTest::mouseClick(viewport, Qt::RightButton, {}, clickAt(QStringLiteral("B2")));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.shownPopups.size(), 1);
    EXPECT_TRUE(w.Timer1.Enabled());
}

TEST_F(CustEdit, ApplyCompletesWebAddressesAndChoosesTheWebIcon) {
    folder.write(QStringLiteral("existing.ico"), "x");
    const QString existing = folder.path(QStringLiteral("existing.ico"));
    const struct {
        QString file, icon, wantFile, wantIcon;
    } cases[] = {
        {"www.example.com", "", "http://www.example.com", "http"},
        {"http:\\\\host\\a\\b", "", "http://host/a/b", "http"},
        {"https:\\\\h\\x", "\\icons\\x.ico", "https://h/x", "\\icons\\x.ico"},
        {"http://h/", "/no/such.ico", "http://h/", "http"},
        {"http://h/", existing, "http://h/", existing},
        {"http://h/", folder.path(), "http://h/", "http"},
        {"  /bin/ls  ", "  \\icons\\a.ico ", "/bin/ls", "\\icons\\a.ico"},
        {"/h", "", "/h", ""},
    };
    frmCust &w = openArrangement();
    for (const auto &c : cases) {
        select(w, "M3");
        w.txtTitle->setText(QStringLiteral("  Title  "));
        w.txtFile->setText(c.icon);
        w.txtCommand->setText(c.file);
        w.cmdOK_Click();
        const kvcust::clsFile stored = w.nodeFile(QStringLiteral("M3"));
        EXPECT_EQ(stored.FileExe, c.wantFile) << c.file.toStdString();
        EXPECT_EQ(stored.FileName, c.wantIcon) << c.file.toStdString();
        EXPECT_EQ(node(w, "M3")->Text, QStringLiteral("Title"));
    }
    EXPECT_EQ(w.Dirty, 1);
}

TEST_F(CustEdit, ApplyRefusesRootsAndSeparatorsUnlessSaving) {
    frmCust &w = openArrangement();
    select(w, "QM");
    w.txtTitle->setText(QStringLiteral("x"));
    ui.expectMsgBox(
        QStringLiteral("This option is disabled if the selected item in the Menu Tree is the Korvane icon."));
    w.cmdOK_Click();
    EXPECT_TRUE(w.txtTitle->text().isEmpty());

    select(w, "M4");
    w.txtTitle->setText(QStringLiteral("renamed"));
    w.txtFile->setText(QStringLiteral("/bin/x"));
    ui.expectMsgBox(w.SeparatorMessage);
    w.cmdOK_Click();
    EXPECT_EQ(w.txtTitle->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.txtFile->text().isEmpty());
    EXPECT_EQ(w.nodeFile(QStringLiteral("M4")).FileName, SepFile);
    EXPECT_EQ(w.Dirty, 0);

    // During Update Toolbar both guards stay silent.
    w.SaveStarted = 1;
    w.cmdOK_Click();
    select(w, "QM");
    w.cmdOK_Click();
    EXPECT_EQ(w.Dirty, 0);

    // Typing the separator marker into an entry's Icon box makes it one.
    w.SaveStarted = 0;
    select(w, "M3");
    w.txtFile->setText(SepFile);
    w.cmdOK_Click();
    EXPECT_EQ(node(w, "M3")->Image, QStringLiteral("sep"));
}

TEST_F(CustEdit, UndoPutsTheDeletedEntryBackAtItsPlace) {
    frmCust &w = openArrangement();
    const struct {
        const char *key;
        const char *parent;
        QStringList after;
    } cases[] = {
        {"M4", "B1", {"Item", "-"}}, // the last item, after its neighbour
        {"M3", "B1", {"Item", "-"}}, // the first item, before the new first
        {"M5", "B3", {"H1"}},        // the only item
        {"M1", "QM2", {"Single", "-"}},
    };
    for (const auto &c : cases) {
        // Keys are new after every undo: find the entry by its place.
        const QString parentKey = QString::fromLatin1(c.parent);
        select(w, QString::fromLatin1(c.key));
        const QString key = w.SelectedItem()->Key;
        w.mnuPopupRemove_Click();
        EXPECT_EQ(node(w, key), nullptr);
        w.UndoDelete();
        EXPECT_EQ(childTexts(w, parentKey), c.after) << c.key;
        EXPECT_NE(w.SelectedItem()->Key, key) << "a restored entry takes a new key";
        EXPECT_EQ(w.SelectedItem()->Parent, node(w, parentKey));
        // A second undo only beeps.
        const int beeps = ui.beeps;
        w.UndoDelete();
        EXPECT_EQ(ui.beeps, beeps + 1);
    }
}

TEST_F(CustEdit, UndoOfAButtonRestoresItWithItsItemsAmongTheButtons) {
    frmCust &w = openArrangement();
    select(w, "B1");
    ui.expectMsgBox(
        QStringLiteral("You have selected to delete the entire menu.\r\nDo you want to continue ?"),
        platform::mb::Yes);
    w.mnuPopupRemove_Click();
    select(w, "B2");
    w.mnuPopupRemove_Click(); // a toolbar separator: no items, no question
    EXPECT_EQ(childTexts(w, "QM"), (QStringList{"Hidden"}));
    w.UndoDelete();
    // Only the last delete comes back, as a button (a "B" key), not an item.
    EXPECT_EQ(childTexts(w, "QM"), (QStringList{"Bar", "Hidden"}));
    EXPECT_TRUE(w.SelectedItem()->Key.startsWith(u'B'));
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileName, SepFile);
}

TEST_F(CustEdit, UndoWhoseNeighbourMovedFallsBackToTheParentAndSaysSo) {
    frmCust &w = openArrangement();
    select(w, "M4");
    w.mnuPopupRemove_Click();
    // Its neighbour is re-created under a new key by a move.
    select(w, "M3");
    w.mnuPopupInsertMenuItem_Click();
    select(w, "M3");
    w.MoveUp();
    ui.expectMsgBox(
        QStringLiteral("The deleted entry could not go back to its old place, which has changed since. "
                       "It was put back at the end of its menu."));
    w.UndoDelete();
    EXPECT_EQ(childTexts(w, "B1"), (QStringList{"Item", "New Menu Item", "-"}));
    EXPECT_TRUE(w.UndoList.isEmpty());
}

TEST_F(CustEdit, MovesStayAmongSiblingsAndReKeyTheEntries) {
    frmCust &w = openArrangement();
    for (const char *key : {"B1", "M3", "M1", "QM", "QM2"}) {
        const int beeps = ui.beeps;
        select(w, QString::fromLatin1(key));
        w.MoveUp();
        EXPECT_EQ(ui.beeps, beeps + 1) << key;
    }
    for (const char *key : {"B3", "M4", "M2"}) {
        const int beeps = ui.beeps;
        select(w, QString::fromLatin1(key));
        w.MoveDown();
        EXPECT_EQ(ui.beeps, beeps + 1) << key;
    }
    EXPECT_EQ(w.Dirty, 0);

    select(w, "B1");
    w.MoveDown();
    EXPECT_EQ(childTexts(w, "QM"), (QStringList{"Bar", "Menu", "Hidden"}));
    const frmCust::Node *moved = w.SelectedItem();
    EXPECT_EQ(moved->Text, QStringLiteral("Menu"));
    EXPECT_EQ(node(w, "B1"), nullptr);
    EXPECT_EQ(childTexts(w, moved->Key), (QStringList{"Item", "-"}));
    EXPECT_EQ(node(w, "M3"), nullptr) << "its items take new keys";
    EXPECT_EQ(w.nodeFile(moved->Children.front()->Key).FileExe, QStringLiteral("/bin/true"));
    EXPECT_EQ(w.txtTitle->text(), QStringLiteral("Menu"));
    EXPECT_EQ(w.Dirty, 1);

    select(w, "M2");
    w.MoveUp();
    EXPECT_EQ(childTexts(w, "QM2"), (QStringList{"-", "Single"}));
}

TEST_F(CustEdit, KeysOutgrowSixteenBits) {
    frmCust &w = openArrangement();
    w.ItemKeyCount = 32767;
    select(w, "M3");
    w.mnuPopupInsertMenuItem_Click();
    EXPECT_EQ(w.SelectedItem()->Key, QStringLiteral("M32768"));
}

TEST_F(CustEdit, AddedEntriesTakeTheirDefaults) {
    frmCust &w = openArrangement();
    select(w, "M1");
    w.mnuPopupAddButton_Click(); // a single button, at the end
    EXPECT_EQ(childTexts(w, "QM2"), (QStringList{"Single", "-", "New Button"}));
    select(w, "M3");
    w.mnuPopupAddButton_Click(); // a menu button with one item
    const frmCust::Node *button = w.SelectedItem();
    EXPECT_EQ(button->Parent, node(w, "QM"));
    EXPECT_EQ(childTexts(w, button->Key), (QStringList{"New Menu Item"}));
    EXPECT_EQ(w.nodeFile(button->Key).FileName, QStringLiteral("Button"));
    select(w, "B2");
    w.mnuPopupSeparator_Click();
    EXPECT_TRUE(w.SelectedItem()->Key.startsWith(u'B'));
    EXPECT_EQ(childTexts(w, "QM").mid(0, 3), (QStringList{"Menu", "Separator", "Bar"}));
}

} // namespace

namespace {

class CustKeys : public CustEdit {};

TEST_F(CustKeys, TreeKeysRunTheirCommands) {
    frmCust &w = openArrangement();
    const struct {
        const char *select;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *parent;
        QStringList after;
    } cases[] = {
        {"M3", Qt::Key_S, Qt::ControlModifier, "B1", {"Separator", "Item", "-"}},
        {"M3", Qt::Key_Delete, Qt::NoModifier, "B1", {"Separator", "-"}},
        {"M4", Qt::Key_Z, Qt::ControlModifier, "B1", {"Separator", "Item", "-"}},
        {"M1", Qt::Key_B, Qt::ControlModifier, "QM2", {"Single", "-", "New Button"}},
        {"M1", Qt::Key_Insert, Qt::ShiftModifier, "QM2", {"Separator", "Single", "-", "New Button"}},
        {"B3", Qt::Key_M, Qt::ControlModifier, "B3", {"H1", "New Menu Item"}},
        {"QM2", Qt::Key_S, Qt::ControlModifier, "QM2", {"Separator", "Single", "-", "New Button"}},
    };
    for (const auto &c : cases) {
        select(w, QString::fromLatin1(c.select));
        QTest::keyClick(w.TreeView1, c.key, c.mods);
        EXPECT_EQ(childTexts(w, QString::fromLatin1(c.parent)), c.after) << c.select << " " << c.key;
    }
    select(w, "QM");
    ui.expectMsgBox(QStringLiteral("Korvane icon cannot be deleted."));
    QTest::keyClick(w.TreeView1, Qt::Key_Delete);
}

TEST_F(CustKeys, ARenameMarksTheTreeChangedAndSeparatorsRefuseIt) {
    frmCust &w = openArrangement();
    const QModelIndex sep = w.Tree.indexFor(node(w, "M4"));
    EXPECT_FALSE(w.Tree.setData(sep, QStringLiteral("text")));
    EXPECT_EQ(w.Dirty, 0);
    const QModelIndex item = w.Tree.indexFor(node(w, "M3"));
    EXPECT_TRUE(w.Tree.setData(item, QStringLiteral("Item")));
    EXPECT_EQ(w.Dirty, 0) << "the same text changes nothing";
    select(w, "M3");
    EXPECT_TRUE(w.Tree.setData(item, QStringLiteral("Renamed")));
    EXPECT_EQ(w.Dirty, 1);
    EXPECT_EQ(w.txtTitle->text(), QStringLiteral("Renamed"));
    ui.expectMsgBox(QStringLiteral("Do you want to save your changes before you exit?"), platform::mb::Yes);
    w.cmdCancel_Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(kvtest::fileBytes({kv::readRecords(folder.path(QStringLiteral("Menus/BMENU001.MNU"))).at(1)}),
              kvtest::fileBytes({rec(QStringLiteral("Renamed"), {}, QStringLiteral("/bin/true"))}));
}

// Keys as the keyboard gives them, to the window (which passes them to an
// open menu or to the widget with the focus). "alt" is Alt pressed and
// released alone. The window takes the modifiers a modifier key is given
// as those before it: its own is added at its press and taken away at its
// release.
void typeKeys(QWindow *window, const QString &keys) {
    const auto key = [window](bool press, int code, Qt::KeyboardModifiers mods) {
        QTest::simulateEvent(window, press, code, mods, QString(), false);
    };
    for (const QString &k : keys.split(u' ')) {
        if (k == u"alt") {
            key(true, Qt::Key_Alt, Qt::NoModifier);
            key(false, Qt::Key_Alt, Qt::AltModifier);
        } else if (k.startsWith(u"alt+")) {
            const int letter = Qt::Key_A + (k.back().toLatin1() - 'a');
            key(true, Qt::Key_Alt, Qt::NoModifier);
            key(true, letter, Qt::AltModifier);
            key(false, letter, Qt::AltModifier);
            key(false, Qt::Key_Alt, Qt::AltModifier);
        } else {
            QTest::keyClick(window, k == u"esc"     ? Qt::Key_Escape
                                    : k == u"right" ? Qt::Key_Right
                                                    : Qt::Key_Left);
        }
    }
}

TEST_F(CustKeys, TheFocusComesBackWhereItWasWhenTheMenuBarIsLeft) {
    frmCust &w = openArrangement();
    w.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &w);
    select(w, "M3");
    // A menu opened with Alt and its letter, closed with Escape, the menu
    // bar left with a second Escape; a menu's letter while the menu bar has
    // the keys already (after Alt alone, or after a menu closed).
    for (const char *keys :
         {"alt+f esc esc", "alt+o right esc esc", "alt esc", "alt alt", "alt+f esc alt+o esc esc",
          "alt+o esc alt+f esc esc", "alt alt+o esc esc", "alt alt+f esc alt", "alt+o alt+f esc esc"}) {
        for (QWidget *from : {static_cast<QWidget *>(w.TreeView1), static_cast<QWidget *>(w.txtTitle)}) {
            from->setFocus();
            typeKeys(w.windowHandle(), QString::fromLatin1(keys));
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << keys;
            EXPECT_EQ(QApplication::focusWidget(), from) << keys;
        }
    }
    // With no widget to go back to, the focus goes to the tree.
    w.txtTitle->setFocus();
    typeKeys(w.windowHandle(), QStringLiteral("alt+f esc alt+o esc"));
    w.txtTitle->setEnabled(false);
    typeKeys(w.windowHandle(), QStringLiteral("esc"));
    EXPECT_EQ(QApplication::focusWidget(), w.TreeView1);
    w.txtTitle->setEnabled(true);
    // The keys reach the tree again: Delete removes the selected item.
    w.TreeView1->setFocus();
    typeKeys(w.windowHandle(), QStringLiteral("alt+f esc alt+o esc esc"));
    QTest::keyClick(w.windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(childTexts(w, "B1"), QStringList{QStringLiteral("-")});
}

} // namespace

namespace {

class CustLabelButtons : public CustEdit {};

TEST_F(CustLabelButtons, PressDragAndReleaseActOnlyForTheLeftButton) {
    frmCust &w = openArrangement();
    select(w, "M3");
    kvcust::LabelButton *folderButton = w.cmdSelectFolder;
    const QPoint inside = folderButton->rect().center();
    const QPoint outside = inside + QPoint(folderButton->width(), 0);

    // Right button: no frame, no action.
    QTest::mousePress(folderButton, Qt::RightButton, {}, inside);
    EXPECT_FALSE(folderButton->frameShown());
    QTest::mouseRelease(folderButton, Qt::RightButton, {}, inside);
    QCoreApplication::processEvents();

    // Left: the frame follows the pointer out and in; the release acts.
    QTest::mousePress(folderButton, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(folderButton->frameShown());
    QMouseEvent out(QEvent::MouseMove, outside, folderButton->mapToGlobal(outside), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(folderButton, &out);
    EXPECT_FALSE(folderButton->frameShown());
    QMouseEvent in(QEvent::MouseMove, inside, folderButton->mapToGlobal(inside), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
    QApplication::sendEvent(folderButton, &in);
    EXPECT_TRUE(folderButton->frameShown());
    const QString chosen = folder.path(QStringLiteral("Menus"));
    Korvane2::SetOption(7, true); // the picker's tip was dismissed before
    ui.expectBrowseFolder(chosen);
    QTest::mouseRelease(folderButton, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(folderButton->frameShown());
    QCoreApplication::processEvents();
    // Only the File box changed.
    EXPECT_EQ(w.nodeFile(QStringLiteral("M3")).FileExe, chosen);
    EXPECT_EQ(node(w, "M3")->Text, QStringLiteral("Item"));

    // On a root the four are disabled and show their engraved captions.
    select(w, "QM");
    for (kvcust::LabelButton *b : {w.cmdAllFiles, w.cmdLibrary, w.cmdSelectFile, w.cmdSelectFolder}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(b->engravedShown());
    }
    select(w, "M3");
    EXPECT_FALSE(w.cmdLibrary->engravedShown());
}

// A user who picks a path and at once types over the box it filled: Ctrl+A
// reaches the window as the picker closes and is handled at its next turn
// of events, which on a busy machine comes inside the apply of the picked
// path; the name follows once the command has ended. The keys belong to the
// box the picker was for, not to the tree that held them before, and the
// panel shown again after the apply keeps what Ctrl+A selected. Each route
// twice in a row.
TEST_F(CustLabelButtons, KeysTypedAsAPickerClosesReachItsBox) {
    frmCust &w = openArrangement();
    w.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &w);
    folder.write(QStringLiteral("notes.txt"), "notes\n");
    const QString file = folder.path(QStringLiteral("notes.txt"));
    const QString dir = folder.path(QStringLiteral("Menus"));
    for (int position : {6, 7})
        Korvane2::SetOption(position, true); // the pickers' tips were dismissed before
    const auto label = [&](void (frmCust::*click)()) {
        return [&w, click] {
            w.LabelButtons.LastButton = 1;
            (w.*click)();
        };
    };
    const auto title = [&] { return node(w, "M3")->Text; };
    const auto command = [&] { return w.nodeFile(QStringLiteral("M3")).FileExe; };
    const auto icon = [&] { return w.nodeFile(QStringLiteral("M3")).FileName; };
    const struct {
        const char *name;
        std::function<void()> run;
        bool folderPicker;
        QLineEdit *box;
        const char *typed;
        std::function<QString()> stored; // the entry's field the box applies to
    } cases[] = {
        {"Add File...", [&] { w.cmdBrowseFiles_Click(); }, false, w.txtTitle, "Renamed", title},
        {"Add Folder", [&] { w.cmdBrowseFolders_Click(); }, true, w.txtTitle, "Renamed", title},
        {"File label-button", label(&frmCust::cmdSelectFile_Click), false, w.txtCommand, "/bin/typed",
         command},
        {"Folder label-button", label(&frmCust::cmdSelectFolder_Click), true, w.txtCommand, "/bin/typed",
         command},
        {"Icon's File label-button", label(&frmCust::cmdAllFiles_Click), false, w.txtFile, "/tmp/typed.ico",
         icon},
    };
    for (const auto &c : cases) {
        for (int turn = 1; turn <= 2; ++turn) {
            SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(turn));
            select(w, "M3");
            w.TreeView1->setFocus();
            if (c.folderPicker)
                ui.expectBrowseFolder(dir);
            else
                ui.expectOpenFiles({file});
            QWindow *window = w.windowHandle();
            ui.whileShown([&] {
                QTimer::singleShot(0, [&] { QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier); });
            });
            c.run();
            QCoreApplication::processEvents();
            for (const char *ch = c.typed; *ch; ++ch)
                QTest::keyClick(window, *ch);
            QTest::keyClick(window, Qt::Key_Return);
            w.Timer1.fire();
            EXPECT_EQ(QApplication::focusWidget(), c.box);
            EXPECT_EQ(c.box->text().toStdString(), c.typed);
            EXPECT_EQ(c.stored().toStdString(), c.typed);
        }
    }
}

} // namespace

namespace {

TEST_F(CustEdit, BuiltInModulesGoWhereTheSelectionSays) {
    frmCust &w = openArrangement();
    const struct {
        const char *select, *entry, *parent;
        int place; // among the parent's children
        const char *title, *icon, *command;
    } cases[] = {
        {"QM2", "Net Search", "QM2", 2, "Net Search", "\\icons\\netsrch.ico", "NetSearch"},
        {"M1", "Find Files", "QM2", 0, "Find Files", "\\icons\\filefind.ico", "FileFind"},
        {"B1", "Settings Items", "B1", 2, "Settings", "\\icons\\ctrpanel.ico", "CSIDL_CONTROLS"},
        {"M3", "Printers Folder Items", "B1", 0, "Printers Folder", "\\icons\\print01.ico", "CSIDL_PRINTERS"},
    };
    for (const auto &c : cases) {
        select(w, QString::fromLatin1(c.select));
        w.Timer1.fire();
        ui.expectPopup(QString::fromLatin1(c.entry));
        w.TreeView1_MouseUp(2);
        const frmCust::Node *made = w.SelectedItem();
        ASSERT_TRUE(made) << c.entry;
        EXPECT_EQ(made->Parent, node(w, QString::fromLatin1(c.parent))) << c.entry;
        EXPECT_EQ(made->row(), c.place) << c.entry;
        EXPECT_EQ(made->Text, QString::fromLatin1(c.title));
        EXPECT_EQ(w.nodeFile(made->Key).FileName, QString::fromLatin1(c.icon));
        EXPECT_EQ(w.nodeFile(made->Key).FileExe, QString::fromLatin1(c.command));
    }
}

} // namespace

namespace {

TEST_F(CustEdit, TheIconLibraryHandsItsChoiceBackAndClosesWithTheWindow) {
    frmCust &w = openArrangement();
    int opened = 0, closed = 0;
    kv::setWindowEntry(QStringLiteral("frmLibrary"), [&] {
        ++opened;
        kv::G().LibraryOpen = kv::True;
    });
    kv::setIconLibraryCloser([&] {
        ++closed;
        kv::G().LibraryOpen = kv::False;
    });
    select(w, "QM");
    ui.expectMsgBox(QStringLiteral("Korvane Icon cannot be changed."));
    w.txtFile_KeyDown(114, 0);
    EXPECT_EQ(opened, 0);

    select(w, "M3");
    Korvane2::SetOption(5, true); // the Library's tip was dismissed before
    w.txtFile_KeyDown(114, 0);    // F3
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(kv::iconAsker(), &w);
    kv::iconAsker()->TakeLibraryIcon(QStringLiteral("\\icons\\comp02.ico"));
    EXPECT_EQ(w.nodeFile(QStringLiteral("M3")).FileName, QStringLiteral("\\icons\\comp02.ico"));
    EXPECT_EQ(w.nodeFile(QStringLiteral("M3")).FileExe, QStringLiteral("/bin/true"));

    ui.expectMsgBox(QStringLiteral("Do you want to save your changes before you exit?"), platform::mb::No);
    w.cmdCancel_Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(kv::iconAsker(), nullptr);
    kv::clearWindowEntries();
    kv::setIconLibraryCloser({});
}

} // namespace

namespace {

TEST_F(CustEdit, APathLongerThanItsFieldIsRefusedNotCut) {
    frmCust &w = openArrangement();
    select(w, "M3");
    const QString longPath = u'/' + QString(300, u'x');
    w.txtCommand->setText(longPath);
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        ui.expectMsgBox(kvtest::pathTooLongBox(longPath, true));
        w.cmdOK_Click();
        EXPECT_EQ(w.nodeFile(QStringLiteral("M3")).FileExe, QStringLiteral("/bin/true"));
    }
}

} // namespace
