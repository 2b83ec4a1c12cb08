// The item pop-up: which entries are enabled over each kind of item, and
// what each command does to the menu files, the clipboard item and the
// toolbar.
#include "toolbar/frmMinimize_popup.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "app/WindowEntries.h"
#include "platform/FileSeam.h"
#include "tests/support/MenuFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QuietEditHost.h"
#include "tests/support/ScriptedUi.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using kv::MenuRecord;
using kvtest::ProgramFolder;
using kvtest::ScriptedUi;
using kvtoolbar::ItemPopup;

namespace {

// Logs each overridden edit-host call as one readable line into the list it was handed, so a test
// can assert which calls happened and in what order; DeletePasteSB reports success on every call.
class RecordingEditHost : public kvtest::QuietEditHost {
  public:
    // Not owned: it points at the fixture's own list, which is declared before the host and so is
    // built before it and outlives it.
    QStringList *calls;
    explicit RecordingEditHost(QStringList *log) : calls(log) {}
    bool DeletePasteSB(const QString &file, int16_t op) override {
        *calls << QStringLiteral("DeletePasteSB %1 %2").arg(file).arg(op);
        return true;
    }
    void RefreshMenu(const QString &key) override { *calls << QStringLiteral("RefreshMenu ") + key; }
    void RemoveQMenu(const QString &key) override { *calls << QStringLiteral("RemoveQMenu ") + key; }
};

// Builds a record whose icon is always icon.png and whose command defaults to /usr/bin/ plus the
// title, e.g. rec("a") gives a, icon.png, /usr/bin/a. An empty command cannot be asked for here,
// because it falls back to the default.
MenuRecord rec(const QString &title, const QString &exe = {}) {
    return {title, QStringLiteral("icon.png"), exe.isEmpty() ? QStringLiteral("/usr/bin/") + title : exe};
}

// Flattens records to title|name|exe strings, so a whole menu file can be compared field by field
// with one EXPECT_EQ and a mismatch prints readably.
QStringList fields(const QVector<MenuRecord> &records) {
    QStringList out;
    for (const MenuRecord &r : records)
        out << r.FileTitle + u'|' + r.FileName + u'|' + r.FileExe;
    return out;
}

class ItemPopupTest : public testing::Test {
  protected:
    // Declared before menu, because menu's initializer calls folder.path and members are built in
    // declaration order.
    ProgramFolder folder;
    ScriptedUi ui;
    QStringList calls;
    // Shares the fixture's calls list with the hooks set in the constructor, so host calls and
    // hook calls land in one ordered log.
    RecordingEditHost host{&calls};
    ItemPopup popup;
    // The menu file that every context points at; the tests key it as F3.
    QString menu = folder.path(QStringLiteral("Menus/BMENU003.MNU"));

    // Every toolbar hook only appends a line to calls, so the tests check the side effects of a
    // command and their order without a real toolbar; DateCommand also reports success.
    ItemPopupTest() {
        ItemPopup::Hooks &h = ItemPopup::hooks();
        h.ResetMenu = [this] { calls << QStringLiteral("ResetMenu"); };
        h.RefreshMenu = [this](const QString &k) { calls << QStringLiteral("RefreshMenu ") + k; };
        h.RefreshToolbar = [this] { calls << QStringLiteral("RefreshToolbar"); };
        h.AddNewButton = [this] { calls << QStringLiteral("AddNewButton"); };
        h.DateCommand = [this](const QString &t) {
            calls << QStringLiteral("Date ") + t;
            return true;
        };
        h.StopFocusTimer = [this] { calls << QStringLiteral("StopFocusTimer"); };
        kv::resetGlobals();
    }
    // The hooks and the frmProperties entries set by tests are lambdas capturing this fixture or
    // test locals, so they are dropped here before those captures go out of scope; globals are
    // reset so no context leaks into the next test.
    ~ItemPopupTest() override {
        ItemPopup::resetHooks();
        kv::clearWindowEntries();
        kv::resetGlobals();
    }

    // The context item; a listed one (a record above the base) with the
    // folder entry that listed it.
    void context(const QString &key, int record, const MenuRecord &r = rec(QStringLiteral("x")),
                 const MenuRecord &entry = {}) {
        // Fills the globals the popup reads when it builds and runs its entries; the record is
        // narrowed to int16_t, so every number passed here must fit that range.
        kv::Globals &g = kv::G();
        g.ContextEntry = entry;
        g.ContextKey = key;
        g.ContextFile = menu;
        g.ContextRecord = int16_t(record);
        g.ContextTitle = r.FileTitle;
        g.ContextFileName = r.FileName;
        g.ContextFileExe = r.FileExe;
    }
    // Rebuilds the menu for the current globals, then keeps, in menu order, the tags of entries
    // that are both visible and enabled, skipping untagged entries and the "-" separator lines.
    QStringList enabledTags() {
        popup.DoButtonMenu();
        QStringList out;
        for (const kvtoolbar::PopupEntry &e : popup.mnuItem)
            if (e.Visible && e.Enabled && !e.Tag.isEmpty() && e.Tag != u"-")
                out << e.Tag;
        return out;
    }
    // Runs the entry whose tag is `tag`, as a choice from the shown menu.
    void choose(const QString &tag) {
        // The menu is rebuilt first so that the index clicked refers to the entries laid out for
        // the context just set; only the first entry with the tag is run.
        popup.DoButtonMenu();
        for (size_t i = 0; i < popup.mnuItem.size(); ++i)
            if (popup.mnuItem[i].Tag == tag) {
                popup.mnuItem_Click(int(i));
                return;
            }
        ADD_FAILURE() << "no entry " << tag.toStdString();
    }
    // The titles of the records now in the menu file, in record order.
    QStringList titles() { return kvtest::titlesOf(menu); }
};

} // namespace

TEST_F(ItemPopupTest, EntriesEnabledByContext) {
    struct Case {
        const char *name;
        const char *key;
        int record;
        const char *exe; // the context item's command
        bool clip;       // the clipboard item holds an item
        bool separator;  // a separator stands above the item
        bool customize;  // the Customize window is open
        // The expected tags in the order the popup lays them out.
        QStringList enabled;
    };
    // A command with no folder options, so the item is not treated as a folder entry.
    const QString plain = QStringLiteral("/usr/bin/x");
    // As the rows show, Paste needs a clipboard item, and inserting a Separator is not offered at
    // record 2 or 5002 or under an existing separator. A listed item (record above 5000) loses
    // Cut, Delete and Paste but gains Close Folder and Folder Properties. Open Folder appears only
    // for an X option after a slash or space. With Customize open, only the refresh and folder
    // entries remain.
    const Case cases[] = {
        {"main menu item", "Q1", 3, "", true, true, false, {"RefreshMenu"}},
        {"main button", "B1", 0, "", true, false, false, {"AddButton", "RefreshToolbar"}},
        {"toolbar surface", "Toolbar", 0, "", true, false, false, {"AddButton", "RefreshToolbar"}},
        {"other menu button",
         "b2",
         1,
         "",
         true,
         false,
         false,
         {"Delete", "AddButton", "RefreshToolbar", "Properties"}},
        {"single button, clipboard empty",
         "SingleButtons",
         2,
         "",
         false,
         false,
         false,
         {"Cut", "Copy", "Delete", "AddButton", "RefreshToolbar", "Properties"}},
        {"single button, clipboard full",
         "SingleButtons",
         2,
         "",
         true,
         false,
         false,
         {"Cut", "Copy", "Paste", "Delete", "AddButton", "RefreshToolbar", "Properties"}},
        {"menu item",
         "F3",
         4,
         "",
         true,
         false,
         false,
         {"Cut", "Copy", "Paste", "Delete", "MenuItem", "Separator", "RefreshMenu", "Properties"}},
        {"first menu item",
         "f3",
         2,
         "",
         false,
         false,
         false,
         {"Cut", "Copy", "Delete", "MenuItem", "RefreshMenu", "Properties"}},
        {"separator above",
         "F3",
         4,
         "",
         false,
         true,
         false,
         {"Cut", "Copy", "Delete", "DeleteSeparator", "MenuItem", "RefreshMenu", "Properties"}},
        {"listed folder item",
         "F3",
         5004,
         "",
         false,
         false,
         false,
         {"Copy", "MenuItem", "Separator", "RefreshMenu", "CloseFolder", "Properties", "FolderProperties"}},
        {"listed from the first entry",
         "F3",
         5002,
         "",
         false,
         false,
         false,
         {"Copy", "MenuItem", "RefreshMenu", "CloseFolder", "Properties", "FolderProperties"}},
        {"folder spec listing off",
         "F3",
         4,
         "/data/*.txt /X",
         false,
         false,
         false,
         {"Cut", "Copy", "Delete", "MenuItem", "Separator", "RefreshMenu", "OpenFolder", "Properties"}},
        {"special folder listing off",
         "F3",
         4,
         "CSIDL_DESKTOP/sx",
         false,
         false,
         false,
         {"Cut", "Copy", "Delete", "MenuItem", "Separator", "RefreshMenu", "OpenFolder", "Properties"}},
        // An X in the folder's own path is no option.
        {"X in the path only",
         "F3",
         4,
         "/home/Xavier/*.txt",
         false,
         false,
         false,
         {"Cut", "Copy", "Delete", "MenuItem", "Separator", "RefreshMenu", "Properties"}},
        {"Customize open",
         "F3",
         5004,
         "/data/*.txt /X",
         true,
         true,
         true,
         {"RefreshMenu", "OpenFolder", "CloseFolder"}},
        {"Customize open, single button", "SingleButtons", 1, "", true, false, true, {"RefreshToolbar"}},
    };
    // Each case sets every global the popup reads; the clipboard command is left as it stands,
    // because only the title and file name are set below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty exe in the table selects the plain command.
        context(QString::fromLatin1(c.key), c.record,
                rec(QStringLiteral("x"), *c.exe ? QString::fromLatin1(c.exe) : plain));
        kv::Globals &g = kv::G();
        // The title and file name alone stand for a full or empty clipboard here.
        g.ClipTitle = c.clip ? QStringLiteral("clip") : QString();
        g.ClipFileName = c.clip ? QStringLiteral("clip.png") : QString();
        g.SeparatorAbove = c.separator ? kv::True : kv::False;
        g.CustomizeOpen = c.customize ? kv::True : kv::False;
        EXPECT_EQ(enabledTags(), c.enabled);
        // The first entry stays hidden in every context.
        EXPECT_FALSE(popup.mnuItem[0].Visible);
    }
}

TEST_F(ItemPopupTest, OpenAndCloseFolderRewriteTheFolderEntry) {
    struct Case {
        const char *spec, *opened, *closed;
        const char *listed; // the command of an item listed from it
    };
    const Case cases[] = {
        {"/data/*.txt /X", "/data/*.txt", "/data/*.txt /X", "/data/file.txt"},
        {"/data/*.txt/SX", "/data/*.txt/S", "/data/*.txt/S X", "/data/sub/file.txt"},
        {"/home/Xavier/*.* /x", "/home/Xavier/*.*", "/home/Xavier/*.* /X", "/home/Xavier/file.txt"},
        {"CSIDL_DESKTOP/X", "CSIDL_DESKTOP", "CSIDL_DESKTOP /X", "CSIDL_DESKTOP"},
        {"CSIDL_DESKTOP/UX", "CSIDL_DESKTOP/U", "CSIDL_DESKTOP/U X", "CSIDL_DESKTOP\\file.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        // Docs, the folder entry, sits at record 3, after the button record and one item.
        ASSERT_TRUE(kv::writeRecords(menu, {rec(QStringLiteral("Button")), rec(QStringLiteral("a")),
                                            rec(QStringLiteral("Docs"), QString::fromLatin1(c.spec))}));
        calls.clear();
        // The context is the folder entry itself, at record 3.
        context(QStringLiteral("F3"), 3, rec(QStringLiteral("Docs"), QString::fromLatin1(c.spec)));
        choose(QStringLiteral("OpenFolder"));
        EXPECT_EQ(kv::readRecord(menu, 3)->FileExe, QString::fromLatin1(c.opened));
        EXPECT_EQ(kv::readRecord(menu, 3)->FileTitle, QStringLiteral("Docs"));
        // The menu is reset and the focus timer stopped before F3 is rebuilt from the rewritten
        // file.
        EXPECT_EQ(calls, QStringList({"ResetMenu", "StopFocusTimer", "RefreshMenu F3"}));

        // An item listed from it: 5000 + the folder entry's record.
        calls.clear();
        // The listed item carries the opened entry as its folder entry, and its record 5003 points
        // back at record 3.
        context(QStringLiteral("F3"), 5003, rec(QStringLiteral("file.txt"), QString::fromLatin1(c.listed)),
                rec(QStringLiteral("Docs"), QString::fromLatin1(c.opened)));
        choose(QStringLiteral("CloseFolder"));
        EXPECT_EQ(kv::readRecord(menu, 3)->FileExe, QString::fromLatin1(c.closed));
        // Closing rewrites record 3 in place; the file does not grow.
        EXPECT_EQ(kv::recordCount(menu), 3);
        EXPECT_EQ(calls, QStringList({"ResetMenu", "StopFocusTimer", "RefreshMenu F3"}));
    }
}

// A failed write must leave the file as it was and skip the menu refresh, and the message names
// the file and the system's reason.
TEST_F(ItemPopupTest, AFolderEntryThatCannotBeWrittenIsNamedWithTheReason) {
    const struct {
        const char *tag;
        int record; // the context item's
    } cases[] = {{"OpenFolder", 3}, {"CloseFolder", 5003}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        // Each spec lets its command apply: Open Folder needs the listing off (X), and Close
        // Folder needs it on.
        const char *spec = c.record == 3 ? "/data/*.txt /X" : "/data/*.txt";
        ASSERT_TRUE(kv::writeRecords(menu, {rec(QStringLiteral("Button")), rec(QStringLiteral("a")),
                                            rec(QStringLiteral("Docs"), QString::fromLatin1(spec))}));
        const QByteArray before = folder.read(QStringLiteral("Menus/BMENU003.MNU"));
        const MenuRecord docs = rec(QStringLiteral("Docs"), QString::fromLatin1(spec));
        // The same record serves as the item and as its folder entry, so the check that the entry
        // is unchanged passes and the command reaches its write.
        context(QStringLiteral("F3"), c.record, docs, docs);
        calls.clear();
        // Only writes fail; reads still work, so the command reads and checks the entry before the
        // write fails.
        platform::fs::setFailureHook(
            [](platform::fs::Op op, const QString &) { return op == platform::fs::Op::Write; });
        // The expected text uses EIO's description for the injected write failure.
        ui.expectMsgBox(QStringLiteral("Path/File access error\r\nFile \"%1\": %2.")
                            .arg(menu, QString::fromLocal8Bit(std::strerror(EIO))));
        choose(QString::fromLatin1(c.tag));
        // Cleared before the file is read back, so the hook cannot reach later cases or other
        // tests.
        platform::fs::clearFailureHook();
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), before);
        EXPECT_FALSE(calls.contains(QStringLiteral("RefreshMenu F3")));
    }
}

// Copy leaves the file alone and fills the clipboard. Cut removes b at once, without asking, and
// holds it. Paste inserts the held b above a at record 2. Delete removes a only after a Yes.
TEST_F(ItemPopupTest, ClipboardCommandsEditTheMenu) {
    const MenuRecord a = rec(QStringLiteral("a")), b = rec(QStringLiteral("b"));
    ASSERT_TRUE(kv::writeRecords(menu, {rec(QStringLiteral("Button")), a, b}));

    context(QStringLiteral("F3"), 2, a);
    choose(QStringLiteral("Copy"));
    EXPECT_EQ(titles(), QStringList({"Button", "a", "b"}));
    EXPECT_EQ(kv::G().ClipFileExe, a.FileExe);

    context(QStringLiteral("F3"), 3, b);
    choose(QStringLiteral("Cut")); // no question
    EXPECT_EQ(titles(), QStringList({"Button", "a"}));
    EXPECT_EQ(kv::G().ClipTitle, QStringLiteral("b"));

    context(QStringLiteral("F3"), 2, a);
    choose(QStringLiteral("Paste"));
    EXPECT_EQ(titles(), QStringList({"Button", "b", "a"}));
    EXPECT_EQ(fields({*kv::readRecord(menu, 2)}), fields({b}));

    context(QStringLiteral("F3"), 3, a);
    ui.expectMsgBox(QStringLiteral("Continue deleting the item \"a\""), platform::mb::Yes);
    choose(QStringLiteral("Delete"));
    EXPECT_EQ(titles(), QStringList({"Button", "b"}));
}

TEST_F(ItemPopupTest, InsertsLeaveTheClipboardEmpty) {
    struct Case {
        const char *tag;
        MenuRecord inserted;
    };
    const Case cases[] = {
        {"MenuItem", {"New Menu Item", "New", ""}},
        {"Separator", {"Separator", "MenuLineSeparator", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_TRUE(kv::writeRecords(
            menu, {rec(QStringLiteral("Button")), rec(QStringLiteral("a")), rec(QStringLiteral("b"))}));
        context(QStringLiteral("F3"), 3, rec(QStringLiteral("b")));
        kv::Globals &g = kv::G();
        g.ClipTitle = QStringLiteral("held");
        g.ClipFileName = QStringLiteral("held.png");
        g.ClipFileExe = QStringLiteral("/bin/held");
        choose(QString::fromLatin1(c.tag));
        EXPECT_EQ(fields(kv::readRecords(menu)),
                  fields({rec(QStringLiteral("Button")), rec(QStringLiteral("a")), c.inserted,
                          rec(QStringLiteral("b"))}));
        EXPECT_TRUE(g.ClipTitle.isEmpty() && g.ClipFileName.isEmpty() && g.ClipFileExe.isEmpty());
    }
}

TEST_F(ItemPopupTest, DeleteSeparatorRemovesTheRecordAbove) {
    // A separator record has an empty command and the MenuLineSeparator file name.
    const MenuRecord sep{QStringLiteral("Separator"), QStringLiteral("MenuLineSeparator"), QString()};
    ASSERT_TRUE(kv::writeRecords(
        menu, {rec(QStringLiteral("Button")), rec(QStringLiteral("a")), sep, rec(QStringLiteral("b"))}));
    // The item b at record 4 has the separator at record 3 above it, and SeparatorAbove marks
    // that.
    context(QStringLiteral("F3"), 4, rec(QStringLiteral("b")));
    kv::G().SeparatorAbove = kv::True;
    ui.expectMsgBox(QStringLiteral("Continue deleting the item \"Separator\""), platform::mb::Yes);
    choose(QStringLiteral("DeleteSeparator"));
    EXPECT_EQ(titles(), QStringList({"Button", "a", "b"}));
}

// Properties opens on the listed item's own fields and number. Folder Properties switches the
// context to its folder entry, whose record is 5002 minus the listed base, i.e. 2.
TEST_F(ItemPopupTest, PropertiesOpenOnTheItemOrItsFolderEntry) {
    QStringList opened;
    kv::setWindowEntry(QStringLiteral("frmProperties"), [&] {
        const kv::Globals &g = kv::G();
        opened << QStringLiteral("%1|%2|%3|%4")
                      .arg(g.ContextRecord)
                      .arg(g.ContextTitle, g.ContextFileName, g.ContextFileExe);
    });
    ASSERT_TRUE(kv::writeRecords(
        menu, {rec(QStringLiteral("Button")), rec(QStringLiteral("Docs"), QStringLiteral("/data/*.txt"))}));
    context(QStringLiteral("F3"), 5002, rec(QStringLiteral("f.txt"), QStringLiteral("/data/f.txt")),
            rec(QStringLiteral("Docs"), QStringLiteral("/data/*.txt")));
    choose(QStringLiteral("Properties"));
    choose(QStringLiteral("FolderProperties"));
    EXPECT_EQ(opened, QStringList({"5002|f.txt|icon.png|/data/f.txt", "2|Docs|icon.png|/data/*.txt"}));
}

TEST_F(ItemPopupTest, ActsOnlyOnTheRecordsItWasOpenedOn) {
    QStringList opened;
    kv::setWindowEntry(QStringLiteral("frmProperties"), [&] { opened << kv::G().ContextTitle; });
    const MenuRecord docs = rec(QStringLiteral("Docs"), QStringLiteral("/data/*.txt"));
    const MenuRecord closed = rec(QStringLiteral("Docs"), QStringLiteral("/data/*.txt /X"));
    const MenuRecord sep{QStringLiteral("Separator"), QStringLiteral("MenuLineSeparator"), QString()};
    const MenuRecord button = rec(QStringLiteral("Button")), a = rec(QStringLiteral("a")),
                     b = rec(QStringLiteral("b"));
    const MenuRecord listed = rec(QStringLiteral("f.txt"), QStringLiteral("/data/f.txt"));
    // A file past the record limit, as another program may leave it: the
    // menus number its last items above the base, as if listed from the
    // folder entry at record 2.
    QVector<MenuRecord> overLimit{button, docs};
    // Pads with copies of a until the file holds MaxRecords + 2 records, so its last two lie past
    // the limit.
    while (overLimit.size() < kv::MaxRecords + 2)
        overLimit << a;
    const MenuRecord last = overLimit.back();
    // Commands that change or open the entry expect the modify text; Delete Separator expects the
    // record text.
    const QString modify = Korvane2::ModifyMismatchMessage, remove = Korvane2::RecordMismatchMessage;
    struct Case {
        const char *name;
        QVector<MenuRecord> file;
        int record; // the context item's, with its fields
        MenuRecord item;
        const char *tag;
        QString message;
    };
    // Each file breaks one check: noFolder and otherFolder put something else at the expected
    // record, listingOff turns the listing off, noSeparator has no separator above b, and
    // separator puts a, not b, at record 3.
    const QVector<MenuRecord> noFolder{button, a, docs}, listingOff{button, closed},
        otherFolder{button, a, rec(QStringLiteral("Other"), QStringLiteral("/other/*.* /X"))},
        noSeparator{button, a, b}, separator{button, sep, a};
    // The item was listed from /data by the entry docs at record 3; a
    // record before it was removed since, and record 3 is now another
    // folder's entry, its listing on, with a separator above it.
    const QVector<MenuRecord> anotherListing{
        button, sep, rec(QStringLiteral("Other"), QStringLiteral("/other/*.*")), docs};
    // Every case must stop with its mismatch message, leaving the bytes, the refresh and the
    // Properties window untouched.
    const Case cases[] = {
        {"Close Folder, another folder's entry now", anotherListing, 5003, listed, "CloseFolder", modify},
        {"Folder Properties, another folder's entry now", anotherListing, 5003, listed, "FolderProperties",
         modify},
        {"Delete Separator, another folder's entry now", anotherListing, 5003, listed, "DeleteSeparator",
         remove},
        {"Paste, another folder's entry now", anotherListing, 5003, listed, "Paste", modify},
        {"Insert Menu Item, another folder's entry now", anotherListing, 5003, listed, "MenuItem", modify},
        {"Insert Separator, another folder's entry now", anotherListing, 5003, listed, "Separator", modify},
        {"Close Folder past the limit", overLimit, kv::MaxRecords + 2, last, "CloseFolder", modify},
        {"Folder Properties past the limit", overLimit, kv::MaxRecords + 2, last, "FolderProperties", modify},
        {"Close Folder, the entry no folder now", noFolder, 5002, listed, "CloseFolder", modify},
        {"Folder Properties, the listing off now", listingOff, 5002, listed, "FolderProperties", modify},
        {"Open Folder, the item changed", otherFolder, 3, closed, "OpenFolder", modify},
        {"Open Folder above the base", overLimit, kv::MaxRecords + 1, closed, "OpenFolder", modify},
        {"Delete Separator, none above now", noSeparator, 3, b, "DeleteSeparator", remove},
        {"Delete Separator, the item changed", separator, 3, b, "DeleteSeparator", remove},
        {"Delete Separator past the limit", overLimit, kv::MaxRecords + 2, last, "DeleteSeparator", remove},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        // Built from encoded records so the exact bytes are known and can be compared after the
        // command.
        for (const MenuRecord &r : c.file)
            bytes += kv::encodeRecord(r);
        folder.write(QStringLiteral("Menus/BMENU003.MNU"), bytes);
        // A listed item carries the entry that listed it: docs.
        context(QStringLiteral("F3"), c.record, c.item, docs);
        // The separator flag and a full clipboard make Delete Separator and Paste available, so
        // each command reaches its check instead of being skipped.
        kv::G().SeparatorAbove = kv::True;
        kv::G().ClipTitle = QStringLiteral("held");
        kv::G().ClipFileName = QStringLiteral("held.png");
        kv::G().ClipFileExe = QStringLiteral("/bin/held");
        calls.clear();
        // Only this message is expected; the assertions below then prove nothing was written,
        // refreshed or opened.
        ui.expectMsgBox(c.message);
        choose(QString::fromLatin1(c.tag));
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), bytes);
        EXPECT_FALSE(calls.contains(QStringLiteral("RefreshMenu F3")));
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(ItemPopupTest, AListedItemsCommandsActOnlyOnTheEntryThatListedIt) {
    // The item /data/f.txt was listed by the entry txt at record 3, with a
    // separator above it. Each command acts on record 3 only while it is
    // still that entry; another copy of the program may have changed the
    // file since the menu was built.
    QStringList opened;
    kv::setWindowEntry(QStringLiteral("frmProperties"), [&] {
        const kv::Globals &g = kv::G();
        opened << QStringLiteral("%1|%2|%3").arg(g.ContextRecord).arg(g.ContextTitle, g.ContextFileExe);
    });
    const MenuRecord sep{QStringLiteral("Separator"), QStringLiteral("MenuLineSeparator"), QString()};
    const MenuRecord button = rec(QStringLiteral("Button")), a = rec(QStringLiteral("a"));
    const MenuRecord txt = rec(QStringLiteral("Txt"), QStringLiteral("/data/*.txt"));
    const MenuRecord listed = rec(QStringLiteral("f.txt"), QStringLiteral("/data/f.txt"));
    const MenuRecord held{QStringLiteral("held"), QStringLiteral("held.png"), QStringLiteral("/bin/held")};
    const MenuRecord newItem{QStringLiteral("New Menu Item"), QStringLiteral("New"), QString()};
    // Each stands at record 3 in place of txt, and each must be refused even when it lists the
    // same folder or keeps the title.
    const MenuRecord changed[] = {
        rec(QStringLiteral("Other"), QStringLiteral("/other/*.*")),   // another folder's entry
        rec(QStringLiteral("All"), QStringLiteral("/data/*.*")),      // the same folder, it lists f.txt too
        rec(QStringLiteral("Txt"), QStringLiteral("/data/*.txt /S")), // the entry with other options
        rec(QStringLiteral("Text"), QStringLiteral("/data/*.txt")),   // the entry retitled
    };
    struct Command {
        const char *tag;
        QString mismatch;
        // Twice: on the second run the entry's record is looked up again, since inserts move it
        // down.
        bool twice;                // run again on the menu as built after the first run
        QVector<MenuRecord> acted; // the file after the unchanged entry's run(s)
        QStringList shown = {};    // the Properties dialogs opened
    };
    const QString modify = Korvane2::ModifyMismatchMessage, remove = Korvane2::RecordMismatchMessage;
    const Command commands[] = {
        {"CloseFolder",
         modify,
         false,
         {button, sep, rec(QStringLiteral("Txt"), QStringLiteral("/data/*.txt /X")), a}},
        {"FolderProperties", modify, true, {button, sep, txt, a}, {"3|Txt|/data/*.txt", "3|Txt|/data/*.txt"}},
        {"DeleteSeparator", remove, false, {button, txt, a}},
        {"Paste", modify, true, {button, sep, held, held, txt, a}},
        {"MenuItem", modify, true, {button, sep, newItem, newItem, txt, a}},
        {"Separator", modify, true, {button, sep, sep, sep, txt, a}},
    };
    // Builds the listed item's context from the entry's current record and the clipboard item
    // held, then runs the command.
    const auto run = [&](const Command &c, int entryRecord) {
        context(QStringLiteral("F3"), kv::ListedItemBase + entryRecord, listed, txt);
        kv::Globals &g = kv::G();
        // Only Delete Separator has the separator flag set; with it set, inserting a Separator is
        // not offered, as the enabled-entries table shows.
        g.SeparatorAbove = QLatin1String(c.tag) == QLatin1String("DeleteSeparator") ? kv::True : kv::False;
        g.ClipTitle = held.FileTitle;
        g.ClipFileName = held.FileName;
        g.ClipFileExe = held.FileExe;
        calls.clear();
        choose(QString::fromLatin1(c.tag));
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.tag);
        for (const MenuRecord &now : changed) {
            SCOPED_TRACE(now.FileTitle.toStdString() + " " + now.FileExe.toStdString());
            // The separator at record 2 sits above the changed entry at record 3.
            ASSERT_TRUE(kv::writeRecords(menu, {button, sep, now, a}));
            const QByteArray before = folder.read(QStringLiteral("Menus/BMENU003.MNU"));
            ui.expectMsgBox(c.mismatch);
            run(c, 3);
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), before);
            EXPECT_FALSE(calls.contains(QStringLiteral("RefreshMenu F3")));
            EXPECT_TRUE(opened.isEmpty());
        }
        // The entry unchanged: the command acts, and acts again where a user
        // would run it twice.
        ASSERT_TRUE(kv::writeRecords(menu, {button, sep, txt, a}));
        for (int i = 0; i < (c.twice ? 2 : 1); ++i) {
            int entryRecord = 0;
            // Finds the entry by its command, because an insert moves it down. After one Paste the
            // file is button, sep, held, txt, a, so the second run targets record 4 and gives
            // button, sep, held, held, txt, a.
            const QVector<MenuRecord> records = kv::readRecords(menu);
            for (int r = 1; r <= records.size() && !entryRecord; ++r)
                if (records[r - 1].FileExe == txt.FileExe)
                    entryRecord = r;
            ASSERT_GT(entryRecord, 0);
            // Delete Separator asks before removing, and the Yes lets it go ahead.
            if (QLatin1String(c.tag) == QLatin1String("DeleteSeparator"))
                ui.expectMsgBox(QStringLiteral("Continue deleting the item \"Separator\""),
                                platform::mb::Yes);
            run(c, entryRecord);
        }
        // Checks the file against the record list expected after the run or runs, and then the
        // Properties windows that were opened.
        EXPECT_EQ(fields(kv::readRecords(menu)), fields(c.acted));
        EXPECT_EQ(opened, c.shown);
        opened.clear();
    }
}

TEST_F(ItemPopupTest, ToolbarCommandsAndFailures) {
    struct Case {
        const char *tag;
        const char *key;
        QStringList calls;
    };
    const Case cases[] = {
        {"RefreshMenu", "F3", {"ResetMenu", "RefreshMenu F3"}},
        {"RefreshToolbar", "B2", {"ResetMenu", "RefreshToolbar"}},
        {"AddButton", "Toolbar", {"ResetMenu", "AddNewButton"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        calls.clear();
        // Record 0 with a toolbar key: these commands need no menu record.
        context(QString::fromLatin1(c.key), 0);
        choose(QString::fromLatin1(c.tag));
        EXPECT_EQ(calls, c.calls);
    }
    // The date label's commands go to the toolbar by their tag.
    calls.clear();
    // The menu built by the last choose is still in place, so entry 3 is retagged and clicked
    // directly; its tag reaches DateCommand unchanged.
    popup.mnuItem[3].Tag = QStringLiteral("LongDate");
    popup.mnuItem_Click(3);
    EXPECT_EQ(calls, QStringList({"ResetMenu", "Date LongDate"}));

    // A folder entry that is gone: the command stops with a message, nothing is written.
    ASSERT_TRUE(kv::writeRecords(menu, {rec(QStringLiteral("Button"))}));
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU003.MNU"));
    context(QStringLiteral("F3"), 5004, rec(QStringLiteral("f")));
    // Names the menu file the entry was looked for in, and leaves its bytes unchanged.
    ui.expectMsgBox(QStringLiteral("The menu entry to change was not found in ") + menu);
    choose(QStringLiteral("CloseFolder"));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.MNU")), before);
}
