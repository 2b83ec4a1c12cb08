// The Net Search window: its load, Find with the browser, the history and
// its file, Clear All, the unload, and how the launcher and the exit reach it.
#include "netsearch/frmNetSearch.h"

#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Korvane2_launcher.h"
#include "app/NetSearchPort.h"
#include "app/WindowEntries.h"
#include "netsearch/NetSearchWindows.h"
#include "platform/FileSeam.h"
#include "platform/ShellExecute.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "tests/support/MenusLockWatch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/XdgSandbox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using kv::G;
namespace mb = platform::mb;

namespace {

const QString EngineList = QStringLiteral("NAME=Plain\r\n"
                                          "URL=http://e.test/s?q=[term]&n=1\r\n"
                                          "NAME=Broken\r\n"
                                          "NAME=Swallowed\r\n"
                                          "NAME=Local\r\n"
                                          "URL=file:///etc/[q]\r\n");
const QString BadEngine =
    QStringLiteral("Error reading the file netsrch.ini for the selected search engine.");
const QString NotFound =
    QStringLiteral("The file netsrch.ini couldn't be found in your system. No search engine "
                   "will be available in the program.");
const QString NotRestored =
    QStringLiteral("The file netsrch.ini couldn't be restored from anetsrch.org. No search "
                   "engine will be available in the program.");
const QString ClearQuestion = QStringLiteral("Are you sure you want to clear all stored search items ?");
const QString NotDeleted =
    QStringLiteral("The file nsearch.dat couldn't be deleted. The stored search items will be "
                   "offered again the next time Net Search opens.");
const QString Browser = QStringLiteral("/opt/browser/run");

class NetSearchWindow : public testing::Test {
  protected:
    // The app title set here is what puts "Korvane - Net Search" on the window's question boxes.
    // Each test starts with the engine list written into its own program folder.
    void SetUp() override {
        platform::setAppTitle(QStringLiteral("Korvane"));
        folder.write(QStringLiteral("netsrch.ini"), EngineList.toUtf8());
        // The alternative browser, whose service never answers: the
        // program is started with the address as its argument.
        G().UseDde = 1;
        G().BrowserPath = Browser;
        G().BrowserDdeService = QStringLiteral("NoSuchBrowser");
        G().BrowserDdeTopic = QStringLiteral("WWW_OpenURL");
    }
    void TearDown() override {
        kv::setNetSearchPort(nullptr);
        kv::clearWindowEntries();
    }

    // Opens through ShowNetSearchWindow, as the program does, and returns the loaded form, which
    // may be a window already open.
    frmNetSearch &open() {
        kvnetsearch::ShowNetSearchWindow();
        return platform::form<frmNetSearch>();
    }
    // Engine -1 leaves no engine selected. Find is run by calling the click handler directly.
    static void search(frmNetSearch &w, const QString &typed, int engine = 0) {
        w.cmbText->setEditText(typed);
        w.cmbEngine->setCurrentIndex(engine);
        w.cmdFind_Click();
    }
    static QStringList listed(const QComboBox *box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    // The argument lists the browser was started with.
    QList<QStringList> browserStarts() const {
        QList<QStringList> out;
        // Other executed calls are ignored; only starts of the alternative browser count.
        for (const auto &call : shell.executed)
            if (call.file == Browser)
                out << call.arguments;
        return out;
    }
    QByteArray historyFile() const { return folder.read(QStringLiteral("nsearch.dat")); }

    // A program folder of the test's own, where netsrch.ini, anetsrch.org and nsearch.dat are
    // written and read.
    kvtest::ProgramFolder folder;
    kvtest::ScriptedUi ui;
    // Records each program the window has the shell execute, with its arguments.
    platform::ShellDouble shell;
};

TEST_F(NetSearchWindow, LoadListsEnginesInFileOrderAndTheLastTenQueriesNewestFirst) {
    QByteArray twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += "line " + QByteArray::number(i) + "\r\n";
    folder.write(QStringLiteral("nsearch.dat"), twelve);
    frmNetSearch &w = open();

    EXPECT_EQ(listed(w.cmbEngine), (QStringList{"Plain", "Broken", "Local"}));
    EXPECT_EQ(w.EngineUrls, (QStringList{"http://e.test/s?q=[term]&n=1", "", "file:///etc/[q]"}));
    EXPECT_EQ(w.cmbEngine->currentIndex(), 0);
    const QStringList history = listed(w.cmbText);
    ASSERT_EQ(history.size(), 10);
    EXPECT_EQ(history.front(), QStringLiteral("line 12"));
    EXPECT_EQ(history.back(), QStringLiteral("line 3"));
    EXPECT_EQ(w.HistoryCount, 10);
    EXPECT_TRUE(w.cmbText->currentText().isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Net Search"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(G().NetSearchOpen, kv::True);
}

// The outer size is the same in twips at either density: 405 × 15 = 6075 and 506 × 12 = 6072,
// while 200 × 15 = 250 × 12 = 3000. A reported frame whose margins sum to 2 across and 21 down
// shrinks the client (403 × 179 at 15 twips per pixel). The size stays locked throughout.
TEST_F(NetSearchWindow, SizeIsLockedAtTheLoadSize) {
    struct Case {
        int twipsPerPixel, outerWidthPx, outerHeightPx;
    } cases[] = {{15, 405, 200}, {12, 506, 250}};
    for (const Case &c : cases) {
        platform::ScreenMetrics m;
        m.twipsPerPixelX = m.twipsPerPixelY = c.twipsPerPixel;
        platform::setScreenMetrics(m);
        frmNetSearch &w = open();
        EXPECT_EQ(w.minimumSize(), w.maximumSize()) << c.twipsPerPixel;
        EXPECT_EQ(w.size(), w.minimumSize()) << c.twipsPerPixel;
        EXPECT_EQ(w.OuterSize->outerSize(), QSize(c.outerWidthPx, c.outerHeightPx)) << c.twipsPerPixel;
        // The frame the window manager really draws (openbox: a 1-px
        // border, a 19-px caption): the client shrinks or grows, the
        // outer size stays.
        w.OuterSize->onFrameReported({1, 1, 20, 1});
        EXPECT_EQ(w.size(), QSize(c.outerWidthPx - 2, c.outerHeightPx - 21)) << c.twipsPerPixel;
        EXPECT_EQ(w.minimumSize(), w.maximumSize()) << c.twipsPerPixel;
        // Unloads so the next density builds the window anew.
        platform::unload<frmNetSearch>();
    }
}

// With netsrch.ini removed, the backup is copied over it and used, and no box is shown: none is
// scripted. The backup is written as "ANetSrch.org", a different letter case from the name in the
// messages, and is still found.
TEST_F(NetSearchWindow, MissingEngineListIsRestoredFromTheBackupSilently) {
    platform::fs::remove(folder.path(QStringLiteral("netsrch.ini")));
    const QByteArray shipped = "NAME=Shipped\r\nURL=https://s.test/?q=[q]\r\n";
    folder.write(QStringLiteral("ANetSrch.org"), shipped);
    frmNetSearch &w = open();
    EXPECT_EQ(folder.read(QStringLiteral("netsrch.ini")), shipped);
    EXPECT_EQ(listed(w.cmbEngine), QStringList{"Shipped"});
}

// With no backup the window reports NotFound. With a backup, the failure hook makes the copy to
// netsrch.ini fail, giving NotRestored. Either way there is one Information box, no engines, and
// the history still loads.
TEST_F(NetSearchWindow, EngineListThatCannotBeHadIsReportedAndTheHistoryStillLoads) {
    struct Case {
        const char *name;
        bool backup;
        QString message;
    } cases[] = {{"no backup either", false, NotFound}, {"the copy fails", true, NotRestored}};
    for (const Case &c : cases) {
        platform::fs::remove(folder.path(QStringLiteral("netsrch.ini")));
        if (c.backup)
            folder.write(QStringLiteral("anetsrch.org"), EngineList.toUtf8());
        // Any write to a path containing netsrch.ini fails; in the no-backup case nothing is
        // written there, so the hook has no effect.
        platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
            return op == platform::fs::Op::Write && path.contains(QStringLiteral("netsrch.ini"));
        });
        folder.write(QStringLiteral("nsearch.dat"), "kept\r\n");
        ui.expectMsgBox(c.message);
        frmNetSearch &w = open();
        ASSERT_EQ(ui.shownBoxes.size(), 1) << c.name;
        EXPECT_EQ(ui.shownBoxes.back().style, mb::Information) << c.name;
        EXPECT_EQ(w.cmbEngine->count(), 0) << c.name;
        EXPECT_EQ(listed(w.cmbText), QStringList{"kept"}) << c.name;

        // A search without engines must not cost the stored history.
        ui.expectMsgBox(BadEngine);
        // -1 because the engine combo is empty. The failed search must still reach the history
        // file on unload.
        search(w, QStringLiteral("new"), -1);
        platform::unload<frmNetSearch>();
        EXPECT_EQ(historyFile(), QByteArray("kept\r\nnew\r\n")) << c.name;
        EXPECT_TRUE(browserStarts().isEmpty());
        // Hook and box record are cleared so the next case starts clean.
        platform::fs::clearFailureHook();
        ui.shownBoxes.clear();
    }
}

// netsrch.ini is there but unreadable in three ways: as a folder, as a link to itself (which gives
// ELOOP), or through an injected read failure reported as EIO. Each shows one box naming the path
// and reason, and writes one "korvane:" line to standard error. The backup is not used, and the
// history still loads.
TEST_F(NetSearchWindow, AnEngineListThatIsThereButCannotBeReadIsNamedWithItsReason) {
    struct Case {
        const char *name;
        QString reason;
    } cases[] = {{"a folder", QStringLiteral("It is a folder, not a file")},
                 {"a loop of links", QString::fromLocal8Bit(strerror(ELOOP))},
                 {"no permission to read it", QString::fromLocal8Bit(strerror(EIO))}};
    platform::fs::setSkipHook(kv::reportSkippedFile); // as the program sets it
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ProgramFolder own; // standard error names a file once a run
        const QString path = own.path(QStringLiteral("netsrch.ini"));
        const QByteArray name(c.name);
        if (name.contains("folder"))
            ASSERT_TRUE(QDir().mkpath(path));
        else if (name.contains("loop"))
            ASSERT_TRUE(QFile::link(path, path));
        else
            own.write(QStringLiteral("netsrch.ini"), EngineList.toUtf8());
        // No permission, as tests run as root: an injected read failure.
        platform::fs::setFailureHook([&](platform::fs::Op op, const QString &p) {
            return name.contains("permission") && op == platform::fs::Op::Read && p == path;
        });
        own.write(QStringLiteral("anetsrch.org"), EngineList.toUtf8()); // not used: the file is there
        own.write(QStringLiteral("nsearch.dat"), "kept\r\n");
        ui.expectMsgBox(QStringLiteral("The file \"%1\" couldn't be read: %2. No search engine will be available "
                                       "in the program.")
                            .arg(path, c.reason));
        testing::internal::CaptureStderr();
        frmNetSearch &w = open();
        // The captured text is taken before the hook is cleared, so only the window's opening is
        // in it.
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        platform::fs::clearFailureHook();
        EXPECT_EQ(ui.shownBoxes.size(), 1);
        // (The offscreen platform has its say there too.)
        const QStringList ours = said.split(u'\n').filter(QRegularExpression(QStringLiteral("^korvane: ")));
        EXPECT_EQ(ours, QStringList{QStringLiteral("korvane: Korvane skipped \"%1\": %2.").arg(path, c.reason)});
        EXPECT_EQ(w.cmbEngine->count(), 0);
        EXPECT_EQ(listed(w.cmbText), QStringList{"kept"});
        platform::unload<frmNetSearch>();
        ui.shownBoxes.clear();
    }
    platform::fs::setSkipHook(nullptr);
}

// The query is trimmed, then encoded (" gives %22, & gives %26, % gives %25, # gives %23) and put
// in place of [term]. The browser gets the whole address as its only argument, and the window
// minimises. The trimmed text stays in the box and is the history's one entry.
TEST_F(NetSearchWindow, FindHandsTheAddressToTheBrowserAsOneArgumentAndMinimises) {
    frmNetSearch &w = open();
    search(w, QStringLiteral("  say \"hi\" & 100% #1  "));
    EXPECT_EQ(browserStarts(), QList<QStringList>{{"http://e.test/s?q=say+%22hi%22+%26+100%25+%231&n=1"}});
    EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(w.cmbText->currentText(), QStringLiteral("say \"hi\" & 100% #1"));
    EXPECT_EQ(w.SearchHistory, QStringList{"say \"hi\" & 100% #1"});
}

// A query of blanks starts no browser, adds nothing to the history, shows no box (none is
// scripted) and leaves the window as it was.
TEST_F(NetSearchWindow, BlankQueryDoesNothing) {
    folder.write(QStringLiteral("nsearch.dat"), "old\r\n");
    frmNetSearch &w = open();
    search(w, QStringLiteral("    "));
    EXPECT_TRUE(browserStarts().isEmpty());
    EXPECT_EQ(w.SearchHistory, QStringList{"old"});
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
}

TEST_F(NetSearchWindow, UnusableTemplateShowsTheErrorButKeepsTheQuery) {
    struct Case {
        const char *name;
        int engine;
    } cases[] = {{"no address line", 1}, {"not a web address", 2}, {"no engine chosen", -1}};
    frmNetSearch &w = open();
    for (const Case &c : cases) {
        ui.expectMsgBox(BadEngine);
        search(w, QString::fromLatin1(c.name), c.engine);
        EXPECT_EQ(ui.shownBoxes.back().style, mb::Critical) << c.name;
        EXPECT_EQ(w.SearchHistory.back(), QString::fromLatin1(c.name));
    }
    EXPECT_TRUE(browserStarts().isEmpty());
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
}

// A repeated "abc" is stored once, while "ABC" is a separate entry, newest first. Ten more queries
// push both out, and the file is written oldest first, q1 to q10.
TEST_F(NetSearchWindow, HistoryStoresEachTextOnceAndKeepsTheTenNewest) {
    frmNetSearch &w = open();
    for (const char *q : {"abc", "abc", "ABC"})
        search(w, QString::fromLatin1(q));
    EXPECT_EQ(listed(w.cmbText), (QStringList{"ABC", "abc"}));
    QStringList expected;
    for (int i = 1; i <= 10; ++i) {
        search(w, QStringLiteral("q%1").arg(i));
        expected.prepend(QStringLiteral("q%1").arg(i));
    }
    EXPECT_EQ(listed(w.cmbText), expected);
    EXPECT_EQ(w.HistoryCount, 10);
    platform::unload<frmNetSearch>();
    EXPECT_EQ(historyFile(), QByteArray("q1\r\nq2\r\nq3\r\nq4\r\nq5\r\nq6\r\nq7\r\nq8\r\nq9\r\nq10\r\n"));
}

TEST_F(NetSearchWindow, PastedLinesBecomeOneQueryAndOneHistoryLine) {
    frmNetSearch &w = open();
    search(w, QStringLiteral("red\r\nfox\nURL=file:///etc"));
    EXPECT_EQ(browserStarts(), QList<QStringList>{{"http://e.test/s?q=redfoxURL%3Dfile%3A%2F%2F%2Fetc&n=1"}});
    platform::unload<frmNetSearch>();
    EXPECT_EQ(historyFile(), QByteArray("redfoxURL=file:///etc\r\n"));
}

// Return in either combo runs Find. showNormal comes first each time because Find minimises the
// window.
TEST_F(NetSearchWindow, EnterInEitherBoxRunsFind) {
    frmNetSearch &w = open();
    const QList<QWidget *> boxes = {w.cmbText, w.cmbEngine};
    for (QWidget *box : boxes) {
        w.showNormal();
        w.cmbText->setEditText(QStringLiteral("enter"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(box, &enter);
    }
    EXPECT_EQ(browserStarts().size(), 2);
}

// No DDE, no browser path, and the shell double answering NoAssociation: the box is shown, nothing
// is executed, and the window stays up and normal.
TEST_F(NetSearchWindow, NoWayToABrowserSaysSoAndLeavesTheWindow) {
    G().UseDde = 0;
    G().BrowserPath.clear();
    G().BrowserDdeService.clear();
    shell.onFind = [](const QString &, QString &) { return platform::se::NoAssociation; };
    frmNetSearch &w = open();
    ui.expectMsgBox(QStringLiteral(
    "Unable to communicate with your default browser. Korvane works with the web browser your desktop opens "
    "web pages with, such as Firefox or Chromium. If you have one of those installed and set as your default "
    "browser but you still cannot use it with Korvane, then choose it in the Customize window with Options, "
    "\"Use Alternative Internet Browser\"."));
    search(w, QStringLiteral("anything"));
    EXPECT_TRUE(shell.executed.isEmpty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
}

// The second opening returns the same window and restores it. The engines and history are
// unchanged although both files were rewritten, so nothing is read again.
TEST_F(NetSearchWindow, OpeningAgainRestoresTheMinimisedWindowWithoutReadingItsFiles) {
    frmNetSearch &first = open();
    search(first, QStringLiteral("once"));
    ASSERT_TRUE(first.windowState() & Qt::WindowMinimized);
    folder.write(QStringLiteral("netsrch.ini"), "NAME=Other\r\nURL=https://o.test/[q]\r\n");
    folder.write(QStringLiteral("nsearch.dat"), "other\r\n");
    frmNetSearch &again = open();
    EXPECT_EQ(&again, &first);
    EXPECT_FALSE(again.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(listed(again.cmbEngine), (QStringList{"Plain", "Broken", "Local"}));
    EXPECT_EQ(listed(again.cmbText), QStringList{"once"});
}

TEST_F(NetSearchWindow, ASearchMinimisesTheWindowAsItStandsAndTheNextOpeningRestoresItTwice) {
    // Taken down and mapped again minimised, the window is the window
    // manager's to map normal first, and one that handles both late does.
    frmNetSearch &w = open();
    // Counts Hide events after which the window is no longer visible; a minimise also sends Hide,
    // but the window stays visible then.
    struct HideCounter : QObject {
        int hidden = 0;
        // Taken down, not minimised (which the toolkit tells with a Hide
        // event too, the window staying visible).
        bool eventFilter(QObject *watched, QEvent *event) override {
            // The bool adds 0 or 1.
            hidden += event->type() == QEvent::Hide && !static_cast<QWidget *>(watched)->isVisible();
            return false;
        }
    } counter;
    w.installEventFilter(&counter);
    for (int turn = 1; turn <= 2; ++turn) {
        SCOPED_TRACE(turn);
        search(w, QStringLiteral("turn %1").arg(turn));
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.isMinimized());
        // open() on the minimised window must return the same instance and restore it, both turns.
        EXPECT_EQ(&open(), &w);
        EXPECT_FALSE(w.isMinimized());
    }
    w.removeEventFilter(&counter);
    EXPECT_EQ(counter.hidden, 0);
    EXPECT_EQ(browserStarts().size(), 2);
}

// Cases cover No, Yes, an empty history, and a file that cannot be deleted. An empty history asks
// nothing but still deletes a leftover file written after loading. When the removal fails,
// NotDeleted is shown and the list is cleared all the same, while the file stays.
TEST_F(NetSearchWindow, ClearAllAsksWhenThereIsAHistoryAndDeletesTheFile) {
    struct Case {
        const char *name;
        QByteArray stored;
        std::optional<int> answer; // the question's answer; none: not asked
        bool removeFails;
        bool cleared;
    } cases[] = {
        {"No keeps everything", "a\r\nb\r\n", mb::No, false, false},
        {"Yes clears", "a\r\nb\r\n", mb::Yes, false, true},
        {"empty history: no question", "", std::nullopt, false, true},
        {"file cannot be deleted", "a\r\n", mb::Yes, true, true},
    };
    for (const Case &c : cases) {
        folder.write(QStringLiteral("nsearch.dat"), c.stored);
        frmNetSearch &w = open();
        // A leftover file beside an empty history.
        if (c.stored.isEmpty())
            folder.write(QStringLiteral("nsearch.dat"), "leftover\r\n");
        if (c.answer)
            ui.expectMsgBox(ClearQuestion, *c.answer);
        if (c.removeFails) {
            platform::fs::setFailureHook(
                [](platform::fs::Op op, const QString &) { return op == platform::fs::Op::Remove; });
            ui.expectMsgBox(NotDeleted);
        }
        w.cmbText->setEditText(QStringLiteral("typed"));
        // The box count before Clear All, so the question can be found by index even after the
        // NotDeleted box follows it.
        const qsizetype before = ui.shownBoxes.size();
        w.cmdClear_Click();
        platform::fs::clearFailureHook();
        if (c.answer) {
            const auto &box = ui.shownBoxes.at(before);
            EXPECT_EQ(box.style, mb::YesNo | mb::Question) << c.name;
            EXPECT_EQ(box.title, QStringLiteral("Korvane - Net Search")) << c.name;
        }
        EXPECT_EQ(w.cmbText->count() == 0, c.cleared) << c.name;
        EXPECT_EQ(w.HistoryCount == 0, c.cleared) << c.name;
        EXPECT_EQ(w.cmbText->currentText().isEmpty(), c.cleared) << c.name;
        // The file remains when nothing was cleared or when its removal failed.
        EXPECT_EQ(folder.exists(QStringLiteral("nsearch.dat")), !c.cleared || c.removeFails) << c.name;
        platform::unload<frmNetSearch>();
        // Deletes the file so the next case starts from only what it writes.
        platform::fs::remove(folder.path(QStringLiteral("nsearch.dat")));
    }
}

// After Clear All empties the list and the removal fails, the unload leaves "old" untouched,
// deletes temphtml.htm and marks the window closed. On reopening, "old" is read again. When the
// later write fails, the close shows an Exclamation box and the old file stays as it was.
TEST_F(NetSearchWindow, UnloadWritesOnlyAHistoryAndSaysWhenItCannot) {
    folder.write(QStringLiteral("nsearch.dat"), "old\r\n");
    folder.write(QStringLiteral("temphtml.htm"), "<HTML> </HTML>\r\n");
    frmNetSearch &w = open();
    ui.expectMsgBox(ClearQuestion, mb::Yes);
    platform::fs::setFailureHook(
        [](platform::fs::Op op, const QString &) { return op == platform::fs::Op::Remove; });
    ui.expectMsgBox(NotDeleted);
    w.cmdClear_Click();
    platform::fs::clearFailureHook();
    // An empty history does not touch the file; the temporary page goes.
    platform::unload<frmNetSearch>();
    EXPECT_EQ(historyFile(), QByteArray("old\r\n"));
    EXPECT_FALSE(folder.exists(QStringLiteral("temphtml.htm")));
    EXPECT_EQ(G().NetSearchOpen, kv::False);

    // A history that cannot be written is reported; the old file stays whole.
    frmNetSearch &again = open();
    search(again, QStringLiteral("new"));
    // Every write to a path containing "nsearch" fails, which covers nsearch.dat.
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
        return op == platform::fs::Op::Write && path.contains(QStringLiteral("nsearch"));
    });
    ui.expectMsgBox(
        QStringLiteral("Korvane could not write \"%1\": %2.\r\nChanges to it will not be kept in this run.")
            .arg(folder.path(QStringLiteral("nsearch.dat")), QString::fromLocal8Bit(strerror(EIO))));
    again.close(); // the close box
    EXPECT_FALSE(platform::isLoaded<frmNetSearch>());
    EXPECT_EQ(ui.shownBoxes.back().style, mb::Exclamation);
    EXPECT_EQ(historyFile(), QByteArray("old\r\n"));
}

// Two copies of the program on one program folder, each with Net Search
// open: copy A's window is the program's, copy B's one of its own.
TEST_F(NetSearchWindow, TwoWindowsFromOneOlderReadKeepEachOthersQueries) {
    // Each window adds only the queries searched in it after what the file holds when it unloads,
    // then keeps the last ten. Round 1, A first: h1–h9 plus a1 and both1 is 11, keeping h2 onward.
    // B then adds only b1, since both1 is already there, and h2 falls out. h1 and h2, which B read
    // at load, do not return.
    const struct {
        const char *what;
        bool aClosesFirst;
        const char *afterRound1, *afterRound2;
    } cases[] = {
        {"A closes first", true, "h3 h4 h5 h6 h7 h8 h9 a1 both1 b1", "h6 h7 h8 h9 a1 both1 b1 a2 both2 b2"},
        {"B closes first", false, "h3 h4 h5 h6 h7 h8 h9 b1 both1 a1", "h6 h7 h8 h9 b1 both1 a1 b2 both2 a2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        folder.write(QStringLiteral("nsearch.dat"), "h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\nh7\r\nh8\r\nh9\r\n");
        for (const char *expected : {c.afterRound1, c.afterRound2}) {
            // The round number comes from which expected string is being used, compared by
            // pointer.
            const QString round = QString::number(expected == c.afterRound1 ? 1 : 2);
            frmNetSearch &a = open();
            // A second window outside the program's form registry, loaded and unloaded by calling
            // its handlers directly.
            frmNetSearch b;
            b.Form_Load();
            search(a, QStringLiteral("a") + round);
            search(b, QStringLiteral("b") + round);
            search(a, QStringLiteral("both") + round);
            search(b, QStringLiteral("both") + round);
            int cancel = 0;
            if (c.aClosesFirst)
                platform::unload<frmNetSearch>();
            b.Form_Unload(cancel);
            if (!c.aClosesFirst)
                platform::unload<frmNetSearch>();
            EXPECT_EQ(historyFile(), QByteArray(expected).replace(' ', "\r\n") + "\r\n") << "round " << round.toStdString();
        }
    }
}

// After A's Clear All deletes the file, B's unload writes only b<round>. Neither old1 and old2 nor
// round 1's entries, which B read at load, come back, and neither does A's query from before the
// clear. A's unload then adds a<round> after it.
TEST_F(NetSearchWindow, ClearAllInOneWindowKeepsWhatAnotherWindowStoresAndNothingOlder) {
    folder.write(QStringLiteral("nsearch.dat"), "old1\r\nold2\r\n");
    for (const QString &round : {QStringLiteral("1"), QStringLiteral("2")}) {
        frmNetSearch &a = open();
        frmNetSearch b;
        b.Form_Load();
        search(b, QStringLiteral("b") + round);
        search(a, QStringLiteral("cleared") + round);
        ui.expectMsgBox(ClearQuestion, mb::Yes);
        a.cmdClear_Click();
        EXPECT_FALSE(folder.exists(QStringLiteral("nsearch.dat")));
        search(a, QStringLiteral("a") + round);
        int cancel = 0;
        b.Form_Unload(cancel);
        EXPECT_EQ(historyFile(), "b" + round.toLatin1() + "\r\n") << "round " << round.toStdString();
        platform::unload<frmNetSearch>();
        EXPECT_EQ(historyFile(), "b" + round.toLatin1() + "\r\na" + round.toLatin1() + "\r\n")
            << "round " << round.toStdString();
    }
}

// MenusLockWatch checks that the program folder's lock is held from reading nsearch.dat to writing
// it, on unload and on Clear All, for two rounds. At the end no lock may remain held for others.
TEST_F(NetSearchWindow, TheHistoryIsReadWrittenAndDeletedUnderTheProgramFoldersLock) {
    for (int round = 0; round < 2; ++round) {
        frmNetSearch &w = open();
        search(w, QStringLiteral("q%1").arg(round));
        {
            const kvtest::MenusLockWatch watch(folder.path(), {QStringLiteral("nsearch.dat")});
            platform::unload<frmNetSearch>();
            EXPECT_TRUE(watch.lockedFromReadToWrite()) << "the unload, round " << round;
        }
        frmNetSearch &again = open();
        ui.expectMsgBox(ClearQuestion, mb::Yes);
        {
            const kvtest::MenusLockWatch watch(folder.path(), {QStringLiteral("nsearch.dat")});
            again.cmdClear_Click();
            EXPECT_TRUE(watch.lockedFromReadToWrite()) << "Clear All, round " << round;
        }
        EXPECT_FALSE(folder.exists(QStringLiteral("nsearch.dat")));
        platform::unload<frmNetSearch>();
    }
    EXPECT_FALSE(kvtest::lockedForOthers(folder.path()));
}

// InstallWindows registers an exit unloader under "frmNetSearch". Both launcher commands,
// "?NetSearch" and "netsearch", open the window, and the exit unloader closes it and writes its
// history. Afterwards, kv::openWindow by name opens it again.
TEST_F(NetSearchWindow, LauncherOpensItAndTheExitUnloadsItWithItsHistory) {
    std::map<QString, std::function<void()>> exitUnloaders;
    kvnetsearch::InstallWindows(exitUnloaders);
    for (const char *command : {"?NetSearch", "netsearch"}) {
        Korvane2::RunItem(QString::fromLatin1(command));
        ASSERT_TRUE(platform::isLoaded<frmNetSearch>()) << command;
        search(platform::form<frmNetSearch>(), QString::fromLatin1(command));
        ASSERT_TRUE(exitUnloaders.count(QStringLiteral("frmNetSearch")));
        exitUnloaders.at(QStringLiteral("frmNetSearch"))();
        EXPECT_FALSE(platform::isLoaded<frmNetSearch>());
        EXPECT_EQ(G().NetSearchOpen, kv::False);
    }
    EXPECT_EQ(historyFile(), QByteArray("?NetSearch\r\nnetsearch\r\n"));
    EXPECT_TRUE(kv::openWindow(QStringLiteral("frmNetSearch")));
    EXPECT_TRUE(platform::isLoaded<frmNetSearch>());
}

// The whole way to the desktop's default browser, with no double: the
// address reaches it whole, as one argument.
TEST(NetSearchBrowser, SearchStartsTheDefaultBrowserWithExactlyTheAddress) {
    // The real desktop sandbox: the launch must reach the default browser, kvbrowser, with the
    // encoded address as its single argument. Quotes, ";" and "&" arrive escaped inside that one
    // argument, and é arrives as %C3%A9.
    const kvtest::XdgSandbox &desktop = kvtest::XdgSandbox::instance();
    desktop.clearLaunches();
    kvtest::ProgramFolder folder;
    kvtest::ScriptedUi ui;
    // The address template has text after the brackets, so the result must keep "&lang=en" after
    // the query.
    folder.write(QStringLiteral("netsrch.ini"), "NAME=Web\r\nURL=https://search.test/find?q=[q]&lang=en\r\n");
    kvnetsearch::ShowNetSearchWindow();
    frmNetSearch &w = platform::form<frmNetSearch>();
    w.cmbText->setEditText(QStringLiteral("caf\u00e9 \"x\" & y; rm -rf"));
    w.cmdFind_Click();
    const auto launch = desktop.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvbrowser"));
    EXPECT_EQ(launch->arguments,
              QStringList{"https://search.test/find?q=caf%C3%A9+%22x%22+%26+y%3B+rm+-rf&lang=en"});
}

} // namespace
