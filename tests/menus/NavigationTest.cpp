// Following the pointer and the keys, starting items and the main menu's
// commands.
#include "tests/menus/MenuFixture.h"

#include "app/MinimizePort.h"
#include "app/Options.h"
#include "app/Pointer.h"
#include "app/ShowForms_mainmenu.h"
#include "app/ShowForms_windows.h"
#include "platform/InputCodes.h"
#include "platform/InputState.h"
#include "tests/support/XdgSandbox.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>

using kv::MenuRecord;
using kvtest::MenuFixture;
namespace fs = platform::fs;
namespace key = platform::key;

namespace {

// Stub for the minimize port that counts how often the item pop-up was filled and shown. shown
// tells whether a right-click chose the program's pop-up menu.
struct RecordingPopup : kv::MinimizePort {
    int filled = 0, shown = 0;
    void DoButtonMenu() override { ++filled; }
    void ShowPopupMenu(QWidget *, double, double) override { ++shown; }
};

// Stub for the toolbar layout that logs each layout command by name, so the main menu's commands
// can be compared to lists of expected calls.
struct RecordingLayout : ShowForms::ToolbarLayout {
    QStringList calls;
    void MaximizeToolbar() override { calls << "Maximize"; }
    void RestoreToolbar() override { calls << "Restore"; }
    void xyzRemoveAppBar() override { calls << "RemoveAppBar"; }
    void InitNewButtons() override { calls << "InitNewButtons"; }
};

} // namespace

// Fixture that sends every toolbar port hook to the toolbar log, with its argument where it has
// one. The popup and layout stubs are installed as global ports.
class MenuInput : public MenuFixture {
  protected:
    MenuInput() {
        frmQMenu::ToolbarPort &port = frmQMenu::toolbarPort();
        // Besides logging, ResetMenu hides the menu form, so a test can see that the menu closed
        // after a command or Escape.
        port.ResetMenu = [this] {
            toolbar << QStringLiteral("ResetMenu");
            qmenu().Hide();
        };
        port.ActivateKeyDown = [this](int16_t k) { toolbar << QStringLiteral("Key %1").arg(k); };
        port.RefreshMenu = [this](const QString &k) { toolbar << QStringLiteral("Refresh ") + k; };
        port.RemoveQMenu = [this](const QString &k) { toolbar << QStringLiteral("Remove ") + k; };
        port.Minimize = [this] { toolbar << QStringLiteral("Minimize"); };
        port.Exit = [this] { toolbar << QStringLiteral("Exit"); };
        // Window hands back toolbarWindow, which the focus timer treats as the toolbar when it
        // checks which window is active.
        port.Window = [this] { return &toolbarWindow; };
        kv::setMinimizePort(&popup);
        ShowForms::setToolbarLayout(&layout);
    }
    // The ports point into this fixture's members, so they are cleared before those members are
    // destroyed.
    ~MenuInput() override {
        frmQMenu::toolbarPort() = {};
        kv::setMinimizePort(nullptr);
        ShowForms::setToolbarLayout(nullptr);
    }
    /// A menu of captions, each item's command its caption.
    frmQMenu &captions(const QStringList &titles) {
        // Each "-" becomes a MenuLineSeparator record. Any other caption becomes an item whose
        // command is the caption itself.
        QVector<MenuRecord> items;
        for (const QString &t : titles)
            items << (t == QLatin1String("-") ? MenuRecord{{}, QStringLiteral("MenuLineSeparator"), {}}
                                              : MenuRecord{t, {}, t});
        return open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), items));
    }
    // Writes the main menu file into AppDir on each call, then opens it under key "Q1" as the
    // toolbar would place it.
    frmQMenu &mainMenu() {
        ShowForms::WriteMainMenu(kv::G().AppDir);
        return open(QStringLiteral("Q1"), fs::join(kv::G().AppDir, ShowForms::MainMenuFileName));
    }

    QStringList toolbar;
    QWidget toolbarWindow;
    RecordingPopup popup;
    RecordingLayout layout;
};

// Each item answers from 90 twips above its top (the 105-twip gap less one 15-twip pixel) down to
// top + 195. Item 2 (top 400) covers 310 to 595, so 300 and 600 fall in no item. Item 3's top is
// 400 + 300 + 180 for the separator, which is 880, giving 790 to 1075.
TEST_F(MenuInput, HoverBands) {
    // Tops 100, 400 and, after a separator, 880; label 195, gap 105, 1 px 15.
    frmQMenu &m = captions({"A", "B", "-", "C"});
    struct Case {
        float y;
        int item;
    };
    const Case cases[] = {{10, 1},  {9, 0},   {295, 1}, {300, 0},  {310, 2}, {595, 2},
                          {600, 0}, {789, 0}, {790, 3}, {1075, 3}, {1080, 0}};
    for (const Case &c : cases) {
        m.Form_MouseMove(0, 0, 50, c.y);
        EXPECT_EQ(m.HighlightedItem, c.item) << c.y;
        // The highlight shape shows, and only the hit label takes the highlighted-text colour,
        // exactly when some item is under the pointer.
        EXPECT_EQ(m.Shape1.Visible, c.item != 0) << c.y;
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(m.Lbl[i].ForeColor == QPalette::HighlightedText, i == c.item) << c.y << " item " << i;
    }
    // Leaving the window: no highlight, and labels are ignored until the
    // timer finds the pointer back.
    m.Form_MouseMove(0, 0, 50, 400);
    // x = -5 lies left of the window, which counts as leaving. The highlight clears and
    // PointerLeft becomes 1.
    m.Form_MouseMove(0, 0, -5, 400);
    EXPECT_EQ(m.HighlightedItem, 0);
    EXPECT_EQ(m.PointerLeft, 1);
    // While PointerLeft is set, label moves change nothing, even over label 2's area.
    m.Lbl_MouseMove(2, 0, 0, 0, 10);
    EXPECT_EQ(m.HighlightedItem, 0);
}

// Up and Down wrap within the current page, and each key press sets HighlightHeld.
TEST_F(MenuInput, ArrowKeysWrapWithinThePage) {
    frmQMenu &m = captions({"One", "Two", "Three"});
    struct Step {
        int16_t key;
        int item;
    };
    const Step steps[] = {{key::Down, 1}, {key::Down, 2}, {key::Down, 3},
                          {key::Down, 1}, {key::Up, 3},   {key::Up, 2}};
    for (const Step &s : steps) {
        m.Form_KeyDown(s.key, 0);
        EXPECT_EQ(m.HighlightedItem, s.item);
        EXPECT_TRUE(m.HighlightHeld);
    }
    // A one-page menu pages nowhere.
    m.Form_KeyDown(key::PageDown, 0);
    // PageDown and End on a one-page menu leave page 0 and the highlight left by the last Up,
    // which is item 2.
    m.Form_KeyDown(key::End, 0);
    EXPECT_EQ(m.CurrentPage, 0);
    EXPECT_EQ(m.HighlightedItem, 2);
}

// At 34 items a page, 80 items split into 1–34, 35–68 and 69–80, so SlideCount holds 2, the index
// of the last page.
TEST_F(MenuInput, PageKeys) {
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), numbered(80)));
    ASSERT_EQ(m.SlideCount, 2);
    struct Step {
        int16_t key;
        int page;
    };
    // PageUp on page 0 and PageDown on the last page stay where they are; Home and End jump. Each
    // step shows the page's first label and puts HoverArrow back to 100.
    const Step steps[] = {{key::PageUp, 0}, {key::PageDown, 1}, {key::End, 2}, {key::PageDown, 2},
                          {key::Home, 0},   {key::Home, 0},     {key::End, 2}, {key::PageUp, 1}};
    for (const Step &s : steps) {
        m.Form_KeyDown(s.key, 0);
        EXPECT_EQ(m.CurrentPage, s.page) << s.key;
        EXPECT_TRUE(m.Lbl[m.PageFirstItem].Visible);
        EXPECT_EQ(m.HoverArrow, 100);
    }
    // On page 1 with nothing highlighted, Down lands on the page's last item.
    m.KeyPosition = 0;
    // KeyPosition was cleared just before, so Down starts from no position and, on page 1, lands
    // on that page's last item.
    m.Form_KeyDown(key::Down, 0);
    EXPECT_EQ(m.HighlightedItem, m.PageLastItem);
}

// Each letter moves to the next item whose caption starts with it, wrapping: 'p' goes 1, 3, 1. The
// match ignores case, and after 'N' reaches item 2, KeyPosition reads 3.
TEST_F(MenuInput, LetterSearch) {
    frmQMenu &m = captions({"Paint", "Notes", "Player"});
    for (int expected : {1, 3, 1}) {
        m.Form_KeyPress('p');
        EXPECT_EQ(m.HighlightedItem, expected);
    }
    m.Form_KeyPress('N');
    EXPECT_EQ(m.HighlightedItem, 2);
    EXPECT_EQ(m.KeyPosition, 3);
    // A letter with no match beeps once through the scripted UI and leaves the highlight where it
    // was.
    m.Form_KeyPress('z');
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(m.HighlightedItem, 2);

    // An initial on another page shows that page.
    QVector<MenuRecord> items = numbered(80);
    items[75].FileTitle = QStringLiteral("Zebra");
    // The form is shared, so m now shows the F3 menu. Item 76 ("Zebra") is on page 2 (69–80), and
    // 'z' switches to that page and highlights it.
    open(QStringLiteral("F3"), menu(QStringLiteral("BMENU003.MNU"), items));
    m.Form_KeyPress('z');
    EXPECT_EQ(m.CurrentPage, 2);
    EXPECT_EQ(m.HighlightedItem, 76);
    EXPECT_TRUE(m.Lbl[76].Visible);
    EXPECT_TRUE(m.Shape1.Visible);
}

TEST_F(MenuInput, KeysForTheToolbar) {
    frmQMenu &m = captions({"One"});
    m.Form_KeyDown(key::Left, 0);
    m.Form_KeyDown(key::Right, 0);
    m.Form_KeyDown(key::F5, 0);
    // Left and Right are handed to the toolbar as key codes 37 and 39, and F5 asks it to refresh
    // the open key.
    EXPECT_EQ(toolbar, (QStringList{"Key 37", "Key 39", "Refresh F2"}));
    m.Form_KeyDown(key::Escape, 0);
    EXPECT_EQ(toolbar.last(), QStringLiteral("ResetMenu"));
    // Escape resets the menu through the toolbar, which also stops the focus timer and hides the
    // window.
    EXPECT_FALSE(m.Timer1.Enabled());
    EXPECT_FALSE(m.Visible());
}

// The monotonic clock is fixed at 100 for this test and released at the end. Each timer tick is
// driven by hand.
TEST_F(MenuInput, FocusTimerClosesTheMenuWhenAnotherWindowIsActive) {
    frmQMenu &m = captions({"One", "Two"});
    double now = 100;
    platform::setMonotonicClockForTest([&] { return now; });
    // The toolbar active: the menu stays.
    toolbarWindow.show();
    // While the toolbar window is active, a tick leaves the menu open.
    platform::requestActivation(&toolbarWindow);
    m.Timer1_Timer();
    EXPECT_TRUE(toolbar.isEmpty());
    // Another window active, but a pop-up menu of ours over the menu: it stays.
    QWidget other;
    // Another window is active, but a visible QMenu of this process sits over the menu, so the
    // tick still keeps the menu open; once it closes, the next tick resets.
    other.show();
    platform::requestActivation(&other);
    QMenu pop;
    pop.addAction(QStringLiteral("x"));
    pop.popup(QPoint(0, 0));
    m.Timer1_Timer();
    EXPECT_TRUE(toolbar.isEmpty());
    pop.close();
    m.Timer1_Timer();
    EXPECT_EQ(toolbar, QStringList{"ResetMenu"});
    platform::setMonotonicClockForTest(nullptr);
}

// A left release on an item first resets the menu through the toolbar, then starts the item. The
// launch is seen by the XDG sandbox.
TEST_F(MenuInput, LeftClickStartsTheItemAfterClosingTheMenu) {
    kvtest::XdgSandbox &sandbox = kvtest::XdgSandbox::instance();
    sandbox.clearLaunches();
    const QString program = sandbox.makeProgram(folder.path("bin"), QStringLiteral("kvitem"));
    fs::makeFolder(folder.path("docs"));
    folder.write("docs/a*b.txt", "x");
    const QVector<MenuRecord> items = {
        {"Program", {}, program},
        {"Folder", {}, folder.path("docs") + QStringLiteral("/*.*/X")},
        {"Star", {}, folder.path("docs/a*b.txt")},
        {"Empty", {}, {}},
    };
    const QString file = menu(QStringLiteral("BMENU002.MNU"), items);
    struct Case {
        int item;
        QString program;
        QStringList arguments;
    };
    const Case cases[] = {
        {1, "kvitem", {}},
        // A folder entry shown unexpanded opens its folder.
        {2, "kvfiles", {folder.path("docs")}},
        // A file whose name holds "*" is started as it stands.
        {3, "kvtext", {folder.path("docs/a*b.txt")}},
    };
    for (const Case &c : cases) {
        frmQMenu &m = open(QStringLiteral("F2"), file);
        toolbar.clear();
        m.Form_MouseMove(0, 0, 50, float(m.Lbl[c.item].Top));
        m.Form_MouseUp(1, 0, 50, float(m.Lbl[c.item].Top));
        EXPECT_EQ(toolbar, QStringList{"ResetMenu"});
        const auto launch = sandbox.waitForLaunch();
        ASSERT_TRUE(launch.has_value()) << c.item;
        EXPECT_EQ(launch->program, c.program);
        QStringList args = launch->arguments;
        // Trailing slashes are trimmed before comparing arguments; the size > 1 check keeps a lone
        // "/" whole.
        for (QString &a : args)
            while (a.endsWith(u'/') && a.size() > 1)
                a.chop(1);
        EXPECT_EQ(args, c.arguments);
    }
    frmQMenu &m = open(QStringLiteral("F2"), file);
    // An item with an empty command shows this message when Enter is pressed, instead of starting
    // anything.
    ui.expectMsgBox(
        QStringLiteral("Empty string in the File Field. Check your entries in the Customize page."));
    m.Form_MouseMove(0, 0, 50, float(m.Lbl[4].Top));
    m.Form_KeyPress(key::Return);
    // Released away from every item, or on nothing highlighted: nothing starts.
    open(QStringLiteral("F2"), file);
    // Reopening clears the previous showing's highlight. A release with nothing highlighted starts
    // nothing, and the check on launches confirms it.
    EXPECT_FALSE(m.Shape1.Visible) << "a reopened menu shows the highlight of its last showing";
    m.Form_MouseUp(1, 0, 50, float(m.Lbl[1].Top));
    EXPECT_TRUE(sandbox.launches().isEmpty());
}

// The same item is clicked on six openings, reached in three ways. Every click must give its own
// launch, with none left over at the end.
TEST_F(MenuInput, TheSameItemStartsAgainEachTimeTheMenuOpensAgain) {
    // The menu opened again and again, the same item clicked each time: the
    // pointer moved onto it, rested there while the menu opened (no event
    // before the press), or left the menu and came back to the same place
    // (its coming reported, no move). Each click starts a process of its
    // own, however quickly the last one came.
    kvtest::XdgSandbox &sandbox = kvtest::XdgSandbox::instance();
    sandbox.clearLaunches();
    const QString program = sandbox.makeProgram(folder.path("bin"), QStringLiteral("kvagain"));
    const QString file = menu(QStringLiteral("BMENU002.MNU"), {{"Again", {}, program}});
    enum class Before { Move, Nothing, AwayAndBack };
    int starts = 0;
    for (const Before before : {Before::Move, Before::Move, Before::Nothing, Before::Nothing,
                                Before::AwayAndBack, Before::AwayAndBack}) {
        SCOPED_TRACE(testing::Message() << "start " << starts + 1 << ", before " << int(before));
        frmQMenu &m = open(QStringLiteral("F2"), file);
        // The point is 500 twips across and halfway down label 1, shifted by the frame, in pixels.
        const QPointF at(frmQMenu::FramePx + platform::twipsToPxX(500),
                         frmQMenu::FramePx + platform::twipsToPxY(m.Lbl[1].Top + m.Lbl[1].Height / 2));
        const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, at, m.mapToGlobal(at), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&m, &e);
        };
        if (before == Before::Move)
            send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        if (before == Before::AwayAndBack) {
            send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
            ASSERT_EQ(m.HighlightedItem, 1);
            // The focus timer finds the pointer off the menu: no highlight.
            platform::requestActivation(&m);
            // With the cursor far off the window, a tick finds the pointer outside, so the
            // highlight clears and PointerLeft becomes 1. The cursor override is then removed.
            Korvane2::setCursorPosForTest(QPoint(-500, 3000));
            m.Timer1_Timer();
            Korvane2::setCursorPosForTest(std::nullopt);
            ASSERT_EQ(m.HighlightedItem, 0);
            ASSERT_EQ(m.PointerLeft, 1);
            // An Enter event at the item, with no move, is enough to bring back the highlight for
            // the click that follows.
            QEnterEvent e(at, at, m.mapToGlobal(at));
            QCoreApplication::sendEvent(&m, &e);
            EXPECT_EQ(m.HighlightedItem, 1);
        }
        toolbar.clear();
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(toolbar, QStringList{"ResetMenu"});
        const auto launch = sandbox.waitForLaunch();
        ASSERT_TRUE(launch.has_value());
        EXPECT_EQ(launch->program, QStringLiteral("kvagain"));
        ++starts;
    }
    // After six clicks, six launches have been taken and none remain.
    EXPECT_TRUE(sandbox.launches().isEmpty());
}

// The program's pop-up is shown when option 19 and Ctrl differ, and not when both are set or both
// unset.
TEST_F(MenuInput, RightClickChoosesTheItemMenu) {
    struct Case {
        bool option19, ctrl, programMenu;
    };
    const Case cases[] = {
        {false, false, false}, {false, true, true}, {true, false, true}, {true, true, false}};
    // An item listed from a special folder: an image-list number for icon.
    const QVector<MenuRecord> items = {
        {"A&B", QStringLiteral("12"), QStringLiteral("CSIDL_CONTROLS\\Display")}};
    // Option 19 is set before each opening, so the row's value holds when the release is handled.
    for (const Case &c : cases) {
        Korvane2::SetOption(19, c.option19);
        frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), items));
        popup.shown = 0;
        m.Form_MouseMove(0, 0, 50, float(m.Lbl[1].Top));
        m.Form_MouseUp(2, c.ctrl ? platform::shift::Ctrl : 0, 50, float(m.Lbl[1].Top));
        EXPECT_EQ(popup.shown, c.programMenu ? 1 : 0) << c.option19 << c.ctrl;
        EXPECT_TRUE(m.HighlightHeld);
        const kv::Globals &g = kv::G();
        EXPECT_EQ(g.ContextKey, QStringLiteral("F2"));
        // Record 2 is the first item after the "Button" record.
        EXPECT_EQ(g.ContextRecord, 2);
        // A listed special-folder item is named by its folder and title.
        EXPECT_EQ(g.ContextFileExe, c.programMenu ? QStringLiteral("CSIDL_CONTROLS\\Display\\A&B")
                                                  : QStringLiteral("CSIDL_CONTROLS\\Display"));
        EXPECT_EQ(g.ContextTitle, QStringLiteral("A&B"));
    }
    // The main menu always shows the program's menu; a disabled item none.
    kv::G().FullScreen = kv::False;
    // In the main menu a right-click shows the program's pop-up for item 1 but not for the
    // disabled "Normal", so the count ends at 1.
    frmQMenu &m = mainMenu();
    popup.shown = 0;
    m.Form_MouseMove(0, 0, 50, float(m.Lbl[1].Top));
    m.Form_MouseUp(2, 0, 50, float(m.Lbl[1].Top));
    m.Form_MouseMove(0, 0, 50, float(m.Lbl[6].Top)); // "Normal", disabled
    m.Form_MouseUp(2, 0, 50, float(m.Lbl[6].Top));
    EXPECT_EQ(popup.shown, 1);
}

// Enter on each main-menu item in the given full-screen and auto-hide state. Each row lists the
// toolbar and layout calls expected and the FullScreen value afterwards.
TEST_F(MenuInput, MainMenuCommands) {
    struct Case {
        int item;
        int16_t fullScreen, autoHide;
        QStringList toolbarCalls, layoutCalls;
        int16_t fullScreenAfter;
    };
    const Case cases[] = {
        {2, 0, 0, {"ResetMenu"}, {"InitNewButtons"}, 0},
        {3, 0, 0, {"ResetMenu", "Remove Q1"}, {}, 0},
        {6, 0, 0, {}, {}, 0}, // Normal is disabled outside full screen: Enter does nothing
        {6, -1, 0, {"ResetMenu", "Remove Q1"}, {"Restore"}, 0},
        {7, 0, 0, {"ResetMenu", "Remove Q1"}, {"Maximize"}, -1},
        {8, 0, 0, {"ResetMenu", "Minimize"}, {}, 0},
        {8, 0, -1, {}, {}, 0}, // Minimize is disabled with Auto Hide
        {9, 0, 0, {"ResetMenu", "Exit"}, {}, 0},
    };
    for (const Case &c : cases) {
        kv::G().FullScreen = c.fullScreen;
        kv::G().AutoHide = c.autoHide;
        // Option 8 is switched on before every row, so the row for item 7 can show that Maximize
        // turns option 14 on and option 8 off.
        Korvane2::SetOption(8, true);
        frmQMenu &m = mainMenu();
        toolbar.clear();
        layout.calls.clear();
        m.Form_MouseMove(0, 0, 50, float(m.Lbl[c.item].Top));
        m.Form_KeyPress(key::Return);
        EXPECT_EQ(toolbar, c.toolbarCalls) << c.item;
        EXPECT_EQ(layout.calls, c.layoutCalls) << c.item;
        EXPECT_EQ(kv::G().FullScreen, c.fullScreenAfter) << c.item;
        // When a command runs, the reset clears the highlight. A disabled item does nothing and
        // keeps its highlight.
        EXPECT_EQ(m.HighlightedItem, c.toolbarCalls.isEmpty() ? c.item : 0) << c.item;
        if (c.item == 7) {
            EXPECT_TRUE(Korvane2::OptionOn(14));
            EXPECT_FALSE(Korvane2::OptionOn(8));
        }
    }
    // Help without a help file.
    kv::G().FullScreen = kv::G().AutoHide = 0;
    // Help (item 4) with no help file in the folder shows this message, and its style includes the
    // critical flag.
    frmQMenu &m = mainMenu();
    ui.expectMsgBox(QStringLiteral("Korvane help file was not found in Korvane folder."));
    m.Form_MouseMove(0, 0, 50, float(m.Lbl[4].Top));
    m.Form_KeyPress(key::Return);
    EXPECT_EQ(ui.shownBoxes.last().style & platform::mb::Critical, platform::mb::Critical);
}

// Input forwarded from the toolbar — a letter, a key code, a move — each clears ToolbarMouseHeld
// and is handled like the menu's own input.
TEST_F(MenuInput, HandedOnInputTakesTheFocusAndClearsTheHeldButton) {
    frmQMenu &m = captions({"Paint", "Notes"});
    kv::G().ToolbarMouseHeld = kv::True;
    m.xKeyPress('n');
    EXPECT_EQ(kv::G().ToolbarMouseHeld, 0);
    EXPECT_EQ(m.HighlightedItem, 2);
    kv::G().ToolbarMouseHeld = kv::True;
    m.ActivateKeyDown(key::Down); // from no position: the first item
    EXPECT_EQ(kv::G().ToolbarMouseHeld, 0);
    EXPECT_EQ(m.HighlightedItem, 1);
    m.xMouseMove(float(m.Lbl[2].Top));
    EXPECT_EQ(m.HighlightedItem, 2);
}

// PointerLeft from an earlier tick does not block Enter after a letter. The item reached by the
// letter starts, and its empty command shows the message, then the menu resets.
TEST_F(MenuInput, EnterRightAfterALetterStartsTheItemWhereverThePointerIs) {
    frmQMenu &m = open(QStringLiteral("F2"),
                       menu(QStringLiteral("BMENU002.MNU"), {{"Paint", {}, {}}, {"Notes", {}, {}}}));
    // The focus timer last found the pointer elsewhere; the keys come
    // before its next tick.
    m.PointerLeft = 1;
    m.Form_KeyDown(platform::keyCodeOf(Qt::Key_N), 0);
    m.Form_KeyPress('n');
    EXPECT_EQ(m.HighlightedItem, 2);
    ui.expectMsgBox(
        QStringLiteral("Empty string in the File Field. Check your entries in the Customize page."));
    m.Form_KeyDown(key::Return, 0);
    m.Form_KeyPress(key::Return);
    EXPECT_EQ(toolbar, QStringList{"ResetMenu"});
}

TEST_F(MenuInput, AnItemReachedInOneMotionTakesTheClick) {
    // The main menu opened by a click took the focus; while the pointer
    // stayed on the toolbar the focus timer found it outside. Then one
    // motion brings it onto Minimize (item 8), and the click follows.
    kv::G().FullScreen = kv::G().AutoHide = 0;
    // With FullScreen and AutoHide off and option 8 on, Minimize (item 8) is enabled, so a click
    // on it should reset and then minimize.
    Korvane2::SetOption(8, true);
    frmQMenu &m = mainMenu();
    m.PointerLeft = 1;
    toolbar.clear();
    const QPointF at(frmQMenu::FramePx + platform::twipsToPxX(500),
                     frmQMenu::FramePx + platform::twipsToPxY(m.Lbl[8].Top + m.Lbl[8].Height / 2));
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, m.mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&m, &e);
    };
    // A single move onto item 8 clears the stale PointerLeft and highlights the item, so the press
    // and release that follow start Minimize.
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(m.HighlightedItem, 8);
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(toolbar, QStringList({"ResetMenu", "Minimize"}));
}

TEST_F(MenuInput, AClickTakesTheItemUnderItWhateverCameBefore) {
    // The button's tip stood over the menu; the pointer jumped onto it and
    // the tip went away, so the menu saw an Enter and no move, or nothing
    // at all before the click.
    kv::G().FullScreen = kv::G().AutoHide = 0;
    Korvane2::SetOption(8, true);
    // A click takes the item under it whether the menu got an Enter and no move or no event at
    // all. Both paths reset and minimize.
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "an Enter and no move" : "no event before the click");
        frmQMenu &m = mainMenu();
        m.PointerLeft = 1;
        toolbar.clear();
        const QPointF at(frmQMenu::FramePx + platform::twipsToPxX(500),
                         frmQMenu::FramePx + platform::twipsToPxY(m.Lbl[8].Top + m.Lbl[8].Height / 2));
        if (enter) {
            QEnterEvent e(at, at, m.mapToGlobal(at));
            QCoreApplication::sendEvent(&m, &e);
            // The item under the pointer shows the highlight at once.
            EXPECT_EQ(m.HighlightedItem, 8);
            EXPECT_TRUE(m.Shape1.Visible);
        }
        for (const auto &[type, held] :
             {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
              std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons()}}) {
            QMouseEvent e(type, at, m.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&m, &e);
        }
        EXPECT_EQ(toolbar, QStringList({"ResetMenu", "Minimize"}));
    }
}
