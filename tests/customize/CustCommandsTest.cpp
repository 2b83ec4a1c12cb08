// The tree's clipboard and sort, the module sub-menu, the one-time tips
// before the pickers, the fixed names of the roots, the etched line and
// the alternative browser's choice.
#include "tests/customize/CustFixture.h"

#include "app/Options.h"
#include "app/WindowEntries.h"
#include "app/frmTip.h"
#include "platform/Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace {

using kvtest::CustFixture;
using kvtest::rec;
using kvtest::Sep;

class CustCommands : public CustFixture {
  protected:
    // B1 "Menu" with items M3 "Zulu", M4 "Alpha", M5 a separator; B2
    // "Other" with item M6 "Mike"; single buttons M1 "One" and M2 "Two".
    frmCust &openArrangement() {
        writeMenu(
            QStringLiteral("BMENU001.MNU"),
            {rec(QStringLiteral("Menu")), rec(QStringLiteral("Zulu"), {}, QStringLiteral("/bin/zulu")),
             rec(QStringLiteral("Alpha"), QStringLiteral("\\icons\\a.ico"), QStringLiteral("/bin/alpha")),
             rec(QStringLiteral("-"), Sep)});
        writeMenu(
            QStringLiteral("BMENU002.MNU"),
            {rec(QStringLiteral("Other")), rec(QStringLiteral("Mike"), {}, QStringLiteral("/bin/mike"))});
        writeMenu(QStringLiteral("BMENU001.BTN"),
                  {rec(QStringLiteral("One"), {}, QStringLiteral("/bin/one"))});
        writeMenu(QStringLiteral("BMENU002.BTN"),
                  {rec(QStringLiteral("Two"), {}, QStringLiteral("/bin/two"))});
        frmCust &w = open();
        w.Timer1.fire();
        return w;
    }
    /// The key of the node with this text.
    static QString keyOf(frmCust &w, const QString &text) {
        for (int i = 1; i <= w.Tree.Count(); ++i)
            if (w.Tree.At(i)->Text == text)
                return w.Tree.At(i)->Key;
        return {};
    }
};

// ---- Cut and Paste ---------------------------------------------------------

TEST_F(CustCommands, CutSelectsTheEntryBeforeItOrItsParent) {
    // Each case gives an entry to cut, the node that must be selected afterwards, and what the
    // Title and Command boxes must then show.
    const struct {
        const char *cut, *selected;
        const char *title, *command; // in the boxes afterwards
    } cases[] = {
        {"Zulu", "Menu", "Menu", ""},           // the first item: its menu button
        {"Alpha", "Zulu", "Zulu", "/bin/zulu"}, // another item: the one before it
        {"Two", "One", "One", "/bin/one"},      // a single button
        {"One", "Single Buttons", "", ""},      // the first single button: the root, boxes empty
    };
    for (const auto &c : cases) {
        frmCust &w = openArrangement();
        select(w, keyOf(w, QString::fromLatin1(c.cut)));
        w.mnuPopupCut_Click();
        ASSERT_TRUE(w.SelectedItem()) << c.cut;
        EXPECT_EQ(w.SelectedItem()->Text, QString::fromLatin1(c.selected)) << c.cut;
        // SelIndex must follow the new selection's position in the tree.
        EXPECT_EQ(w.SelIndex, w.Tree.IndexOf(w.SelectedItem())) << c.cut;
        EXPECT_EQ(w.txtTitle->text(), QString::fromLatin1(c.title)) << c.cut;
        EXPECT_EQ(w.txtCommand->text(), QString::fromLatin1(c.command)) << c.cut;
        // TreeClipTitle holds the cut entry's title for a later paste.
        EXPECT_EQ(w.TreeClipTitle, QString::fromLatin1(c.cut));
        EXPECT_TRUE(keyOf(w, QString::fromLatin1(c.cut)).isEmpty()) << c.cut;
        EXPECT_EQ(w.Dirty, 1);
        // Dirty is cleared before unloading, so closing asks no save question that would need a
        // scripted answer.
        w.Dirty = 0;
        platform::unload<frmCust>();
    }
}

TEST_F(CustCommands, PasteSelectsAndShowsThePastedEntry) {
    frmCust &w = openArrangement();
    select(w, keyOf(w, QStringLiteral("Alpha")));
    w.mnuPopupCopy_Click();

    // On a menu button: the menu's last item.
    select(w, QStringLiteral("B2"));
    // Pasting on a menu button appends the copy as that menu's last item, selects it and expands
    // the menu so it is visible.
    w.mnuPopupPaste_Click();
    frmCust::Node *pasted = w.SelectedItem();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(childTexts(w, QStringLiteral("B2")), (QStringList{"Mike", "Alpha"}));
    EXPECT_EQ(pasted->Parent, node(w, QStringLiteral("B2")));
    EXPECT_EQ(pasted->Text, QStringLiteral("Alpha"));
    EXPECT_EQ(w.SelIndex, w.Tree.IndexOf(pasted));
    EXPECT_TRUE(w.TreeView1->isExpanded(w.Tree.indexFor(pasted->Parent))) << "the pasted entry is not shown";
    EXPECT_EQ(w.txtTitle->text(), QStringLiteral("Alpha"));
    // The library's icon shows as its path and is kept as the library's.
    EXPECT_EQ(w.txtFile->text(), kv::G().IconsDir + QStringLiteral("a.ico"));
    EXPECT_EQ(w.txtCommand->text(), QStringLiteral("/bin/alpha"));
    w.cmdOK_Click();
    EXPECT_EQ(w.nodeFile(pasted->Key).FileName, QStringLiteral("\\icons\\a.ico"));

    // On a single button: directly before it, as a single button.
    select(w, keyOf(w, QStringLiteral("Two")));
    // Pasting on a single button inserts the copy just before it as another single button, at row
    // 1 between "One" and "Two".
    w.mnuPopupPaste_Click();
    EXPECT_EQ(childTexts(w, QStringLiteral("QM2")), (QStringList{"One", "Alpha", "Two"}));
    EXPECT_EQ(w.SelectedItem()->Parent, node(w, QStringLiteral("QM2")));
    EXPECT_EQ(w.SelectedItem()->row(), 1);

    // A pasted separator keeps its icon spec but shows an empty Icon box.
    select(w, w.Tree.Find(QStringLiteral("B1"))->Children.back()->Key);
    w.mnuPopupCopy_Click();
    select(w, QStringLiteral("B2"));
    w.mnuPopupPaste_Click();
    EXPECT_EQ(w.nodeFile(w.SelectedItem()->Key).FileName, Sep);
    EXPECT_EQ(w.txtFile->text(), QString());
    w.Dirty = 0;
}

// ---- Sort Node ---------------------------------------------------------------

TEST_F(CustCommands, SortAsksWithNoAsItsDefaultAnswer) {
    frmCust &w = openArrangement();
    const QString question = QStringLiteral(
        "Note that once you sort a node, you cannot undo sorting.\r\nContinue sorting this node?");
    select(w, QStringLiteral("B1"));
    ui.expectMsgBox(question, platform::mb::No);
    w.mnuPopupSort_Click();
    ASSERT_EQ(ui.shownBoxes.size(), 1);
    // The question offers Yes and No, with the second button, No, as the default.
    EXPECT_EQ(ui.shownBoxes[0].style,
              platform::mb::YesNo | platform::mb::Question | platform::mb::DefaultButton2);
    // Answering No leaves the order and Dirty untouched.
    EXPECT_EQ(childTexts(w, QStringLiteral("B1")), (QStringList{"Zulu", "Alpha", "-"}));
    EXPECT_EQ(w.Dirty, 0);

    ui.expectMsgBox(question, platform::mb::Yes);
    w.mnuPopupSort_Click();
    const QStringList sorted = childTexts(w, QStringLiteral("B1"));
    // Only Alpha before Zulu is checked. Where the separator lands after sorting is left open.
    EXPECT_LT(sorted.indexOf(QStringLiteral("Alpha")), sorted.indexOf(QStringLiteral("Zulu")));
    EXPECT_EQ(sorted.size(), 3);
    EXPECT_EQ(w.Dirty, 1);
    w.Dirty = 0;
}

// ---- the module sub-menu --------------------------------------------------------

TEST_F(CustCommands, ModulesStandInASubMenuWithTheirRules) {
    frmCust &w = openArrangement();
    // Each string holds one flag per entry, 1 for enabled. tools covers sub-menu positions 1 to 3,
    // folders covers 5 to 7, and position 4 is the sub-menu's own separator.
    const struct {
        const char *select;
        const char *tools, *folders; // enabled state of the three tools, of the three folders
    } cases[] = {
        {"QM", "000", "000"},
        {"QM2", "111", "000"},
        {"B1", "111", "111"},
        {"M1", "111", "000"},
    };
    for (const auto &c : cases) {
        select(w, QString::fromLatin1(c.select));
        w.Timer1.fire();
        // An empty expected choice only records the popup without picking an entry. A mouse-up
        // with button 2 opens it.
        ui.expectPopup(QString());
        w.TreeView1_MouseUp(2);
        const QList<platform::PopupItem> items = ui.shownPopups.takeLast();
        ASSERT_GE(items.size(), 9);
        // The sub-menu first, always enabled, holding the visible modules.
        EXPECT_EQ(items[0].caption, QStringLiteral("Insert Built-in Module"));
        EXPECT_TRUE(items[0].subMenu);
        EXPECT_TRUE(items[0].enabled);
        QStringList captions;
        QString tools, folders;
        int i = 1;
        // Entries at depth 1 belong to the sub-menu. The loop stops at the first top-level entry,
        // which must be the separator before "Add Button".
        for (; i < items.size() && items[i].depth == 1; ++i) {
            captions << items[i].caption;
            const QString flag = items[i].enabled ? QStringLiteral("1") : QStringLiteral("0");
            if (i <= 3)
                tools += flag;
            else if (i >= 5)
                folders += flag;
        }
        EXPECT_EQ(captions, (QStringList{"Net Search", "Find Files", "Find Computer", "-", "Desktop Items",
                                         "Settings Items", "Printers Folder Items"}));
        EXPECT_EQ(tools, QString::fromLatin1(c.tools)) << c.select;
        EXPECT_EQ(folders, QString::fromLatin1(c.folders)) << c.select;
        // Then a separator and the tree's own commands at the top level.
        EXPECT_EQ(items[i].caption, QStringLiteral("-"));
        EXPECT_EQ(items[i].depth, 0);
        EXPECT_EQ(items[i + 1].caption, QStringLiteral("Add Button"));
    }
    // Chosen from the sub-menu, a module takes its place.
    select(w, QStringLiteral("B2"));
    w.Timer1.fire();
    // Picking "Settings Items" while B2 is selected appends a "Settings" entry to B2.
    ui.expectPopup(QStringLiteral("Settings Items"));
    w.TreeView1_MouseUp(2);
    EXPECT_EQ(childTexts(w, QStringLiteral("B2")), (QStringList{"Mike", "Settings"}));
    w.Dirty = 0;
}

TEST_F(CustCommands, AModuleWithNothingSelectedReportsTheErrorAndChangesNothing) {
    frmCust &w = openArrangement();
    // Clearing the view's current index leaves no selection when the module is chosen.
    w.TreeView1->setCurrentIndex(QModelIndex());
    w.Timer1.fire();
    const int nodes = w.Tree.Count();
    ui.expectPopup(QStringLiteral("Net Search"));
    ui.expectMsgBox(QStringLiteral("Object variable or With block variable not set"));
    w.TreeView1_MouseUp(2);
    ASSERT_EQ(ui.shownBoxes.size(), 1);
    // The error box has OK alone and no icon, and the tree and Dirty stay as they were.
    EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::OKOnly); // OK alone, no icon
    EXPECT_EQ(w.Tree.Count(), nodes);
    EXPECT_EQ(w.Dirty, 0);
}

// ---- the one-time tips -------------------------------------------------------------

TEST_F(CustCommands, EachPickerShowsItsTipUntilItsBoxIsTicked) {
    frmCust &w = openArrangement();
    int libraries = 0;
    // Counts how many times the library window is opened. It is opened three times, twice after a
    // tip and once without.
    kv::setWindowEntry(QStringLiteral("frmLibrary"), [&] { ++libraries; });
    // What a shown tip said; it is answered with its box ticked or not.
    struct Seen {
        QString title, text;
        int fieldNum = 0;
    };
    QList<Seen> seen;
    bool tick = false;
    auto answerTip = [&] {
        // The answer is queued before the trigger, so it runs once the tip is up. It records what
        // the tip shows, sets its check box and presses OK, and does nothing if no tip is loaded.
        QTimer::singleShot(0, [&] {
            if (!platform::isLoaded<frmTip>())
                return;
            frmTip &tip = platform::form<frmTip>();
            seen.append({tip.lblTitle->text(), tip.lblTip->text(), tip.FieldNum});
            tip.Check1->setChecked(tick);
            tip.cmdOK->click();
        });
    };
    const QString sameIcon = QStringLiteral(
        "\n\nMost desktop applications have icons of their own. So, you don't need to specify a different "
        "icon for an application that already has one unless you want to do so.");
    const QString otherFiles =
        QStringLiteral("You can select an icon from any file in your hard disk that has an icon in the file "
                       "manager. It doesn't have to be an actual icon file. Use icons from other files for the "
                       "toolbar buttons and for entries that do not have icons such as shell scripts and "
                       "custom commands.") +
        sameIcon;
    const QString library =
        QStringLiteral("Use icons from the library for the toolbar buttons and for applications that do not "
                       "have icons such as shell scripts and custom commands. ") +
        sameIcon;
    // position is the option number behind each tip's check box. The tip reports it as FieldNum,
    // and the ticked box sets that option on.
    const struct {
        const char *name;
        std::function<void()> trigger;
        std::function<void()> picker; // the scripted picker that follows
        int position;
        const char *title;
        QString text; // checked whole when given
    } cases[] = {
        {"F2 in the File box", [&] { w.txtCommand_KeyDown(113, 0); }, [&] { ui.expectOpenFiles({}); }, 7,
         "Select File/Folder", {}},
        {"Folder label-button",
         [&] {
             w.LabelButtons.LastButton = 1;
             w.cmdSelectFolder_Click();
         },
         [&] { ui.expectBrowseFolder({}); }, 7, "Select File/Folder", {}},
        {"F2 in the Icon box", [&] { w.txtFile_KeyDown(113, 0); }, [&] { ui.expectOpenFiles({}); }, 6,
         "Other Files Icons", otherFiles},
        {"Library label-button",
         [&] {
             w.LabelButtons.LastButton = 1;
             w.cmdLibrary_Click();
         },
         [] {}, 5, "Icon Library", library},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        select(w, keyOf(w, QStringLiteral("Zulu")));
        // Turning the option off makes the tip due again for this case.
        Korvane2::SetOption(c.position, false);
        // Unticked, the tip comes back at every use.
        for (bool ticked : {false, true}) {
            tick = ticked;
            seen.clear();
            answerTip();
            // The picker's answer is scripted before the trigger, since the picker follows the tip
            // at once.
            c.picker();
            c.trigger();
            QCoreApplication::processEvents();
            ASSERT_EQ(seen.size(), 1);
            EXPECT_EQ(seen[0].title, QString::fromLatin1(c.title));
            if (!c.text.isEmpty()) {
                EXPECT_EQ(seen[0].text, c.text);
            }
            EXPECT_EQ(seen[0].fieldNum, c.position);
            // The option follows the check box. Unticked it stays off and the tip comes back;
            // ticked it turns on.
            EXPECT_EQ(Korvane2::OptionOn(c.position), ticked);
            w.Timer1.fire();
        }
        // Ticked once, the picker comes straight away.
        seen.clear();
        answerTip();
        c.picker();
        c.trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(seen.isEmpty());
        w.Timer1.fire();
    }
    // Only the library case opens frmLibrary, once in each of its three runs.
    EXPECT_EQ(libraries, 3);

    // "Reset Help Tip Dialog" brings them back.
    ui.expectMsgBox(QStringLiteral("Help tip dialog has been reset."));
    // The reset entry confirms with a box and turns the tips back on, so the F2 tip in the File
    // box shows again.
    w.OptionEntry_Click(QStringLiteral("mnuOptionReset"));
    seen.clear();
    tick = false;
    answerTip();
    ui.expectOpenFiles({});
    w.txtCommand_KeyDown(113, 0);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].text.contains(QStringLiteral("web site address such as www.example.com. See")));
    EXPECT_TRUE(seen[0].text.endsWith(
        QStringLiteral("Title or Icon field.Entry in this field is not required for Menu Buttons.")));
    w.Timer1.fire();
    kv::clearWindowEntries();
}

TEST_F(CustCommands, NoTipOnARootOrASeparator) {
    frmCust &w = openArrangement();
    select(w, QStringLiteral("QM"));
    // On the QM root the File box refuses with a fixed message. On a separator the Icon box shows
    // SeparatorMessage. Neither shows a tip.
    ui.expectMsgBox(QStringLiteral("Korvane Icon cannot be changed."));
    w.txtCommand_KeyDown(113, 0);
    select(w, w.Tree.Find(QStringLiteral("B1"))->Children.back()->Key);
    ui.expectMsgBox(w.SeparatorMessage);
    w.txtFile_KeyDown(114, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(platform::isLoaded<frmTip>());
}

// ---- the roots keep their names --------------------------------------------------------

TEST_F(CustCommands, RootsCannotBeRenamedInPlace) {
    frmCust &w = openArrangement();
    for (const char *key : {"QM", "QM2"}) {
        const QModelIndex index = w.Tree.indexFor(node(w, QString::fromLatin1(key)));
        // The roots lack ItemIsEditable, so edit() opens no line editor in the viewport, while a
        // menu button such as B1 stays editable.
        EXPECT_FALSE(w.Tree.flags(index) & Qt::ItemIsEditable) << key;
        w.TreeView1->setCurrentIndex(index);
        w.TreeView1->edit(index);
        EXPECT_TRUE(w.TreeView1->viewport()->findChildren<QLineEdit *>().isEmpty()) << key;
    }
    const QModelIndex item = w.Tree.indexFor(node(w, QStringLiteral("B1")));
    EXPECT_TRUE(w.Tree.flags(item) & Qt::ItemIsEditable);
}

// ---- the etched line under the menu bar ----------------------------------------------------

TEST_F(CustCommands, TheEtchedLineRunsAcrossTheScreenUnderTheMenuBar) {
    frmCust &w = open();
    const int screen = platform::screenMetrics().screenWidthPx;
    ASSERT_TRUE(w.Line1 && w.Line2);
    // Two one-pixel rows span the whole screen width, dark Line2 on top and light Line1 under it,
    // which gives the etched look.
    EXPECT_EQ(w.Line2->geometry(), QRect(0, 0, screen, 1));
    EXPECT_EQ(w.Line1->geometry(), QRect(0, 1, screen, 1));
    // QRect::bottom() is the last row of the menu bar, so +1 puts Line2 on the first row below it.
    EXPECT_EQ(w.Line2->mapTo(&w, QPoint()).y(), w.MenuBar->geometry().bottom() + 1);
    EXPECT_EQ(w.Line2->palette().color(QPalette::Window), w.palette().color(QPalette::Dark));
    EXPECT_EQ(w.Line1->palette().color(QPalette::Window), w.palette().color(QPalette::Light));
    EXPECT_TRUE(w.Line1->isVisible() && w.Line2->isVisible());
}

// ---- the alternative browser ------------------------------------------------------------

TEST_F(CustCommands, TheAlternativeBrowserTakesTheBrowsersOfThisDesktop) {
    frmCust &w = open();
    const struct {
        const char *chosen;
        // The service is the Application value written for the chosen program. An empty service
        // means the choice is refused.
        const char *service; // "" refused
    } cases[] = {
        {"/usr/bin/firefox", "NSShell"},       {"/usr/lib/firefox-esr/firefox-esr", "NSShell"},
        {"/usr/bin/chromium", "IExplore"},     {"/usr/bin/google-chrome-stable", "IExplore"},
        {"/opt/Netscape/netscape", "NSShell"}, {"/opt/tools/kvnotes", ""},
    };
    for (const auto &c : cases) {
        // Each case starts from the same openurl.ini with CRLF line ends.
        folder.write(QStringLiteral("openurl.ini"), "Command=/old\r\nApplication=NSShell\r\n");
        ui.expectOpenFiles({QString::fromLatin1(c.chosen)});
        if (!*c.service)
            ui.expectMsgBox(QStringLiteral("Unsupported browser. Korvane works only with web browsers such as "
                                           "Firefox or Chromium, or a desktop entry that starts one."));
        w.OptionEntry_Click(QStringLiteral("mnuOptionAlternateBrowser"));
        // An accepted choice rewrites both keys with the chosen path and its service. A refused
        // one leaves the file byte for byte as it was.
        const QByteArray expected =
            *c.service ? QByteArray("Command=") + c.chosen + "\r\nApplication=" + c.service + "\r\n"
                       : QByteArray("Command=/old\r\nApplication=NSShell\r\n");
        EXPECT_EQ(folder.read(QStringLiteral("openurl.ini")), expected) << c.chosen;
    }
}

} // namespace
