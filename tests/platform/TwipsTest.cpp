/*
 * Checks the conversion between pixels and twips: half-to-even rounding clamped to int,
 * conversions by the factor set through setScreenMetrics, the work area, and the response to
 * primary screen changes. The metrics are process-wide state, so a test that sets them puts
 * defaults or measured values back before it ends.
 */
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

// A tie goes to the even neighbour, so 1.5 and 2.5 both give 2. Values off a tie round normally,
// values out of range clamp to the nearer int limit, and NaN gives 0.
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
    // An injected work area overrides the screen until nullopt clears it. resetScreenMetrics then
    // undoes the metrics set above.
    setWorkAreaForTest(QRect(0, 0, 900, 700));
    EXPECT_EQ(workAreaPx(), QRect(0, 0, 900, 700));
    setWorkAreaForTest(std::nullopt);
    resetScreenMetrics();
}

TEST(Twips, EveryChangeOfThePrimaryScreenDropsTheKeptMetricsBeforeFollowersAreTold) {
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int screenWidth = screen->geometry().width();
    ScreenMetrics kept;
    kept.screenWidthPx = screenWidth + 256; // what an earlier screen measured
    QObject follower;
    int told = 0, widthSeen = 0;
    followPrimaryScreen(&follower, [&] {
        ++told;
        widthSeen = screenMetrics().screenWidthPx;
    });
    // A follower that has gone is told nothing.
    int goneTold = 0;
    {
        QObject gone;
        followPrimaryScreen(&gone, [&goneTold] { ++goneTold; });
    }
    const struct {
        const char *change;
        std::function<void()> happen;
    } changes[] = {
        {"a new size", [&] { emit screen->geometryChanged(QRect(0, 0, 640, 480)); }},
        {"a new resolution", [&] { emit screen->logicalDotsPerInchChanged(120); }},
        {"a screen added", [&] { emit qGuiApp->screenAdded(screen); }},
        {"a screen removed", [&] { emit qGuiApp->screenRemoved(screen); }},
        {"another screen made primary", [&] { emit qGuiApp->primaryScreenChanged(screen); }},
    };
    // Each round first injects metrics 256 px wider than the real screen. The follower seeing the
    // real width therefore shows they were measured again before it was called.
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        setScreenMetrics(kept);
        told = widthSeen = 0;
        c.happen();
        EXPECT_EQ(told, 1);
        EXPECT_EQ(widthSeen, screenWidth);
        EXPECT_EQ(screenMetrics().screenWidthPx, screenWidth);
    }
    EXPECT_EQ(goneTold, 0);
}
