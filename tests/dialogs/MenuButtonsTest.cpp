/*
 * Tests the Menu Buttons page of the Properties dialog and the renaming of menu files that its
 * Apply performs. Each fixture test writes numbered menu files into a fresh program folder, opens
 * the dialog on its second tab, changes the tree's order, ticks or titles, presses Apply, and
 * reads the files back in file order. A recording host counts the toolbar rebuilds and menu
 * refreshes that Apply asks for. Failure hooks on the file layer, a kill switch, and a lock held
 * on the folder drive the error, interruption and recovery paths, where parked .xxx files are
 * renamed back rather than lost. The tick-box helpers are also checked on a plain tree widget.
 */
#include "app/Globals.h"
#include "app/StagedSet.h"
#include "app/WindowEntries.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/MenuButtonsApply.h"
#include "dialogs/frmProperties.h"
#include "dialogs/mTreeView.h"
#include "platform/DoEvents.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/KillSwitch.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/StartUpSequence.h"

#include <QFile>
#include <QScopeGuard>
#include <QTabBar>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using kv::MenuRecord;
using kvtest::ProgramFolder;
using kvtest::RecordingHost;
namespace fs = platform::fs;
namespace mbu = kvdialogs::menubuttons;

namespace {

// A menu button's file: record 1 the button, record 2 one item unique to it.
QByteArray menu(const QString &title, const QString &exe = {},
                const QString &icon = QStringLiteral("button")) {
    // For example, menu("One") gives a button titled "One" with icon "button" and an empty exe,
    // and an item "One item" running "/bin/One". Because each item title is unique, itemsOnDisk
    // can follow a menu under whatever number its file takes.
    return kvtest::records(
        {{title, icon, exe}, {title + QStringLiteral(" item"), {}, QStringLiteral("/bin/") + title}});
}

// Each test gets its own folder and host, which are members, and a plain icon source installed in
// SetUp and reset in TearDown.
class MenuButtons : public ::testing::Test {
  protected:
    void SetUp() override { kvtest::plainIconSource(); }
    void TearDown() override { kvtoolbar::resetIconSource(); }
    // Index 1 of TabStrip1 is the page holding the button tree, which every fixture test edits.
    frmProperties &openPage() {
        frmProperties &p = platform::form<frmProperties>();
        p.TabStrip1->setCurrentIndex(1);
        return p;
    }
    // Titles come in the order that menuFiles lists the .MNU files, so comparing this list with an
    // expected button order checks the numbering that Apply gave them.
    QStringList titlesOnDisk() const {
        QStringList out;
        for (const QString &name : kv::menuFiles(kv::G().MenusDir, kv::MnuExt))
            out << kv::readRecord(fs::join(kv::G().MenusDir, name), 1)->FileTitle;
        return out;
    }
    // Every menu's items, whatever its file is called now.
    QStringList itemsOnDisk() const {
        QStringList out;
        // Every name is listed, whatever its extension, so a parked or staged copy left behind
        // also shows up. Sorting makes the comparison ignore which number each menu ended under.
        for (const QString &name : fs::list(kv::G().MenusDir))
            out << kv::readRecord(fs::join(kv::G().MenusDir, name), 2)->FileTitle;
        out.sort();
        return out;
    }
    // Index i is the i-th button in the order the list shows now, not the order it was filled in.
    static QTreeWidgetItem *node(frmProperties &p, int i) { return p.TreeView1->topLevelItem(i); }
    // Properties opened as the item pop-up opens it, on record `record` of
    // the menu file `name`, the menu `key`.
    frmProperties &openOnItem(const QString &name, int record, const QString &key) {
        return kvtest::openPropertiesOn(fs::join(kv::G().MenusDir, name), record, key);
    }
    QString itemTitle(const QString &name) const {
        return kv::readRecord(fs::join(kv::G().MenusDir, name), 2)->FileTitle;
    }
    // The host records calls such as "InitNewButtons" and "RefreshMenu <key>", which the tests
    // count.
    ProgramFolder folder;
    RecordingHost host;
};

TEST_F(MenuButtons, ReorderedListRenumbersTheFilesAndRebuildsOnce) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two")));
    folder.write(QStringLiteral("Menus/BMENU003.MNU"), menu(QStringLiteral("Three")));
    frmProperties &p = openPage();
    ASSERT_EQ(p.TreeView1->topLevelItemCount(), 3);
    // 3, 1, 2: Three goes up twice.
    p.TreeView1->setCurrentItem(node(p, 2));
    p.cmdUp_Click();
    p.cmdUp_Click();
    EXPECT_EQ(node(p, 0)->text(0), QStringLiteral("Three"));
    EXPECT_EQ(node(p, 0)->data(0, kvdialogs::role::Key).toString(), QStringLiteral("B5"));
    // The count is reset here so that the check after Apply counts only Apply's own event pumping.
    platform::resetDoEventsCount();
    EXPECT_TRUE(p.cmdApply_Click());
    EXPECT_EQ(platform::doEventsCount(), 0); // nothing runs between the renaming passes
    EXPECT_EQ(titlesOnDisk(),
              (QStringList{QStringLiteral("Three"), QStringLiteral("One"), QStringLiteral("Two")}));
    // The item record moved with its menu, which shows that the files were renamed as whole menus
    // and not just retitled.
    EXPECT_EQ(kv::readRecord(folder.path(QStringLiteral("Menus/BMENU001.MNU")), 2)->FileTitle,
              QStringLiteral("Three item"));
    // After a successful Apply, no file remains parked under the .xxx extension.
    EXPECT_EQ(fs::list(kv::G().MenusDir, QStringLiteral("*.xxx")), QStringList{});
    // One Apply with three files renamed still asks for exactly one toolbar rebuild.
    EXPECT_EQ(host.count(QStringLiteral("InitNewButtons")), 1);
    EXPECT_TRUE(p.cmdApply_Click()); // untouched since: nothing written again
    EXPECT_EQ(host.count(QStringLiteral("InitNewButtons")), 1);
}

TEST_F(MenuButtons, TickBoxesAreTheHiddenMarksOfEachButtonEvenWithEqualTitles) {
    // Each case is the exe stored in record 1, whether the tick is shown, and the exe written
    // back. For example, " /H " is read as the hidden mark and stored as "/h", while "xyz" shows a
    // tick and is cleared to "" by Apply.
    const struct {
        const char *exe;
        bool ticked;
        const char *stored; // after Apply with the tick unchanged
    } cases[] = {{" /H ", false, "/h"}, {"xyz", true, ""}, {"", true, ""}};
    int n = 0;
    for (const auto &c : cases)
        folder.write(QStringLiteral("Menus/BMENU00%1.MNU").arg(++n),
                     menu(QStringLiteral("Separator"), QString::fromLatin1(c.exe)));
    // A fourth file with the same title and an empty exe starts ticked, so only the identity of
    // its node can single it out.
    folder.write(QStringLiteral("Menus/BMENU004.MNU"), menu(QStringLiteral("Separator")));
    frmProperties &p = openPage();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mTreeView::IsTreeItemChecked(node(p, i)), cases[i].ticked) << i;
    // Untick the last of four same-titled buttons: only its file is hidden.
    mTreeView::SetTreeItemChecked(node(p, 3), false);
    ASSERT_TRUE(p.cmdApply_Click());
    for (int i = 0; i < 4; ++i) {
        const QString exe =
            kv::readRecord(folder.path(QStringLiteral("Menus/BMENU00%1.MNU").arg(i + 1)), 1)->FileExe;
        // Only the unticked fourth file gains "/h". The first three keep their case's stored value
        // even though all four titles are equal.
        EXPECT_EQ(exe, i < 3 ? QString::fromLatin1(cases[i].stored) : QStringLiteral("/h")) << i;
    }
}

TEST_F(MenuButtons, ATickChangedAfterAnApplyIsWrittenByTheNextApply) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two")));
    frmProperties &p = openPage();
    // The first Apply records the list as applied. The tick is then changed directly on the item,
    // with no click handler running, and the second Apply must still notice it.
    ASSERT_TRUE(p.cmdApply_Click());
    // The space bar toggles the tick through the list itself, with no press
    // on a node before it.
    node(p, 1)->setCheckState(0, Qt::Unchecked);
    ASSERT_TRUE(p.cmdApply_Click());
    EXPECT_EQ(kv::readRecord(folder.path(QStringLiteral("Menus/BMENU002.MNU")), 1)->FileExe,
              QStringLiteral("/h"));
}

// Apply rebuilds the toolbar, which takes the focus at the end of its
// build; the dialog, which stays open, keeps the focus, Apply after Apply.
TEST_F(MenuButtons, ApplyLeavesTheFocusOnTheDialog) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two")));
    frmProperties &p = openPage();
    kvtest::FocusTakingToolbar toolbar;
    // During each rebuild, the callback moves the focus to the toolbar's window, which is the case
    // this test guards against.
    host.onRebuild = [&] { toolbar.takeFocus(); };
    toolbar.showActive(p);
    ASSERT_EQ(QApplication::activeWindow(), &p);
    // Each pass flips the tick, so every Apply has a change to write and so triggers exactly one
    // rebuild, as checked below.
    for (const Qt::CheckState tick : {Qt::Unchecked, Qt::Checked}) {
        node(p, 1)->setCheckState(0, tick);
        const int rebuilds = host.count(QStringLiteral("InitNewButtons"));
        ASSERT_TRUE(p.cmdApply_Click());
        ASSERT_EQ(host.count(QStringLiteral("InitNewButtons")), rebuilds + 1);
        // Focus changes still pending from the rebuild are let through before the active window is
        // read.
        toolbar.settle(&p);
        EXPECT_EQ(QApplication::activeWindow(), &p) << tick;
    }
    // The callback is cleared so that the host does not keep a reference to the toolbar once it is
    // destroyed.
    host.onRebuild = nullptr;
}

TEST_F(MenuButtons, UpAndDownAtTheEndsOnlyBeep) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two")));
    frmProperties &p = openPage();
    // The flag is set first so the test can see which clicks clear it. The three refused moves
    // leave it set, and the real move clears it.
    p.MenuButtonsApplied = true;
    kvtest::ScriptedUi ui;
    // Up with nothing selected, Up on the first node, and Down on the last node each give one beep
    // and move nothing.
    p.cmdUp_Click(); // no node selected
    p.TreeView1->setCurrentItem(node(p, 0));
    p.cmdUp_Click();
    p.TreeView1->setCurrentItem(node(p, 1));
    p.cmdDown_Click();
    EXPECT_EQ(ui.beeps, 3);
    EXPECT_TRUE(p.MenuButtonsApplied);
    // A moved node keeps its tick.
    mTreeView::SetTreeItemChecked(node(p, 1), false);
    p.cmdUp_Click();
    EXPECT_EQ(node(p, 0)->text(0), QStringLiteral("Two"));
    EXPECT_FALSE(mTreeView::IsTreeItemChecked(node(p, 0)));
    EXPECT_EQ(p.TreeView1->currentItem(), node(p, 0));
    EXPECT_FALSE(p.MenuButtonsApplied);
}

TEST_F(MenuButtons, ADropMovesTheDraggedButtonBeforeTheTargetEvenWithTheSameTitle) {
    // The three buttons share a title and differ only in their icons x1 to x3, so the check below
    // can only pass if the node's identity is tracked, not its title.
    for (int i = 1; i <= 3; ++i)
        folder.write(QStringLiteral("Menus/BMENU00%1.MNU").arg(i),
                     menu(QStringLiteral("Separator"), {}, QStringLiteral("x%1").arg(i)));
    frmProperties &p = openPage();
    QTreeWidgetItem *last = node(p, 2);
    // MouseDown marks the node that the following drops carry.
    p.TreeView1_MouseDown(last);
    p.TreeView1_DragDrop(node(p, 0));
    EXPECT_EQ(node(p, 0), last);
    p.TreeView1_DragDrop(last); // onto itself: nothing moves
    EXPECT_EQ(node(p, 0), last);
    ASSERT_TRUE(p.cmdApply_Click());
    // The file now numbered 1 holds the icon "x3", so the dragged node's own menu file went first.
    EXPECT_EQ(kv::readRecord(folder.path(QStringLiteral("Menus/BMENU001.MNU")), 1)->FileName,
              QStringLiteral("x3"));
}

TEST_F(MenuButtons, ADoubleClickOnANodeTogglesItsTickButOnTheBoxLeavesItToTheList) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    frmProperties &p = openPage();
    p.show();
    QTreeWidgetItem *one = node(p, 0);
    const QRect r = p.TreeView1->visualItemRect(one);
    QPoint box;
    // The row is scanned left to right for the first point that IsOnTickBox accepts. The dialog
    // has to be shown first for the row to have real geometry.
    for (int x = r.left(); x < r.right() && box.isNull(); ++x)
        if (mTreeView::IsOnTickBox(p.TreeView1, one, QPoint(x, r.center().y())))
            box = QPoint(x, r.center().y());
    ASSERT_FALSE(box.isNull());
    p.TreeView1_MouseDown(one);
    p.MenuButtonsApplied = true;
    // A point 4 pixels inside the row's right end lies off the box, so the double-click itself
    // toggles the tick and marks the list unapplied.
    p.TreeView1_DblClick(QPoint(r.right() - 4, r.center().y()));
    EXPECT_FALSE(mTreeView::IsTreeItemChecked(one));
    EXPECT_FALSE(p.MenuButtonsApplied);
    // On the box, the handler leaves the toggle to the list's own click handling. With no real
    // click sent, the tick stays as it was.
    p.TreeView1_DblClick(box);
    EXPECT_FALSE(mTreeView::IsTreeItemChecked(one));
}

TEST_F(MenuButtons, ATitleEditedInPlaceIsStoredCutToItsField) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    frmProperties &p = openPage();
    node(p, 0)->setText(0, QString(60, u'T'));
    ASSERT_TRUE(p.cmdApply_Click());
    // 60 characters come back as 50, so the title field holds at most 50 characters and longer
    // text is cut, not refused.
    EXPECT_EQ(titlesOnDisk(), QStringList{QString(50, u'T')});
}

TEST_F(MenuButtons, FilesChangedSinceTheFillAreRefusedUntouched) {
    const struct {
        const char *name;
        void (*change)(const ProgramFolder &);
    } cases[] = {
        {"a new button",
         [](const ProgramFolder &f) {
             f.write(QStringLiteral("Menus/BMENU003.MNU"), menu(QStringLiteral("New")));
         }},
        {"a button renamed elsewhere",
         [](const ProgramFolder &f) {
             f.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Other")));
         }},
        {"a button deleted",
         [](const ProgramFolder &f) { QFile::remove(f.path(QStringLiteral("Menus/BMENU001.MNU"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so every change starts from the same two files.
        ProgramFolder f;
        f.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
        f.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two")));
        frmProperties &p = openPage();
        p.TreeView1->setCurrentItem(node(p, 1));
        p.cmdUp_Click();
        c.change(f);
        const QStringList before = titlesOnDisk();
        kvtest::ScriptedUi ui;
        ui.expectMsgBox(mbu::StaleMessage);
        // Apply refuses with the stale-list box, writes nothing, and leaves the list marked
        // unapplied.
        EXPECT_FALSE(p.cmdApply_Click());
        EXPECT_EQ(titlesOnDisk(), before);
        EXPECT_FALSE(p.MenuButtonsApplied);
        // The form is unloaded so that the next case's openPage fills the tree again from its own
        // files.
        platform::unload<frmProperties>();
    }
}

TEST_F(MenuButtons, AFailureMidwayIsReportedAndLosesNoMenu) {
    for (int i = 1; i <= 3; ++i)
        folder.write(QStringLiteral("Menus/BMENU00%1.MNU").arg(i), menu(QStringLiteral("M%1").arg(i)));
    const QStringList items = itemsOnDisk();
    for (const auto op : {platform::fs::Op::Rename, platform::fs::Op::Write}) {
        // Two Downs take M1 to the end, giving M2, M3, M1; the first two are then retitled.
        frmProperties &p = openPage();
        p.TreeView1->setCurrentItem(node(p, 0));
        p.cmdDown_Click();
        p.cmdDown_Click();
        node(p, 0)->setText(0, QStringLiteral("Renamed"));
        node(p, 1)->setText(0, QStringLiteral("Renamed too"));
        // The second file of the new numbering can be neither staged nor
        // renamed.
        const QString second = fs::join(kv::G().MenusDir, QStringLiteral("BMENU002.MNU"));
        // The hook makes an operation fail when it returns true. Here it fails the chosen
        // operation on the second file's final name or its ".new" staging copy.
        fs::setFailureHook([&](fs::Op o, const QString &path) {
            return o == op && (path == second || path == second + QStringLiteral(".new"));
        });
        kvtest::ScriptedUi ui;
        // The box names the failing path and the system's text for EIO, which failing operations
        // report.
        ui.expectMsgBox(QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": %2.")
                            .arg(second, QString::fromLocal8Bit(std::strerror(EIO))));
        EXPECT_FALSE(p.cmdApply_Click());
        fs::clearFailureHook();
        EXPECT_EQ(fs::list(kv::G().MenusDir, QStringLiteral("*.xxx")), QStringList{});
        // Whatever step failed, each menu is still on disk exactly once, under an .MNU name with
        // its old number, and nothing is parked.
        EXPECT_EQ(itemsOnDisk(), items);
        EXPECT_EQ(fs::list(kv::G().MenusDir, QStringLiteral("*.mnu")).size(), 3);
        EXPECT_EQ(titlesOnDisk(), (QStringList{"M1", "M2", "M3"}));
        // The list keeps the user's order, titles and ticks: another Apply
        // writes them.
        QStringList listed;
        for (int i = 0; i < p.TreeView1->topLevelItemCount(); ++i)
            listed << node(p, i)->text(0);
        EXPECT_EQ(listed, (QStringList{"Renamed", "Renamed too", "M1"}));
        EXPECT_TRUE(p.cmdApply_Click());
        EXPECT_EQ(titlesOnDisk(), (QStringList{"Renamed", "Renamed too", "M1"}));
        EXPECT_EQ(itemsOnDisk(), items);
        platform::unload<frmProperties>();
        // The three files are rewritten, because the successful Apply above retitled and
        // renumbered them for the next operation.
        for (int i = 1; i <= 3; ++i)
            folder.write(QStringLiteral("Menus/BMENU00%1.MNU").arg(i), menu(QStringLiteral("M%1").arg(i)));
    }
}

TEST_F(MenuButtons, AMenuFileThatCannotBeReadIsNamedWithItsReason) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two")));
    frmProperties &p = openPage();
    p.TreeView1->setCurrentItem(node(p, 1));
    p.cmdUp_Click();
    const QString second = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
    // Only reading the second file fails; reads of the other file and all writes go through.
    fs::setFailureHook([&](fs::Op op, const QString &path) { return op == fs::Op::Read && path == second; });
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": %2.")
                        .arg(second, QString::fromLocal8Bit(std::strerror(EIO))));
    EXPECT_FALSE(p.cmdApply_Click());
    fs::clearFailureHook();
    // A read failure is shown as an Information box. The write failures above expect no particular
    // style.
    EXPECT_EQ(ui.shownBoxes.value(0).style, platform::mb::Information);
    EXPECT_EQ(titlesOnDisk(), (QStringList{"One", "Two"}));
    // Readable again, the same list is written.
    EXPECT_TRUE(p.cmdApply_Click());
    EXPECT_EQ(titlesOnDisk(), (QStringList{"Two", "One"}));
}

TEST_F(MenuButtons, TheSelectedItemFollowsItsMenuToItsNewFile) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two")));
    // The dialog is opened as the item pop-up opens it, on record 2 of BMENU001.MNU under key
    // "F2", so both pages refer to the same menu.
    frmProperties &p = openOnItem(QStringLiteral("BMENU001.MNU"), 2, QStringLiteral("F2"));
    // The two files swap their names: One's menu becomes BMENU002.MNU.
    p.TabStrip1->setCurrentIndex(1);
    p.TreeView1->setCurrentItem(node(p, 0));
    p.cmdDown_Click();
    ASSERT_TRUE(p.cmdApply_Click());
    ASSERT_EQ(titlesOnDisk(), (QStringList{"Two", "One"}));
    p.TabStrip1->setCurrentIndex(0);
    p.txtTitle->setText(QStringLiteral("Renamed item"));
    // No box is expected: the edited item is written in BMENU002.MNU, which is where One's menu
    // went after the swap.
    kvtest::ScriptedUi ui; // no mismatch: the record is where its menu went
    EXPECT_TRUE(p.cmdApply_Click());
    EXPECT_EQ(itemTitle(QStringLiteral("BMENU002.MNU")), QStringLiteral("Renamed item"));
    EXPECT_EQ(itemTitle(QStringLiteral("BMENU001.MNU")), QStringLiteral("Two item"));
    // Cancel puts back the opening's title in the same record.
    p.cmdCancel_Click();
    // Cancel writes the original title back into the renumbered file and closes the dialog.
    EXPECT_FALSE(platform::isLoaded<frmProperties>());
    EXPECT_EQ(itemTitle(QStringLiteral("BMENU002.MNU")), QStringLiteral("One item"));
    EXPECT_EQ(itemTitle(QStringLiteral("BMENU001.MNU")), QStringLiteral("Two item"));
}

TEST_F(MenuButtons, TheSelectedItemsMenuIsOpenedUnderItsButtonsNewPlace) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two")));
    // The real toolbar, rebuilt from the files whenever the host is asked.
    struct ToolbarHost : RecordingHost {
        void InitNewButtons() override {
            RecordingHost::InitNewButtons();
            platform::form<frmToolbar>().InitNewButtons();
        }
    } toolbarHost;
    // The guard unloads every form and restores the sample-entries writer, even when an assertion
    // ends the test early.
    const auto restore = qScopeGuard([samples = frmToolbar::sampleEntriesWriter()] {
        platform::unloadAllForms();
        frmToolbar::sampleEntriesWriter() = samples;
    });
    // A no-op writer keeps the toolbar from writing sample entries when it loads.
    frmToolbar::sampleEntriesWriter() = [] {};
    kv::G().OptionString = QString(32, u'0');
    kv::G().OptionString[1] = u'1'; // not a first start
    // The toolbar is loaded before the dialog opens so that Apply's rebuild has a toolbar to
    // rebuild.
    platform::form<frmToolbar>();
    kvtest::ScriptedUi ui; // no box
    frmProperties &p = openOnItem(QStringLiteral("BMENU001.MNU"), 2, QStringLiteral("F2"));
    p.TabStrip1->setCurrentIndex(1);
    p.TreeView1->setCurrentItem(node(p, 0));
    p.cmdDown_Click();
    ASSERT_TRUE(p.cmdApply_Click());
    p.TabStrip1->setCurrentIndex(0);
    p.txtTitle->setText(QStringLiteral("Renamed item"));
    EXPECT_TRUE(p.cmdApply_Click());
    // One is the toolbar's third button now, after the main button and Two.
    EXPECT_EQ(toolbarHost.calls.filter(QStringLiteral("RefreshMenu")), QStringList{"RefreshMenu F3"});
}

TEST_F(MenuButtons, AKillAtAnyStepStartsWithTheOldSetOrTheNewOne) {
    // The list reordered to 3, 1, 2 and the first title changed, applied
    // and stopped at its k-th change of the disk for every k; then a start.
    kvtest::ScriptedUi ui;
    // fresh empties the menu folder and writes three menus, Two hidden by "/h", plus a one-record
    // BMENU001.BTN file. Every run therefore starts from the same set.
    auto fresh = [&] {
        platform::unloadAllForms();
        for (const QString &name : fs::list(kv::G().MenusDir))
            fs::remove(fs::join(kv::G().MenusDir, name));
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
        folder.write(QStringLiteral("Menus/BMENU002.MNU"), menu(QStringLiteral("Two"), QStringLiteral("/h")));
        folder.write(QStringLiteral("Menus/BMENU003.MNU"), menu(QStringLiteral("Three")));
        folder.write(QStringLiteral("Menus/BMENU001.BTN"),
                     kvtest::records({{QStringLiteral("Single"), {}, {}}}));
    };
    // apply reorders the list to Three, One, Two, retitles Three as "Trois", and runs Apply with
    // the kill switch armed at the k-th disk change. It reports whether the kill fired.
    auto apply = [&](int k) {
        fresh();
        frmProperties &p = openPage();
        p.TreeView1->setCurrentItem(node(p, 2));
        p.cmdUp_Click();
        p.cmdUp_Click();
        node(p, 0)->setText(0, QStringLiteral("Trois"));
        kvtest::KillSwitch kill(k, &ui);
        p.cmdApply_Click();
        return kill.fired();
    };
    fresh();
    const kvtest::StartedSet oldSet = kvtest::startToolbar();
    // With k as large as 1 << 30 the switch never fires, so this run completes, and the start that
    // follows captures the new set.
    ASSERT_FALSE(apply(1 << 30));
    const kvtest::StartedSet newSet = kvtest::startToolbar();
    ASSERT_EQ(newSet.menuButtons, (QStringList{"Trois", "One"})); // Two stays hidden
    // Every kill point must start the toolbar from either the old set or the new one. More than
    // five kill points are required, so the sweep really interrupts the Apply.
    EXPECT_GT(kvtest::expectOldOrNewAfterEveryKill(apply, oldSet, newSet), 5);
}

TEST(MenuButtonsRecovery, ParkedMenusAreRenamedBackNeverDeleted) {
    ProgramFolder folder;
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("Kept")));
    folder.write(QStringLiteral("Menus/BMENU001.XXX"), menu(QStringLiteral("Parked1")));
    folder.write(QStringLiteral("Menus/bmenu007.xxx"), menu(QStringLiteral("Parked7")));
    // BMENU001 is taken, so Parked1 comes back as BMENU002.MNU. The lower-case parked name is
    // restored under the upper-case name BMENU007.MNU.
    const QStringList recovered = mbu::finishInterruptedRenames(kv::G().MenusDir);
    EXPECT_EQ(recovered, (QStringList{QStringLiteral("BMENU002.MNU"), QStringLiteral("BMENU007.MNU")}));
    EXPECT_EQ(fs::list(kv::G().MenusDir),
              (QStringList{QStringLiteral("BMENU001.MNU"), QStringLiteral("BMENU002.MNU"),
                           QStringLiteral("BMENU007.MNU")}));
    EXPECT_EQ(kv::readRecord(folder.path(QStringLiteral("Menus/BMENU002.MNU")), 1)->FileTitle,
              QStringLiteral("Parked1"));
    EXPECT_EQ(kv::readRecord(folder.path(QStringLiteral("Menus/BMENU007.MNU")), 1)->FileTitle,
              QStringLiteral("Parked7"));
}

TEST(MenuButtonsRecovery, NoMenuFileIsNamedPastTheLastNumber) {
    // A list longer than the names can number is refused, saying the limit;
    // a parked menu with no name left waits under its parked name.
    ProgramFolder folder;
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("Kept")));
    folder.write(QStringLiteral("Menus/BMENU999.MNU"), menu(QStringLiteral("Last")));
    folder.write(QStringLiteral("Menus/BMENU001.XXX"), menu(QStringLiteral("Parked")));
    // With BMENU999.MNU present, the parked BMENU001 is left as it is and nothing is recovered,
    // even though number 002 is free.
    EXPECT_TRUE(mbu::finishInterruptedRenames(kv::G().MenusDir).isEmpty());
    EXPECT_EQ(fs::list(kv::G().MenusDir),
              (QStringList{QStringLiteral("BMENU001.MNU"), QStringLiteral("BMENU001.XXX"),
                           QStringLiteral("BMENU999.MNU")}));

    // One entry more than the highest menu number, all pointing at the same file.
    const QVector<mbu::ButtonEntry> entries(
        kv::MaxMenuFileNumber + 1, mbu::ButtonEntry{folder.path(QStringLiteral("Menus/BMENU001.MNU")),
                                                    {QStringLiteral("Kept"), {}, {}},
                                                    QStringLiteral("Kept"),
                                                    false});
    const mbu::ApplyResult result = mbu::apply(kv::G().MenusDir, entries);
    EXPECT_EQ(result.outcome, mbu::Outcome::Failed);
    EXPECT_EQ(result.error,
              QStringLiteral("The toolbar holds at most 999 menu buttons: no more can be added."));
    // The refused list leaves the folder exactly as it was, with three files.
    EXPECT_EQ(fs::list(kv::G().MenusDir).size(), 3);
}

TEST(MenuButtonsRecovery, ParkedMenusWaitWhileAnotherCopyHoldsTheFolder) {
    ProgramFolder folder;
    folder.write(QStringLiteral("Menus/BMENU001.XXX"), menu(QStringLiteral("Parked")));
    // Another copy's lock: a descriptor of its own.
    const int other =
        ::open(QFile::encodeName(kv::G().MenusDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_EQ(mbu::finishInterruptedRenames(kv::G().MenusDir), QStringList{});
    // While the lock is held, recovery does nothing and the parked file keeps its name. Closing
    // the descriptor releases the lock.
    EXPECT_TRUE(folder.exists(QStringLiteral("Menus/BMENU001.XXX")));
    ::close(other);
    EXPECT_EQ(mbu::finishInterruptedRenames(kv::G().MenusDir), QStringList{QStringLiteral("BMENU001.MNU")});
}

TEST(MenuButtonsRecovery, AParkedMenuNeverTakesANameAnUnfinishedSwapClaims) {
    ProgramFolder folder;
    folder.write(QStringLiteral("Menus/BMENU002.XXX"), menu(QStringLiteral("Parked")));
    folder.write(QStringLiteral("Menus/BMENU002.MNU.new"), menu(QStringLiteral("Staged")));
    // The swap journal claims BMENU002.MNU for the staged ".new" copy, so recovery must not hand
    // that number to the parked menu.
    folder.write(QStringLiteral("Menus/.menu-set-swap"), "staged-set 1\nnew BMENU002.MNU\n");
    EXPECT_EQ(mbu::finishInterruptedRenames(kv::G().MenusDir), QStringList{});
    // Once the staged set is recovered and BMENU002.MNU is filled, the parked menu takes the next
    // number, 003.
    ASSERT_TRUE(kv::staged::recover(kv::G().MenusDir));
    EXPECT_EQ(mbu::finishInterruptedRenames(kv::G().MenusDir), QStringList{QStringLiteral("BMENU003.MNU")});
    EXPECT_EQ(kv::readRecord(folder.path(QStringLiteral("Menus/BMENU002.MNU")), 1)->FileTitle,
              QStringLiteral("Staged"));
    EXPECT_EQ(kv::readRecord(folder.path(QStringLiteral("Menus/BMENU003.MNU")), 1)->FileTitle,
              QStringLiteral("Parked"));
}

TEST_F(MenuButtons, ApplyFinishesAParkedMenuFirst) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), menu(QStringLiteral("One")));
    frmProperties &p = openPage();
    // An earlier Apply, interrupted, left a menu parked after the fill.
    folder.write(QStringLiteral("Menus/BMENU002.XXX"), menu(QStringLiteral("Parked")));
    kvtest::ScriptedUi ui;
    // Apply restores the parked file first. The folder then no longer matches the filled list, so
    // Apply refuses with the stale box, and both menus remain on disk.
    ui.expectMsgBox(mbu::StaleMessage); // the parked menu is back, and new to the list
    EXPECT_FALSE(p.cmdApply_Click());
    EXPECT_EQ(titlesOnDisk(), (QStringList{QStringLiteral("One"), QStringLiteral("Parked")}));
}

TEST(TreeTickBoxes, AClickOnTheBoxInvertsTheStateElsewhereItIsRead) {
    QTreeWidget tree;
    tree.resize(200, 100);
    auto *item = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Item")});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    auto *plain = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Plain")});
    plain->setFlags(plain->flags() & ~Qt::ItemIsUserCheckable);
    // SetTreeItemChecked returns whether the item can take a tick. A plain item refuses and reads
    // as unticked.
    EXPECT_TRUE(mTreeView::SetTreeItemChecked(item, true));
    EXPECT_FALSE(mTreeView::SetTreeItemChecked(plain, true));
    EXPECT_FALSE(mTreeView::IsTreeItemChecked(plain));
    tree.show();
    const QRect r = tree.visualItemRect(item);
    QPoint onBox;
    for (int x = r.left(); x < r.right(); ++x)
        if (mTreeView::IsOnTickBox(&tree, item, QPoint(x, r.center().y()))) {
            onBox = QPoint(x, r.center().y());
            break;
        }
    ASSERT_FALSE(onBox.isNull());
    // On the box of a ticked item, GetCheckAfterClick gives the inverted state. Elsewhere in the
    // row it returns the state as it is, and where no item lies it gives false.
    EXPECT_FALSE(mTreeView::GetCheckAfterClick(&tree, onBox));
    EXPECT_TRUE(mTreeView::GetCheckAfterClick(&tree, QPoint(r.right() - 5, r.center().y())));
    EXPECT_FALSE(mTreeView::GetCheckAfterClick(&tree, QPoint(5, 95))); // no item there
}

} // namespace
