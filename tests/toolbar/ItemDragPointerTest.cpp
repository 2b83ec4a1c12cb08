// The item drag's own machinery: Ctrl and the left button pick a single
// button up, the drag pointer shows the item's picture where it can be
// dropped and "nodrop" elsewhere, and the release (whichever window sees
// it) drops the item by the window under the pointer and ends the drag.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/Korvane2_edit.h"
#include "app/SingleButtonSet.h"
#include "platform/FileSeam.h"
#include "platform/InputCodes.h"
#include "toolbar/frmMinimize.h"

#include <QGuiApplication>

using platform::button::Left;
using platform::shift::Ctrl;

class ItemDragPointer : public kvtest::MenuModeFixture {
  protected:
    ItemDragPointer() {
        held = platform::button::Left;
        kvtoolbar::zoneProbe().mouseButtons = [this] { return held; };
    }
    ~ItemDragPointer() override { kv::G().ItemDragActive = kv::False; }

    /// Three menu buttons and two single buttons, the second a special
    /// folder's item.
    frmToolbar &buildWithSingles() {
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Run"), folder.path(QStringLiteral("run.png")),
               QStringLiteral("/bin/run"));
        single(QStringLiteral("BMENU002.BTN"), QStringLiteral("Printers"), QStringLiteral("3"),
               QStringLiteral("CSIDL_PRINTERS"));
        folder.write(QStringLiteral("run.png"), "png");
        return build(3);
    }
    static frmMinimize &minimize() { return platform::form<frmMinimize>(); }
    /// The middle of single button n, twips within its strip.
    static float middle(const frmToolbar &tb, int n) {
        return float(tb.SingleButtonLeft[n] + tb.SingleButtonRight[n]) / 2;
    }
    /// The pointer over single button n, on the desktop.
    static void pointAtSingle(frmToolbar &tb, int n) {
        pointTo({platform::twipsToPxX(tb.Left() + tb.picSingleButton->Left() + middle(tb, n)),
                 platform::twipsToPxY(tb.Top() + tb.Height() / 2)});
    }
    /// Ctrl and the left button down on single button n.
    static void pickUp(frmToolbar &tb, int n, int16_t shift = Ctrl) {
        const float y = float(tb.picSingleButton->Height() / 2);
        tb.picSingleButton_MouseMove(0, 0, middle(tb, n), y);
        tb.picSingleButton_MouseDown(Left, shift, middle(tb, n), y);
    }

    int held = 0;
};

TEST_F(ItemDragPointer, CtrlAndTheLeftButtonPickASingleButtonUp) {
    frmToolbar &tb = buildWithSingles();
    kv::Globals &g = kv::G();
    pickUp(tb, 1, int16_t(Ctrl | platform::shift::Shift));
    EXPECT_FALSE(g.ItemDragActive) << "Ctrl and Shift start no drag";
    pickUp(tb, 1, 0);
    EXPECT_FALSE(g.ItemDragActive);

    pickUp(tb, 1);
    ASSERT_TRUE(g.ItemDragActive);
    EXPECT_TRUE(tb.MenuMode);
    EXPECT_TRUE(tb.Timer2.Enabled());
    EXPECT_TRUE(minimize().Timer1.Enabled());
    EXPECT_EQ(g.ContextKey, u"SingleButtons");
    EXPECT_EQ(g.ContextRecord, 1);
    EXPECT_EQ(g.ContextFile.compare(folder.path(QStringLiteral("Menus/BMENU001.BTN")), Qt::CaseInsensitive),
              0);
    EXPECT_EQ(QStringList({g.ClipTitle, g.ClipFileName, g.ClipFileExe}),
              QStringList({u"Run"_qs, folder.path(QStringLiteral("run.png")), u"/bin/run"_qs}));
    EXPECT_EQ(minimize().ScreenPointer(), u"dragdrop");
    const QPixmap picture = minimize().ImageList1.value(QStringLiteral("dragdrop")).pixmap();
    EXPECT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(minimize().ImageList1.value(QStringLiteral("dragdrop")).hotSpot(), QPoint(16, 16));
    // A press during the drag does nothing.
    const QString file = g.ContextFile;
    pickUp(tb, 2);
    EXPECT_EQ(g.ContextFile, file);

    minimize().EndItemDrag(0);
    g.ItemDragActive = kv::False;
    // A special folder's item is carried by its folder and title.
    pickUp(tb, 2);
    EXPECT_EQ(g.ContextFileName, u"CSIDL_PRINTERS\\Printers");
    EXPECT_EQ(g.ClipFileExe, u"CSIDL_PRINTERS\\Printers");
}

TEST_F(ItemDragPointer, ThePictureFollowsTheWindowUnderThePointer) {
    frmToolbar &tb = buildWithSingles();
    kv::Globals &g = kv::G();
    open(tb, 3);
    pickUp(tb, 1);
    ASSERT_TRUE(g.ItemDragActive);
    frmMinimize &fm = minimize();
    const QPoint inMenu(platform::twipsToPxX(fake.m_left + 300), platform::twipsToPxY(fake.m_top + 300));
    struct Case {
        const char *name;
        std::function<void()> place;
        const char *picture;
        bool noTarget;
    };
    const Case cases[] = {
        {"a menu", [&] { pointTo(inMenu); }, "dragdrop", false},
        {"a menu where the item would not land (its edge, the item itself)",
         [&] {
             fake.itemDropTaken = false;
             pointTo(inMenu);
         },
         "nodrop", false},
        {"the desktop",
         [&] {
             pointTo({900, 700});
         },
         "nodrop", true},
        {"the main menu",
         [&] {
             fake.itemDropTaken = true;
             fake.m_tag = QStringLiteral("1");
             pointTo(inMenu);
         },
         "nodrop", false},
        {"the single buttons",
         [&] {
             fake.m_visible = false;
             pointAtSingle(tb, 2);
             tb.Timer2.fire(); // the tracking follows the drag over the strip
         },
         "dragdrop", false},
        {"the dragged single button itself",
         [&] {
             pointAtSingle(tb, 1);
             tb.Timer2.fire();
         },
         "nodrop", false},
        {"menu button 3",
         [&] {
             pointAt(tb, 3);
             tb.GetCurButton();
         },
         "dragdrop", false},
        {"the main menu's button",
         [&] {
             pointAt(tb, 1);
             tb.GetCurButton();
         },
         "nodrop", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.place();
        ASSERT_TRUE(fm.Timer1.fire());
        EXPECT_EQ(fm.ScreenPointer(), QString::fromLatin1(c.picture));
        EXPECT_EQ(g.NoDropTarget != 0, c.noTarget);
        EXPECT_EQ(fm.DropCursorShown != 0, QLatin1String(c.picture) == u"dragdrop");
    }
    // Over the menu buttons with the tracking timer off, the tick starts it
    // and leaves the picture alone.
    tb.Timer2.setEnabled(false);
    pointAt(tb, 3);
    ASSERT_TRUE(fm.Timer1.fire());
    EXPECT_TRUE(tb.Timer2.Enabled());
    EXPECT_EQ(fm.ScreenPointer(), u"nodrop");
}

TEST_F(ItemDragPointer, TheSingleButtonsTipFollowsTheDrag) {
    frmToolbar &tb = buildWithSingles();
    pickUp(tb, 1);
    ASSERT_TRUE(kv::G().ItemDragActive);
    // The drag holds the pointer: the strip sees no moves, the tracking
    // tick hands the position on.
    for (const int n : {2, 1}) {
        pointAtSingle(tb, n);
        ASSERT_TRUE(tb.Timer2.fire());
        EXPECT_EQ(tb.CurSingleButton, n);
        ASSERT_TRUE(platform::isLoaded<frmHelp>() && platform::form<frmHelp>().isVisible());
        EXPECT_EQ(platform::form<frmHelp>().Label1->text().trimmed(), n == 2 ? u"Printers"_qs : u"Run"_qs);
    }
}

TEST_F(ItemDragPointer, AnItemWithoutAPictureKeepsTheHand) {
    buildWithSingles();
    frmMinimize &fm = minimize();
    for (const char *spec : {"", "  ", "button", "/no/such/icon.png"}) {
        SCOPED_TRACE(spec);
        QString name = QString::fromLatin1(spec);
        EXPECT_FALSE(fm.SetDragImage(name));
        EXPECT_EQ(fm.ScreenPointer(), u"hand");
        EXPECT_FALSE(fm.ImageList1.contains(QStringLiteral("dragdrop")));
    }
    // An image-list number has a picture.
    QString number = QStringLiteral("5");
    fm.SetDragImage(number);
    EXPECT_EQ(fm.ScreenPointer(), u"dragdrop");
    fm.RemoveDragImage();
    EXPECT_FALSE(fm.ImageList1.contains(QStringLiteral("dragdrop")));
}

TEST_F(ItemDragPointer, TheReleaseDropsByTheWindowUnderThePointerAndEndsTheDrag) {
    frmToolbar &tb = buildWithSingles();
    kv::Globals &g = kv::G();
    frmMinimize &fm = minimize();
    struct Case {
        const char *name;
        bool overMenu;
        std::function<void(int16_t)> release; // the window that sees the release
        QList<int16_t> drops;                 // the shifts the menu got
    };
    const Case cases[] = {
        {"over the menu, seen by the strip",
         true,
         [&](int16_t s) { tb.picSingleButton_MouseUp(Left, s, 0, 0); },
         {Ctrl}},
        {"over the menu, seen by the menu-button strip",
         true,
         [&](int16_t s) { tb.picToolbar_MouseUp(Left, s, 0, 0); },
         {Ctrl}},
        {"over the menu, seen by the grab", true, [&](int16_t s) { fm.EndItemDrag(s); }, {Ctrl}},
        {"over the desktop", false, [&](int16_t s) { fm.EndItemDrag(s); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tb.ResetMenu();
        fake.reset();
        open(tb, 3);
        const QPoint inMenu(platform::twipsToPxX(fake.m_left + 300), platform::twipsToPxY(fake.m_top + 300));
        pickUp(tb, 1);
        ASSERT_TRUE(g.ItemDragActive);
        tb.Timer2.setEnabled(false);
        if (c.overMenu)
            pointTo(inMenu);
        else
            pointTo({900, 700});
        c.release(Ctrl);
        EXPECT_EQ(fake.drags, c.drops);
        EXPECT_FALSE(g.ItemDragActive);
        EXPECT_EQ(fm.ScreenPointer(), QString());
        EXPECT_FALSE(fm.ImageList1.contains(QStringLiteral("dragdrop")));
        EXPECT_FALSE(fm.Timer1.Enabled());
        EXPECT_TRUE(tb.Timer2.Enabled());
        // A second release finds no drag.
        fm.EndItemDrag(Ctrl);
        EXPECT_EQ(fake.drags, c.drops);
    }
}

TEST_F(ItemDragPointer, AReleaseTheDragNeverSawEndsItAtTheSecondTick) {
    frmToolbar &tb = buildWithSingles();
    kv::Globals &g = kv::G();
    frmMinimize &fm = minimize();
    pickUp(tb, 1);
    pointTo({900, 700});
    held = 0;
    ASSERT_TRUE(fm.Timer1.fire());
    EXPECT_TRUE(g.ItemDragActive) << "one tick may come before the release itself";
    held = platform::button::Left;
    ASSERT_TRUE(fm.Timer1.fire());
    held = 0;
    ASSERT_TRUE(fm.Timer1.fire());
    EXPECT_TRUE(g.ItemDragActive) << "the count starts again while the button is held";
    ASSERT_TRUE(fm.Timer1.fire());
    EXPECT_FALSE(g.ItemDragActive);
    EXPECT_EQ(fm.ScreenPointer(), QString());
}

namespace {
/// Message boxes as scripted, noting whether the drag still held the
/// pointer when each came up.
struct GrabWatchingUi : kvtest::ScriptedUi {
    QList<bool> grabbedAtBox;
    int msgBox(const QString &prompt, int style, const QString &title) override {
        grabbedAtBox << platform::form<frmMinimize>().DragGrabbed();
        return ScriptedUi::msgBox(prompt, style, title);
    }
};
} // namespace

TEST_F(ItemDragPointer, AMessageTheDropShowsHasThePointerToItself) {
    frmToolbar &tb = buildWithSingles();
    pickUp(tb, 1);
    ASSERT_TRUE(minimize().DragGrabbed());
    // The source, a single button, changed on disk meanwhile: the strip's
    // files are no longer those it shows, the drop says so and writes nothing.
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Renamed"), QString(), QStringLiteral("/bin/run"));
    GrabWatchingUi watching;
    watching.expectMsgBox(Korvane2::SingleButtonsChangedMessage);
    pointAtSingle(tb, 2);
    minimize().EndItemDrag(0);
    EXPECT_EQ(watching.grabbedAtBox, QList<bool>{false});
    EXPECT_FALSE(kv::G().ItemDragActive);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass outlived the drop";
}
