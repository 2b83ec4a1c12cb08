/*
 * Checks when starting up waits for the session bus: only on the xcb platform, and only when no
 * AT-SPI bus address is already given.
 */
#include "platform/StartWarmUp.h"

#include <gtest/gtest.h>

namespace {

TEST(StartWarmUp, OnlyTheX11BridgeWaitsForTheSessionBus) {
    struct Case {
        const char *platform;
        QByteArray atSpiAddress;
        bool wanted;
    };
    const Case cases[] = {
        {"xcb", {}, true},
        {"xcb", "unix:path=/run/user/1000/at-spi/bus", false}, // the bridge's own bus
        {"offscreen", {}, false},
        {"wayland", {}, false},
        {"", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::firstWindowWantsSessionBus(QString::fromLatin1(c.platform), c.atSpiAddress),
                  c.wanted)
            << c.platform << " " << c.atSpiAddress.constData();
}

// On the offscreen platform start() neither wants the session bus nor reports that it has started.
TEST(StartWarmUp, OpensNoBusOnThePlatformWithoutTheBridge) {
    // The unit tests run on the offscreen platform.
    platform::StartWarmUp warmUp;
    warmUp.start();
    EXPECT_FALSE(warmUp.wantsSessionBus());
    EXPECT_FALSE(warmUp.started());
}

} // namespace
