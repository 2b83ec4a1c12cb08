// A window the program minimises ends minimised whatever the order and
// the pace of the window manager's WM_STATE answers, and the user's
// restore from the taskbar is let be.
#include "platform/KeptMinimised.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

using platform::KeptMinimised;
using platform::MinimiseRule;
namespace wmstate = platform::wmstate;

namespace {

constexpr quint32 Gone = wmstate::Withdrawn, Normal = wmstate::Normal, Iconic = wmstate::Iconic;
using Step = MinimiseRule::Step;

// Runs what the window posted to the event loop.
void pump() { QApplication::processEvents(); }

} // namespace

TEST(MinimiseRule, TheWindowManagersAnswersInAnyOrder) {
    // Each answer after the ask, and what the rule makes of it.
    struct Case {
        const char *name;
        std::vector<quint32> states;
        std::vector<Step> steps;
        bool minimisedAtEnd;
    };
    const Case cases[] = {
        {"made iconic at once", {Iconic}, {Step::None}, true},
        {"iconic, then normal by the user", {Iconic, Normal}, {Step::None, Step::Restored}, false},
        {"mapped normal before it read the ask (a late manager)",
         {Normal, Iconic},
         {Step::AskAgain, Step::None},
         true},
        {"normal twice while it maps the window",
         {Normal, Normal, Iconic},
         {Step::AskAgain, Step::AskAgain, Step::None},
         true},
        {"let go and managed anew, normal first",
         {Gone, Normal, Iconic, Normal},
         {Step::None, Step::AskAgain, Step::None, Step::Restored},
         false},
        {"iconic, taken down, mapped normal again",
         {Iconic, Gone, Normal, Iconic},
         {Step::None, Step::None, Step::AskAgain, Step::None},
         true},
        {"the same iconic state told twice",
         {Iconic, Iconic, Normal},
         {Step::None, Step::None, Step::Restored},
         false},
        {"a manager that keeps mapping it normal is not asked for ever",
         {Normal, Normal, Normal, Normal, Normal},
         {Step::AskAgain, Step::AskAgain, Step::AskAgain, Step::None, Step::None},
         true},
        {"after the user's restore, nothing is the rule's",
         {Iconic, Normal, Iconic, Normal},
         {Step::None, Step::Restored, Step::None, Step::None},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MinimiseRule rule;
        EXPECT_EQ(rule.windowManagerState(Normal), Step::None); // not asked: nothing is an answer
        rule.asked();
        ASSERT_EQ(c.states.size(), c.steps.size());
        for (size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(rule.windowManagerState(c.states[i]), c.steps[i]) << "answer " << i;
        EXPECT_EQ(rule.minimised(), c.minimisedAtEnd);
    }
}

TEST(MinimiseRule, EachAskStartsAfreshAndTheProgramsOwnRestoreIsNoAnswer) {
    MinimiseRule rule;
    rule.asked();
    EXPECT_EQ(rule.windowManagerState(Iconic), Step::None);
    // Asked again (minimised once more after a restore): a normal state is
    // again the mapping until the window manager has made it iconic.
    rule.asked();
    EXPECT_FALSE(rule.iconicSeen());
    EXPECT_EQ(rule.windowManagerState(Normal), Step::AskAgain);
    // The program shows it normal while the window manager still answers
    // the ask: nothing it says afterwards is fought.
    rule.letGo();
    EXPECT_FALSE(rule.minimised());
    EXPECT_EQ(rule.windowManagerState(Iconic), Step::None);
    EXPECT_EQ(rule.windowManagerState(Normal), Step::None);
    EXPECT_FALSE(rule.minimised());
}

class KeptMinimisedWindow : public ::testing::Test {
  protected:
    KeptMinimisedWindow() : kept(new KeptMinimised(&window)) {
        kept->setWindowManagerWatched(true); // as on X11
        kept->askAgain = [this] { ++asked; };
        kept->onRestored = [this] { ++restored; };
        window.show();
    }
    QWidget window;
    KeptMinimised *kept;
    int asked = 0, restored = 0;
};

TEST_F(KeptMinimisedWindow, ALateNormalIsAskedAgainFromTheEventLoopAndTheUsersRestoreIsTold) {
    kept->minimise();
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(kept->minimised());
    EXPECT_EQ(asked, 0); // the toolkit asked

    kept->windowManagerState(Normal); // a late mapping
    EXPECT_EQ(asked, 0);              // not inside the native dispatch
    pump();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(restored, 0);

    kept->windowManagerState(Iconic);
    // The toolkit takes the window for normal while it stays in the taskbar.
    window.setWindowState(Qt::WindowNoState);
    pump();
    EXPECT_TRUE(kept->minimised());
    EXPECT_EQ(restored, 0);

    kept->windowManagerState(Normal); // the user's restore
    EXPECT_FALSE(kept->minimised());
    EXPECT_EQ(restored, 0); // from the event loop
    pump();
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(asked, 1);
}

TEST_F(KeptMinimisedWindow, TheProgramsOwnRestoreBeforeTheLateAnswerIsNotFought) {
    kept->minimise();
    kept->windowManagerState(Normal);
    kept->showNormal(); // opened again before the ask was asked again
    pump();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(kept->minimised());
    kept->windowManagerState(Normal);
    pump();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(restored, 0);

    // Twice in a row, as a user searches and opens the window again.
    kept->minimise();
    EXPECT_TRUE(window.isMinimized());
    kept->windowManagerState(Iconic);
    kept->showNormal();
    kept->windowManagerState(Normal);
    pump();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(restored, 0);
}

TEST_F(KeptMinimisedWindow, AWindowTheToolkitTakesForMinimisedIsAskedAllTheSame) {
    // Minimised once, then restored by the window manager in a way the
    // toolkit did not follow: minimising asks the window manager itself.
    kept->minimise();
    ASSERT_TRUE(window.isMinimized());
    kept->minimise();
    EXPECT_EQ(asked, 1);
}

TEST_F(KeptMinimisedWindow, HiddenTheWindowIsLetGo) {
    kept->minimise();
    kept->hide();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(kept->minimised());
    kept->windowManagerState(Gone);
    kept->windowManagerState(Normal);
    pump();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(restored, 0);

    // Shown minimised from hidden, as minimised mode is.
    kept->minimise();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(kept->minimised());
}

TEST(KeptMinimisedWithoutWindowManagerState, TheToolkitsRestoreIsTheUsers) {
    // Another platform than X11: the toolkit's state change tells it.
    QWidget window;
    auto *kept = new KeptMinimised(&window);
    kept->setWindowManagerWatched(false);
    int restored = 0;
    kept->onRestored = [&] { ++restored; };
    window.show();
    for (int turn = 1; turn <= 2; ++turn) {
        SCOPED_TRACE(turn);
        kept->minimise();
        pump(); // its own minimising is no restore
        EXPECT_EQ(restored, turn - 1);
        EXPECT_TRUE(kept->minimised());
        window.setWindowState(Qt::WindowNoState); // restored from the taskbar
        pump();
        EXPECT_EQ(restored, turn);
        EXPECT_FALSE(kept->minimised());
    }
}
