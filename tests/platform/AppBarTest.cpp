#include "platform/AppBar.h"
#include "platform/Twips.h"

#include <gtest/gtest.h>

// The band's struts count from the desktop's edges: the primary screen's
// origin is added to the top strut and to the band's columns.
TEST(AppBar, TopBandStrutsAddThePrimaryScreensOrigin) {
    const struct {
        int left, top, widthPx, heightPx;
        uint32_t topStrut, startX, endX;
    } cases[] = {
        {0, 0, 1024, 30, 30, 0, 1023},
        {1920, 0, 1280, 30, 30, 1920, 3199},
        {1280, 200, 1024, 24, 224, 1280, 2303},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left * 10000 + c.top);
        platform::ScreenMetrics m;
        m.screenLeftPx = c.left;
        m.screenTopPx = c.top;
        platform::setScreenMetrics(m);
        const auto s = platform::topBandStruts(c.widthPx, c.heightPx);
        EXPECT_EQ(s[2], c.topStrut);
        EXPECT_EQ(s[8], c.startX);
        EXPECT_EQ(s[9], c.endX);
        for (const int other : {0, 1, 3, 4, 5, 6, 7, 10, 11})
            EXPECT_EQ(s[size_t(other)], 0u) << other;
    }
    platform::setScreenMetrics(platform::ScreenMetrics{});
}
