// The single buttons' clicks: the hit test and its tips, one or two clicks
// by option 11 (a double click never also arrives as a press), the
// empty-command message, right clicks by option 19 and Ctrl.
#include "tests/toolbar/MenuModeFixture.h"

#include "app/MinimizePort.h"
#include "platform/InputCodes.h"
#include "platform/ShellExecute.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace {

// The exact text the message-box double expects when a button whose command is empty is started.
// Any change to the program's wording must be made here too.
const QString NoCommand = QStringLiteral(
    "No executable file found under this button. Check your configuration in the Customize page.");

} // namespace

class SingleClicks : public kvtest::MenuModeFixture {
  protected:
    // popup is built before this body runs, so the port points at a live double for the whole
    // test. The right-click cases read their pop-up calls from it.
    SingleClicks() { kv::setMinimizePort(&popup); }
    // The member dies right after this body, so the port is cleared first; no later test can reach
    // a destroyed double.
    ~SingleClicks() override { kv::setMinimizePort(nullptr); }

    /// One menu button and these single buttons (title, icon, command).
    frmToolbar &buildSingles(const QList<QStringList> &buttons) {
        // Files are numbered from 1, zero-padded to three digits: the first is BMENU001.BTN, the
        // second BMENU002.BTN. Each inner list must hold at least title, icon and command, since
        // b[2] is read unchecked.
        int n = 0;
        for (const QStringList &b : buttons)
            single(QStringLiteral("BMENU%1.BTN").arg(++n, 3, 10, QLatin1Char('0')), b[0], b[1], b[2]);
        return build(1);
    }
    /// The middle of single button n, twips within the strip.
    static float middle(const frmToolbar &tb, int n) {
        // Averaged in floating point so an odd sum keeps its half. For example, the cell 60..300
        // gives 180.
        return float(tb.SingleButtonLeft[n] + tb.SingleButtonRight[n]) / 2;
    }
    // A tip counts as shown only when the help form is both loaded and visible.
    static bool tipShown() { return platform::isLoaded<frmHelp>() && platform::form<frmHelp>().isVisible(); }
    // Trimmed, so padding around the label's text does not affect the comparison with the expected
    // tip.
    static QString tipText() { return platform::form<frmHelp>().Label1->text().trimmed(); }

    /// Mouse events as the display delivers them to the strip.
    static void send(QWidget *w, QEvent::Type type, Qt::MouseButton b, Qt::MouseButtons held, QPointF at) {
        // Local and global positions are both given so the strip sees a real pointer place.
        // sendEvent delivers synchronously, so every effect is visible when it returns.
        QMouseEvent e(type, at, w->mapToGlobal(at), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    static void displayClick(QWidget *w, QPointF at) {
        // A press holds the left button; the release that follows holds none.
        send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
        send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    }
    static void displayDoubleClick(QWidget *w, QPointF at) {
        // The display turns the second press of a double click into a MouseButtonDblClick, never a
        // second press; that is the order this sends.
        displayClick(w, at);
        send(w, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
        send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    }

    // Records every start the toolbar asks of the shell; tests read the started file from each
    // entry.
    platform::ShellDouble shell;
    // Records the pop-up routine's calls as text, such as "fill Toolbar" or "show x y".
    kvtest::PopupDouble popup;
};

TEST_F(SingleClicks, HitTestBandsAndTips) {
    frmToolbar &tb =
        buildSingles({{"   ", "", "/bin/a"}, {"A&B && C", "", "/bin/b"}, {"-", "MenuLineSeparator", ""}});
    const float y = float(tb.picSingleButton->Height() / 2);
    // Cells: 60..300, 330..570, 600..720; neighbours' ranges meet at 315.
    struct Case {
        float x;
        int current; // CurSingleButton after the move, from no button
        QString tip; // "" = hidden
    };
    // The cases probe each edge in twips. 59/60 sit either side of the first cell's left; 314/316
    // either side of where cells 1 and 2 meet. 650 lands on the separator, which becomes current
    // yet shows no tip; 734/735/736 bracket the last band's right end. An all-space title's tip
    // reads "No Title", and ampersands are shown as written.
    for (const Case &c :
         {Case{59, 0, ""}, Case{60, 1, "No Title"}, Case{314, 1, "No Title"}, Case{316, 2, "A&B && C"},
          Case{650, 3, ""}, Case{734, 3, ""}, Case{735, 0, ""}, Case{736, 0, ""}}) {
        // Every case starts from no button, because the meeting-point rule depends on the button
        // that was current before the move.
        tb.CurSingleButton = 0;
        // No button held, no shift; x and y in twips within the strip.
        tb.picSingleButton_MouseMove(0, 0, c.x, y);
        EXPECT_EQ(tb.CurSingleButton, c.current) << c.x;
        EXPECT_EQ(tipShown(), !c.tip.isEmpty()) << c.x;
        if (!c.tip.isEmpty()) {
            EXPECT_EQ(tipText(), c.tip) << c.x;
        }
    }
    // The point where two ranges meet belongs to neither: the button stays.
    tb.CurSingleButton = 2;
    tb.picSingleButton_MouseMove(0, 0, 315, y);
    EXPECT_EQ(tb.CurSingleButton, 2);
    // Off the strip's height: none.
    tb.picSingleButton_MouseMove(0, 0, middle(tb, 1), float(tb.picSingleButton->Height() + 1));
    EXPECT_EQ(tb.CurSingleButton, 0);
}

TEST_F(SingleClicks, OneOrTwoClicksByOption11) {
    struct Case {
        bool singleClick; // option 11
        bool doubleClick; // else one click
        int starts;
    };
    // Option 11 off: one click starts nothing, and a double click starts once. On: each click
    // starts, so a double click, being a click plus the double event, starts twice.
    for (const Case c :
         {Case{false, false, 0}, Case{false, true, 1}, Case{true, false, 1}, Case{true, true, 2}}) {
        // Each case builds afresh, and the start count is per case.
        platform::unloadAllForms();
        clearMenus();
        shell.executed.clear();
        // Set before the build, which each case repeats.
        option(11, c.singleClick);
        frmToolbar &tb = buildSingles({{"Prog", "", "/usr/bin/true"}});
        // Display events carry pixels, so the cell's middle in twips is converted.
        const QPointF at(platform::twipsToPxX(middle(tb, 1)),
                         platform::twipsToPxY(tb.picSingleButton->Height() / 2));
        // A move first makes button 1 current; the assert stops the case if the hit test did not
        // pick it.
        send(tb.picSingleButton, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
        ASSERT_EQ(tb.CurSingleButton, 1);
        if (c.doubleClick)
            displayDoubleClick(tb.picSingleButton, at);
        else
            displayClick(tb.picSingleButton, at);
        EXPECT_EQ(shell.executed.size(), c.starts) << c.singleClick << c.doubleClick;
        // Whatever the count, every start runs the one button's command.
        for (const auto &call : shell.executed)
            EXPECT_EQ(call.file, QStringLiteral("/usr/bin/true"));
    }
}

TEST_F(SingleClicks, TheSameButtonStartsAgainAtEveryClickOrDoubleClick) {
    // Between two starts the pointer rests on the button, visits the other
    // button, or leaves the toolbar (the zone timer lets go of the button)
    // and comes back to the same place, where the display may report its
    // coming and no move, or nothing at all before the press.
    enum class Between { Rest, OtherButton, AwayAndEntry, AwayAndNothing };
    // Eight combinations: each way of resting between starts, with and without option 11.
    for (const bool singleClick : {false, true}) {
        for (const Between between :
             {Between::Rest, Between::OtherButton, Between::AwayAndEntry, Between::AwayAndNothing}) {
            SCOPED_TRACE(testing::Message() << "option 11 " << singleClick << ", between " << int(between));
            platform::unloadAllForms();
            clearMenus();
            shell.executed.clear();
            option(11, singleClick);
            frmToolbar &tb =
                buildSingles({{"Terminal", "", "/usr/bin/xterm"}, {"Other", "", "/usr/bin/true"}});
            kvtoolbar::ToolbarStrip *strip = tb.picSingleButton;
            // The middle of button n in pixels, vertically centred on the strip.
            const auto px = [&](int n) {
                return QPointF(platform::twipsToPxX(middle(tb, n)),
                               platform::twipsToPxY(strip->Height() / 2));
            };
            const QPointF at = px(1);
            send(strip, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
            // Three starts in a row. Each click (option on) or double click (option off) must add
            // exactly one start, whatever happened in between.
            for (int n = 1; n <= 3; ++n) {
                if (singleClick)
                    displayClick(strip, at);
                else
                    displayDoubleClick(strip, at);
                ASSERT_EQ(shell.executed.size(), n) << "start " << n;
                EXPECT_EQ(shell.executed.back().file, QStringLiteral("/usr/bin/xterm"));
                switch (between) {
                case Between::Rest:
                    break;
                case Between::OtherButton:
                    // To button 2 and back, so the current button changes twice before the next
                    // press.
                    send(strip, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, px(2));
                    send(strip, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
                    break;
                case Between::AwayAndEntry:
                case Between::AwayAndNothing:
                    // The pointer goes far off the toolbar and the zone timer runs once. The
                    // asserts confirm the button was let go and its tip hidden before the pointer
                    // returns.
                    pointTo(QPoint(-500, 2000));
                    tb.Timer1.fire();
                    ASSERT_EQ(tb.CurSingleButton, 0);
                    ASSERT_FALSE(tipShown());
                    if (between == Between::AwayAndEntry) {
                        // Local, window and screen positions of the re-entry. AwayAndNothing sends
                        // nothing at all, so its next press must still find button 1.
                        QEnterEvent e(at, at, strip->mapToGlobal(at));
                        QCoreApplication::sendEvent(strip, &e);
                        // Back on the button: its tip, as after a move.
                        EXPECT_EQ(tb.CurSingleButton, 1);
                        EXPECT_TRUE(tipShown());
                    }
                    break;
                }
            }
        }
    }
}

TEST_F(SingleClicks, DoubleClickOnAMenuButtonPressesItAgain) {
    frmToolbar &tb = build(2);
    pointAt(tb, 2);
    // 100 twips into menu button 2, 5 px down, in the menu strip's pixels.
    const QPointF at(platform::twipsToPxX(tb.lblButton[2].Left + 100), 5);
    displayClick(tb.picToolbar, at);
    // The tracking timer's tick is what opens the menu after the first click; the asserts require
    // it to fire and the menu to show.
    ASSERT_TRUE(tb.Timer2.fire());
    ASSERT_TRUE(fake.m_visible);
    // The second press arrives only as a double-click event; it must act as a press again and
    // close the open menu.
    send(tb.picToolbar, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
    send(tb.picToolbar, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    EXPECT_FALSE(fake.m_visible);
    EXPECT_FALSE(tb.MenuMode);
}

TEST_F(SingleClicks, EmptyCommandTellsTheUserAndSeparatorsRunNothing) {
    frmToolbar &tb = buildSingles({{"Empty", "", ""}, {"-", "MenuLineSeparator", "/usr/bin/true"}});
    const float y = float(tb.picSingleButton->Height() / 2);
    // Armed before the double click that shows the box.
    ui.expectMsgBox(NoCommand);
    tb.picSingleButton_MouseMove(0, 0, middle(tb, 1), y);
    tb.picSingleButton_DblClick();
    // After the message the cursor must be the arrow again.
    EXPECT_EQ(tb.cursor().shape(), Qt::ArrowCursor);

    // Button 2 is a separator that carries a command; it becomes current on the move.
    tb.picSingleButton_MouseMove(0, 0, middle(tb, 2), y);
    ASSERT_EQ(tb.CurSingleButton, 2);
    // Double clicking the separator starts nothing and leaves no button current.
    tb.picSingleButton_DblClick();
    EXPECT_EQ(tb.CurSingleButton, 0);
    EXPECT_TRUE(shell.executed.isEmpty());
}

TEST_F(SingleClicks, RightClickChoosesTheMenuByOption19AndCtrl) {
    struct Case {
        bool option19;
        int shift;
        bool programPopup; // else the desktop's context menu
    };
    // The program's pop-up comes when option 19 and Ctrl disagree. Ctrl with Shift still counts as
    // Ctrl, so the fifth case matches the second.
    for (const Case c : {Case{false, 0, false}, Case{false, platform::shift::Ctrl, true}, Case{true, 0, true},
                         Case{true, platform::shift::Ctrl, false},
                         Case{false, platform::shift::Ctrl | platform::shift::Shift, true}}) {
        platform::unloadAllForms();
        clearMenus();
        popup.calls.clear();
        option(19, c.option19);
        // A web address gets the program's pop-up from the desktop's
        // context-menu routine too, so that one tells the branches apart by
        // the context it leaves: the routine fills the pop-up with it.
        frmToolbar &tb = buildSingles({{"Site", "", "CSIDL_DESKTOP\\nothing-here"}});
        const float y = float(tb.picSingleButton->Height() / 2);
        tb.picSingleButton_MouseMove(0, 0, middle(tb, 1), y);
        // Right release at the button's middle; shift carries the case's modifier bits.
        tb.picSingleButton_MouseUp(platform::button::Right, int16_t(c.shift), middle(tb, 1), y);
        kv::Globals &g = kv::G();
        // Both branches leave the same context: the single buttons' key, record 1, and this
        // button's title and file.
        EXPECT_EQ(g.ContextKey, QStringLiteral("SingleButtons"));
        EXPECT_EQ(g.ContextRecord, 1);
        EXPECT_EQ(g.ContextTitle, QStringLiteral("Site"));
        EXPECT_EQ(g.ContextFile, tb.SingleButtonFile[1]);
        // Only the program's pop-up calls the popup double, so an empty call list means the
        // desktop's menu was chosen.
        EXPECT_EQ(!popup.calls.isEmpty(), c.programPopup) << c.option19 << " " << c.shift;
        if (c.programPopup) {
            // The second call shows the menu at the strip-relative x moved by the strip's Left
            // into toolbar coordinates. value(1) yields an empty string when absent, so a short
            // list fails the comparison rather than indexing out of range.
            EXPECT_EQ(popup.calls.value(1),
                      QStringLiteral("show %1 %2").arg(middle(tb, 1) + tb.picSingleButton->Left()).arg(y));
        }
    }
}

TEST_F(SingleClicks, RightClickBesideTheButtonsOpensTheToolbarsPopup) {
    frmToolbar &tb = buildSingles({{"Prog", "", "/usr/bin/true"}, {"-", "MenuLineSeparator", ""}});
    const float y = float(tb.picSingleButton->Height() / 2);
    // 30 twips lies left of the first cell (it starts at 60); the middle of button 2 is a
    // separator. Neither counts as a button.
    for (const float x : {30.0f, middle(tb, 2)}) {
        popup.calls.clear();
        tb.picSingleButton_MouseMove(0, 0, x, y);
        tb.picSingleButton_MouseUp(platform::button::Right, 0, x, y);
        EXPECT_EQ(kv::G().ContextKey, QStringLiteral("Toolbar")) << x;
        EXPECT_EQ(popup.calls.value(0), QStringLiteral("fill Toolbar")) << x;
    }
}

TEST_F(SingleClicks, PressOnTheSingleButtonsClosesTheOpenMenu) {
    frmToolbar &tb = buildSingles({{"Prog", "", "/usr/bin/true"}});
    // Menu 1 is open before the press.
    open(tb, 1);
    // A left press on the strip closes the menu, clears the current menu button and starts
    // nothing.
    tb.picSingleButton_MouseDown(platform::button::Left, 0, middle(tb, 1), 100);
    EXPECT_FALSE(tb.MenuMode);
    EXPECT_FALSE(fake.m_visible);
    EXPECT_EQ(tb.CurButton, 0);
    EXPECT_TRUE(shell.executed.isEmpty());
}

TEST_F(SingleClicks, SecondPressOfADoubleClickIsNoPress) {
    // A bare strip with no toolbar around it, so only its own callbacks report.
    kvtoolbar::ToolbarStrip strip;
    strip.setWidth(3000);
    strip.setHeight(400);
    QStringList seen;
    // Callbacks record button numbers: 1 for left, 2 for right.
    strip.onMouseDown = [&](int b, int, double, double) { seen << QStringLiteral("down %1").arg(b); };
    strip.onMouseUp = [&](int b, int, double, double) { seen << QStringLiteral("up %1").arg(b); };
    strip.onDoubleClick = [&](int b, int, double, double) { seen << QStringLiteral("double %1").arg(b); };
    displayDoubleClick(&strip, QPointF(10, 10));
    // The double event takes the place of the second down.
    EXPECT_EQ(seen, (QStringList{"down 1", "up 1", "double 1", "up 1"}));
    // A right double click is two right clicks' releases, one press.
    seen.clear();
    send(&strip, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPointF(10, 10));
    send(&strip, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPointF(10, 10));
    send(&strip, QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton, QPointF(10, 10));
    send(&strip, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPointF(10, 10));
    EXPECT_EQ(seen, (QStringList{"down 2", "up 2", "up 2"}));
}

TEST_F(SingleClicks, DateZoneTakesDoubleClicksAndRightClicksFromBeforeTheLabel) {
    option(14, true); // full screen
    option(21, true); // with the date
    frmToolbar &tb = buildSingles({{"Prog", "", "/usr/bin/true"}});
    ASSERT_FALSE(tb.lblDate->isHidden());
    // The date label's left edge in twips, which is where the strip's coordinates are measured.
    const float labelLeft = float(platform::pxToTwipsX(tb.lblDate->x()));
    const float y = float(tb.picSingleButton->Height() / 2);

    tb.picSingleButton_MouseMove(0, 0, middle(tb, 1), y);
    ASSERT_EQ(tb.CurSingleButton, 1);
    // From button 1 onto the label's left edge: the date zone wins, the current button goes and
    // its tip is hidden.
    tb.picSingleButton_MouseMove(0, 0, labelLeft, y);
    EXPECT_TRUE(tb.OverDateLabel);
    EXPECT_EQ(tb.CurSingleButton, 0);
    EXPECT_FALSE(tipShown());
    // The date and time settings start, not the button.
    tb.picSingleButton_DblClick();
    ASSERT_EQ(shell.executed.size(), 1);
    // Compared case-insensitively, wherever the file name stands in the started path.
    EXPECT_TRUE(shell.executed[0].file.contains(QStringLiteral("timedate.cpl"), Qt::CaseInsensitive))
        << shell.executed[0].file.toStdString();

    // The date pop-up from 100 twips before the label on; before that, the
    // toolbar's own.
    ui.expectPopup(QString());
    // 100 twips before the label the pointer is not over it. A right click there still shows the
    // date pop-up, and the program's pop-up is not called.
    tb.picSingleButton_MouseMove(0, 0, labelLeft - 100, y);
    EXPECT_FALSE(tb.OverDateLabel);
    tb.picSingleButton_MouseUp(platform::button::Right, 0, labelLeft - 100, y);
    EXPECT_EQ(ui.shownPopups.size(), 1);
    EXPECT_TRUE(popup.calls.isEmpty());
    // One more twip to the left gives the toolbar's own pop-up, and no second date pop-up.
    tb.picSingleButton_MouseMove(0, 0, labelLeft - 101, y);
    tb.picSingleButton_MouseUp(platform::button::Right, 0, labelLeft - 101, y);
    EXPECT_EQ(ui.shownPopups.size(), 1);
    EXPECT_EQ(popup.calls.value(0), QStringLiteral("fill Toolbar"));
}
