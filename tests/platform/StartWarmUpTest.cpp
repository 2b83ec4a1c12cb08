#include "platform/StartWarmUp.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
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

TEST(StartWarmUp, OpensNoBusOnThePlatformWithoutTheBridgeAndLeavesIconsReadable) {
    // The unit tests run on the offscreen platform: the helper thread only
    // loads the image plugin, and an icon read afterwards on this thread
    // still decodes.
    {
        platform::StartWarmUp warmUp;
        warmUp.start();
        EXPECT_TRUE(warmUp.started());
        EXPECT_FALSE(warmUp.wantsSessionBus());
    }
    ASSERT_TRUE(platform::loadIconImagePlugin());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "ICO"));
    }
    QImage read;
    ASSERT_TRUE(read.loadFromData(bytes, "ICO"));
    EXPECT_EQ(read.size(), QSize(16, 16));
    EXPECT_EQ(read.pixelColor(3, 3), QColor(Qt::red));
}

} // namespace
