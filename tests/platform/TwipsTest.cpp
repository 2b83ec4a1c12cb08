#include "platform/Twips.h"

#include <gtest/gtest.h>
#include <limits>

using namespace platform;

TEST(Twips, RoundsHalvesToEven) {
    const struct {
        double in;
        int out;
    } cases[] = {{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {2.4999, 2},
                 {2.5001, 3},
                 // Beyond int's range: the nearer end, never the other one.
                 {1e12, std::numeric_limits<int>::max()},
                 {-1e12, std::numeric_limits<int>::min()},
                 {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(Twips, ConvertsWithTheInjectedFactor) {
    ScreenMetrics large;
    large.twipsPerPixelX = large.twipsPerPixelY = 12;
    setScreenMetrics(large);
    EXPECT_EQ(pxToTwipsX(32), 384);
    EXPECT_EQ(twipsToPxY(390), 32); // 32.5 -> 32, half to even
    EXPECT_EQ(twipsToPxY(402), 34); // 33.5 -> 34
    setScreenMetrics(ScreenMetrics{});
    EXPECT_EQ(pxToTwipsY(32), 480);
    EXPECT_EQ(twipsToPxX(7), 0); // 0.47
}

TEST(Twips, TheWorkAreaIsTheScreenUnlessSet) {
    ScreenMetrics m;
    m.screenWidthPx = 1000;
    m.screenHeightPx = 700;
    setScreenMetrics(m);
    // The offscreen platform reserves nothing.
    EXPECT_EQ(workAreaPx(), QRect(0, 0, 1000, 700));
    setWorkAreaForTest(QRect(0, 0, 900, 700));
    EXPECT_EQ(workAreaPx(), QRect(0, 0, 900, 700));
    setWorkAreaForTest(std::nullopt);
    resetScreenMetrics();
}
