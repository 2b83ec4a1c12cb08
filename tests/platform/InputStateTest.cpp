// The active window knows of an activation the program asked for before
// the display confirms it, for half a second at most.
#include "platform/InputState.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

TEST(InputState, RequestedActivationCountsUntilConfirmedOrStale) {
    double now = 10.0;
    platform::setMonotonicClockForTest([&] { return now; });
    QWidget a, b;
    a.show();
    b.show();
    platform::requestActivation(&a);
    EXPECT_EQ(platform::activeWindow(), &a);
    now += 0.4;
    EXPECT_EQ(platform::activeWindow(), &a);
    // Never confirmed: after half a second the toolkit's answer holds.
    now += 0.2;
    EXPECT_EQ(platform::activeWindow(), QApplication::activeWindow());

    // Confirmed: the toolkit's answer holds at once, whatever comes later.
    platform::requestActivation(&b);
    EXPECT_EQ(platform::activeWindow(), &b);
    for (int i = 0; i < 20 && QApplication::activeWindow() != &b; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &b);
    a.activateWindow();
    for (int i = 0; i < 20 && QApplication::activeWindow() != &a; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(platform::activeWindow(), QApplication::activeWindow());
    platform::setMonotonicClockForTest({});
}

// A command that hands the focus to another window of ours (a rebuild of
// the toolbar) leaves it on the command's window when that window was the
// active one and is still shown; otherwise where the command left it.
TEST(InputState, FocusKeeperGivesTheFocusBackToTheCommandsWindow) {
    const auto settle = [](QWidget *on) {
        for (int i = 0; i < 20 && QApplication::activeWindow() != on; ++i)
            QCoreApplication::processEvents();
    };
    const struct {
        const char *what;
        bool activeBefore, closedByTheCommand, keeps;
    } cases[] = {
        {"active", true, false, true},
        {"not active", false, false, false},
        {"closed by the command", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window, toolbar;
        window.show();
        toolbar.show();
        QWidget *before = c.activeBefore ? &window : &toolbar;
        before->activateWindow();
        settle(before);
        ASSERT_EQ(QApplication::activeWindow(), before);
        {
            const platform::FocusKeeper keep(&window);
            toolbar.activateWindow();
            settle(&toolbar);
            if (c.closedByTheCommand)
                window.hide();
        }
        QWidget *expected = c.keeps ? &window : &toolbar;
        settle(expected);
        EXPECT_EQ(QApplication::activeWindow(), expected);
    }
}
