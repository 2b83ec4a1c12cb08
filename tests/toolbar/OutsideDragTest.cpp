// Drags from other programs while they hover the toolbar, and the page
// title proposed for a dropped web link: window captions, the bookmark
// file and the bookmarks-window test with its answer kept for the run.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/Globals.h"
#include "app/Korvane2_web.h"
#include "app/WebLinkRequest.h"
#include "platform/DoEvents.h"
#include "platform/Registry.h"
#include "platform/ShellExecute.h"
#include "platform/X11Windows.h"
#include "tests/support/FakeDesktop.h"
#include "toolbar/PageTitle.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

using W = platform::ClientWindow;
using kvtest::FakeDesktop;

// Installs itself as the platform registry for its whole lifetime and clears that global pointer
// on destruction, so no later test reaches a destroyed store. The empty path passed to
// FileRegistry leaves it holding only what `load` later puts in it.
struct RegistryStore : platform::FileRegistry {
    RegistryStore() : FileRegistry(QString()) { platform::setRegistry(this); }
    ~RegistryStore() override { platform::setRegistry(nullptr); }
};

// With this registry text loaded, the first bookmarks-window test settles NetscapeState at 1
// without asking the shell, as the first case of TheBrowserIsAskedUntilItSettles shows.
const QByteArray NavigatorKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Netscape Navigator]\n@=4.7\n";

} // namespace

// Drives proposePageTitle straight from a table, so no windows, registry or shell are involved.
// Each case checks four things: the title, whether the drag source is forgotten, how many passes
// the search made over the windows, and how many bookmarks-window tests it ran. For example,
// source 7 captioned "Page - Browser" yields "Page ": the text before the last hyphen, with its
// trailing space kept and no pass made.
TEST(PageTitle, FromTheSourceTheBookmarksOrTheDesktop) {
    struct Case {
        const char *name;
        QList<W> windows; // topmost first
        quint32 source;
        bool netscape;
        QSet<quint32> bookmarkWindows; // the windows the bookmarks test takes
        QString bookmark;              // the bookmark file's title
        QString title;
        bool forget;
        // Passes over the window list. It stays 0 when the source's own caption or the bookmark
        // file already gives the title.
        int passes;
        int bookmarkTests; // bookmarks-window tests made
    };
    // The own window, id 1, is never taken as the source. In the fifth case the search falls
    // through to window 8 in one pass and forgets the source. In the empty-caption case the search
    // also runs, but the source is kept.
    const Case cases[] = {
        {"source caption", {{7, "Page - Browser"}}, 7, false, {}, "", "Page ", false, 0, 0},
        {"two hyphens: before the last", {{7, "A - B - Firefox"}}, 7, false, {}, "", "A - B ", false, 0, 0},
        {"only a leading hyphen", {{7, "- Browser"}}, 7, false, {}, "", "", false, 0, 0},
        {"no hyphen: the whole caption, source forgotten",
         {{7, "Just a title"}},
         7,
         false,
         {},
         "",
         "Just a title",
         true,
         0,
         0},
        {"our own window is never the source",
         {{1, "Korvane - x"}, {8, "Doc - Firefox"}},
         1,
         false,
         {},
         "",
         "Doc ",
         true,
         1,
         0},
        {"an owned source is skipped",
         {{7, "Save - Dialog", true, true}, {8, "Page - xterm"}},
         7,
         false,
         {},
         "",
         "Page ",
         true,
         2,
         0},
        {"an empty source caption: the search, source kept",
         {{7, ""}, {8, "Page - xterm"}},
         7,
         false,
         {},
         "",
         "Page ",
         false,
         2,
         0},
        {"browsers before other windows",
         {{5, "Edit - vim"}, {6, "News - Chromium"}},
         0,
         false,
         {},
         "",
         "News ",
         true,
         1,
         0},
        {"hidden and minimised windows skipped",
         {{5, "A - Firefox", false}, {6, "B - Firefox", true, false, true}, {7, "C - term"}},
         0,
         false,
         {},
         "",
         "C ",
         true,
         2,
         0},
        {"nothing with a hyphen", {{5, "Terminal"}, {6, "Korvane"}}, 0, false, {}, "", "", true, 2, 0},
        // The bookmark file.
        {"a bookmarks source: the bookmark title",
         {{7, "Bookmarks for Ann - Library"}},
         7,
         false,
         {},
         "Saved page",
         "Saved page",
         false,
         0,
         0},
        {"a bookmarks source the file has no title for",
         {{7, "My Bookmarks - Library"}},
         7,
         false,
         {},
         "",
         "My Bookmarks ",
         false,
         0,
         0},
        {"a Netscape bookmarks caption is read as a caption",
         {{7, "Bookmarks - Netscape"}},
         7,
         false,
         {},
         "Saved page",
         "Bookmarks ",
         false,
         0,
         0},
        {"a Netscape browser: its bookmarks window below a browser's wins",
         {{5, "News - Firefox"}, {6, "Bookmarks"}},
         0,
         true,
         {6},
         "Saved page",
         "Saved page",
         true,
         1,
         1},
        {"another browser: the first browser caption wins",
         {{5, "News - Firefox"}, {6, "Bookmarks"}},
         0,
         false,
         {6},
         "Saved page",
         "News ",
         true,
         1,
         0},
        {"a Netscape browser and nothing anywhere: three passes, one test",
         {{5, "Bookmarks"}, {6, "Terminal"}},
         0,
         true,
         {},
         "Saved page",
         "",
         true,
         3,
         1},
        {"another browser and nothing anywhere: two passes",
         {{5, "Bookmarks"}, {6, "Terminal"}},
         0,
         false,
         {},
         "Saved page",
         "",
         true,
         2,
         1},
        {"a bookmarks window without a title: the search goes on",
         {{5, "Bookmarks"}, {6, "Page - Firefox"}},
         0,
         false,
         {5},
         "",
         "Page ",
         true,
         1,
         1},
        {"only the first bookmarks caption is tested",
         {{5, "Bookmarks A"}, {6, "Bookmarks B"}},
         0,
         false,
         {6},
         "Saved page",
         "",
         true,
         2,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int tests = 0;
        // Built fresh for each case; the two callbacks below read the case and the counter by
        // reference.
        kvtoolbar::TitleSources in;
        in.windows = c.windows;
        in.source = c.source;
        // Window 1 stands for the program's own window in every case. This is why the case with
        // source 1 is skipped.
        in.own = {1};
        in.netscapeBrowser = c.netscape;
        in.bookmarkTitle = [&c] { return c.bookmark; };
        // Counts every call, so the table can prove how often the test ran. For example, the last
        // case has two captions starting "Bookmarks", but only the first is tested, so the count
        // is 1.
        in.isBookmarksWindow = [&](quint32 w) {
            ++tests;
            return c.bookmarkWindows.contains(w);
        };
        const kvtoolbar::ProposedTitle t = kvtoolbar::proposePageTitle(in);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.forgetSource, c.forget);
        EXPECT_EQ(t.passes, c.passes);
        EXPECT_EQ(tests, c.bookmarkTests);
    }
}

// ---- the bookmarks-window test ----------------------------------------------------

class BookmarksWindow : public kvtest::MenuModeFixture {
  protected:
    // Answers the shell's find-program query by writing htmlProgram into `program`. It returns
    // NoAssociation when htmlProgram is empty and Started otherwise.
    BookmarksWindow() {
        shell.onFind = [this](const QString &, QString &program) {
            program = htmlProgram;
            return htmlProgram.isEmpty() ? int(platform::se::NoAssociation) : int(platform::se::Started);
        };
        // Window 9's caption contains "Netscape", and its flags match the minimised case of
        // OnlyAnotherUnownedNetscapeWindowCounts. With it present, window 5 can count as a
        // bookmarks window.
        desktop.windows = {{5, "Bookmarks"}, {9, "Netscape Communicator", false, false, true}};
    }
    FakeDesktop desktop;
    RegistryStore registry;
    platform::ShellDouble shell;
    QString htmlProgram;
};

// Each case starts unsettled and calls IsBookmarksWindow twice. The state must already hold after
// the first call. The asked count shows which answers are cached and which are asked again.
TEST_F(BookmarksWindow, TheBrowserIsAskedUntilItSettles) {
    struct Case {
        const char *name;
        QByteArray registry;
        QString htmlProgram;
        int state;   // NetscapeState after each test
        bool answer; // the window counts as a bookmarks window
        int asked;   // HTML-program questions after two tests
    };
    // Trace of the second case: the first call asks the shell once, finds a non-Netscape program
    // and stores 2. The second call sees 2 and asks nothing, so asked is 1. When the program is
    // Netscape's, or nothing opens pages, the state stays 0 and both calls ask, giving 2.
    const Case cases[] = {
        {"Netscape's key", NavigatorKey, "/usr/bin/firefox", 1, true, 0},
        {"another browser opens web pages", "", "/usr/bin/firefox", 2, false, 1},
        {"Netscape opens web pages", "", "/opt/netscape/netscape", 0, true, 2},
        {"nothing opens web pages", "", "", 0, true, 2},
    };
    frmToolbar &tb = build(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, the state settled by the previous case would skip the questions and
        // hide what this case does.
        kv::G().NetscapeState = 0;
        registry.load(c.registry);
        htmlProgram = c.htmlProgram;
        // Cleared per case so the size check below counts only this case's questions.
        shell.asked.clear();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(tb.IsBookmarksWindow(5) != 0, c.answer);
            EXPECT_EQ(kv::G().NetscapeState, c.state);
        }
        EXPECT_EQ(shell.asked.size(), c.asked);
        // Each question names a file ending in temphtml.htm, whichever program answers.
        for (const QString &f : shell.asked)
            EXPECT_TRUE(f.endsWith(QStringLiteral("/temphtml.htm"))) << f.toStdString();
    }
}

// The registry marks Netscape as the browser for every case, so only window 9's caption,
// visibility and ownership decide the answer. Window 5 is the one tested each time.
TEST_F(BookmarksWindow, OnlyAnotherUnownedNetscapeWindowCounts) {
    registry.load(NavigatorKey);
    frmToolbar &tb = build(1);
    struct Case {
        const char *name;
        QList<W> windows;
        bool answer;
    };
    const Case cases[] = {
        {"a minimised Netscape window", {{5, "Bookmarks"}, {9, "netscape", false, false, true}}, true},
        {"the window itself", {{5, "Bookmarks - Netscape"}}, false},
        {"an owned Netscape window", {{5, "Bookmarks"}, {9, "Netscape", true, true}}, false},
        {"a hidden Netscape window", {{5, "Bookmarks"}, {9, "Netscape", false}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The desktop list is replaced whole for each case, so no window carries over between
        // cases.
        desktop.windows = c.windows;
        EXPECT_EQ(tb.IsBookmarksWindow(5) != 0, c.answer);
    }
}

// doEventsCount must stay 0 while the title is found, even though the shell is asked.
TEST_F(BookmarksWindow, TheTitleOfADropRunsNoPendingEvents) {
    // The drag's source waits while the title is found: the questions to
    // the shell run no events, and the source is used up.
    frmToolbar &tb = build(1);
    htmlProgram = QStringLiteral("/usr/bin/firefox");
    kv::G().DragSourceKnown = kv::True;
    // The source is given as a window id in string form. The title search uses it up: afterwards
    // the flag is False and the id reads as 0.
    kv::G().DragSourceWindow = QStringLiteral("77");
    // Ids far above the offscreen platform's own window numbers.
    desktop.windows = {{90005, "Bookmarks"}, {90006, "Page - Browser"}};
    // Zeroes the count so the check below covers only the WindowTitle call.
    platform::resetDoEventsCount();
    // Window 90005 is captioned "Bookmarks" and is tested. The firefox answer makes it not count,
    // so the title comes from 90006's caption, cut before its last hyphen.
    EXPECT_EQ(tb.WindowTitle(QStringLiteral("http://example.org/")), QStringLiteral("Page "));
    EXPECT_FALSE(shell.asked.isEmpty());
    EXPECT_EQ(platform::doEventsCount(), 0);
    EXPECT_EQ(kv::G().DragSourceKnown, kv::False);
    EXPECT_EQ(kv::G().DragSourceWindow.toUInt(), 0u);
    // State 2 shows the shell was asked and found a non-Netscape program.
    EXPECT_EQ(kv::G().NetscapeState, 2);
}

// ---- drags hovering the strips ------------------------------------------------------

class OutsideDrag : public kvtest::MenuModeFixture {
  protected:
    // A drag of `data` moving over the strip at x (pixels in the strip).
    static bool hover(frmToolbar &tb, QWidget *strip, int x, const QMimeData &data) {
        // Builds a move event at y 4 on the strip with copy and move allowed.
        QDragMoveEvent e(QPoint(x, 4), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        // Qt events start out accepted. Ignoring first means isAccepted reports only what
        // stripDragEvent decided. stripDragEvent's return value is checked separately: it says the
        // strip handled the event.
        e.ignore();
        EXPECT_TRUE(tb.stripDragEvent(strip == tb.picSingleButton, &e));
        return e.isAccepted();
    }
    static int buttonX(frmToolbar &tb, int n) {
        // Takes the button's centre, Left plus half its Width in twips, and converts it to strip
        // pixels.
        return platform::twipsToPxX(tb.lblButton[n].Left + tb.lblButton[n].Width / 2);
    }
    // A local file URL for the menu file, i.e. data the strips treat as files. Each call makes a
    // new object, and the temporary lives until the end of the expression that passes it to hover.
    std::unique_ptr<QMimeData> filesData() {
        auto d = std::make_unique<QMimeData>();
        d->setUrls({QUrl::fromLocalFile(folder.path(QStringLiteral("Menus/BMENU001.MNU")))});
        return d;
    }
};

// Button 3 takes the drag and opens its menu on the next Timer2 tick. The main menu's button, 1,
// takes nothing and closes the menu already open.
TEST_F(OutsideDrag, HoveringAMenuButtonOpensItsMenuButNeverTheMainMenus) {
    frmToolbar &tb = build(3);
    struct Case {
        const char *name;
        int button;
        bool opens; // and takes the drop: the main menu's button takes none
    };
    const Case cases[] = {{"button 3", 3, true}, {"the main menu's button", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opening menu 2 first lets the main-menu case show that hovering its button closes a menu
        // that is already open.
        open(tb, 2);
        // Cleared so the size check counts only what Timer2 shows.
        fake.shown.clear();
        pointAt(tb, c.button);
        EXPECT_EQ(hover(tb, tb.picToolbar, buttonX(tb, c.button), *filesData()), c.opens);
        EXPECT_EQ(kv::G().DragOverToolbar != 0, c.opens);
        EXPECT_EQ(tb.MenuMode != 0, c.opens);
        if (!c.opens) {
            EXPECT_FALSE(fake.m_visible); // the open menu closed
        }
        // Showing is deferred to Timer2. Hovering only sets MenuMode and DragOverToolbar, or, for
        // button 1, hides the open menu.
        tb.Timer2.fire();
        EXPECT_EQ(fake.m_visible, c.opens);
        EXPECT_EQ(fake.shown.size(), c.opens ? 1 : 0);
        if (c.opens) {
            // The shown menu is tagged with the hovered button's number, and its shown record
            // begins with that button's prefix.
            EXPECT_EQ(fake.m_tag, QStringLiteral("3"));
            EXPECT_TRUE(fake.shown.front().startsWith(QStringLiteral("F3|")));
        }
        // Leaves no menu or menu mode for the next case.
        tb.ResetMenu();
    }
}

TEST_F(OutsideDrag, MovingOnToTheSingleButtonsClosesTheMenu) {
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("One"), QStringLiteral("icon.png"),
           QStringLiteral("/bin/true"));
    frmToolbar &tb = build(3);
    pointAt(tb, 3);
    ASSERT_TRUE(hover(tb, tb.picToolbar, buttonX(tb, 3), *filesData()));
    tb.Timer2.fire();
    ASSERT_TRUE(fake.m_visible);
    // The midpoint of single button 1's left and right edges, converted from twips to pixels.
    const int x = platform::twipsToPxX((tb.SingleButtonLeft[1] + tb.SingleButtonRight[1]) / 2.0);
    ASSERT_TRUE(hover(tb, tb.picSingleButton, x, *filesData()));
    EXPECT_EQ(kv::G().DragOverToolbar, kv::False);
    EXPECT_FALSE(fake.m_visible);
    // A drag over the single-button strip still moves CurSingleButton, while it clears
    // DragOverToolbar and hides the menu.
    EXPECT_EQ(tb.CurSingleButton, 1); // the hit test follows the drag
}

TEST_F(OutsideDrag, OtherDataOpensNothing) {
    frmToolbar &tb = build(3);
    pointAt(tb, 3);
    QMimeData picture;
    picture.setImageData(QImage(2, 2, QImage::Format_RGB32));
    EXPECT_FALSE(hover(tb, tb.picToolbar, buttonX(tb, 3), picture));
    // Image data marks drops as disabled, and this is what makes the later files drag fail too.
    EXPECT_EQ(kv::G().DropsDisabled, kv::True);
    EXPECT_EQ(kv::G().DragOverToolbar, kv::False);
    EXPECT_EQ(tb.MenuMode, 0);
    // Refused until the buttons are up, even for files.
    EXPECT_FALSE(hover(tb, tb.picToolbar, buttonX(tb, 3), *filesData()));
    EXPECT_EQ(tb.MenuMode, 0);
}

// The hook counts links taken from the pending slot. The menu must close at the drop itself, while
// the link is counted only after the event loop has run.
TEST_F(OutsideDrag, ALinkDroppedOnTheButtonClosesTheMenuItOpened) {
    int links = 0;
    frmToolbar::webLinkDialog() = [&links](bool) {
        links += kv::takePendingWebLink() ? 1 : 0;
        return QString();
    };
    frmToolbar &tb = build(3);
    pointAt(tb, 3);
    ASSERT_TRUE(hover(tb, tb.picToolbar, buttonX(tb, 3), *filesData()));
    tb.Timer2.fire();
    ASSERT_TRUE(fake.m_visible);
    QMimeData link;
    link.setText(QStringLiteral("https://example.org/"));
    QDropEvent e(QPointF(buttonX(tb, 3), 4), Qt::CopyAction, &link, Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(tb.stripDragEvent(false, &e));
    EXPECT_FALSE(fake.m_visible);
    EXPECT_EQ(kv::G().DragOverToolbar, kv::False);
    // Lets any posted work run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(links, 1);
    // The hook is static and captures this test's local counter, so it must be cleared before the
    // test returns.
    frmToolbar::webLinkDialog() = nullptr;
}

// ---- the window a dragged link came from --------------------------------------------

class DragSource : public OutsideDrag {
  protected:
    // Neither caption has a hyphen, so, as in the no-hyphen case of the title table, the whole
    // caption is the proposed title.
    DragSource() {
        desktop.windows = {{90007, "LinkSrc"}, {90008, "Other"}};
        // Collects each pending link, so dropOnSingles can tell whether exactly one was made.
        frmToolbar::webLinkDialog() = [this](bool) {
            if (const auto r = kv::takePendingWebLink())
                links << *r;
            return QString();
        };
    }
    // The hook captures this fixture, so it is cleared before the fixture goes away.
    ~DragSource() override { frmToolbar::webLinkDialog() = nullptr; }
    frmToolbar &buildWithSingles() {
        // Two single-button files give the strip buttons 1 and 2, so a drop can land in front of
        // either.
        for (const char *name : {"BMENU001.BTN", "BMENU002.BTN"})
            single(QString::fromLatin1(name), QStringLiteral("One"), QStringLiteral("icon.png"),
                   QStringLiteral("/bin/true"));
        return build(3);
    }
    static int singleX(frmToolbar &tb, int n) {
        return platform::twipsToPxX((tb.SingleButtonLeft[n] + tb.SingleButtonRight[n]) / 2.0);
    }
    // The drop of a drag of `data` on the single buttons at x; the link it
    // leaves, once the event loop has run.
    std::optional<kv::WebLinkRequest> dropOnSingles(frmToolbar &tb, int x, const QMimeData &data) {
        // Cleared so that only this drop's link is counted. Zero links, or more than one, yields
        // nullopt.
        links.clear();
        QDropEvent e(QPointF(x, 4), Qt::CopyAction | Qt::LinkAction, &data, Qt::NoButton, Qt::NoModifier);
        EXPECT_TRUE(tb.stripDragEvent(true, &e));
        // The link reaches the hook only after the event loop runs, so links is read after this.
        QCoreApplication::processEvents();
        if (links.size() != 1)
            return std::nullopt;
        return links.front();
    }
    FakeDesktop desktop;
    QList<kv::WebLinkRequest> links;
};

TEST_F(DragSource, ALinkHeldStillOverTheSingleButtonsIsTitledByItsWindow) {
    // A drag sends a position only when the pointer moves: zone ticks come
    // between the last hover and the drop. The window that was active at
    // the first hover titles the link, in front of a button and after the
    // last, twice each; also after the drag crossed the menu buttons,
    // which made the toolbar the active window.
    frmToolbar &tb = buildWithSingles();
    using Target = kv::WebLinkRequest::Target;
    struct Case {
        const char *name;
        int x; // in the strip
        bool acrossMenuButtons;
        Target target;
    };
    // x 1 lies left of every single button, in the strip's margin, so the drop asks for a new
    // button rather than an existing one.
    const Case cases[] = {
        {"in front of button 1", singleX(tb, 1), false, Target::SingleButton},
        {"after the last, in the strip's margin", 1, false, Target::NewSingleButton},
        {"across the menu buttons, then in front of button 2", singleX(tb, 2), true, Target::SingleButton},
    };
    for (const Case &c : cases) {
        // A second round runs after the first drop has used up the source. It shows that a new
        // hover records the source again.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << ", drop " << round);
            // The link's program is active when the first hover comes, and that hover is the
            // moment the window is taken.
            desktop.active = 90007;
            QMimeData link;
            link.setText(QStringLiteral("https://example.org/page"));
            // Crossing the menu buttons makes the toolbar the active window and ticks Timer1. The
            // title must still come from the window recorded earlier, not from the toolbar.
            if (c.acrossMenuButtons) {
                pointAt(tb, 3);
                ASSERT_TRUE(hover(tb, tb.picToolbar, buttonX(tb, 3), link));
                desktop.active = quint32(tb.winId());
                tb.Timer1.fire();
            }
            ASSERT_TRUE(hover(tb, tb.picSingleButton, c.x, link));
            tb.Timer1.fire();
            tb.Timer1.fire();
            const std::optional<kv::WebLinkRequest> r = dropOnSingles(tb, c.x, link);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->target, c.target);
            // The caption of the window active at the first hover, whole because it has no hyphen.
            EXPECT_EQ(r->title, QStringLiteral("LinkSrc"));
            EXPECT_EQ(kv::G().DragSourceKnown, kv::False) << "the drop used it up";
        }
    }
}

TEST_F(DragSource, TheNextDragTakesItsOwnWindow) {
    // A drag from LinkSrc hovers the single buttons and ends elsewhere;
    // the next one, from Other, is dropped: before a zone tick came
    // between them or after one.
    frmToolbar &tb = buildWithSingles();
    // The same sequence runs without a Timer1 tick between the two drags, then with one. The
    // second drag's title must not depend on that tick.
    for (const bool tickBetween : {false, true}) {
        SCOPED_TRACE(tickBetween);
        desktop.active = 90007;
        QMimeData first;
        first.setText(QStringLiteral("https://example.org/first"));
        ASSERT_TRUE(hover(tb, tb.picSingleButton, singleX(tb, 1), first));
        // Ends the first drag without a drop on the toolbar, leaving whatever source it recorded
        // behind.
        kv::dragData().end(); // dropped on another program
        if (tickBetween)
            tb.Timer1.fire();
        // The second drag's window is active before its hover. Its title must be Other, not the
        // LinkSrc left from the first drag.
        desktop.active = 90008;
        QMimeData next;
        next.setText(QStringLiteral("https://example.org/next"));
        ASSERT_TRUE(hover(tb, tb.picSingleButton, singleX(tb, 1), next));
        const std::optional<kv::WebLinkRequest> r = dropOnSingles(tb, singleX(tb, 1), next);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->title, QStringLiteral("Other"));
    }
}
