#include "platform/ControlPanel.h"

#include "tests/support/XdgSandbox.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlPanel, AppletsMapToTheirToolsThenTheSettingsApplications) {
    const QStringList date = platform::settingsToolsFor(QStringLiteral("timedate.cpl"));
    ASSERT_FALSE(date.isEmpty());
    EXPECT_EQ(date.front(), QStringLiteral("gnome-datetime-panel.desktop"));
    EXPECT_EQ(platform::settingsToolsFor(QStringLiteral(" TIMEDATE.CPL ")), date);
    EXPECT_EQ(platform::settingsToolsFor(QStringLiteral("timedate")), date);

    // An unknown applet still reaches the desktop's settings application.
    const QStringList unknown = platform::settingsToolsFor(QStringLiteral("joy.cpl"));
    EXPECT_TRUE(unknown.contains(QStringLiteral("gnome-control-center.desktop")));
    EXPECT_FALSE(unknown.contains(QStringLiteral("gnome-datetime-panel.desktop")));
    EXPECT_TRUE(date.endsWith(unknown.back()));
}

TEST(ControlPanel, OpensTheFirstInstalledToolOnly) {
    auto &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    platform::DesktopControlPanel panel;
    EXPECT_TRUE(panel.open(QStringLiteral("timedate.cpl"), QStringLiteral(",0")));
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvsettings"));

    EXPECT_FALSE(panel.open(QStringLiteral("mmsys.cpl"), {}));
}

} // namespace
