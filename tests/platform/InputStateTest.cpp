// The active window knows of an activation the program asked for before
// the display confirms it, for half a second at most.
#include "platform/InputState.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

TEST(InputState, RequestedActivationCountsUntilConfirmedOrStale) {
    double now = 10.0;
    platform::setMonotonicClockForTest([&] { return now; });
    QWidget w;
    w.show();
    platform::requestActivation(&w);
    EXPECT_EQ(platform::activeWindow(), &w);
    now += 0.4;
    EXPECT_EQ(platform::activeWindow(), &w);
    // Never confirmed: after half a second the display's answer holds.
    now += 0.2;
    EXPECT_EQ(platform::activeWindow(), QApplication::activeWindow());
    platform::setMonotonicClockForTest({});
}
