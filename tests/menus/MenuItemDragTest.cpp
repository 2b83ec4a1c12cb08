// Ctrl and the left button pick a menu item up: the context and clipboard
// items hold it and the toolbar is asked for the drag pointer; the release
// hands the drop back to the toolbar wherever it happened.
#include "tests/menus/MenuFixture.h"

#include "app/Globals.h"
#include "app/ShowForms_mainmenu.h"
#include "platform/FileSeam.h"
#include "platform/InputCodes.h"

namespace {

// Fixture that records the three toolbar drag hooks the menu can call as words in order in calls;
// EndItemDrag also records the shift value it was given, so a Ctrl release shows up as "end 2".
class MenuItemDrag : public kvtest::MenuFixture {
  protected:
    MenuItemDrag() {
        frmQMenu::ToolbarPort &port = frmQMenu::toolbarPort();
        port.BeginItemDrag = [this] { calls << QStringLiteral("begin"); };
        port.EndItemDrag = [this](int16_t shift) { calls << QStringLiteral("end %1").arg(shift); };
        port.ResetMenu = [this] { calls << QStringLiteral("reset"); };
    }
    // The toolbar port and the drag flag in G() live outside the fixture, so both are reset here;
    // otherwise a drag started in one test would carry into the next.
    ~MenuItemDrag() override {
        frmQMenu::toolbarPort() = {};
        kv::G().ItemDragActive = kv::False;
    }
    QStringList calls;
};

// A drag starts only with the left button and Ctrl alone, with an item highlighted, in a menu
// other than the main menu "Q1". Each row changes one of these and expects no drag and no toolbar
// call.
TEST_F(MenuItemDrag, CtrlAndTheLeftButtonAloneStartADragOutsideTheMainMenu) {
    using platform::button::Left;
    using platform::button::Right;
    using platform::shift::Ctrl;
    struct Case {
        const char *name;
        const char *key;
        int16_t button, shift;
        int item; // highlighted at the press; 0 none
        bool starts;
    };
    const Case cases[] = {
        {"ctrl left", "F2", Left, Ctrl, 2, true},
        {"ctrl shift left", "F2", Left, int16_t(Ctrl | platform::shift::Shift), 2, false},
        {"plain left", "F2", Left, 0, 2, false},
        {"ctrl right", "F2", Right, Ctrl, 2, false},
        {"no item under the pointer", "F2", Left, Ctrl, 0, false},
        {"main menu", "Q1", Left, Ctrl, 2, false},
    };
    const QString file =
        menu(QStringLiteral("BMENU002.MNU"),
             {{"Alpha", "a.png", "/bin/a"}, {"B & C", "b.png", "/bin/b"}, {"D", "", "/bin/d"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        kv::Globals &g = kv::G();
        g.ItemDragActive = kv::False;
        g.ContextKey = g.ClipTitle = QString();
        frmQMenu &m = open(QString::fromLatin1(c.key), file);
        // The move lands 100 twips below the item's top (tops 100, 400, 700 at a 300-twip pitch).
        // For item 2 that is y = 100 + 300 + 100 = 500, inside its band from 400 to 595.
        if (c.item)
            m.Form_MouseMove(0, 0, 50, float(100 + (c.item - 1) * 300 + 100));
        // The press is at y 0, on the window's edge. The item picked up comes from the highlight
        // set by the earlier move, not from where the press landed.
        m.Form_MouseDown(c.button, c.shift, 50, 0);
        EXPECT_EQ(g.ItemDragActive != 0, c.starts);
        EXPECT_EQ(calls, c.starts ? QStringList{QStringLiteral("begin")} : QStringList{});
        if (!c.starts)
            continue;
        // The context record is 3, not 2, because menu() writes the "Button" record first. The
        // item's title, icon and command are copied as stored, with "&" left single.
        EXPECT_EQ(g.ContextKey, u"F2");
        EXPECT_EQ(g.ContextFile, file);
        EXPECT_EQ(g.ContextRecord, 3);
        EXPECT_EQ(g.ContextTitle, u"B & C");
        EXPECT_EQ(g.ContextFileName, u"b.png");
        EXPECT_EQ(g.ContextFileExe, u"/bin/b");
        // The clipboard fields hold the same three values as the context fields, so a drop can be
        // handled from either set.
        EXPECT_EQ(QStringList({g.ClipTitle, g.ClipFileName, g.ClipFileExe}),
                  QStringList({u"B & C"_qs, u"b.png"_qs, u"/bin/b"_qs}));
    }
}

// A drop is ended only by a left release. A right release during the drag leaves the toolbar's
// EndItemDrag uncalled.
TEST_F(MenuItemDrag, TheLeftReleaseOfADragHandsTheDropToTheToolbar) {
    const QString file =
        menu(QStringLiteral("BMENU002.MNU"), {{"Alpha", "", "/bin/a"}, {"Bravo", "", "/bin/b"}});
    frmQMenu &m = open(QStringLiteral("F2"), file);
    // y 200 lies in Alpha's band (100 to 295), so Alpha is the item picked up.
    m.Form_MouseMove(0, 0, 50, 200);
    m.Form_MouseDown(platform::button::Left, platform::shift::Ctrl, 50, 200);
    ASSERT_TRUE(kv::G().ItemDragActive);
    // Clearing the log drops the "begin" from the press, so only calls caused by the releases
    // below are counted.
    calls.clear();
    // A right release during the drag is no drop.
    m.Form_MouseUp(platform::button::Right, platform::shift::Ctrl, 50, 200);
    EXPECT_FALSE(calls.contains(QStringLiteral("end 2")));
    // The left release reaches the menu through label 1 at label-local coordinates, not through
    // the form. The toolbar still gets exactly one EndItemDrag, with Ctrl's shift value.
    m.Lbl_MouseUp(1, platform::button::Left, platform::shift::Ctrl, 10, 10);
    EXPECT_EQ(calls.filter(QStringLiteral("end")), QStringList{QStringLiteral("end 2")});
}

} // namespace

// The menu's own answer to takesItemDrop decides a drop: false over the dragged item and over the
// edge, true over another item, and false anywhere in the main menu.
TEST_F(MenuItemDrag, AnItemLandsOnlyOnAnotherItemOfAMenuOtherThanTheMain) {
    // What the drag pointer shows over the menu is what the release does:
    // the item's picture over another item, "nodrop" over the menu's edge,
    // over the item itself and in the main menu, where nothing is written.
    const QString file =
        menu(QStringLiteral("BMENU002.MNU"), {{"Alpha", "", "/bin/a"}, {"Bravo", "", "/bin/b"}});
    // The file's bytes are kept here so that every refused drop can be checked to leave the menu
    // file unchanged.
    const QByteArray before = folder.read(QStringLiteral("Menus/BMENU002.MNU"));
    frmQMenu &m = open(QStringLiteral("F2"), file);
    m.Form_MouseMove(0, 0, 50, 200); // Alpha
    m.Form_MouseDown(platform::button::Left, platform::shift::Ctrl, 50, 200);
    ASSERT_TRUE(kv::G().ItemDragActive);
    struct Case {
        const char *name;
        float y;
        bool lands;
    };
    // Two passes check that a refused DoItemDrag leaves no state that changes the next answer.
    for (int round = 0; round < 2; ++round) {
        for (const Case c : {Case{"the item itself", 200, false}, Case{"the menu's edge", 0, false},
                             Case{"another item", 500, true}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(round));
            // The move reports button 1 held, as during a drag. y 200 is Alpha, 0 is the edge and
            // 500 is Bravo.
            m.Form_MouseMove(1, 0, 50, c.y);
            EXPECT_EQ(m.takesItemDrop(), c.lands);
            if (!c.lands) {
                m.DoItemDrag(0);
                EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), before);
            }
        }
    }
    // The main menu file is written into AppDir and opened under "Q1". The move at 500 still
    // highlights an item there, yet takesItemDrop refuses.
    ShowForms::WriteMainMenu(kv::G().AppDir);
    frmQMenu &main =
        open(QStringLiteral("Q1"), platform::fs::join(kv::G().AppDir, ShowForms::MainMenuFileName));
    main.Form_MouseMove(1, 0, 50, 500);
    EXPECT_GT(main.HighlightedItem, 0);
    EXPECT_FALSE(main.takesItemDrop());
}
