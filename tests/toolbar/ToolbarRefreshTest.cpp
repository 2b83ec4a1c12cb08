// The refresh methods: the snapshot and the right-edge distance, dropping
// and reopening menus, full rebuilds, new menu buttons, the unload.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/Options.h"
#include "toolbar/frmMinimize_popup.h"

#include <cerrno>
#include <cstring>

#include <QtEndian>

using kvtest::ToolbarFixture;
using kvtoolbar::SysColor;
namespace fs = platform::fs;

// The four menu files make the third button a separator entry, and one single button sits to their
// right.
class ToolbarRefresh : public ToolbarFixture {
  protected:
    // Menu buttons 2, 3 and 4 with a separator gap after button 3; one
    // single button.
    frmToolbar &build() {
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("One"), QString());
        menu(QStringLiteral("BMENU002.MNU"), QStringLiteral("Two"), QString());
        menu(QStringLiteral("BMENU003.MNU"), QStringLiteral("-"), QStringLiteral("MenuLineSeparator"));
        menu(QStringLiteral("BMENU004.MNU"), QStringLiteral("Three"), QString());
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("S"), QStringLiteral("icon"));
        return toolbar();
    }
    // Puts the key into all four caches. Going through use() means a dropped cache is made again
    // first.
    static void cacheKey(frmQMenu &m, const QString &key) {
        for (auto *cache : {&m.MenuPageCache, &m.MenuItemCache, &m.MenuInfoCache, &m.MenuFolderCache})
            cache->use().insert(key, QVariant(1));
    }
    // A key counts as cached if any one of the four caches holds it.
    static bool cachedAnywhere(const frmQMenu &m, const QString &key) {
        return m.MenuPageCache.contains(key) || m.MenuItemCache.contains(key) ||
               m.MenuInfoCache.contains(key) || m.MenuFolderCache.contains(key);
    }
};

// SetPicture1 records the gap between the strip's right edge and the screen's. After a second
// single button makes the window 270 twips wider, ResetPicture1 moves the left edge 270 twips
// left, from 6000 to 5730, so the gap stays the same.
TEST_F(ToolbarRefresh, RebuildKeepsTheRightEdgeWhereItWas) {
    frmToolbar &tb = build();
    tb.setLeft(6000);
    const double rightGap = screenWidth() - (tb.Left() + tb.Width());
    tb.SetPicture1();
    EXPECT_TRUE(tb.Picture1Visible());
    EXPECT_EQ(tb.ToolbarRightGap, float(rightGap));
    // A second single button makes the window 30 + 240 twips wider.
    single(QStringLiteral("BMENU002.BTN"), QStringLiteral("T"), QStringLiteral("icon"));
    tb.DoSingleButtons();
    tb.AdjustSingleButtons();
    tb.ResetPicture1();
    EXPECT_FALSE(tb.Picture1Visible());
    EXPECT_DOUBLE_EQ(tb.Left(), 6000 - 270);
    EXPECT_EQ(tb.SavedLeft, tb.Left());
    EXPECT_DOUBLE_EQ(screenWidth() - (tb.Left() + tb.Width()), rightGap);
}

// In full screen the snapshot and its reset leave the window at 0, as wide as the screen, whatever
// the recorded gap.
TEST_F(ToolbarRefresh, FullScreenSnapshotLeavesThePlaceAlone) {
    option(14, true);
    frmToolbar &tb = build();
    tb.SetPicture1();
    tb.ResetPicture1();
    EXPECT_DOUBLE_EQ(tb.Left(), 0);
    EXPECT_DOUBLE_EQ(tb.Width(), screenWidth());
}

// Removing F3 takes it out of all four caches, leaves F2 alone and sets the menu's tag to "0", so
// no button counts as open.
TEST_F(ToolbarRefresh, RemoveQMenuDropsOneKeyFromEveryCache) {
    frmToolbar &tb = build();
    frmQMenu &m = qmenu();
    cacheKey(m, QStringLiteral("F3"));
    cacheKey(m, QStringLiteral("F2"));
    m.Tag = QStringLiteral("3");
    tb.RemoveQMenu(QStringLiteral("F3"));
    EXPECT_FALSE(cachedAnywhere(m, QStringLiteral("F3")));
    EXPECT_TRUE(m.MenuInfoCache.contains(QStringLiteral("F2")));
    EXPECT_EQ(m.Tag, "0");

    // A key no cache holds only clears the tag; a dropped cache comes back empty.
    m.MenuPageCache.drop();
    m.Tag = QStringLiteral("2");
    tb.RemoveQMenu(QStringLiteral("F9"));
    EXPECT_EQ(m.Tag, "0");
    EXPECT_FALSE(m.MenuPageCache.isDropped());
    EXPECT_TRUE(m.MenuFolderCache.contains(QStringLiteral("F2")));
}

// The menu is rebuilt once for F3, bound to button 3's file, placed 15 twips right of the button's
// left edge and just below the strip, and all three timers start.
TEST_F(ToolbarRefresh, RefreshMenuRebuildsAndOpensUnderItsButton) {
    frmToolbar &tb = build();
    frmQMenu &m = qmenu();
    cacheKey(m, QStringLiteral("F3"));
    const int builds = m.BuildCount;
    tb.RefreshMenu(QStringLiteral("F3"));
    EXPECT_EQ(m.BuildCount, builds + 1);
    EXPECT_EQ(m.CurrentKey, "F3");
    EXPECT_EQ(m.CurrentFile, tb.lblButton[3].Tag);
    EXPECT_EQ(m.Tag, "3");
    EXPECT_DOUBLE_EQ(m.Left(), tb.Left() + tb.lblButton[3].Left + 15);
    EXPECT_DOUBLE_EQ(m.Top(), tb.Top() + tb.Height());
    EXPECT_EQ(tb.MenuMode, kv::True);
    EXPECT_TRUE(m.Timer1.Enabled());
    EXPECT_TRUE(tb.Timer1.Enabled());
    EXPECT_TRUE(tb.Timer2.Enabled());
    // Pressed: colours swapped; a gap follows button 3, so its right line stays.
    EXPECT_TRUE(tb.IsButtonPressed(3));
    // A pressed button swaps its line colours. The right line stays visible here because a gap
    // follows button 3.
    EXPECT_EQ(tb.LinTB2[3].Color, SysColor::Highlight3D);
    EXPECT_TRUE(tb.LinTB2[3].Visible);

    tb.ResetMenu();
    EXPECT_EQ(tb.MenuMode, kv::False);
    EXPECT_FALSE(tb.IsButtonPressed(3));
    EXPECT_EQ(m.Tag, "0");
    EXPECT_FALSE(m.Timer1.Enabled());
    EXPECT_FALSE(tb.Timer2.Enabled());
    EXPECT_TRUE(tb.Timer1.Enabled());
}

// Button 3 starts where button 2 ends, so a pressed button 2 hides its right line.
TEST_F(ToolbarRefresh, PressedButtonHidesItsRightLineWhenTheNextOneTouches) {
    frmToolbar &tb = build();
    tb.OpenMenu(QStringLiteral("F2"));
    EXPECT_TRUE(tb.IsButtonPressed(2));
    EXPECT_FALSE(tb.LinTB2[2].Visible);
    EXPECT_FALSE(tb.IsButtonPressed(3));
}

// "F0" and an empty key with no last key open nothing. An empty key reopens LastMenuKey. A last
// key starting with B opens as Q with the same number. The timers are switched off before each
// call to show which cases start them again.
TEST_F(ToolbarRefresh, RefreshMenuKeys) {
    struct Case {
        QString key, lastKey;
        bool opens;
        QString openedKey;
        bool timersOn; // both toolbar timers afterwards (they start off)
    };
    const Case cases[] = {
        {"F0", "", false, "", false},
        {"", "", false, "", false},
        {"", "F4", true, "F4", true},
        {"", "B1", true, "Q1", true},
        // A key whose tail is no number ends the method with the timers on.
        {"Fx", "", false, "", true},
    };
    frmToolbar &tb = build();
    frmQMenu &m = qmenu();
    for (const Case &c : cases) {
        m.ResetQMenu();
        tb.LastMenuKey = c.lastKey;
        tb.Timer1.setEnabled(false);
        tb.Timer2.setEnabled(false);
        tb.RefreshMenu(c.key);
        EXPECT_EQ(m.CurrentKey, c.opens ? c.openedKey : QString())
            << c.key.toStdString() << c.lastKey.toStdString();
        EXPECT_EQ(tb.Timer1.Enabled(), c.timersOn) << c.key.toStdString();
        EXPECT_EQ(tb.Timer2.Enabled(), c.timersOn) << c.key.toStdString();
    }
    // ResetQMenu before each case and the unopened last case leave no file bound. Key Q1 then
    // binds the main menu file in the application folder.
    EXPECT_EQ(m.CurrentFile, QString());
    tb.RefreshMenu(QStringLiteral("Q1"));
    EXPECT_EQ(m.CurrentFile, fs::join(kv::G().AppDir, QStringLiteral("mainmenu.dat")));
}

// The first ShowMenu after a build writes mainmenu.dat, and a second one does not write it again.
// Only a fresh build with InitNewButtons writes it again.
TEST_F(ToolbarRefresh, MainMenuFileIsWrittenOncePerBuild) {
    frmToolbar &tb = build();
    const QString mainMenu = folder.path(QStringLiteral("mainmenu.dat"));
    tb.CurButton = 1;
    tb.ShowMenu(1);
    EXPECT_TRUE(fs::exists(mainMenu));
    EXPECT_EQ(qmenu().CurrentKey, "Q1");
    fs::remove(mainMenu);
    tb.ShowMenu(1);
    EXPECT_FALSE(fs::exists(mainMenu));
    tb.ResetMenu();
    tb.InitNewButtons();
    tb.CurButton = 1;
    tb.ShowMenu(1);
    EXPECT_TRUE(fs::exists(mainMenu));
}

// The full rebuild picks up BMENU009.MNU as button 5, drops or empties the menu caches, writes the
// option string to kvane300.dat and writes the saved left edge before reading it back.
TEST_F(ToolbarRefresh, FullRebuildSavesAndStartsAfresh) {
    frmToolbar &tb = build();
    frmQMenu &m = qmenu();
    cacheKey(m, QStringLiteral("F2"));
    menu(QStringLiteral("BMENU009.MNU"), QStringLiteral("Four"), QString());
    option(20, true);
    tb.SavedLeft = 2400;
    tb.InitNewButtons();
    EXPECT_EQ(tb.MenuButtonCount, 5);
    EXPECT_EQ(tb.ButtonTitles.value(5), "Four");
    EXPECT_TRUE(m.MenuInfoCache.isDropped() || !m.MenuInfoCache.contains(QStringLiteral("F2")));
    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), kv::G().OptionString.toLatin1());
    // The position went to the file before the build read it back.
    EXPECT_EQ(frmToolbar::ReadToolbarPosition(kv::G().AppDir), 2400.0f);
    EXPECT_FALSE(tb.Picture1Visible());
    EXPECT_TRUE(tb.Timer1.Enabled());
}

// The refresh numbers BMENU007.MNU anew as BMENU005.MNU, counts both strips again and places the
// single-button strip 120 twips past the menu strip.
TEST_F(ToolbarRefresh, RefreshToolbarRebuildsBothStrips) {
    frmToolbar &tb = build();
    single(QStringLiteral("BMENU002.BTN"), QStringLiteral("T"), QStringLiteral("icon"));
    menu(QStringLiteral("BMENU007.MNU"), QStringLiteral("Four"), QString());
    tb.RefreshToolbar();
    EXPECT_EQ(tb.MenuButtonCount, 5);
    EXPECT_EQ(kv::G().SingleButtonCount, 2);
    EXPECT_TRUE(fs::exists(folder.path(QStringLiteral("Menus/BMENU005.MNU"))));
    EXPECT_FALSE(tb.Picture1Visible());
    EXPECT_DOUBLE_EQ(tb.picSingleButton->Left(), tb.picToolbar->Width() + 120);
}

// A new button gets the next free file, BMENU005.MNU. The file holds a title record and one "New
// Menu Item" entry.
TEST_F(ToolbarRefresh, AddNewButtonNeverOverwritesAnExistingFile) {
    frmToolbar &tb = build();
    tb.AddNewButton();
    ASSERT_EQ(tb.MenuButtonCount, 5);
    EXPECT_EQ(tb.lblButton[5].Tag, fs::join(kv::G().MenusDir, QStringLiteral("BMENU005.MNU")));
    EXPECT_EQ(tb.ButtonTitles.value(5), "New Button");
    const auto records = kv::readRecords(folder.path(QStringLiteral("Menus/BMENU005.MNU")));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].FileName, "Button");
    EXPECT_EQ(records[1].FileTitle, "New Menu Item");
    EXPECT_EQ(records[1].FileName, "New");

    // A gap makes the name one above the count a taken one.
    fs::remove(folder.path(QStringLiteral("Menus/BMENU001.MNU")));
    // With BMENU001 removed, four files remain, so the name one above the count, BMENU005, is
    // taken. The new button's file is added, and after renumbering the earlier new button's file
    // is BMENU004.MNU.
    tb.AddNewButton();
    EXPECT_EQ(record1(QStringLiteral("BMENU004.MNU")).FileTitle, "New Button"); // BMENU005 renumbered
    EXPECT_EQ(tb.ButtonTitles.mid(2), (QStringList{"Two", "Three", "New Button", "New Button"}));
}

// After the removals only BMENU003.MNU and BMENU999.MNU remain. The name one above the count is
// taken and no higher number is left, so the button is refused and the file listing stays the
// same.
TEST_F(ToolbarRefresh, AddNewButtonNeverNamesAFilePastTheLastNumber) {
    // The buttons' order is their files' names', which hold three digits:
    // with the name one above the count taken and BMENU999.MNU the highest,
    // a new button is refused, saying the limit.
    frmToolbar &tb = build();
    ASSERT_TRUE(fs::rename(folder.path(QStringLiteral("Menus/BMENU004.MNU")),
                           folder.path(QStringLiteral("Menus/BMENU999.MNU"))));
    fs::remove(folder.path(QStringLiteral("Menus/BMENU001.MNU")));
    fs::remove(folder.path(QStringLiteral("Menus/BMENU002.MNU")));
    const QStringList before = files(QStringLiteral("*.mnu"));
    ui.expectMsgBox(QStringLiteral("The toolbar holds at most 999 menu buttons: no more can be added."));
    tb.AddNewButton();
    EXPECT_EQ(files(QStringLiteral("*.mnu")), before);
}

// The entry tagged AddButton is looked up in the filled popup and must be enabled. Then the
// failure hook makes every write fail, and the message must name BMENU005.MNU and the system's
// text for EIO.
TEST_F(ToolbarRefresh, AddButtonThatCannotBeWrittenNamesTheFileAndReason) {
    frmToolbar &tb = build();
    kvtoolbar::ItemPopup::resetHooks();
    kvtoolbar::ItemPopup popup;
    kv::G().ContextKey = QStringLiteral("Toolbar");
    popup.DoButtonMenu();
    int entry = -1;
    for (size_t i = 0; i < popup.mnuItem.size(); ++i)
        if (popup.mnuItem[i].Tag == u"AddButton" && popup.mnuItem[i].Enabled)
            entry = int(i);
    ASSERT_GE(entry, 0);
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Write; });
    ui.expectMsgBox(QStringLiteral("Path/File access error\r\nFile \"%1\": %2.")
                        .arg(fs::join(kv::G().MenusDir, QStringLiteral("BMENU005.MNU")),
                             QString::fromLocal8Bit(std::strerror(EIO))));
    popup.mnuItem_Click(entry);
    // The hook is cleared at once, so the file checks that follow really reach the folder.
    fs::clearFailureHook();
    EXPECT_FALSE(fs::exists(folder.path(QStringLiteral("Menus/BMENU005.MNU"))));
    EXPECT_EQ(tb.MenuButtonCount, 4);
}

// A strip moved off screen, flattened to 90 twips and shifted is brought back to its home top and
// height and its saved left edge.
TEST_F(ToolbarRefresh, ShowToolbarBringsTheStripBack) {
    frmToolbar &tb = build();
    tb.setTop(-600);
    tb.setHeight(90);
    tb.setLeft(tb.SavedLeft + 900);
    tb.HideWindow();
    tb.ShowToolbar();
    EXPECT_EQ(tb.Top(), tb.ToolbarHomeTop);
    EXPECT_EQ(tb.Height(), tb.ToolbarHomeHeight);
    EXPECT_EQ(tb.Left(), tb.SavedLeft);
    EXPECT_TRUE(tb.Visible());
}

// Unloading the toolbar marks it as not loaded, writes the saved left edge where
// ReadToolbarPosition finds it, and writes the option string to kvane300.dat.
TEST_F(ToolbarRefresh, UnloadSavesOptionsAndPosition) {
    frmToolbar &tb = build();
    tb.SavedLeft = 1500;
    option(20, true);
    EXPECT_TRUE(platform::unload<frmToolbar>());
    EXPECT_EQ(kv::G().ToolbarLoaded, kv::False);
    EXPECT_EQ(frmToolbar::ReadToolbarPosition(kv::G().AppDir), 1500.0f);
    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), kv::G().OptionString.toLatin1());
}
