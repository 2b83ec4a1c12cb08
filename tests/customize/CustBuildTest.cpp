// Building the tree from the menu files when the window opens.
#include "tests/customize/CustFixture.h"

#include "platform/FileSeam.h"

#include <QDir>

namespace {

using kvtest::CustFixture;
using kvtest::menu;
using kvtest::rec;

// An empty subclass of CustFixture, so that the tests that build the tree report under a suite
// name of their own.
class CustBuild : public CustFixture {};

// Four files are written, with their names in mixed case and out of order: two menu files (.MNU)
// and two single-button files (.BTN). The keys show the numbering. Menu buttons under QM become B1
// and B2 in file-number order, so the lowercase bmenu001.mnu still comes first. Single buttons
// under QM2 take M1 and M2. Menu items then continue the same M numbering, B1's three items as M3
// to M5 and B2's two as M6 and M7.
TEST_F(CustBuild, MenusAreLoadedAtOpeningUnderKeysInFileOrder) {
    writeMenu(QStringLiteral("BMENU002.MNU"), menu(QStringLiteral("Second"), 2));
    writeMenu(QStringLiteral("bmenu001.mnu"), menu(QStringLiteral("First"), 3));
    writeMenu(QStringLiteral("BMENU001.BTN"),
              {rec(QStringLiteral("Single A"), {}, QStringLiteral("/bin/a"))});
    writeMenu(QStringLiteral("BMENU002.BTN"), {rec(QStringLiteral("Single B"))});
    frmCust &w = open();

    EXPECT_EQ(kv::G().CustomizeOpen, kv::True);
    // The window title is the application title followed by " . Customize".
    EXPECT_EQ(w.windowTitle(), platform::appTitle() + QStringLiteral(" . Customize"));
    EXPECT_EQ(childKeys(w, "QM"), (QStringList{"B1", "B2"}));
    EXPECT_EQ(childTexts(w, "QM"), (QStringList{"First", "Second"}));
    EXPECT_EQ(childKeys(w, "QM2"), (QStringList{"M1", "M2"}));
    EXPECT_EQ(childKeys(w, "B1"), (QStringList{"M3", "M4", "M5"}));
    EXPECT_EQ(childKeys(w, "B2"), (QStringList{"M6", "M7"}));
    EXPECT_EQ(childTexts(w, "B2"), (QStringList{"Second 1", "Second 2"}));
    // M1 is the first single button, so it carries the "/bin/a" command from BMENU001.BTN.
    EXPECT_EQ(w.nodeFile(QStringLiteral("M1")).FileExe, QStringLiteral("/bin/a"));
    EXPECT_EQ(w.nodeFile(QStringLiteral("M4")).FileName, QStringLiteral("New"));
    // Item pictures wait for their button's first opening.
    EXPECT_EQ(node(w, "M3")->Image, QStringLiteral("unknown"));
    // Expanding B1 through the view is what loads its items' pictures. M3 moves from the "unknown"
    // placeholder to "new".
    w.TreeView1->expand(w.Tree.indexFor(node(w, "B1")));
    EXPECT_EQ(node(w, "M3")->Image, QStringLiteral("new"));
    // Building the tree and expanding a button do not count as edits, so Dirty stays 0 and closing
    // would ask nothing.
    EXPECT_EQ(w.Dirty, 0);
}

// Each file is cut to an exact byte length that may end inside a record. The expected counts fit
// records of 570 bytes whose count is rounded half to even. Traced: 285 bytes is half a record and
// rounds to 0; 855 is one and a half and rounds to 2, the button plus one item; 1710 is 3, the
// button plus two items.
TEST_F(CustBuild, RecordCountsRoundHalvesToEven) {
    const struct {
        int bytes;
        int items;
    } cases[] = {{0, 0}, {285, 0}, {570, 0}, {855, 1}, {1140, 1}, {1710, 2}};
    int n = 0;
    for (const auto &c : cases) {
        // Each file starts with a record titled "Button n", is padded with "item" records until it
        // is long enough, and is then truncated to the case's length.
        QByteArray bytes = kv::encodeRecord(rec(QStringLiteral("Button %1").arg(++n)));
        while (bytes.size() < c.bytes)
            bytes += kv::encodeRecord(rec(QStringLiteral("item")));
        bytes.truncate(c.bytes);
        // The file number is padded to three digits with zeros, so n = 1 gives Menus/BMENU001.MNU.
        folder.write(QStringLiteral("Menus/BMENU%1.MNU").arg(n, 3, 10, QChar(u'0')), bytes);
    }
    frmCust &w = open();
    const auto &buttons = w.Tree.Find(QStringLiteral("QM"))->Children;
    // Every file gives a button, even the 0-byte one, so the button count equals the case count.
    ASSERT_EQ(buttons.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(int(buttons[i]->Children.size()), cases[i].items) << cases[i].bytes << " bytes";
}

// With no menu files the tree holds only its two roots. At() counts from 1, so At(2) is QM2.
TEST_F(CustBuild, EmptyMenuFolderGivesTwoRootsAndOpensNothing) {
    frmCust &w = open();
    EXPECT_EQ(w.Tree.Count(), 2);
    EXPECT_EQ(w.Tree.At(2)->Key, QStringLiteral("QM2"));
    EXPECT_EQ(w.Tree.Find(QStringLiteral("QM"))->Tag, QStringLiteral("main"));
}

TEST_F(CustBuild, PicturesOfFixedSpecsHiddenButtonsAndMissingFiles) {
    // The empty write puts the file and its Icons folder in place, because QImage::save does not
    // create folders. A real 16x16 red PNG is then saved over it.
    folder.write(QStringLiteral("Icons/app.png"), QByteArray());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.save(folder.path(QStringLiteral("Icons/app.png")));
    // The spec "\ICONS\app.png" differs in case from the file on disk and still finds it, giving a
    // picture key that starts with 'i'.
    writeMenu(QStringLiteral("BMENU001.MNU"),
              {rec(QStringLiteral("Shown"), QStringLiteral("\\ICONS\\app.png"))});
    writeMenu(QStringLiteral("BMENU002.MNU"),
              {rec(QStringLiteral("Hidden"), QStringLiteral("\\icons\\APP.png"), QStringLiteral(" /H "))});
    writeMenu(QStringLiteral("BMENU003.MNU"),
              {rec(QStringLiteral("Sep"), QStringLiteral("menulineSEPARATOR"))});
    writeMenu(QStringLiteral("BMENU004.MNU"),
              {rec(QStringLiteral("Gone"), QStringLiteral("/no/such/file.png"))});
    writeMenu(QStringLiteral("BMENU005.MNU"), {rec(QStringLiteral("Plain"), QStringLiteral("BUTTON"))});
    frmCust &w = open();
    const QString shown = node(w, "B1")->Image;
    EXPECT_TRUE(shown.startsWith(u'i')) << shown.toStdString();
    EXPECT_EQ(node(w, "B2")->Image, shown + QStringLiteral("h"));
    EXPECT_NE(w.ImageList1.value(shown).toImage(), w.ImageList1.value(shown + QStringLiteral("h")).toImage());
    // A separator spec, an icon path that does not exist and the plain "BUTTON" spec each map to a
    // fixed picture: "sep", "qmark" and "button".
    EXPECT_EQ(node(w, "B3")->Image, QStringLiteral("sep"));
    EXPECT_EQ(node(w, "B4")->Image, QStringLiteral("qmark"));
    EXPECT_EQ(node(w, "B5")->Image, QStringLiteral("button"));
}

TEST_F(CustBuild, UnreadableMenuFileIsShownAsSuchAndLeftAsItIsBySaving) {
    writeMenu(QStringLiteral("BMENU001.MNU"), menu(QStringLiteral("One"), 1));
    writeMenu(QStringLiteral("BMENU002.MNU"), menu(QStringLiteral("Two"), 4));
    writeMenu(QStringLiteral("BMENU003.MNU"), menu(QStringLiteral("Three"), 2));
    // The bytes are read before the failure hook is set, so they are the true file contents to
    // compare with after the save.
    const QByteArray unreadable = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    // The hook fails only reads of BMENU002.MNU and only while the window opens. It is cleared
    // straight after, so the later reads work.
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
        return op == platform::fs::Op::Read && path.endsWith(QStringLiteral("BMENU002.MNU"));
    });
    frmCust &w = open();
    platform::fs::clearFailureHook();
    const frmCust::Node *broken = node(w, "B2");
    EXPECT_TRUE(broken->Unreadable);
    // An unreadable menu is shown under its file name plus " - cannot be read", with no items.
    EXPECT_EQ(broken->Text, QStringLiteral("BMENU002.MNU - cannot be read"));
    EXPECT_TRUE(broken->Children.empty());
    // Nothing can be put into it.
    select(w, "B2");
    w.mnuPopupAddMenuItem_Click();
    EXPECT_EQ(ui.beeps, 1);

    // The readable menus move; the unreadable file keeps its name and bytes.
    select(w, "B1");
    // Removing B1 and saving renumbers the readable menus, so "Three" is written as BMENU001.MNU
    // and BMENU003.MNU disappears. BMENU002.MNU keeps its exact bytes.
    w.mnuPopupRemove_Click();
    w.cmdSave_Click();
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), unreadable);
    EXPECT_EQ(menuBytes(QStringLiteral("BMENU001.MNU")), kvtest::fileBytes(menu(QStringLiteral("Three"), 2)));
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/BMENU003.MNU")));
}

// Two kinds of unreadable entry are covered, a menu button (B2 from BMENU002.MNU) and a single
// button (M1 from BMENU001.BTN). Each is deleted twice over, once followed by Undo and once left
// deleted.
TEST_F(CustBuild, AnUnreadableEntryDeletedGoesWithTheOldSetAndComesBackUnreadableByUndo) {
    const struct { const char *file, *key; } cases[] = {{"BMENU002.MNU", "B2"}, {"BMENU001.BTN", "M1"}};
    for (const auto &c : cases) {
        const QString file = QString::fromLatin1(c.file), key = QString::fromLatin1(c.key);
        SCOPED_TRACE(c.file);
        for (const bool undo : {true, false}) {
            SCOPED_TRACE(undo ? "deleted, then undone" : "deleted");
            // Every run unloads the window and rebuilds the Menus folder from scratch, so no run
            // sees files a previous save left.
            platform::unloadAllForms();
            QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
            QDir().mkpath(folder.path(QStringLiteral("Menus")));
            writeMenu(QStringLiteral("BMENU001.MNU"), menu(QStringLiteral("One"), 1));
            writeMenu(QStringLiteral("BMENU002.MNU"), menu(QStringLiteral("Two"), 2));
            writeMenu(QStringLiteral("BMENU003.MNU"), menu(QStringLiteral("Three"), 0));
            writeMenu(QStringLiteral("BMENU001.BTN"), {rec(QStringLiteral("Single"))});
            writeMenu(QStringLiteral("BMENU002.BTN"), {rec(QStringLiteral("Other"))});
            const QByteArray bytes = menuBytes(file);
            platform::fs::setFailureHook([file](platform::fs::Op op, const QString &path) {
                // The hook matches "/" plus the whole file name, so only that one file fails to
                // read.
                return op == platform::fs::Op::Read && path.endsWith(u'/' + file);
            });
            frmCust &w = open();
            platform::fs::clearFailureHook();
            ASSERT_TRUE(node(w, key)->Unreadable);
            const QString text = node(w, key)->Text;
            // The folder listing before any change is the baseline for the listing after the save.
            const QStringList before = platform::fs::list(folder.path(QStringLiteral("Menus")));

            select(w, key);
            w.mnuPopupRemove_Click();
            if (undo) {
                w.mnuPopupUndo_Click();
                const frmCust::Node *back = w.SelectedItem();
                ASSERT_TRUE(back);
                EXPECT_TRUE(back->Unreadable);
                EXPECT_EQ(back->Text, text);
                EXPECT_TRUE(back->Children.empty());
            }
            w.cmdSave_Click();
            // Saving with an unreadable entry, deleted or restored, shows no message box.
            EXPECT_EQ(ui.shownBoxes.size(), 0);
            const QStringList after = platform::fs::list(folder.path(QStringLiteral("Menus")));
            if (undo) {
                // The same files: the entry stands for its file again and is
                // not written as a new, empty one.
                EXPECT_EQ(after, before);
                EXPECT_EQ(menuBytes(file), bytes);
            } else {
                // Gone from the menu folder, into the backup with the old set.
                EXPECT_EQ(after.size(), before.size() - 1);
                EXPECT_EQ(folder.read(QStringLiteral("Menus/Temp/") + file), bytes);
                EXPECT_NE(menuBytes(file), bytes);
            }
        }
    }
}

} // namespace
