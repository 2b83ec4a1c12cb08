// The toolbar's writers of the menu folder hold its lock from what they
// read (a file, or the folder's listing for a free number) to their write,
// so that no other copy's write falls in between.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/Korvane2_edit.h"
#include "app/Korvane2_main.h"
#include "tests/support/MenusLockWatch.h"
#include "toolbar/frmMinimize_host.h"
#include "toolbar/frmMinimize_popup.h"

#include <functional>

using kv::MenuRecord;

namespace {

// Each case writes three records to BMENU001.MNU, the menu of button 2: this title record, item a
// (what dragItem copies) and a folder entry whose exe field holds a file pattern and a switch
// (what the listing case switches on).
const MenuRecord LockedTitle{QStringLiteral("T&1"), QString(), QString()};
const MenuRecord LockedItem{QStringLiteral("a"), QStringLiteral("a.png"), QStringLiteral("/bin/a")};
const MenuRecord LockedFolder{QStringLiteral("Docs"), QStringLiteral("d.png"),
                              QStringLiteral("/data/*.txt /X")};
// The one record of BMENU001.BTN, which gives every case the same single button before its writer
// runs.
const MenuRecord LockedSingle{QStringLiteral("s1"), QStringLiteral("s1.png"), QStringLiteral("/bin/s1")};

} // namespace

// Every case in this fixture drives a writer of the Menus folder on the toolbar that
// MenuModeFixture builds.
class ToolbarLock : public kvtest::MenuModeFixture {
  protected:
    ToolbarLock() { kvtoolbar::installProgramHost(); }
    // Sets the edit and start hosts back to null, so no later test finds a host left over from
    // this one.
    ~ToolbarLock() override {
        Korvane2::setEditHost(nullptr);
        Korvane2::setStartHost(nullptr);
    }
    // Paths are taken inside the fixture's temporary folder, under its Menus subfolder, where the
    // watched files live.
    QString menusPath(const QString &name) const { return folder.path(QStringLiteral("Menus/") + name); }
    // The drag of item a of BMENU001.MNU (the menu of button 2).
    static void dragItem(const frmToolbar &tb) {
        // Fills the context fields and the clipboard fields alike with item a, record 2 of button
        // 2's file, and marks a drag as running, so a drop handler finds a complete item to copy.
        kv::Globals &g = kv::G();
        g.ContextFile = tb.lblButton[2].Tag;
        g.ContextRecord = 2;
        g.ContextKey = QStringLiteral("F2");
        g.ContextTitle = g.ClipTitle = LockedItem.FileTitle;
        g.ContextFileName = g.ClipFileName = LockedItem.FileName;
        g.ContextFileExe = g.ClipFileExe = LockedItem.FileExe;
        g.ItemDragActive = kv::True;
    }
};

// Each case names the files the watch follows and one file its writer must change; the watch then
// reports whether the lock was taken before the first read of those files and kept until the
// write.
TEST_F(ToolbarLock, EveryWriterHoldsTheFoldersLockFromItsReadToItsWrite) {
    struct Case {
        const char *name;
        QStringList watched;
        std::function<void(frmToolbar &)> write;
        const char *written; // a file the writer changes
        // With gap set, BMENU007.MNU stands where BMENU002.MNU was, so the renumbering has a file
        // to move back into the free number.
        bool gap = false;    // BMENU002.MNU renamed BMENU007.MNU first
    };
    // The shift state both drag handlers receive; the case names call the result a copy.
    constexpr int16_t CtrlAlone = 2;
    const Case cases[] = {
        {"an item copied onto a menu button",
         {"BMENU002.MNU"},
         [](frmToolbar &tb) {
             dragItem(tb);
             // Button 3's menu file is BMENU002.MNU, the file this case expects to change.
             tb.CurButton = 3;
             int16_t shift = CtrlAlone;
             tb.DoButtonDrag(shift);
         },
         "BMENU002.MNU"},
        {"an item copied after the last single button",
         {"BMENU002.BTN"},
         [](frmToolbar &tb) {
             dragItem(tb);
             // The drop point lies 40 twips past the right edge of single button 1, halfway down
             // the strip, converted to screen pixels: after the last single button, so the copy
             // lands in a new BMENU002.BTN.
             tb.CursorPoint = {
                 platform::twipsToPxX(tb.Left() + tb.picSingleButton->Left() + tb.SingleButtonRight[1] + 40),
                 platform::twipsToPxY(tb.Top() + tb.Height() / 2)};
             int16_t shift = CtrlAlone;
             tb.DoItemDrag(shift);
         },
         "BMENU002.BTN"},
        {"a new menu button", {"BMENU004.MNU"}, [](frmToolbar &tb) { tb.AddNewButton(); }, "BMENU004.MNU"},
        {"the menu files numbered anew",
         {"BMENU"},
         [](frmToolbar &tb) { tb.DoToolbarButtons(); },
         "BMENU002.MNU",
         true},
        {"the single buttons written anew",
         {"BMENU001.BTN"},
         [this](frmToolbar &tb) { tb.DeletePasteSB(menusPath(QStringLiteral("BMENU001.BTN")), 0); },
         "BMENU001.BTN"},
        {"a folder entry's listing switched on",
         {"BMENU001.MNU"},
         [](frmToolbar &tb) {
             // Record 3 of button 2's file is the folder entry. The popup is filled for it, and
             // the entry tagged OpenFolder is clicked, which rewrites BMENU001.MNU.
             kv::Globals &g = kv::G();
             g.ContextFile = tb.lblButton[2].Tag;
             g.ContextRecord = 3;
             g.ContextKey = QStringLiteral("F2");
             g.ContextTitle = LockedFolder.FileTitle;
             g.ContextFileName = LockedFolder.FileName;
             g.ContextFileExe = LockedFolder.FileExe;
             kvtoolbar::ItemPopup &popup = kvtoolbar::itemPopup();
             popup.DoButtonMenu();
             for (size_t i = 0; i < popup.mnuItem.size(); ++i)
                 if (popup.mnuItem[i].Tag == QLatin1String("OpenFolder"))
                     popup.mnuItem_Click(int(i));
         },
         "BMENU001.MNU"},
    };
    // Each case starts from scratch: the forms are unloaded, the menus cleared and the fake menu
    // window reset, so an earlier writer's files or lock cannot carry over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::unloadAllForms();
        clearMenus();
        fake.reset();
        single(QStringLiteral("BMENU001.BTN"), LockedSingle.FileTitle, LockedSingle.FileName,
               LockedSingle.FileExe);
        frmToolbar &tb = build(3);
        ASSERT_TRUE(kv::writeRecords(menusPath(QStringLiteral("BMENU001.MNU")),
                                     {LockedTitle, LockedItem, LockedFolder}));
        // BMENU002.MNU moves to BMENU007.MNU. DoToolbarButtons must then write BMENU002.MNU again,
        // so the file named in written really changes.
        if (c.gap) { // for the renumbering to close
            ASSERT_TRUE(platform::fs::rename(menusPath(QStringLiteral("BMENU002.MNU")),
                                             menusPath(QStringLiteral("BMENU007.MNU"))));
        }
        // The content before the writer runs, so the later EXPECT_NE shows that the write
        // happened.
        const QByteArray before = folder.read(QStringLiteral("Menus/") + QLatin1String(c.written));
        {
            // The watch lives only in this block. It is destroyed before lockedForOthers is
            // checked, so that check sees only what the writer left behind.
            kvtest::MenusLockWatch watch(kv::G().MenusDir, c.watched);
            c.write(tb);
            EXPECT_TRUE(watch.lockedFromReadToWrite());
        }
        EXPECT_NE(folder.read(QStringLiteral("Menus/") + QLatin1String(c.written)), before);
        // Once the writer has returned, the lock must be free, or every later writer in any copy
        // would wait on it.
        EXPECT_FALSE(kvtest::lockedForOthers(kv::G().MenusDir));
    }
}
