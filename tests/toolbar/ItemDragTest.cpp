// An item dragged with Ctrl and released on the toolbar: on the
// single-button strip (in front of a button, or after the last one) and on
// a menu button (appended to its menu). Files are checked byte by byte.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/Korvane2_edit.h"
#include "app/Korvane2_main.h"
#include "app/SingleButtonSet.h"
#include "platform/KvError.h"
#include "tests/support/KillSwitch.h"
#include "tests/support/PathTooLong.h"
#include "tests/support/StartUpSequence.h"
#include "toolbar/frmMinimize_host.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

using kv::MenuRecord;

namespace {

MenuRecord singleRecord(int n) {
    return {QStringLiteral("s%1").arg(n), QStringLiteral("i%1.png").arg(n),
            QStringLiteral("/bin/s%1").arg(n)};
}

const MenuRecord MenuTitle{QStringLiteral("T&1"), QString(), QString()};
const MenuRecord ItemA{QStringLiteral("a"), QStringLiteral("a.png"), QStringLiteral("/bin/a")};
const MenuRecord ItemB{QStringLiteral("b"), QStringLiteral("b.png"), QStringLiteral("/bin/b")};
const MenuRecord ItemC{QStringLiteral("c"), QStringLiteral("c.png"), QStringLiteral("/bin/c")};
const MenuRecord Listed{QStringLiteral("listed"), QStringLiteral("l.png"), QStringLiteral("/srv/listed")};
// The folder entry that lists it.
const MenuRecord SrvEntry{QStringLiteral("srv"), QString(), QStringLiteral("/srv/*.*")};

QByteArray bytesOf(const QVector<MenuRecord> &records) {
    QByteArray out;
    for (const MenuRecord &r : records)
        out += kv::encodeRecord(r);
    return out;
}

} // namespace

class ItemDrag : public kvtest::MenuModeFixture {
  protected:
    ItemDrag() { kvtoolbar::installProgramHost(); }
    ~ItemDrag() override {
        platform::fs::clearFailureHook();
        Korvane2::setEditHost(nullptr);
        Korvane2::setStartHost(nullptr);
    }

    QString menusPath(const QString &name) const { return folder.path(QStringLiteral("Menus/") + name); }

    /// Single-button files under these names, holding s1, s2, ... in order.
    void singles(const QStringList &names) {
        int n = 0;
        for (const QString &name : names)
            ASSERT_TRUE(kv::writeRecords(menusPath(name), {singleRecord(++n)}));
    }

    /// Every file in Menus/ with its bytes.
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> out;
        for (const QString &name : files(QStringLiteral("*")))
            out[name] = folder.read(QStringLiteral("Menus/") + name);
        return out;
    }

    /// The drag start's context and clipboard item: a single button.
    void dragSingle(frmToolbar &tb, int n) {
        drag(tb.SingleButtonFile[n], 1, QStringLiteral("SingleButtons"),
             {tb.SingleButtonTitle[n], tb.SingleButtonIcon[n], tb.SingleButtonExe[n]});
    }
    /// ... a menu item (a listed one with the folder entry that listed it).
    static void drag(const QString &file, int16_t record, const QString &key, const MenuRecord &item,
                     const MenuRecord &entry = {}) {
        kv::Globals &g = kv::G();
        g.ContextEntry = entry;
        g.ContextFile = file;
        g.ContextRecord = record;
        g.ContextKey = key;
        g.ContextTitle = g.ClipTitle = item.FileTitle;
        g.ContextFileName = g.ClipFileName = item.FileName;
        g.ContextFileExe = g.ClipFileExe = item.FileExe;
        g.ItemDragActive = kv::True;
    }

    /// The release's pointer over the single-button strip at x twips.
    static void releaseAtStrip(frmToolbar &tb, double x) {
        tb.CursorPoint = {platform::twipsToPxX(tb.Left() + tb.picSingleButton->Left() + x),
                          platform::twipsToPxY(tb.Top() + tb.Height() / 2)};
        ASSERT_EQ(tb.WindowAt(tb.CursorPoint), frmToolbar::ZoneWindow::SingleStrip);
    }
    /// 0: right of the last button; -1: the strip's left margin; -2: where
    /// buttons 1 and 2 meet, outside both buttons' bands.
    static double stripX(frmToolbar &tb, int button) {
        if (button == -1)
            return 30;
        if (button == -2)
            return tb.SingleButtonRight[1] + 15;
        if (button == 0)
            return tb.SingleButtonRight[kv::G().SingleButtonCount] + 40;
        return (tb.SingleButtonLeft[button] + tb.SingleButtonRight[button]) / 2.0;
    }

    void expectSingles(const QStringList &names, const QVector<MenuRecord> &records) {
        EXPECT_EQ(files(QStringLiteral("*.btn")), names);
        for (int i = 0; i < names.size() && i < records.size(); ++i)
            EXPECT_EQ(folder.read(QStringLiteral("Menus/") + names[i]), bytesOf({records[i]}))
                << names[i].toStdString();
    }
};

TEST_F(ItemDrag, OnTheSingleButtonStrip) {
    const QStringList five = {"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN", "BMENU004.BTN", "BMENU005.BTN"};
    const QStringList gap = {"BMENU001.BTN", "BMENU002.BTN", "BMENU004.BTN"};
    const MenuRecord s1 = singleRecord(1), s2 = singleRecord(2), s3 = singleRecord(3), s4 = singleRecord(4),
                     s5 = singleRecord(5);
    struct Case {
        const char *name;
        QStringList before;
        int source; // single button; 0: item 2 of the menu file, -1: a listed folder item
        int onto;   // button; 0: right of the last one; -1: the left margin;
                    // -2: where buttons 1 and 2 meet, the hover last on button 2
        int16_t shift;
        QStringList after;
        QVector<MenuRecord> buttons;
        QVector<MenuRecord> menu; // the menu file afterwards
    };
    const QVector<MenuRecord> menuWhole = {MenuTitle, ItemA, ItemB, SrvEntry};
    const Case cases[] = {
        {"move 5 before 2", five, 5, 2, 0, five, {s1, s5, s2, s3, s4}, menuWhole},
        {"move 2 before 5", five, 2, 5, 0, five, {s1, s3, s4, s2, s5}, menuWhole},
        {"move 2 after the last", five, 2, 0, 0, five, {s1, s3, s4, s5, s2}, menuWhole},
        {"move 2 to the left margin", five, 2, -1, 0, five, {s1, s3, s4, s5, s2}, menuWhole},
        {"Ctrl with Shift moves", five, 5, 2, 3, five, {s1, s5, s2, s3, s4}, menuWhole},
        {"copy 5 before 2",
         five,
         5,
         2,
         2,
         five + QStringList{"BMENU006.BTN"},
         {s1, s5, s2, s3, s4, s5},
         menuWhole},
        {"copy 2 after the last",
         five,
         2,
         0,
         2,
         five + QStringList{"BMENU006.BTN"},
         {s1, s2, s3, s4, s5, s2},
         menuWhole},
        {"copy 2 to the left margin",
         five,
         2,
         -1,
         2,
         five + QStringList{"BMENU006.BTN"},
         {s1, s2, s3, s4, s5, s2},
         menuWhole},
        {"dropped on itself", five, 3, 3, 0, five, {s1, s2, s3, s4, s5}, menuWhole},
        // Between two buttons the tip still names the one the hover found:
        // the item goes in front of it, not to the strip's end.
        {"move 4 where 1 and 2 meet", five, 4, -2, 0, five, {s1, s4, s2, s3, s5}, menuWhole},
        {"gap: copy after the last",
         gap,
         1,
         0,
         2,
         gap + QStringList{"BMENU005.BTN"},
         {s1, s2, s3, s1},
         menuWhole},
        {"gap: move after the last", gap, 1, 0, 0, five.mid(0, 3), {s2, s3, s1}, menuWhole},
        {"gap: move the last before 1", gap, 3, 1, 0, five.mid(0, 3), {s3, s1, s2}, menuWhole},
        {"gap: move 1 before the last", gap, 1, 3, 0, five.mid(0, 3), {s2, s1, s3}, menuWhole},
        {"menu item before 2",
         gap,
         0,
         2,
         0,
         five.mid(0, 4),
         {s1, ItemA, s2, s3},
         {MenuTitle, ItemB, SrvEntry}},
        {"menu item after the last",
         gap,
         0,
         0,
         0,
         gap + QStringList{"BMENU005.BTN"},
         {s1, s2, s3, ItemA},
         {MenuTitle, ItemB, SrvEntry}},
        {"menu item copied", gap, 0, 2, 2, five.mid(0, 4), {s1, ItemA, s2, s3}, menuWhole},
        {"listed folder item only copied", gap, -1, 2, 0, five.mid(0, 4), {s1, Listed, s2, s3}, menuWhole},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::unloadAllForms();
        clearMenus();
        singles(c.before);
        frmToolbar &tb = build(1);
        const QString menuFile = menusPath(QStringLiteral("BMENU001.MNU"));
        ASSERT_TRUE(kv::writeRecords(menuFile, menuWhole));
        if (c.source > 0)
            dragSingle(tb, c.source);
        else if (c.source == 0)
            drag(menuFile, 2, QStringLiteral("F2"), ItemA);
        else
            drag(menuFile, kv::ListedItemBase + 4, QStringLiteral("F2"), Listed, SrvEntry);
        releaseAtStrip(tb, stripX(tb, c.onto));
        if (c.onto == -2) {
            // No band reaches the release's pixel; the hover was last on 2.
            const double x =
                platform::pxToTwipsX(tb.CursorPoint.x()) - tb.Left() - tb.picSingleButton->Left();
            tb.CurSingleButton = 1;
            ASSERT_EQ(tb.SingleButtonAt(x, 50), 1);
            tb.picSingleButton_MouseMove(0, 0, float(stripX(tb, 2)), 50.0f);
            ASSERT_EQ(tb.CurSingleButton, 2);
        }
        int16_t shift = c.shift;
        tb.Timer2.setEnabled(true);
        tb.DoItemDrag(shift);

        expectSingles(c.after, c.buttons);
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), bytesOf(c.menu));
        EXPECT_FALSE(kv::G().ItemDragActive);
        EXPECT_FALSE(tb.Timer2.Enabled());
        // The strip shows the files as they are now.
        EXPECT_EQ(kv::G().SingleButtonCount, c.after.size());
        for (int i = 1; i <= c.after.size() && i < tb.SingleButtonTitle.size(); ++i)
            EXPECT_EQ(tb.SingleButtonTitle[i], c.buttons[i - 1].FileTitle);
    }
}

TEST_F(ItemDrag, SpecialFolderButtonMovesAsCarried) {
    // A special-folder item travels as "CSIDL_NAME\title" in both fields.
    ASSERT_TRUE(kv::writeRecords(menusPath("BMENU001.BTN"), {singleRecord(1)}));
    const MenuRecord mouse{QStringLiteral("Mouse"), QStringLiteral("5"), QStringLiteral("CSIDL_CONTROLS")};
    ASSERT_TRUE(kv::writeRecords(menusPath("BMENU002.BTN"), {mouse}));
    frmToolbar &tb = build(1);
    const QString carried = QStringLiteral("CSIDL_CONTROLS\\Mouse");
    drag(tb.SingleButtonFile[2], 1, QStringLiteral("SingleButtons"),
         {QStringLiteral("Mouse"), carried, carried});
    releaseAtStrip(tb, stripX(tb, 1));
    int16_t shift = 0;
    tb.DoItemDrag(shift);
    expectSingles({"BMENU001.BTN", "BMENU002.BTN"},
                  {{QStringLiteral("Mouse"), carried, carried}, singleRecord(1)});
}

TEST_F(ItemDrag, ReleaseOffTheStripChangesNothing) {
    singles({"BMENU001.BTN", "BMENU002.BTN"});
    frmToolbar &tb = build(2);
    dragSingle(tb, 2);
    const auto before = snapshot();
    tb.CursorPoint = {platform::twipsToPxX(tb.Left() + tb.lblButton[2].Left + 30),
                      platform::twipsToPxY(tb.Top() + tb.Height() / 2)};
    ASSERT_NE(tb.WindowAt(tb.CursorPoint), frmToolbar::ZoneWindow::SingleStrip);
    int16_t shift = 0;
    tb.DoItemDrag(shift);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ItemDrag, OnAMenuButton) {
    struct Case {
        const char *name;
        int source; // 0: item a of BMENU001.MNU; -1: a listed folder item; n: single button n
        int button;
        int16_t shift;
        QVector<MenuRecord> menu1, menu2; // BMENU001.MNU, BMENU002.MNU afterwards
        QStringList singlesAfter;
    };
    const MenuRecord t2{QStringLiteral("T&2"), QString(), QString()};
    const MenuRecord item{QStringLiteral("Item"), QStringLiteral("New"), QString()};
    const QVector<MenuRecord> menu1 = {MenuTitle, ItemA, ItemB, ItemC};
    const QVector<MenuRecord> menu2 = {t2, item};
    const QStringList both = {"BMENU001.BTN", "BMENU002.BTN"};
    const Case cases[] = {
        {"menu item to another menu", 0, 3, 0, {MenuTitle, ItemB, ItemC}, {t2, item, ItemA}, both},
        {"Ctrl with Shift moves", 0, 3, 3, {MenuTitle, ItemB, ItemC}, {t2, item, ItemA}, both},
        {"copy", 0, 3, 2, menu1, {t2, item, ItemA}, both},
        {"within its own menu", 0, 2, 0, {MenuTitle, ItemB, ItemC, ItemA}, menu2, both},
        {"single button to a menu", 1, 3, 0, menu1, {t2, item, singleRecord(1)}, {"BMENU001.BTN"}},
        {"listed folder item only copied",
         -1,
         3,
         0,
         menu1 + QVector<MenuRecord>{SrvEntry},
         {t2, item, Listed},
         both},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::unloadAllForms();
        clearMenus();
        fake.reset();
        singles(both);
        frmToolbar &tb = build(3);
        // A listed item comes from the folder entry after the items.
        ASSERT_TRUE(kv::writeRecords(menusPath("BMENU001.MNU"),
                                     c.source == -1 ? menu1 + QVector<MenuRecord>{SrvEntry} : menu1));
        ASSERT_EQ(tb.lblButton[2].Tag.section(u'/', -1), QStringLiteral("BMENU001.MNU"));
        if (c.source == 0)
            drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"), ItemA);
        else if (c.source == -1)
            drag(tb.lblButton[2].Tag, kv::ListedItemBase + 5, QStringLiteral("F2"), Listed, SrvEntry);
        else
            dragSingle(tb, c.source);
        tb.CurButton = int16_t(c.button);
        int16_t shift = c.shift;
        tb.DoButtonDrag(shift);

        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), bytesOf(c.menu1));
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU002.MNU")), bytesOf(c.menu2));
        expectSingles(c.singlesAfter, c.source == 1 ? QVector<MenuRecord>{singleRecord(2)}
                                                    : QVector<MenuRecord>{singleRecord(1), singleRecord(2)});
        // The pointer at the middle of the button, the menu under its left edge.
        const auto &cell = tb.lblButton[c.button];
        EXPECT_EQ(Korvane2::CursorPos(),
                  QPoint(platform::twipsToPxX(tb.Left() + cell.Left + cell.Width / 2.0),
                         platform::twipsToPxY(tb.Top() + tb.Height() / 2.0)));
        EXPECT_EQ(fake.m_left, tb.Left() + cell.Left + platform::screenMetrics().twipsPerPixelX);
        EXPECT_TRUE(tb.Timer2.Enabled());
        // The target's menu is open again, showing what its file holds now.
        frmQMenu &open = qmenu();
        EXPECT_EQ(open.CurMenuKey, QStringLiteral("F%1").arg(c.button));
        const QVector<MenuRecord> &target = c.button == 2 ? c.menu1 : c.menu2;
        QStringList shown, held;
        for (int i = 1; i <= open.ItemCount && i < open.Lbl.size(); ++i)
            shown << open.Lbl[i].Caption;
        for (int i = 1; i < target.size(); ++i)
            held << target[i].FileTitle;
        EXPECT_EQ(shown, held);
    }
}

TEST_F(ItemDrag, MenuButtonTargetsThatTakeNothing) {
    struct Case {
        const char *name;
        int button;
        const char *tag; // replaces the button's Tag when set
    };
    const Case cases[] = {
        {"the main menu's button", 1, nullptr},
        {"no button", 0, nullptr},
        {"a button without a menu file", 3, "   "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::unloadAllForms();
        clearMenus();
        singles({"BMENU001.BTN"});
        frmToolbar &tb = build(3);
        if (c.tag)
            tb.lblButton[c.button].Tag = QString::fromLatin1(c.tag);
        drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"),
             {QStringLiteral("Item"), QStringLiteral("New"), {}});
        const auto before = snapshot();
        tb.CurButton = int16_t(c.button);
        tb.Timer2.setEnabled(true);
        int16_t shift = 0;
        tb.DoButtonDrag(shift);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(tb.Timer2.Enabled());
    }
}

TEST_F(ItemDrag, AFullMenuTakesNothingAndSaysWhich) {
    // Menu button 3's menu holds the most records a menu holds: a move or
    // a copy onto its button writes nothing and names the menu.
    for (const int16_t shift : {int16_t(0), int16_t(2)}) {
        SCOPED_TRACE(shift);
        platform::unloadAllForms();
        clearMenus();
        singles({"BMENU001.BTN"});
        frmToolbar &tb = build(3);
        ASSERT_TRUE(kv::writeRecords(menusPath("BMENU001.MNU"), {MenuTitle, ItemA, ItemB}));
        QVector<MenuRecord> full(kv::MaxRecords, ItemC);
        full[0] = {QStringLiteral("Big"), QString(), QString()};
        ASSERT_TRUE(kv::writeRecords(menusPath("BMENU002.MNU"), full));
        drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"), ItemA);
        const auto before = snapshot();
        ui.expectMsgBox(
            QStringLiteral("The menu \"Big\" is full: a menu holds at most 4999 items, so nothing "
                           "more can be added to it."));
        tb.CurButton = 3;
        int16_t s = shift;
        tb.DoButtonDrag(s);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(ItemDrag, AFullStripTakesNothingAndSaysTheRoomLeft) {
    // The strip holds as many buttons as the names number: a menu item
    // moved or copied onto it, in front of a button or after the last,
    // writes nothing, and the box says the room left as every refusal of
    // more single buttons does.
    QStringList names;
    for (int n = 1; n <= kv::MaxMenuFileNumber; ++n)
        names << kv::menuFileName(n, kv::BtnExt);
    singles(names);
    frmToolbar &tb = build(1);
    ASSERT_EQ(kv::G().SingleButtonCount, kv::MaxMenuFileNumber);
    const QString menuFile = menusPath(QStringLiteral("BMENU001.MNU"));
    ASSERT_TRUE(kv::writeRecords(menuFile, {MenuTitle, ItemA, ItemB}));
    const auto before = snapshot();
    const struct {
        const char *name;
        int onto; // button; -1: the left margin, after the last
        int16_t shift;
    } cases[] = {
        {"moved in front of a button", 1, 0},
        {"moved after the last", -1, 0},
        {"copied in front of a button", 1, 2},
        {"copied after the last", -1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 0; attempt < 2; ++attempt) {
            drag(menuFile, 2, QStringLiteral("F2"), ItemA);
            releaseAtStrip(tb, stripX(tb, c.onto));
            ui.expectMsgBox(
                QStringLiteral("The toolbar holds at most 999 single buttons: no more can be added."));
            int16_t shift = c.shift;
            tb.DoItemDrag(shift);
            EXPECT_EQ(snapshot(), before);
            EXPECT_FALSE(kv::G().ItemDragActive);
        }
    }
}

TEST_F(ItemDrag, AMoveOutOfAMenuLongerThanAMenuHoldsKeepsEveryOtherRecord) {
    // A menu file of more records than a menu holds (none of Korvane's
    // writers makes one): moving its second record away keeps all others.
    singles({"BMENU001.BTN"});
    frmToolbar &tb = build(3);
    QVector<MenuRecord> longMenu(kv::MaxRecords + 10, ItemB);
    longMenu[0] = MenuTitle;
    longMenu[1] = ItemA;
    longMenu.back() = ItemC;
    ASSERT_TRUE(platform::fs::writeSafely(menusPath("BMENU001.MNU"), bytesOf(longMenu)));
    drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"), ItemA);
    tb.CurButton = 3;
    int16_t shift = 0;
    tb.DoButtonDrag(shift);
    longMenu.removeAt(1);
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), bytesOf(longMenu));
    EXPECT_EQ(kv::readRecords(menusPath("BMENU002.MNU")).back().FileTitle, ItemA.FileTitle);
}

TEST_F(ItemDrag, ChangedSourceIsLeftAloneEverywhere) {
    enum Target { Button, FreeArea, MenuButton };
    struct Case {
        const char *name;
        bool singleSource;
        Target target;
    };
    const Case cases[] = {
        {"menu item onto a button", false, Button},          {"menu item after the last", false, FreeArea},
        {"menu item onto a menu button", false, MenuButton}, {"button onto a button", true, Button},
        {"button after the last", true, FreeArea},           {"button onto a menu button", true, MenuButton},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::unloadAllForms();
        clearMenus();
        singles({"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"});
        frmToolbar &tb = build(3);
        ASSERT_TRUE(kv::writeRecords(menusPath("BMENU001.MNU"), {MenuTitle, ItemA, ItemB}));
        if (c.singleSource)
            dragSingle(tb, 3);
        else
            drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"), ItemA);
        // Someone else rewrites the source while it is being dragged.
        const QString changed = c.singleSource ? menusPath("BMENU003.BTN") : tb.lblButton[2].Tag;
        ASSERT_TRUE(kv::writeRecord(changed, c.singleSource ? 1 : 2, ItemC));
        const auto before = snapshot();

        // A single button changed is a strip changed: that is said first,
        // wherever the button was dropped.
        ui.expectMsgBox(c.singleSource ? Korvane2::SingleButtonsChangedMessage
                                       : Korvane2::RecordMismatchMessage);
        int16_t shift = 0;
        if (c.target == MenuButton) {
            tb.CurButton = 3;
            tb.DoButtonDrag(shift);
        } else {
            releaseAtStrip(tb, stripX(tb, c.target == Button ? 1 : 0));
            tb.DoItemDrag(shift);
        }
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(ItemDrag, NothingLandedNothingRemoved) {
    // A path too long for its field, a rewrite of the buttons that fails,
    // a menu file that cannot be written: the source stays.
    struct Case {
        const char *name;
        bool tooLong;
        QString failing;  // writes to names ending so fail
        int onto;         // single button, 0 after the last, -1 menu button 3
        QString reported; // the file the report names
    };
    const Case cases[] = {
        {"too long after the last", true, {}, 0, {}},
        {"too long onto a button", true, {}, 1, {}},
        {"too long onto a menu button", true, {}, -1, {}},
        {"button rewrite fails", false, QStringLiteral(".BTN.new"), 1, QStringLiteral("BMENU001.BTN")},
        {"new button file fails", false, QStringLiteral("BMENU003.BTN.new"), 0,
         QStringLiteral("BMENU003.BTN")},
        {"menu file fails", false, QStringLiteral("BMENU002.MNU.new"), -1, QStringLiteral("BMENU002.MNU")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::fs::clearFailureHook();
        platform::unloadAllForms();
        clearMenus();
        singles({"BMENU001.BTN", "BMENU002.BTN"});
        frmToolbar &tb = build(3);
        const MenuRecord root{QStringLiteral("root"), QString(), QStringLiteral("/*.*")};
        ASSERT_TRUE(kv::writeRecords(menusPath("BMENU001.MNU"), {MenuTitle, ItemA, ItemB, root}));
        if (c.tooLong) {
            // Only a listed folder item can carry a path longer than a record
            // holds: here one listed by the entry of the root folder.
            drag(tb.lblButton[2].Tag, kv::ListedItemBase + 4, QStringLiteral("F2"),
                 {QStringLiteral("deep"), QStringLiteral("d.png"), QStringLiteral("/") + QString(300, u'd')},
                 root);
            ui.expectMsgBox(kvtest::pathTooLongBox(QStringLiteral("/") + QString(300, u'd')));
        } else {
            drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"), ItemA);
            platform::fs::setFailureHook([f = c.failing](platform::fs::Op op, const QString &path) {
                return op == platform::fs::Op::Write && path.endsWith(f, Qt::CaseInsensitive);
            });
            // Told once, naming the file and the system's reason.
            kv::G().WriteFailureShown = kv::False;
            ui.expectMsgBox(
                QStringLiteral("Korvane could not write \"%1\": Input/output error.\r\nChanges to it "
                               "will not be kept in this run.")
                    .arg(menusPath(c.reported)));
        }
        const auto before = snapshot();
        int16_t shift = 0;
        if (c.onto == -1) {
            tb.CurButton = 3;
            tb.DoButtonDrag(shift);
        } else {
            releaseAtStrip(tb, stripX(tb, c.onto));
            tb.DoItemDrag(shift);
        }
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(ItemDrag, AfterALastButtonNumbered999TheSetIsWrittenAnew) {
    // The last single button is number 999: no name after it sorts after
    // it, so a menu item moved or copied after it comes last in the set
    // written anew from BMENU001.BTN.
    for (const int16_t shift : {int16_t(0), int16_t(2)}) {
        SCOPED_TRACE(shift == 0 ? "a move" : "a copy");
        platform::unloadAllForms();
        clearMenus();
        singles({"BMENU001.BTN", "BMENU999.BTN"});
        frmToolbar &tb = build(3);
        ASSERT_TRUE(kv::writeRecords(menusPath("BMENU001.MNU"), {MenuTitle, ItemA, ItemB}));
        drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"), ItemA);
        releaseAtStrip(tb, stripX(tb, 0));
        int16_t s = shift;
        tb.DoItemDrag(s);
        expectSingles({"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"},
                      {singleRecord(1), singleRecord(2), ItemA});
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")),
                  bytesOf(shift == 0 ? QVector<MenuRecord>{MenuTitle, ItemB}
                                     : QVector<MenuRecord>{MenuTitle, ItemA, ItemB}));
        EXPECT_FALSE(kv::G().ItemDragActive);
    }
}

TEST_F(ItemDrag, ACopyAfterTheLastButtonThatCannotBeWrittenIsToldEachTime) {
    // As a drop's: at every failure, naming the file and the reason.
    singles({"BMENU001.BTN", "BMENU002.BTN"});
    frmToolbar &tb = build(3);
    ASSERT_TRUE(kv::writeRecords(menusPath("BMENU001.MNU"), {MenuTitle, ItemA, ItemB}));
    const auto before = snapshot();
    platform::fs::setFailureHook(
        [](platform::fs::Op op, const QString &) { return op == platform::fs::Op::Write; });
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"), ItemA);
        ui.expectMsgBox(
            QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": Input/output error.")
                .arg(menusPath(QStringLiteral("BMENU003.BTN"))));
        releaseAtStrip(tb, stripX(tb, 0));
        int16_t copy = 2;
        tb.DoItemDrag(copy);
        EXPECT_EQ(snapshot(), before);
    }
    platform::fs::clearFailureHook();
    EXPECT_EQ(ui.shownBoxes.size(), 2);
}

TEST_F(ItemDrag, AButtonFileTheStripLeavesOutIsLeftAsItIsByAMove) {
    singles({"BMENU001.BTN", "BMENU003.BTN"});
    {
        // Larger than any button file is read: a sparse file takes no room.
        QFile big(menusPath(QStringLiteral("BMENU002.BTN")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kv::MenuFileLimit + 1));
    }
    frmToolbar &tb = build(3);
    ASSERT_EQ(kv::G().SingleButtonCount, 2);
    dragSingle(tb, 2);
    releaseAtStrip(tb, stripX(tb, 1));
    int16_t shift = 0;
    tb.DoItemDrag(shift);
    EXPECT_EQ(QFileInfo(menusPath(QStringLiteral("BMENU002.BTN"))).size(), kv::MenuFileLimit + 1);
    EXPECT_EQ(files(QStringLiteral("*.btn")), (QStringList{"BMENU001.BTN", "BMENU002.BTN", "BMENU003.BTN"}));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.BTN")), bytesOf({singleRecord(2)}));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU003.BTN")), bytesOf({singleRecord(1)}));
}

TEST_F(ItemDrag, AMoveKilledAtAnyStepStartsWithTheItemInOnePlace) {
    // Each move stopped at its k-th change of the disk for every k, then a
    // start: the item is where it was or where it went, never in both
    // places nor in neither.
    enum Target { MenuButton, BeforeButton2, AfterTheLast };
    struct Case {
        const char *name;
        int source; // 0: item a of BMENU001.MNU; n: single button n
        Target target;
    };
    const Case cases[] = {
        {"menu item to another menu", 0, MenuButton},
        {"single button to a menu", 1, MenuButton},
        {"menu item before a button", 0, BeforeButton2},
        {"menu item after the last button", 0, AfterTheLast},
        {"single button before another", 2, BeforeButton2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto move = [&](int k) {
            platform::unloadAllForms();
            clearMenus();
            fake.reset();
            singles({"BMENU001.BTN", "BMENU002.BTN", "BMENU004.BTN"});
            frmToolbar &tb = build(3);
            EXPECT_TRUE(kv::writeRecords(menusPath("BMENU001.MNU"), {MenuTitle, ItemA, ItemB}));
            if (c.source == 0)
                drag(tb.lblButton[2].Tag, 2, QStringLiteral("F2"), ItemA);
            else
                dragSingle(tb, c.source);
            if (c.target != MenuButton)
                releaseAtStrip(tb, stripX(tb, c.target == BeforeButton2 ? 1 : 0));
            kvtest::KillSwitch kill(k, &ui);
            int16_t shift = 0;
            if (c.target == MenuButton) {
                tb.CurButton = 3;
                tb.DoButtonDrag(shift);
            } else {
                tb.DoItemDrag(shift);
            }
            return kill.fired();
        };
        platform::unloadAllForms();
        clearMenus();
        singles({"BMENU001.BTN", "BMENU002.BTN", "BMENU004.BTN"});
        build(3);
        ASSERT_TRUE(kv::writeRecords(menusPath("BMENU001.MNU"), {MenuTitle, ItemA, ItemB}));
        const kvtest::StartedSet oldSet = kvtest::startToolbar();
        ASSERT_FALSE(move(1 << 30));
        const kvtest::StartedSet newSet = kvtest::startToolbar();
        ASSERT_NE(newSet.menus, oldSet.menus);
        EXPECT_GT(kvtest::expectOldOrNewAfterEveryKill(move, oldSet, newSet), 3);
    }
}
