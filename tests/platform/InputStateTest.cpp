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
