// Deleting and pasting items: which record goes or comes, what is asked,
// how the toolbar is told, and that a failed or interrupted rewrite never
// loses a menu.
#include "app/Korvane2_edit.h"
#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"
#include "tests/support/MenuFiles.h"
#include "tests/support/PathTooLong.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using kv::MenuRecord;
using kvtest::ProgramFolder;
using kvtest::ScriptedUi;
namespace mb = platform::mb;

namespace {

// Registers itself as the edit host for its lifetime and records each callback as a string, so
// tests can compare the exact order of toolbar and menu refreshes.
class RecordingHost : public Korvane2::EditHost {
  public:
    RecordingHost() { Korvane2::setEditHost(this); }
    // Unregistering on destruction keeps later tests from calling a host that no longer exists.
    ~RecordingHost() override { Korvane2::setEditHost(nullptr); }
    QStringList calls;
    void FocusToolbar() override { calls << QStringLiteral("focus"); }
    void RestoreFromTaskbar() override { calls << QStringLiteral("restore"); }
    bool sbWritten = true; // what the toolbar's rewrite answers
    // The op recorded is 0 for a delete and 1 for a paste, as the expected strings show.
    bool DeletePasteSB(const QString &file, int16_t op) override {
        calls << QStringLiteral("DeletePasteSB %1 %2").arg(file).arg(op);
        return sbWritten;
    }
    void SetPicture1() override { calls << QStringLiteral("SetPicture1"); }
    void DoSingleButtons() override { calls << QStringLiteral("DoSingleButtons"); }
    void AdjustSingleButtons() override { calls << QStringLiteral("AdjustSingleButtons"); }
    void AdjustToolbarPosition() override { calls << QStringLiteral("AdjustToolbarPosition"); }
    void ShowToolbar() override { calls << QStringLiteral("ShowToolbar"); }
    void ResetPicture1() override { calls << QStringLiteral("ResetPicture1"); }
    void InitNewButtons() override { calls << QStringLiteral("InitNewButtons"); }
    // When set, RefreshMenu throws an Object required KvError after recording the call.
    bool refreshFails = false;
    void RefreshMenu(const QString &key) override {
        calls << QStringLiteral("RefreshMenu ") + key;
        if (refreshFails)
            throw platform::KvError(platform::err::ObjectRequired, QStringLiteral("Object required"));
    }
    void RemoveQMenu(const QString &key) override { calls << QStringLiteral("RemoveQMenu ") + key; }
    // The calls after the preliminaries (focus, restore).
    QStringList refreshes() const {
        QStringList out = calls;
        out.removeAll(QStringLiteral("focus"));
        out.removeAll(QStringLiteral("restore"));
        return out;
    }
};

MenuRecord rec(const char *title) {
    // For example, rec("b") gives {"b", "icon.ico", "/usr/bin/b"}.
    return {QString::fromLatin1(title), QStringLiteral("icon.ico"),
            QStringLiteral("/usr/bin/") + QLatin1String(title)};
}

QStringList titles(const QString &path) { return kvtest::titlesOf(path); }

// Each test starts with BMENU002.MNU holding Button, a, b and c as records 1 to 4. Record 1 is the
// button's own record, so the items start at 2. The context key F2 and the context file point at
// this menu.
class EditTest : public testing::Test {
  protected:
    ProgramFolder folder;
    // Declared after folder, so the host is unregistered before the folder goes away.
    RecordingHost host;
    QString menu;

    void SetUp() override {
        menu = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
        ASSERT_TRUE(kv::writeRecords(menu, {rec("Button"), rec("a"), rec("b"), rec("c")}));
        kv::Globals &g = kv::G();
        g.ContextKey = QStringLiteral("F2");
        g.ContextFile = menu;
    }
    // The context item; a listed one (n above the base) with the folder
    // entry that listed it.
    void contextIs(int n, const MenuRecord &r, const MenuRecord &entry = {}) {
        kv::Globals &g = kv::G();
        // Numbers above kv::ListedItemBase name an item listed by the folder entry at that offset;
        // the tests write 5003 and ListedItemBase + 3 for such items.
        g.ContextRecord = int16_t(n);
        g.ContextEntry = entry;
        g.ContextTitle = r.FileTitle;
        g.ContextFileName = r.FileName;
        g.ContextFileExe = r.FileExe;
    }
    // PasteItem inserts what these clip fields hold.
    void clipIs(const MenuRecord &r) {
        kv::Globals &g = kv::G();
        g.ClipTitle = r.FileTitle;
        g.ClipFileName = r.FileName;
        g.ClipFileExe = r.FileExe;
    }
};

} // namespace

// A noConfirm of -1 is a cut and asks nothing. A delete with 0 asks, and deletes only on Yes.
// While ItemDragActive is -1 nothing is asked, and the host gets RemoveQMenu instead of
// RefreshMenu.
TEST_F(EditTest, DeleteAsksUnlessCutOrDragging) {
    struct Case {
        const char *name;
        int16_t noConfirm;
        int16_t dragging;
        int answer; // 0: no question
        QStringList left;
        QString refresh;
    };
    const Case cases[] = {
        {"cut", -1, 0, 0, {"Button", "a", "c"}, "RefreshMenu F2"},
        {"delete, Yes", 0, 0, mb::Yes, {"Button", "a", "c"}, "RefreshMenu F2"},
        {"delete, No", 0, 0, mb::No, {"Button", "a", "b", "c"}, ""},
        {"dragged away", 0, -1, 0, {"Button", "a", "c"}, "RemoveQMenu F2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The menu is rewritten for each case, since the case before may have deleted b.
        ASSERT_TRUE(kv::writeRecords(menu, {rec("Button"), rec("a"), rec("b"), rec("c")}));
        host.calls.clear();
        kv::G().ItemDragActive = c.dragging;
        contextIs(3, rec("b"));
        ScriptedUi ui;
        if (c.answer)
            ui.expectMsgBox(QStringLiteral("Continue deleting the item \"b\""), c.answer);
        Korvane2::DeleteItem(c.noConfirm);
        if (c.answer) {
            // The question is a Yes/No box with a Critical icon.
            EXPECT_EQ(ui.shownBoxes.at(0).style, mb::YesNo | mb::Critical);
        }
        EXPECT_EQ(titles(menu), c.left);
        // An empty refresh means no host call other than focus and restore.
        EXPECT_EQ(host.refreshes(), c.refresh.isEmpty() ? QStringList() : QStringList{c.refresh});
    }
}

TEST_F(EditTest, DeleteRefusesARecordThatNoLongerMatches) {
    // Titles are told apart ignoring case; icon specs and commands name
    // files, which differ by their letter case alone.
    const auto item = [](const char *title, const char *icon, const char *exe) {
        return MenuRecord{QString::fromLatin1(title), QString::fromLatin1(icon), QString::fromLatin1(exe)};
    };
    struct Case {
        const char *name;
        MenuRecord context; // the item as the menu showed it; record 3 holds rec("b")
        bool deleted;
    };
    const Case cases[] = {
        {"another command", item("b", "icon.ico", "/usr/bin/other"), false},
        {"the command in other letters' case", item("b", "icon.ico", "/USR/BIN/B"), false},
        {"the icon in other letters' case", item("b", "ICON.ICO", "/usr/bin/b"), false},
        {"the title in other letters' case", item("B", "icon.ico", "/usr/bin/b"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kv::writeRecords(menu, {rec("Button"), rec("a"), rec("b"), rec("c")}));
        host.calls.clear();
        contextIs(3, c.context);
        // Cut twice in a row: the second finds "c" at the number, or "b" still.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ScriptedUi ui;
            // When the first cut deletes b, the second finds c at record 3 and is refused. A
            // context that never matched is refused both times.
            if (attempt == 1 || !c.deleted)
                ui.expectMsgBox(Korvane2::RecordMismatchMessage);
            Korvane2::DeleteItem(-1);
        }
        EXPECT_EQ(titles(menu),
                  c.deleted ? (QStringList{"Button", "a", "c"}) : (QStringList{"Button", "a", "b", "c"}));
        // Only the one successful cut refreshes the menu.
        EXPECT_EQ(host.refreshes(), c.deleted ? QStringList{"RefreshMenu F2"} : QStringList());
    }
}

TEST_F(EditTest, DeletingTheOnlyItemLeavesTheButtonRecord) {
    ASSERT_TRUE(kv::writeRecords(menu, {rec("Button"), rec("a")}));
    contextIs(2, rec("a"));
    // The button record stays and the file is kept.
    Korvane2::DeleteItem(-1);
    EXPECT_EQ(titles(menu), QStringList{"Button"});
}

// Under a B key, record 1 is the menu button itself. The delete asks the button question, removes
// the whole menu file, and the only host call is InitNewButtons.
TEST_F(EditTest, DeletingAMenuButtonDeletesItsFileAndRebuilds) {
    kv::G().ContextKey = QStringLiteral("B2");
    contextIs(1, rec("Button"));
    ScriptedUi ui;
    ui.expectMsgBox(
        QStringLiteral("You have selected to delete the button \"Button\" and all items in its menu. "
                       "Do you want to continue ?"),
        mb::Yes);
    Korvane2::DeleteItem(0);
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/BMENU002.MNU")));
    EXPECT_EQ(host.refreshes(), QStringList{"InitNewButtons"});
}

TEST_F(EditTest, SingleButtonsAreRewrittenBehindTheSnapshot) {
    kv::G().ContextKey = QStringLiteral("singlebuttons");
    // The file need not exist, since the host's DeletePasteSB does the rewrite.
    kv::G().ContextFile = QStringLiteral("/p/BMENU003.BTN");
    // The cut rewrites through DeletePasteSB with op 0 and then redraws the strip, ending with
    // ShowToolbar and ResetPicture1.
    Korvane2::DeleteItem(-1);
    EXPECT_EQ(host.refreshes(),
              (QStringList{"DeletePasteSB /p/BMENU003.BTN 0", "SetPicture1", "DoSingleButtons",
                           "AdjustSingleButtons", "AdjustToolbarPosition", "ShowToolbar", "ResetPicture1"}));
    // The paste tells what the rewrite answered; the strip is redrawn
    // from the files either way.
    for (const bool written : {true, false}) {
        host.calls.clear();
        host.sbWritten = written;
        clipIs(rec("new"));
        // PasteItem returns whatever DeletePasteSB answered. The paste sequence puts SetPicture1
        // before the rewrite and has no ShowToolbar.
        EXPECT_EQ(Korvane2::PasteItem(), written);
        EXPECT_EQ(host.refreshes(),
                  (QStringList{"SetPicture1", "DeletePasteSB /p/BMENU003.BTN 1", "DoSingleButtons",
                               "AdjustSingleButtons", "AdjustToolbarPosition", "ResetPicture1"}));
    }
}

TEST_F(EditTest, KeysThatAreNotEditedChangeNothing) {
    struct Case {
        const char *key;
        int record;
        int16_t dragging;
    };
    // Q1 and Toolbar keys are not edited. Under F2, a listed item (5003) is not deleted during a
    // drag.
    const Case cases[] = {{"Q1", 3, 0}, {"Toolbar", 3, 0}, {"F2", 5003, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        host.calls.clear();
        kv::G().ContextKey = QString::fromLatin1(c.key);
        kv::G().ItemDragActive = c.dragging;
        contextIs(c.record, rec("b"));
        Korvane2::DeleteItem(-1);
        EXPECT_EQ(titles(menu), (QStringList{"Button", "a", "b", "c"}));
        EXPECT_TRUE(host.refreshes().isEmpty());
    }
}

TEST_F(EditTest, PasteInsertsInFrontOfTheContextItem) {
    struct Case {
        const char *name;
        int record;
        int16_t dragging;
        QStringList result;
        bool refreshed;
        bool stored = true;
    };
    // Record 9 lies past the end: nothing is stored and PasteItem returns false, yet RefreshMenu
    // still runs. Listed item 5003 is pasted in front of entry 3. During a drag the item is pasted
    // before record 4 with no refresh.
    const Case cases[] = {
        {"first item", 2, 0, {"Button", "new", "a", "b", "c"}, true},
        {"listed from folder entry 3", 5003, 0, {"Button", "a", "new", "b", "c"}, true},
        {"beyond the last record", 9, 0, {"Button", "a", "b", "c"}, true, false},
        {"during a drag", 4, -1, {"Button", "a", "b", "new", "c"}, false},
    };
    // Entry 3 lists /data, where the listed item lies.
    const MenuRecord docs{QStringLiteral("b"), QStringLiteral("icon.ico"), QStringLiteral("/data/*.*")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kv::writeRecords(menu, {rec("Button"), rec("a"), docs, rec("c")}));
        host.calls.clear();
        kv::G().ItemDragActive = c.dragging;
        contextIs(c.record,
                  {QStringLiteral("f.txt"), QStringLiteral("/data/f.txt"), QStringLiteral("/data/f.txt")},
                  docs);
        clipIs(rec("new"));
        EXPECT_EQ(Korvane2::PasteItem(), c.stored);
        EXPECT_EQ(titles(menu), c.result);
        EXPECT_EQ(host.refreshes(), c.refreshed ? QStringList{"RefreshMenu F2"} : QStringList());
    }
    // The drag case ran last and left the pasted item at record 4.
    const auto pasted = kv::readRecord(menu, 4);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->FileExe, QStringLiteral("/usr/bin/new"));
}

TEST_F(EditTest, PasteInFrontOfAListedItemWantsTheFolderEntryThatListedIt) {
    // The item was listed from /data by the entry "Data" at record 3.
    const MenuRecord data{QStringLiteral("Data"), QStringLiteral("icon.ico"), QStringLiteral("/data/*.*")};
    const MenuRecord item{QStringLiteral("f.txt"), QStringLiteral("/data/f.txt"),
                          QStringLiteral("/data/f.txt")};
    ASSERT_TRUE(kv::writeRecords(menu, {rec("Button"), rec("a"), data}));
    clipIs(rec("new"));
    // Pasted twice in a row, each time on the item as the menu built after
    // the paste before numbers it: in front of the entry, which moves on.
    for (int n : {3, 4}) {
        host.calls.clear();
        // After the paste at 3, the entry Data has moved to 4, so the second paste names it by 4.
        contextIs(kv::ListedItemBase + n, item, data);
        EXPECT_TRUE(Korvane2::PasteItem());
        // The entry follows the pasted record each time, at n + 1.
        EXPECT_EQ(kv::readRecord(menu, n + 1)->FileExe, data.FileExe);
        EXPECT_EQ(host.refreshes(), QStringList{"RefreshMenu F2"});
    }
    EXPECT_EQ(titles(menu), (QStringList{"Button", "a", "new", "new", "Data"}));

    // The number the first menu gave it now names a pasted record: refused.
    // So is the item when another copy of the program has removed a record
    // before the entry and another folder's entry stands at its number.
    const QVector<QVector<MenuRecord>> files{
        kv::readRecords(menu),
        {rec("Button"),
         rec("a"),
         {QStringLiteral("Other"), QStringLiteral("icon.ico"), QStringLiteral("/other/*.*")}}};
    for (const QVector<MenuRecord> &records : files) {
        ASSERT_TRUE(kv::writeRecords(menu, records));
        const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
        host.calls.clear();
        contextIs(kv::ListedItemBase + 3, item, data);
        ScriptedUi ui;
        ui.expectMsgBox(Korvane2::ModifyMismatchMessage);
        EXPECT_FALSE(Korvane2::PasteItem());
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
        EXPECT_TRUE(host.refreshes().isEmpty());
    }
}

TEST_F(EditTest, AnItemStoredStaysStoredWhenTheRefreshAfterItFails) {
    // Told as stored, so that no caller stores it a second time.
    host.refreshFails = true;
    contextIs(2, rec("a"));
    clipIs(rec("new"));
    ScriptedUi ui;
    // The exception thrown by RefreshMenu is shown as a box with its text, while PasteItem still
    // returns true and the file holds the new item.
    ui.expectMsgBox(QStringLiteral("Object required"));
    EXPECT_TRUE(Korvane2::PasteItem());
    EXPECT_EQ(titles(menu), (QStringList{"Button", "new", "a", "b", "c"}));
}

TEST_F(EditTest, AListedItemIsThereWhileItsNumberNamesTheEntryThatListedIt) {
    // The item /data/f.txt was listed by the entry "Txt" at record 3. Which
    // records now at 3 still count as that entry.
    const MenuRecord txt{QStringLiteral("Txt"), QStringLiteral("folder.ico"), QStringLiteral("/data/*.txt")};
    const auto entry = [](const char *title, const char *icon, const char *exe) {
        return MenuRecord{QString::fromLatin1(title), QString::fromLatin1(icon), QString::fromLatin1(exe)};
    };
    struct Case {
        const char *name;
        MenuRecord now;  // record 3 as the file holds it now
        MenuRecord kept; // the entry the item carries
        bool there;
    };
    // The rows show how the entry is compared. Blanks around fields are ignored, and so is the
    // case of the title. The icon, the folder's letter case, the pattern and the options must all
    // match. A blank record matches nothing.
    const Case cases[] = {
        {"the entry unchanged", txt, txt, true},
        {"the entry with blanks around its fields", entry(" Txt ", "folder.ico  ", "  /data/*.txt"), txt,
         true},
        {"another folder's entry", entry("Other", "folder.ico", "/other/*.*"), txt, false},
        {"an entry of the same folder with another pattern, which lists the file too",
         entry("All", "folder.ico", "/data/*.*"), txt, false},
        {"the same title over another pattern of the same folder", entry("Txt", "folder.ico", "/data/*.*"),
         txt, false},
        {"the entry with other options", entry("Txt", "folder.ico", "/data/*.txt /S"), txt, false},
        {"the entry's listing switched off", entry("Txt", "folder.ico", "/data/*.txt /X"), txt, false},
        {"the entry retitled", entry("Text files", "folder.ico", "/data/*.txt"), txt, false},
        {"the entry with another icon", entry("Txt", "other.ico", "/data/*.txt"), txt, false},
        {"the entry retitled in other letters' case", entry("TXT", "folder.ico", "/data/*.txt"), txt, true},
        {"the entry moved to a folder named so in other letters' case, its title kept",
         entry("Txt", "folder.ico", "/data/FolderA/*.txt"), entry("Txt", "folder.ico", "/data/folderA/*.txt"),
         false},
        {"no entry carried, a blank record there", {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Record 3 is replaced by each case's entry; the others stay fixed.
        ASSERT_TRUE(kv::writeRecords(menu, {rec("Button"), rec("a"), c.now, rec("c")}));
        const kv::ContextItem item{QStringLiteral("f.txt"),
                                   QStringLiteral("/data/f.txt"),
                                   QStringLiteral("/data/f.txt"),
                                   QStringLiteral("F2"),
                                   menu,
                                   int16_t(kv::ListedItemBase + 3),
                                   c.kept};
        EXPECT_EQ(Korvane2::ItemStillThere(item), c.there);
    }
    // A number past the file's last record names nothing.
    ASSERT_TRUE(kv::writeRecords(menu, {rec("Button"), rec("a")}));
    EXPECT_FALSE(Korvane2::ItemStillThere({QStringLiteral("f.txt"),
                                           {},
                                           QStringLiteral("/data/f.txt"),
                                           QStringLiteral("F2"),
                                           menu,
                                           int16_t(kv::ListedItemBase + 3),
                                           txt}));
}

TEST_F(EditTest, PasteRefusesAPathTooLongForItsField) {
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    // The box names the path too long: the command where both are.
    const QString icon = u'/' + QString(kv::NameWidth, u'i');
    const QString command = u'/' + QString(kv::ExeWidth, u'x');
    const struct {
        const char *name;
        QString icon, command, named;
    } cases[] = {
        {"command", QStringLiteral("/a.png"), command, command},
        {"icon", icon, QStringLiteral("/bin/a"), icon},
        {"both", icon, command, command},
    };
    for (const auto &c : cases)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(turn));
            MenuRecord clip = rec("long");
            clip.FileName = c.icon;
            clip.FileExe = c.command;
            clipIs(clip);
            kv::G().ContextRecord = 2;
            ScriptedUi ui;
            ui.expectMsgBox(kvtest::pathTooLongBox(c.named));
            EXPECT_FALSE(Korvane2::PasteItem());
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
        }
    // No refusal touched the host.
    EXPECT_TRUE(host.refreshes().isEmpty());
}

TEST_F(EditTest, AFailedWriteIsReportedWithItsFileAndReasonAndKeepsTheMenu) {
    namespace fs = platform::fs;
    // The expected reason for every injected failure is strerror(EIO), whatever description
    // precedes it.
    const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
    struct Case {
        const char *name;
        fs::Op failing;
        const char *key;
        void (*act)();
        const char *fixedText; // the error's description
    };
    // A failed write or rename is described as "Path/File access error". The failed removal under
    // the menu-button key B2 is described as "Permission denied".
    const Case cases[] = {
        {"delete, the write fails", fs::Op::Write, "F2", [] { Korvane2::DeleteItem(-1); },
         "Path/File access error"},
        {"delete, the rename fails", fs::Op::Rename, "F2", [] { Korvane2::DeleteItem(-1); },
         "Path/File access error"},
        {"paste, the write fails", fs::Op::Write, "F2", [] { EXPECT_FALSE(Korvane2::PasteItem()); },
         "Path/File access error"},
        {"paste, the rename fails", fs::Op::Rename, "F2", [] { EXPECT_FALSE(Korvane2::PasteItem()); },
         "Path/File access error"},
        {"delete a menu button, the removal fails", fs::Op::Remove, "B2", [] { Korvane2::DeleteItem(-1); },
         "Permission denied"},
    };
    // Read once: every case must leave the menu exactly as it was at the start.
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        kv::G().ContextKey = QString::fromLatin1(c.key);
        contextIs(3, rec("b"));
        clipIs(rec("new"));
        const fs::Op failing = c.failing;
        // The hook fails every call of the chosen operation, whatever the path.
        fs::setFailureHook([failing](fs::Op op, const QString &) { return op == failing; });
        {
            ScriptedUi ui;
            ui.expectMsgBox(
                QStringLiteral("%1\r\nFile \"%2\": %3.").arg(QLatin1String(c.fixedText), menu, reason));
            c.act();
        }
        fs::clearFailureHook();
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
        EXPECT_TRUE(host.refreshes().isEmpty());
        // Only BMENU002.MNU remains, so no temporary copy is left behind by a failed rewrite.
        EXPECT_EQ(fs::list(folder.path(QStringLiteral("Menus"))),
                  QStringList{QStringLiteral("BMENU002.MNU")});
    }
}

TEST_F(EditTest, PasteIntoAFullMenuSaysSoNamingTheMenu) {
    // No file operation failed: the menu holds the most records a menu can.
    QVector<MenuRecord> full(kv::MaxRecords, rec("x"));
    // The box names the menu by the title of record 1.
    full[0] = rec("Tools");
    ASSERT_TRUE(kv::writeRecords(menu, full));
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    // An earlier failure must not be told as this one's reason.
    platform::fs::setFailureHook([](platform::fs::Op, const QString &) { return true; });
    (void)platform::fs::read(folder.path(QStringLiteral("elsewhere")));
    platform::fs::clearFailureHook();
    kv::G().ContextRecord = 2;
    clipIs(rec("new"));
    ScriptedUi ui;
    // The box gives 4999 as the most items a menu holds.
    ui.expectMsgBox(QStringLiteral("The menu \"Tools\" is full: a menu holds at most 4999 items, so nothing "
                                   "more can be added to it."));
    EXPECT_FALSE(Korvane2::PasteItem());
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
}

TEST_F(EditTest, PasteIntoAMissingMenuFileReportsFileNotFound) {
    // No such file exists: the paste must report File not found and must not create it.
    kv::G().ContextFile = folder.path(QStringLiteral("Menus/BMENU009.MNU"));
    kv::G().ContextRecord = 2;
    clipIs(rec("new"));
    ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("File not found"));
    EXPECT_FALSE(Korvane2::PasteItem());
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/BMENU009.MNU")));
}

TEST_F(EditTest, ALeftoverRewriteCopyIsRecoveredNeverDroppedUnread) {
    QByteArray full;
    for (const MenuRecord &r : {rec("Button"), rec("a"), rec("b"), rec("c")})
        full += kv::encodeRecord(r);
    QByteArray otherMenu;
    for (const MenuRecord &r : {rec("Other"), rec("x")})
        otherMenu += kv::encodeRecord(r);

    {
        SCOPED_TRACE("the copy of the very file being pasted into, whose file is gone");
        // TTTTTTTT is the leftover rewrite copy; here it holds the full menu whose own file has
        // been removed.
        folder.write(QStringLiteral("Menus/TTTTTTTT"), full);
        QFile::remove(menu);
        kv::G().ContextRecord = 2;
        clipIs(rec("new"));
        // The paste first recovers the copy as the menu, then inserts "new" at record 2.
        Korvane2::PasteItem();
        EXPECT_FALSE(folder.exists(QStringLiteral("Menus/TTTTTTTT")));
        EXPECT_EQ(titles(menu), (QStringList{"Button", "new", "a", "b", "c"}));
    }
    {
        SCOPED_TRACE("an exact copy of a menu in place");
        folder.write(QStringLiteral("Menus/TTTTTTTT"), folder.read(QStringLiteral("Menus/BMENU002.MNU")));
        // An exact copy of a menu already in place is removed, and an empty name is returned.
        EXPECT_EQ(Korvane2::RecoverRewriteLeftover(kv::G().MenusDir, menu), QString());
        EXPECT_FALSE(folder.exists(QStringLiteral("Menus/TTTTTTTT")));
    }
    {
        SCOPED_TRACE("the only copy of another menu");
        folder.write(QStringLiteral("Menus/TTTTTTTT"), otherMenu);
        // The only copy of another menu gets a menu-file name of its own, BMENU003.MNU beside
        // BMENU002.MNU here, and that name is returned.
        EXPECT_EQ(Korvane2::RecoverRewriteLeftover(kv::G().MenusDir, menu), QStringLiteral("BMENU003.MNU"));
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), otherMenu);
        EXPECT_FALSE(folder.exists(QStringLiteral("Menus/TTTTTTTT")));
    }
    {
        SCOPED_TRACE("a copy that cannot be read stays where it is");
        folder.write(QStringLiteral("Menus/TTTTTTTT"), otherMenu);
        platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
            return op == platform::fs::Op::Read && path.endsWith(QLatin1String("TTTTTTTT"));
        });
        // The read of the copy fails, so nothing is recovered and the copy stays as it was.
        EXPECT_EQ(Korvane2::RecoverRewriteLeftover(kv::G().MenusDir, menu), QString());
        platform::fs::clearFailureHook();
        EXPECT_EQ(folder.read(QStringLiteral("Menus/TTTTTTTT")), otherMenu);
    }
    {
        SCOPED_TRACE("no menu-file name left for it: it stays where it is");
        // With BMENU999.MNU present, the test expects no menu-file name to be left.
        folder.write(QStringLiteral("Menus/BMENU999.MNU"), folder.read(QStringLiteral("Menus/BMENU003.MNU")));
        folder.write(QStringLiteral("Menus/TTTTTTTT"), kv::encodeRecord(rec("Third")));
        EXPECT_EQ(Korvane2::RecoverRewriteLeftover(kv::G().MenusDir, menu), QString());
        EXPECT_EQ(folder.read(QStringLiteral("Menus/TTTTTTTT")), kv::encodeRecord(rec("Third")));
        // No name with a higher number, such as one starting BMENU1, may have been made.
        EXPECT_TRUE(kv::menuFiles(kv::G().MenusDir, kv::MnuExt).filter(QStringLiteral("BMENU1")).isEmpty());
    }
}
