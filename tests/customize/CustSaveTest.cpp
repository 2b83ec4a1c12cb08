// Update Toolbar: the written files byte by byte, and a failure at every
// step of the save leaving the old set whole.
#include "tests/customize/CustFixture.h"

#include "app/Options.h"
#include "app/StagedSet.h"
#include "customize/MenuSetWriter.h"
#include "platform/FileSeam.h"
#include "tests/support/FocusTakingToolbar.h"
#include "tests/support/KillSwitch.h"
#include "tests/support/StartUpSequence.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <cstring>

namespace {

using kvtest::CustFixture;
using kvtest::fileBytes;
using kvtest::menu;
using kvtest::rec;
using platform::fs::Op;

class CustSave : public CustFixture {
  protected:
    void writeOldSet() {
        writeMenu(QStringLiteral("BMENU001.MNU"), menu(QStringLiteral("Empty"), 0));
        writeMenu(QStringLiteral("BMENU002.MNU"), menu(QStringLiteral("Two"), 2, QStringLiteral("/h")));
        writeMenu(QStringLiteral("bmenu003.mnu"), menu(QStringLiteral("Five"), 5));
        writeMenu(QStringLiteral("BMENU001.BTN"),
                  {rec(QStringLiteral("Single"), {}, QStringLiteral("/bin/ls"))});
    }
    /// Every window closed and Menus/ holding the old set alone.
    void freshOldSet() {
        platform::unloadAllForms();
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        QDir().mkpath(folder.path(QStringLiteral("Menus")));
        writeOldSet();
    }
    /// Every menu-set file of a folder with its bytes.
    QMap<QString, QByteArray> snapshot(const QString &relative) {
        QMap<QString, QByteArray> files;
        QDir dir(folder.path(relative));
        for (const QString &name : dir.entryList(QDir::Files))
            files.insert(name, folder.read(relative + u'/' + name));
        return files;
    }
};

TEST_F(CustSave, WritesTheTreeAsConsecutiveFilesAndBacksUpTheOldSet) {
    writeOldSet();
    const auto before = snapshot(QStringLiteral("Menus"));
    frmCust &w = open();
    // A title longer than its field, a new single button, the order of
    // the single buttons changed.
    select(w, "B1");
    w.txtTitle->setMaxLength(100);
    w.txtTitle->setText(QString(60, u'T'));
    w.cmdOK_Click();
    select(w, "M1");
    w.mnuPopupInsertButton_Click();
    w.txtTitle->setText(QStringLiteral("Added"));
    w.txtCommand->setText(QStringLiteral("/bin/added"));
    ASSERT_EQ(w.Dirty, 1);

    w.cmdSave_Click(); // takes the boxes' last edits first
    EXPECT_EQ(w.Dirty, 0);
    EXPECT_EQ(toolbar.rebuilds, 1);
    EXPECT_TRUE(platform::isLoaded<frmCust>());
    const auto after = snapshot(QStringLiteral("Menus"));
    const QMap<QString, QByteArray> expected = {
        {"BMENU001.MNU", fileBytes({rec(QString(50, u'T'))})},
        {"BMENU002.MNU", fileBytes(menu(QStringLiteral("Two"), 2, QStringLiteral("/h")))},
        {"BMENU003.MNU", fileBytes(menu(QStringLiteral("Five"), 5))},
        {"BMENU001.BTN",
         fileBytes({rec(QStringLiteral("Added"), QStringLiteral("Button"), QStringLiteral("/bin/added"))})},
        {"BMENU002.BTN", fileBytes({rec(QStringLiteral("Single"), {}, QStringLiteral("/bin/ls"))})},
    };
    EXPECT_EQ(after, expected);
    EXPECT_EQ(snapshot(QStringLiteral("Menus/Temp")), before);

    // Saving again writes the same files; the backup is then the first result.
    w.cmdSave_Click();
    EXPECT_EQ(snapshot(QStringLiteral("Menus")), expected);
    EXPECT_EQ(snapshot(QStringLiteral("Menus/Temp")), expected);
}

// A rebuild of the toolbar ends by giving the toolbar the focus (the
// stand-in below takes it as the real one does); the window's commands that
// rebuild it leave the focus on the window, each of them twice in a row.
TEST_F(CustSave, TheWindowKeepsTheFocusAfterItsCommandsRebuildTheToolbar) {
    writeOldSet();
    frmCust &w = open();
    kvtest::FocusTakingToolbar standIn;
    toolbar.onRebuild = [&] { standIn.takeFocus(); };
    const auto settle = &kvtest::FocusTakingToolbar::settle;
    standIn.showActive(w);
    ASSERT_EQ(QApplication::activeWindow(), &w);
    const struct {
        const char *what;
        std::function<void()> command;
    } cases[] = {
        {"Update Toolbar", [&] { w.cmdSave_Click(); }},
        {"the toolbar's height", [&] { w.OptionEntry_Click(QStringLiteral("mnuOptionToolbarHeight")); }},
        {"the web links' icon", [&] { w.OptionEntry_Click(QStringLiteral("mnuOptionDefaultHTML")); }},
    };
    for (const auto &c : cases)
        for (int turn = 1; turn <= 2; ++turn) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(c.what)).arg(turn).toStdString());
            Korvane2::SetOption(12, true); // the web links' own icon, which the entry above clears
            const int rebuilds = toolbar.rebuilds;
            c.command();
            ASSERT_EQ(toolbar.rebuilds, rebuilds + 1);
            settle(&w);
            EXPECT_EQ(QApplication::activeWindow(), &w);
        }
    // A window that was not active gets nothing back: the focus stays where
    // the rebuild left it.
    standIn.window.activateWindow();
    settle(&standIn.window);
    w.cmdSave_Click();
    settle(&w);
    EXPECT_EQ(QApplication::activeWindow(), &standIn.window);
    toolbar.onRebuild = nullptr;
}

TEST_F(CustSave, NoMoreButtonsOfAKindThanTheNamesCanNumber) {
    // The files' order is their names', and the names hold three digits:
    // single buttons past the thousandth are refused, saying the room the
    // files leave; the files stay as they are and the tree keeps its
    // changes for the user to take some out.
    const struct {
        int onDisk, added;
        QString box;
    } cases[] = {
        {997, 3,
         QStringLiteral("The toolbar has room for only 2 more single buttons: it holds at most 999 single "
                        "buttons, so none of them was added.")},
        {999, 1, QStringLiteral("The toolbar holds at most 999 single buttons: no more can be added.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.onDisk);
        platform::unloadAllForms();
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        QDir().mkpath(folder.path(QStringLiteral("Menus")));
        writeMenu(QStringLiteral("BMENU001.MNU"), menu(QStringLiteral("Menu"), 1));
        for (int n = 1; n <= c.onDisk; ++n)
            folder.write(QStringLiteral("Menus/") + kv::menuFileName(n, kv::BtnExt),
                         kv::encodeRecord(rec(QString::number(n))));
        const auto before = snapshot(QStringLiteral("Menus"));
        frmCust &w = open();
        for (int n = 0; n < c.added; ++n) {
            select(w, node(w, QStringLiteral("QM2"))->Children.front()->Key);
            w.mnuPopupInsertButton_Click();
        }
        ASSERT_EQ(w.Dirty, 1);
        // Update Toolbar twice: refused each time, with the same words.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ui.expectMsgBox(c.box);
            w.cmdSave_Click();
            EXPECT_EQ(snapshot(QStringLiteral("Menus")), before);
            EXPECT_EQ(w.Dirty, 1);
        }
        EXPECT_EQ(toolbar.rebuilds, 0);
        EXPECT_TRUE(platform::isLoaded<frmCust>());
    }
}

TEST_F(CustSave, EveryFileOfTheSetHasANameOrTheSetIsNotWritten) {
    struct Case {
        int menuButtons, singleButtons;
        QStringList kept;
        QString unnamed;
    };
    const Case cases[] = {
        {999, 999, {}, {}},
        {1000, 1, {}, kv::MnuExt},
        {1, 1000, {}, kv::BtnExt},
        // A kept file holds its number: the others pass over it.
        {998, 1, {"BMENU500.MNU"}, {}},
        {999, 1, {"BMENU500.MNU"}, kv::MnuExt},
        {1, 999, {"BMENU500.MNU"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.menuButtons << " " << c.singleButtons << " " << c.kept.size());
        kvcust::MenuSet set;
        set.MenuButtons.resize(c.menuButtons);
        set.SingleButtons.resize(c.singleButtons);
        set.KeptFiles = c.kept;
        EXPECT_EQ(kvcust::unnamedKind(set), c.unnamed);
        EXPECT_EQ(kvcust::nameLimitMessage(set).isEmpty(), c.unnamed.isEmpty());
    }
    // The room is counted beside the files the tree was read from: 996
    // single buttons, one of them kept as it is, leave room for 3 more.
    kvcust::MenuSet set;
    set.Basis = kv::staged::ReadSet{{QStringLiteral("*.mnu"), QStringLiteral("*.btn")}, {}};
    for (int n = 1; n <= 996; ++n)
        set.Basis->files.insert(kv::menuFileName(n, kv::BtnExt), QByteArray());
    set.Basis->files.insert(QStringLiteral("BMENU001.MNU"), QByteArray());
    set.KeptFiles = {QStringLiteral("BMENU500.BTN")};
    set.SingleButtons.resize(999);
    EXPECT_EQ(
        kvcust::nameLimitMessage(set),
        QStringLiteral("The toolbar has room for only 3 more single buttons: it holds at most 999 single "
                       "buttons, so none of them was added."));
}

TEST_F(CustSave, NoButtonsLeftDeletesEveryFileOfThatKind) {
    writeOldSet();
    frmCust &w = open();
    for (const char *key : {"B1", "B2", "B3"}) {
        select(w, QString::fromLatin1(key));
        if (!node(w, QString::fromLatin1(key))->Children.empty())
            ui.expectMsgBox(
                QStringLiteral("You have selected to delete the entire menu.\r\nDo you want to continue ?"),
                platform::mb::Yes);
        w.mnuPopupRemove_Click();
    }
    w.cmdSave_Click();
    EXPECT_EQ(snapshot(QStringLiteral("Menus")).keys(), (QStringList{"BMENU001.BTN"}));
}

TEST_F(CustSave, AFailureAtAnyStepLeavesTheOldSetWhole) {
    const struct {
        const char *what;
        Op op;
        const char *pathEnd;
        const char *named; // the file the message names, in the menu folder
    } cases[] = {
        {"staging a new file", Op::Write, "BMENU002.MNU.new", "BMENU002.MNU"},
        {"making the backup folder", Op::MakeDir, "Temp/", "Temp"},
        {"emptying the backup", Op::Remove, "Temp/BMENU009.MNU", "Temp/BMENU009.MNU"},
        {"moving an old file into the backup", Op::Rename, "Temp/BMENU001.BTN", "BMENU001.BTN"},
        {"writing the marker", Op::Write, ".menu-set-swap", ".menu-set-swap"},
        {"swapping a new file in", Op::Rename, "BMENU002.MNU.new", "BMENU002.MNU"},
        {"moving an old file outside the new set", Op::Rename, "Menus/bmenu003.mnu", "bmenu003.mnu"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshOldSet();
        if (c.op != Op::MakeDir)
            folder.write(QStringLiteral("Menus/Temp/BMENU009.MNU"),
                         fileBytes(menu(QStringLiteral("Older"), 1)));
        const auto before = snapshot(QStringLiteral("Menus"));
        frmCust &w = open();
        select(w, "B3");
        w.mnuPopupInsertButton_Click(); // four menu buttons now
        const int rebuilds = toolbar.rebuilds;
        const Op op = c.op;
        const QString end = QString::fromLatin1(c.pathEnd);
        platform::fs::setFailureHook([op, end](Op o, const QString &path) {
            return o == op && (path.endsWith(end) || (path + u'/').endsWith(end));
        });
        // The fixed text, then the file that failed (not one the restore
        // touched afterwards) and the system's reason.
        const QString failedFile = kv::G().MenusDir + QString::fromLatin1(c.named);
        ui.expectMsgBox(
            QStringLiteral("A critical error has been encountered while Korvane is saving your "
                           "changes.\r\nError: Path/File access error - 75\r\nNow Korvane will try to "
                           "resortre your previous data.\r\nFile \"%1\": %2.")
                .arg(failedFile, QString::fromLocal8Bit(std::strerror(EIO))));
        w.cmdSave_Click();
        platform::fs::clearFailureHook();
        EXPECT_EQ(snapshot(QStringLiteral("Menus")), before);
        EXPECT_EQ(toolbar.rebuilds, rebuilds + 1);
        EXPECT_FALSE(platform::isLoaded<frmCust>());
        EXPECT_EQ(kv::G().CustomizeOpen, kv::False);
    }
}

TEST_F(CustSave, AKillAtAnyStepStartsWithTheOldSetOrTheNewOne) {
    // One save stopped at its k-th change of the disk, for every k; then a
    // start: the toolbar's load, and Customize opened on what it left.
    struct Seen {
        kvtest::StartedSet started;
        QStringList menuButtons, singleButtons; // as Customize lists them
    };
    auto start = [&] {
        Seen seen{kvtest::startToolbar(), {}, {}};
        frmCust &w = open();
        seen.menuButtons = childTexts(w, QStringLiteral("QM"));
        seen.singleButtons = childTexts(w, QStringLiteral("QM2"));
        platform::unloadAllForms();
        return seen;
    };
    // The save: a title changed, a single button added before the other.
    auto save = [&](int k, bool *fired) {
        freshOldSet();
        frmCust &w = open();
        select(w, "B1");
        w.txtTitle->setText(QStringLiteral("Renamed"));
        w.cmdOK_Click();
        select(w, "M1");
        w.mnuPopupInsertButton_Click();
        w.txtTitle->setText(QStringLiteral("Added"));
        kvtest::KillSwitch kill(k, &ui);
        w.cmdSave_Click();
        *fired = kill.fired();
    };
    freshOldSet();
    const Seen oldSet = start();
    bool fired = true;
    save(1 << 30, &fired);
    ASSERT_FALSE(fired);
    const Seen newSet = start();
    ASSERT_NE(oldSet.started.menus, newSet.started.menus);
    ASSERT_EQ(newSet.singleButtons, (QStringList{"Added", "Single"}));

    int k = 1;
    for (; k < 200; ++k) {
        SCOPED_TRACE(k);
        save(k, &fired);
        const Seen seen = start();
        const bool isOld = seen.started == oldSet.started;
        const bool isNew = seen.started == newSet.started;
        EXPECT_TRUE(isOld || isNew) << QStringList(seen.started.menus.keys()).join(u' ').toStdString();
        EXPECT_EQ(seen.menuButtons, isNew ? newSet.menuButtons : oldSet.menuButtons);
        EXPECT_EQ(seen.singleButtons, isNew ? newSet.singleButtons : oldSet.singleButtons);
        if (isNew)
            EXPECT_EQ(seen.started.temp, oldSet.started.menus); // the backup is the old set
        else
            EXPECT_TRUE(kvtest::nothingOnlyInTemp(seen.started));
        if (!fired)
            break;
    }
    EXPECT_GT(k, 10); // the table reached every step of the save
}

TEST_F(CustSave, AnInterruptedSwapIsFinishedAndAnUnfinishedStagingDropped) {
    const QString menus = folder.path(QStringLiteral("Menus"));
    writeMenu(QStringLiteral("BMENU001.MNU"), menu(QStringLiteral("Old"), 1));
    writeMenu(QStringLiteral("BMENU002.MNU"), menu(QStringLiteral("Old two"), 1));
    folder.write(QStringLiteral("Menus/BMENU001.MNU.new"), fileBytes(menu(QStringLiteral("New"), 2)));
    // Without the marker the staged set was never complete.
    EXPECT_TRUE(kv::staged::recover(menus));
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/BMENU001.MNU.new")));
    EXPECT_EQ(menuBytes(QStringLiteral("BMENU001.MNU")), fileBytes(menu(QStringLiteral("Old"), 1)));

    // With a marker of the earlier form, the new set is put in place whole
    // and the rest goes into the backup.
    folder.write(QStringLiteral("Menus/BMENU001.MNU.new"), fileBytes(menu(QStringLiteral("New"), 2)));
    folder.write(QStringLiteral("Menus/.menu-set-swap"), "new BMENU001.MNU");
    EXPECT_TRUE(kv::staged::recover(menus));
    EXPECT_EQ(menuBytes(QStringLiteral("BMENU001.MNU")), fileBytes(menu(QStringLiteral("New"), 2)));
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/BMENU002.MNU")));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/Temp/BMENU002.MNU")),
              fileBytes(menu(QStringLiteral("Old two"), 1)));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/Temp/BMENU001.MNU")),
              fileBytes(menu(QStringLiteral("Old"), 1)));
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/.menu-set-swap")));
}

TEST_F(CustSave, AChangeMadeMeanwhileIsNeverOverwritten) {
    const QString changed = QStringLiteral(
        "The menu files have changed since the Customize window read them (an item may have been moved on "
        "the toolbar, or by Korvane on another display). Update Toolbar would undo those changes, so "
        "nothing was written.\r\n\r\n");
    const QString readAgain =
        QStringLiteral("Read the menu files again? The changes made in this window will be lost.");
    const QString closeUnsaved =
        QStringLiteral("Close the window without saving? The changes made in this window will be lost.");
    const struct {
        const char *what;
        bool closing; // the close box's save question answered Yes
        int answer;
        bool staysOpen;
        bool readAgain;
    } cases[] = {
        {"Update Toolbar, changes kept", false, platform::mb::No, true, false},
        {"Update Toolbar, files read again", false, platform::mb::Yes, true, true},
        {"closing, changes kept", true, platform::mb::No, true, false},
        {"closing, changes dropped", true, platform::mb::Yes, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshOldSet();
        frmCust &w = open();
        select(w, "B1");
        w.txtTitle->setText(QStringLiteral("Renamed"));
        w.cmdOK_Click();
        // Meanwhile an item of "Two" is moved into the first menu on the
        // toolbar (a Ctrl drag).
        const QVector<kv::MenuRecord> two = menu(QStringLiteral("Two"), 2, QStringLiteral("/h"));
        writeMenu(QStringLiteral("BMENU001.MNU"), {rec(QStringLiteral("Empty")), two[1]});
        writeMenu(QStringLiteral("BMENU002.MNU"), {two[0], two[2]});
        const auto moved = snapshot(QStringLiteral("Menus"));
        const auto backup = snapshot(QStringLiteral("Menus/Temp"));
        const int rebuilds = toolbar.rebuilds;
        if (c.closing)
            ui.expectMsgBox(QStringLiteral("Do you want to save your changes before you exit?"),
                            platform::mb::Yes);
        ui.expectMsgBox(changed + (c.closing ? closeUnsaved : readAgain), c.answer);
        if (c.closing) {
            w.cmdCancel_Click();
            QCoreApplication::processEvents();
        } else {
            w.cmdSave_Click();
        }
        // No, which keeps the changes, is the answer Enter gives.
        ASSERT_FALSE(ui.shownBoxes.isEmpty());
        EXPECT_EQ(ui.shownBoxes.back().style,
                  platform::mb::YesNo | platform::mb::Exclamation | platform::mb::DefaultButton2);
        EXPECT_EQ(snapshot(QStringLiteral("Menus")), moved);
        EXPECT_EQ(snapshot(QStringLiteral("Menus/Temp")), backup);
        EXPECT_EQ(toolbar.rebuilds, rebuilds);
        ASSERT_EQ(platform::isLoaded<frmCust>(), c.staysOpen);
        if (!c.staysOpen)
            continue;
        frmCust &now = platform::form<frmCust>();
        if (c.readAgain) { // a new opening, on the files as they are
            EXPECT_EQ(now.Dirty, 0);
            EXPECT_EQ(node(now, QStringLiteral("B1"))->Text, QStringLiteral("Empty"));
            EXPECT_EQ(childTexts(now, QStringLiteral("B1")), QStringList{QStringLiteral("Two 1")});
        } else { // the same window, with its changes
            EXPECT_EQ(&now, &w);
            EXPECT_EQ(w.Dirty, 1);
            EXPECT_EQ(node(w, QStringLiteral("B1"))->Text, QStringLiteral("Renamed"));
        }
    }
    platform::unloadAllForms();
}

TEST_F(CustSave, AShortcutMadeForAnEntrySurvivesACleanUpBeforeTheSave) {
    frmCust &w = open();
    const QString link = kv::G().ShellLinkDir + QStringLiteral("Recycle Bin.lnk");
    folder.write(QStringLiteral("ShellLink/Recycle Bin.lnk"), "[Desktop Entry]\nType=Link\nURL=trash:///\n");
    w.MadeShortcuts.insert(link, folder.read(QStringLiteral("ShellLink/Recycle Bin.lnk")));
    QFile::remove(link); // the menus' clean-up of unreferenced shortcuts
    w.cmdSave_Click();
    EXPECT_EQ(folder.read(QStringLiteral("ShellLink/Recycle Bin.lnk")),
              QByteArray("[Desktop Entry]\nType=Link\nURL=trash:///\n"));
}

} // namespace
