/*
 * Tests the item page of the Properties dialog, opened on one record of a menu file, whose title,
 * icon and command boxes are written to that record by Apply and OK and put back by Cancel. The
 * fixture writes a three-record menu file (a button, an item, and an item with an empty title and
 * icon) and two icons. Each test opens the dialog on a record, edits the boxes, and then checks
 * the record on disk, the boxes shown, any message box, and the RefreshMenu or InitNewButtons
 * calls counted by the recording host. File-layer failure hooks, on-disk edits made behind the
 * dialog, and a lock watch cover the refusals, the failures, and the check-then-write order.
 */
#include "app/Globals.h"
#include "app/IconAsker.h"
#include "app/WindowEntries.h"
#include "dialogs/InstallDialogs.h"
#include "dialogs/frmLibrary.h"
#include "dialogs/frmProperties.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/MenusLockWatch.h"
#include "tests/support/PathTooLong.h"
#include "tests/support/ScriptedUi.h"
#include "toolbar/frmMinimize.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using kv::MenuRecord;
using kvtest::ProgramFolder;
using kvtest::RecordingHost;

namespace {

// Shown whenever the record on disk no longer matches the one the dialog was opened on, including
// when the file is gone.
const QString Mismatch = QStringLiteral("Cannot modify this item. Record mismatch.");
const QString MenuFile = QStringLiteral("Menus/BMENU002.MNU");

// The box of a record write that failed, at Apply and at Cancel alike.
QString writeFailure(const QString &file) {
    // Failing operations report EIO, so the box joins the file's path with that error's system
    // text.
    return QStringLiteral("Path/File access error\r\nFile \"%1\": %2.")
        .arg(file, QString::fromLocal8Bit(std::strerror(EIO)));
}

class PropertiesItem : public ::testing::Test {
  protected:
    void SetUp() override {
        // Record 1 is the button, record 2 the item "Editor" with an icon in the program's Icons
        // folder and a command, and record 3 has an empty title and icon.
        folder.write(MenuFile, kvtest::records({{QStringLiteral("Office"), QStringLiteral("button"), {}},
                                                {QStringLiteral("Editor"), QStringLiteral("\\icons\\a.ico"),
                                                 QStringLiteral("/usr/bin/editor")},
                                                {QString(), QString(), QStringLiteral("/usr/bin/blank")}}));
        folder.write(QStringLiteral("Icons/a.ico"), kvtest::iconBytes(Qt::red));
        // A blue icon under this name serves as the fallback that the preview test expects for a
        // spec naming no file.
        folder.write(QStringLiteral("Icons/W95MBX02.ICO"), kvtest::iconBytes(Qt::blue));
        kvtest::plainIconSource();
    }
    void TearDown() override { kvtoolbar::resetIconSource(); }

    // The pop-up command's opening on record n of the menu "F3".
    frmProperties &openOn(int record, const QString &key = QStringLiteral("F3")) {
        return kvtest::openPropertiesOn(folder.path(MenuFile), record, key);
    }
    // The record is read from disk on each call, so a test always compares against what was last
    // written.
    MenuRecord record(int n) const { return *kv::readRecord(folder.path(MenuFile), n); }
    // Rewrites one record's title behind the dialog, as a writer elsewhere would.
    void changeOnDisk(int n, const QString &title) {
        MenuRecord r = record(n);
        r.FileTitle = title;
        kv::writeRecord(folder.path(MenuFile), n, r);
    }

    ProgramFolder folder;
    RecordingHost host;
};

TEST_F(PropertiesItem, ApplyWritesTheBoxesOnceAndRefreshesTheMenu) {
    frmProperties &p = openOn(2);
    // The padded title is stored trimmed, and the box is updated to show the trimmed text.
    p.txtTitle->setText(QStringLiteral("  Notes  "));
    p.txtCommand->setText(QStringLiteral("/usr/bin/notes"));
    platform::resetDoEventsCount();
    EXPECT_TRUE(p.cmdApply_Click());
    // Nothing else may run between the mismatch test and the write.
    EXPECT_EQ(platform::doEventsCount(), 0);
    EXPECT_EQ(record(2).FileTitle, QStringLiteral("Notes"));
    EXPECT_EQ(record(2).FileExe, QStringLiteral("/usr/bin/notes"));
    EXPECT_EQ(p.txtTitle->text(), QStringLiteral("Notes"));
    EXPECT_EQ(host.count(QStringLiteral("RefreshMenu F3")), 1);
    // A second Apply with the same boxes writes nothing and asks for no second refresh.
    EXPECT_TRUE(p.cmdApply_Click()); // the same boxes again: nothing to write
    EXPECT_EQ(host.count(QStringLiteral("RefreshMenu F3")), 1);
}

TEST_F(PropertiesItem, ApplyAndCancelHoldTheFoldersLockFromTheirCheckToTheirWrite) {
    frmProperties &p = openOn(2);
    p.txtTitle->setText(QStringLiteral("Notes"));
    {
        // The watch checks that the folder's lock is held from the read of BMENU002.MNU until its
        // write.
        kvtest::MenusLockWatch watch(kv::G().MenusDir, {QStringLiteral("BMENU002.MNU")});
        EXPECT_TRUE(p.cmdApply_Click());
        EXPECT_TRUE(watch.lockedFromReadToWrite());
    }
    kvtest::MenusLockWatch watch(kv::G().MenusDir, {QStringLiteral("BMENU002.MNU")});
    p.cmdCancel_Click();
    EXPECT_TRUE(watch.lockedFromReadToWrite());
    // Cancel wrote the opening's title back after the Apply.
    EXPECT_EQ(record(2).FileTitle, QStringLiteral("Editor"));
}

TEST_F(PropertiesItem, ARecordChangedElsewhereIsNeitherWrittenNorRestored) {
    struct Case {
        const char *name;
        bool applyFirst;
        void (*act)(frmProperties &);
    };
    // Each case acts after the disk was changed: Apply and OK with unapplied edits, and Cancel,
    // whose write-back is refused after an Apply.
    const Case cases[] = {
        {"Apply", false, [](frmProperties &p) { EXPECT_FALSE(p.cmdApply_Click()); }},
        {"OK", false, [](frmProperties &p) { p.cmdOK_Click(); }},
        {"Cancel after Apply", true, [](frmProperties &p) { p.cmdCancel_Click(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frmProperties &p = openOn(2);
        p.txtTitle->setText(QStringLiteral("Mine"));
        if (c.applyFirst) {
            ASSERT_TRUE(p.cmdApply_Click());
        }
        changeOnDisk(2, QStringLiteral("Theirs"));
        kvtest::ScriptedUi ui;
        ui.expectMsgBox(Mismatch);
        c.act(p);
        EXPECT_EQ(record(2).FileTitle, QStringLiteral("Theirs"));
        // A refused OK keeps the dialog and its edits, just like a refused Apply.
        if (!c.applyFirst) { // a refused OK keeps the dialog and the edits
            EXPECT_EQ(p.txtTitle->text(), QStringLiteral("Mine"));
        }
        platform::unload<frmProperties>();
        // The original title is restored so that the next case's opening matches the disk.
        changeOnDisk(2, QStringLiteral("Editor"));
    }
}

TEST_F(PropertiesItem, AFailedWriteNamesTheFileAndTheReason) {
    // A write failure and a rename failure must both be reported as the same failed write.
    for (const platform::fs::Op failing : {platform::fs::Op::Write, platform::fs::Op::Rename}) {
        SCOPED_TRACE(failing == platform::fs::Op::Write ? "write" : "rename");
        frmProperties &p = openOn(2);
        p.txtTitle->setText(QStringLiteral("Mine"));
        platform::fs::setFailureHook(
            [failing](platform::fs::Op op, const QString &) { return op == failing; });
        {
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(writeFailure(folder.path(MenuFile)));
            EXPECT_FALSE(p.cmdApply_Click());
            // The box is OKOnly, the record keeps "Editor", the box keeps the unsaved title, and
            // no refresh is asked for.
            EXPECT_EQ(ui.shownBoxes.value(0).style, platform::mb::OKOnly);
        }
        platform::fs::clearFailureHook();
        EXPECT_EQ(record(2).FileTitle, QStringLiteral("Editor"));
        EXPECT_EQ(p.txtTitle->text(), QStringLiteral("Mine"));
        EXPECT_EQ(host.count(QStringLiteral("RefreshMenu F3")), 0);
        platform::unload<frmProperties>();
    }
}

// A path its record's field would cut short (its letters fit the box, its
// bytes do not) is refused at Apply, twice, by a box naming it; the
// record stays as it was.
TEST_F(PropertiesItem, APathTooLongForItsRecordIsRefusedNamingIt) {
    // 201 characters: '/' followed by 200 é, each of which needs two bytes in UTF-8, making 401
    // bytes.
    const QString longPath = u'/' + QString(200, QChar(0xe9));
    for (const bool inCommand : {true, false}) {
        SCOPED_TRACE(inCommand ? "command" : "icon");
        frmProperties &p = openOn(2);
        (inCommand ? p.txtCommand : p.txtIcon)->setText(longPath);
        // A second Apply is refused the same way, so the first refusal changed no state that would
        // let the path through.
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(turn);
            kvtest::ScriptedUi ui;
            ui.expectMsgBox(kvtest::pathTooLongBox(longPath, true));
            EXPECT_FALSE(p.cmdApply_Click());
            EXPECT_EQ(ui.shownBoxes.value(0).style, platform::mb::Information);
        }
        EXPECT_EQ(record(2).FileName, QStringLiteral("\\icons\\a.ico"));
        EXPECT_EQ(record(2).FileExe, QStringLiteral("/usr/bin/editor"));
        platform::unload<frmProperties>();
    }
}

// Every road that fills a box from a path (the pickers, the Library, a
// paste) refuses one its record's field would cut short, with the box
// naming it; the boxes keep what they had and the record stays as it was.
// Twice each.
TEST_F(PropertiesItem, NoRoadFillsABoxWithAPathItsRecordWouldCut) {
    // Two 130-character levels under "deep/" make a folder and a file within it whose paths are
    // too long for the record's field.
    const QString deep =
        folder.path(QStringLiteral("deep/") + QString(130, u'd') + u'/' + QString(130, u'e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString file = deep + QStringLiteral("/notes.txt");
    folder.write(file.mid(folder.path().size()), "x");
    // "\icons\" is 7 characters, plus 250 and ".ico", giving 261 characters.
    const QString longIcon = QStringLiteral("\\icons\\") + QString(250, u'i') + QStringLiteral(".ico");
    frmProperties &p = openOn(2);
    // The paste fills the clipboard, selects the whole box, and sends Ctrl+V. The pasted path must
    // arrive whole, and only Apply refuses it.
    const auto paste = [&p, file](QLineEdit *box) {
        return [&p, box, file] {
            QApplication::clipboard()->setText(file);
            box->setFocus();
            box->selectAll();
            QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            QApplication::sendEvent(box, &ctrlV);
            EXPECT_EQ(box->text(), file) << "the paste is kept whole";
            EXPECT_FALSE(p.cmdApply_Click());
        };
    };
    const struct {
        const char *name;
        bool folderPicker; // the picker the road opens: a folder's, a file's, none
        bool filePicker;
        std::function<void()> run;
        QString box;
        // The folder and file picker flags tell the scripted UI which dialog to answer, with deep
        // or with the file.
        bool pasted = false; // what was pasted stays in its box for the user to mend
    } roads[] = {
        {"the Icon box's File button", false, true, [&] { p.cmdAllFiles_Click(); },
         kvtest::pathTooLongBox(file, true)},
        {"the File box's File button", false, true, [&] { p.cmdSelectFile_Click(); },
         kvtest::pathTooLongBox(file, true)},
        {"the File box's Folder button", true, false, [&] { p.cmdSelectFolder_Click(); },
         kvtest::pathTooLongBox(deep, true)},
        {"Change Item: File", false, true, [&] { p.cmdFile_Click(); }, kvtest::pathTooLongBox(file, true)},
        {"Change Item: Folder", true, false, [&] { p.cmdFolder_Click(); },
         kvtest::pathTooLongBox(deep, true)},
        {"the icon Library", false, false, [&] { p.TakeLibraryIcon(longIcon); },
         kvtest::pathTooLongBox(longIcon, true)},
        {"a paste into the Icon box", false, false, paste(p.txtIcon), kvtest::pathTooLongBox(file, true),
         true},
        {"a paste into the File box", false, false, paste(p.txtCommand), kvtest::pathTooLongBox(file, true),
         true},
    };
    // The boxes as opened, restored after every turn so that a pasted path does not carry into the
    // next road.
    const QString title = p.txtTitle->text(), icon = p.txtIcon->text(), command = p.txtCommand->text();
    for (const auto &road : roads) {
        for (int turn = 1; turn <= 2; ++turn) {
            SCOPED_TRACE(std::string(road.name) + " #" + std::to_string(turn));
            kvtest::ScriptedUi ui;
            if (road.folderPicker)
                ui.expectBrowseFolder(deep);
            if (road.filePicker)
                ui.expectOpenFiles({file});
            ui.expectMsgBox(road.box);
            road.run();
            // Exactly one box is shown per turn: the refusal that names the path.
            EXPECT_EQ(ui.shownBoxes.size(), 1);
            if (!road.pasted) {
                EXPECT_EQ(p.txtTitle->text(), title);
                EXPECT_EQ(p.txtIcon->text(), icon);
                EXPECT_EQ(p.txtCommand->text(), command);
            }
            EXPECT_EQ(record(2).FileTitle, QStringLiteral("Editor"));
            EXPECT_EQ(record(2).FileName, QStringLiteral("\\icons\\a.ico"));
            EXPECT_EQ(record(2).FileExe, QStringLiteral("/usr/bin/editor"));
            p.txtTitle->setText(title);
            p.txtIcon->setText(icon);
            p.txtCommand->setText(command);
        }
    }
    // No road wrote anything, so no menu refresh was asked for.
    EXPECT_EQ(host.count(QStringLiteral("RefreshMenu F3")), 0);
    platform::unload<frmProperties>();
}

TEST_F(PropertiesItem, OkClosesOnlyAfterASuccessfulWrite) {
    frmProperties &p = openOn(2);
    p.txtTitle->setText(QStringLiteral("Mine"));
    // The disk is changed before OK, so OK's check finds a mismatch.
    changeOnDisk(2, QStringLiteral("Theirs"));
    {
        // OK hides the dialog before it writes; its refusal stands over
        // the dialog, which stays.
        bool visibleBehindBox = false;
        kvtest::ScriptedUi ui;
        // whileShown reads the dialog's visibility while the box is up, to show that the dialog
        // was shown again under it.
        ui.expectMsgBox(Mismatch).whileShown([&] { visibleBehindBox = p.isVisible(); });
        p.cmdOK_Click();
        EXPECT_TRUE(visibleBehindBox);
    }
    ASSERT_TRUE(platform::isLoaded<frmProperties>());
    EXPECT_TRUE(p.isVisible());
    changeOnDisk(2, QStringLiteral("Editor"));
    p.cmdOK_Click();
    EXPECT_FALSE(platform::isLoaded<frmProperties>());
    // A successful OK unloads the form and clears the global PropertiesOpen flag.
    EXPECT_EQ(kv::G().PropertiesOpen, kv::False);
    EXPECT_EQ(record(2).FileTitle, QStringLiteral("Mine"));
}

TEST_F(PropertiesItem, CancelRestoresWhatThisOpeningWroteEvenFromEmptyValues) {
    const struct {
        const char *name;
        int record;
        bool apply;
        // Record 3 tests restoring from an empty title and icon. "nothing applied" has nothing to
        // restore, and on the buttons page Cancel leaves the applied values in place.
        bool buttonsPage; // Cancel pressed on the Menu Buttons page
    } cases[] = {{"empty title and icon", 3, true, false},
                 {"with title", 2, true, false},
                 {"nothing applied", 2, false, false},
                 {"on the other page", 2, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MenuRecord before = record(c.record);
        frmProperties &p = openOn(c.record);
        p.txtTitle->setText(QStringLiteral("Changed"));
        p.txtIcon->setText(QStringLiteral("http"));
        if (c.apply) {
            ASSERT_TRUE(p.cmdApply_Click());
        }
        // The calls are cleared so that the refresh count covers only Cancel.
        host.calls.clear();
        if (c.buttonsPage)
            p.TabStrip1->setCurrentIndex(1);
        p.cmdCancel_Click();
        const MenuRecord after = record(c.record);
        // For example, "on the other page" has apply true and buttonsPage true, so restored is
        // false and the record keeps "Changed" and "http" with no refresh.
        const bool restored = c.apply && !c.buttonsPage;
        EXPECT_EQ(after.FileTitle, c.apply && !restored ? QStringLiteral("Changed") : before.FileTitle);
        EXPECT_EQ(after.FileName, c.apply && !restored ? QStringLiteral("http") : before.FileName);
        EXPECT_EQ(host.count(QStringLiteral("RefreshMenu F3")), restored ? 1 : 0);
        EXPECT_FALSE(platform::isLoaded<frmProperties>());
    }
}

TEST_F(PropertiesItem, ACancelWhoseWriteBackFailsSaysSoAndKeepsTheDialog) {
    frmProperties &p = openOn(2);
    p.txtTitle->setText(QStringLiteral("Mine"));
    ASSERT_TRUE(p.cmdApply_Click());
    host.calls.clear();
    // Every write and rename fails, so Cancel's write-back of "Editor" cannot land.
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &) {
        return op == platform::fs::Op::Write || op == platform::fs::Op::Rename;
    });
    {
        // The box is Apply's, over the dialog that Cancel hid before it wrote.
        bool visibleBehindBox = false;
        kvtest::ScriptedUi ui;
        ui.expectMsgBox(writeFailure(folder.path(MenuFile))).whileShown([&] {
            visibleBehindBox = p.isVisible();
        });
        p.cmdCancel_Click();
        EXPECT_EQ(ui.shownBoxes.value(0).style, platform::mb::OKOnly);
        EXPECT_TRUE(visibleBehindBox);
    }
    platform::fs::clearFailureHook();
    // The applied title stands, and the dialog is there to say so.
    ASSERT_TRUE(platform::isLoaded<frmProperties>());
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(record(2).FileTitle, QStringLiteral("Mine"));
    EXPECT_EQ(host.count(QStringLiteral("RefreshMenu F3")), 0);
    // Once the write goes through, Cancel restores and closes.
    p.cmdCancel_Click();
    EXPECT_FALSE(platform::isLoaded<frmProperties>());
    EXPECT_EQ(record(2).FileTitle, QStringLiteral("Editor"));
    EXPECT_EQ(host.count(QStringLiteral("RefreshMenu F3")), 1);
}

TEST_F(PropertiesItem, ADialogClosedByAnEventBeforeTheWriteWritesNothing) {
    for (const bool ok : {true, false}) {
        frmProperties &p = openOn(2);
        p.txtTitle->setText(QStringLiteral("Mine"));
        if (!ok) {
            ASSERT_TRUE(p.cmdApply_Click());
        }
        // The Customize window's load, say, closes the dialog meanwhile.
        QMetaObject::invokeMethod(
            qApp, [] { platform::unload<frmProperties>(); }, Qt::QueuedConnection);
        // OK leaves the record at "Editor". Cancel, after an Apply, leaves it at "Mine", because
        // no restore is written either.
        if (ok)
            p.cmdOK_Click();
        else
            p.cmdCancel_Click();
        // Deferred deletes are flushed so that the form's unload has really finished before the
        // checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(record(2).FileTitle, ok ? QStringLiteral("Editor") : QStringLiteral("Mine")) << ok;
        EXPECT_FALSE(platform::isLoaded<frmProperties>());
    }
}

TEST_F(PropertiesItem, FolderItemsAndMissingFilesAreRefused) {
    frmProperties &p = openOn(2);
    // A record number of 5002 marks a folder item here, which is refused before any read.
    p.ItemRecord = 5002;
    {
        kvtest::ScriptedUi ui;
        ui.expectMsgBox(QStringLiteral("Cannot modify a folder item."));
        EXPECT_FALSE(p.cmdApply_Click());
    }
    p.ItemRecord = 2;
    p.txtTitle->setText(QStringLiteral("X"));
    // With the file removed, Apply reports a mismatch and does not recreate the file.
    QFile::remove(folder.path(MenuFile));
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(Mismatch);
    EXPECT_FALSE(p.cmdApply_Click());
    EXPECT_FALSE(folder.exists(MenuFile)); // never created
}

TEST_F(PropertiesItem, AMenuButtonKeepsItsCommandAndRebuildsTheButtons) {
    // Record 1 under key "B2" is the menu button itself: its command box and file picker are
    // disabled, and the folder button is drawn engraved.
    frmProperties &p = openOn(1, QStringLiteral("B2"));
    EXPECT_FALSE(p.txtCommand->isEnabled());
    EXPECT_FALSE(p.cmdSelectFile->isEnabled());
    EXPECT_TRUE(p.cmdSelectFolder->engravedShown());
    EXPECT_TRUE(p.cmdLibrary->isEnabled() && p.cmdAllFiles->isEnabled()); // the icon's stay usable
    // The rebuild's toolbar takes the focus; the dialog, open after Apply,
    // keeps it.
    kvtest::FocusTakingToolbar toolbar;
    host.onRebuild = [&] { toolbar.takeFocus(); };
    toolbar.showActive(p);
    ASSERT_EQ(QApplication::activeWindow(), &p);
    p.txtTitle->setText(QStringLiteral("Work"));
    EXPECT_TRUE(p.cmdApply_Click());
    EXPECT_EQ(record(1).FileTitle, QStringLiteral("Work"));
    // Retitling a button rebuilds the toolbar once and refreshes no menu.
    EXPECT_EQ(host.count(QStringLiteral("InitNewButtons")), 1);
    EXPECT_EQ(host.count(QStringLiteral("RefreshMenu B2")), 0);
    toolbar.settle(&p);
    EXPECT_EQ(QApplication::activeWindow(), &p);
    host.onRebuild = nullptr;
}

TEST_F(PropertiesItem, ThePreviewDrawsEachKindOfIconSpec) {
    frmProperties &p = openOn(2);
    const QPalette pal = QApplication::palette();
    const QColor face = pal.color(QPalette::Active, QPalette::Button);
    const struct {
        // Each spec is drawn into PixImage and judged by its pixel at (8, 8): the button face
        // means no icon was drawn, red is a.ico, and blue is the fallback icon.
        const char *spec;
        QColor centre;
    } cases[] = {
        {"", face},
        {"\\ICONS\\A.ICO", Qt::red},  // the program's icons, any case
        {"New", Qt::blue},            // names no file: the fallback icon
        {"CSIDL_CONTROLS", Qt::blue}, // a special folder, not an item of one
        {"button", face},             // a raised frame only
    };
    for (const auto &c : cases) {
        p.DrawIcon(QString::fromLatin1(c.spec));
        EXPECT_EQ(p.PixImage.pixel(8, 8), c.centre.rgb()) << c.spec;
    }
    // "button" is the last spec drawn, so the image is its raised frame, light in column 0 and
    // dark in column 31.
    EXPECT_EQ(p.PixImage.pixel(0, 5), pal.color(QPalette::Active, QPalette::Light).rgb());
    EXPECT_EQ(p.PixImage.pixel(31, 5), pal.color(QPalette::Active, QPalette::Dark).rgb());
}

TEST_F(PropertiesItem, TheLibrarysIconGoesIntoTheBoxesUntilApplyAndClosesWithTheDialog) {
    frmProperties &p = openOn(2);
    p.cmdLibrary_Click();
    ASSERT_TRUE(platform::isLoaded<frmLibrary>());
    // While the Library is open, the dialog is the one it sends icons to, and it is cleared again
    // once both close.
    ASSERT_EQ(kv::iconAsker(), &p);
    frmLibrary &library = platform::form<frmLibrary>();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &library);
    // A double-click on the first cell sends a.ico. The box shows its full path under IconsDir,
    // and the preview turns red.
    library.Lbl_DblClick(library.views[0].firstCell); // a.ico
    // The box shows the icon's path.
    const QString icons = kv::G().IconsDir;
    EXPECT_EQ(p.txtIcon->text(), icons + QStringLiteral("a.ico"));
    EXPECT_EQ(p.PixImage.pixelColor(8, 8), QColor(Qt::red));
    // The dialog comes to the front with the focus; the Library stays open
    // behind it, and its OK sends the same icon again.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &p);
    EXPECT_TRUE(library.isVisible());
    p.txtIcon->setText(icons + QStringLiteral("b.ico"));
    library.cmdOK_Click();
    // The Library's OK sends its selected icon again, replacing the hand-typed b.ico.
    EXPECT_EQ(p.txtIcon->text(), icons + QStringLiteral("a.ico"));
    EXPECT_EQ(record(2).FileName, QStringLiteral("\\icons\\a.ico")); // as before: nothing written
    // The path applied is the library's icon as the record keeps it.
    EXPECT_TRUE(p.cmdApply_Click());
    // Apply stores the icon in the record's form "\icons\a.ico", not as the full path shown in the
    // box.
    EXPECT_EQ(record(2).FileName, QStringLiteral("\\icons\\a.ico"));
    library.cmdCancel_Click();
    // Esc closes the dialog, and the hidden Library with it.
    p.Form_KeyDown(Qt::Key_Escape);
    EXPECT_FALSE(platform::isLoaded<frmProperties>());
    EXPECT_FALSE(platform::isLoaded<frmLibrary>());
    EXPECT_EQ(kv::iconAsker(), nullptr);
}

TEST_F(PropertiesItem, EnterPreviewsWithoutWritingAndTheUnloadersClose) {
    frmProperties &p = openOn(2);
    p.txtTitle->setText(QStringLiteral("A & B"));
    // Return only updates the preview label, showing "A & B" as typed, and writes nothing.
    p.Form_KeyDown(Qt::Key_Return);
    EXPECT_EQ(p.Label1->text(), QStringLiteral("A & B"));
    EXPECT_EQ(record(2).FileTitle, QStringLiteral("Editor"));
    EXPECT_TRUE(platform::isLoaded<frmProperties>());
    p.cmdLibrary_Click();
    // The unloader map entries close each form by name, the Library first and then the dialog.
    frmMinimize::unloaders().at(QStringLiteral("frmLibrary"))();
    EXPECT_FALSE(platform::isLoaded<frmLibrary>());
    frmMinimize::unloaders().at(QStringLiteral("frmProperties"))();
    EXPECT_FALSE(platform::isLoaded<frmProperties>());
}

TEST_F(PropertiesItem, ASecondOpeningTakesTheNewEntry) {
    frmProperties &p = openOn(2);
    p.txtTitle->setText(QStringLiteral("First"));
    ASSERT_TRUE(p.cmdApply_Click());
    // The second opening reuses the same form and takes record 3's values.
    frmProperties &again = openOn(3);
    EXPECT_EQ(&again, &p);
    EXPECT_EQ(again.ItemRecord, 3);
    EXPECT_EQ(again.txtCommand->text(), QStringLiteral("/usr/bin/blank"));
    // Cancel restores only what this opening wrote, so record 2 keeps the earlier opening's
    // "First".
    again.cmdCancel_Click(); // nothing written for record 3
    EXPECT_EQ(record(2).FileTitle, QStringLiteral("First"));
}

} // namespace
