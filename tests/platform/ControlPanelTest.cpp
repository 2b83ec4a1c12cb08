#include "platform/ControlPanel.h"
#include "platform/KvError.h"
#include "platform/ProgramFile.h"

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

// A tool whose entry starts in a missing folder starts nothing; the
// failure names the folder, for the launcher's report. Asked twice.
TEST(ControlPanel, AToolStartingInAMissingFolderNamesIt) {
    auto &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    platform::DesktopControlPanel panel;
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        try {
            panel.open(QStringLiteral("access.cpl"), {});
            ADD_FAILURE() << "no failure";
        } catch (const platform::KvError &e) {
            EXPECT_EQ(e.Number, platform::err::PathNotFound);
            EXPECT_EQ(e.File, box.missingFolder());
        }
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

// A tool whose program the kernel does not run starts nothing (no shell
// runs it); the failure names the tool and why, for the launcher's report.
// Asked twice.
TEST(ControlPanel, AToolWhoseProgramIsNoProgramIsNamedWithWhy) {
    auto &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    platform::DesktopControlPanel panel;
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        try {
            panel.open(QStringLiteral("powercfg.cpl"), {});
            ADD_FAILURE() << "no failure";
        } catch (const platform::KvError &e) {
            EXPECT_EQ(e.Number, platform::err::FileNotFound);
            EXPECT_EQ(e.File, QStringLiteral("gnome-power-panel.desktop"));
            EXPECT_EQ(e.Reason, platform::notAProgramReason(box.notAProgram()));
        }
        ASSERT_TRUE(box.waitForProgramsToEnd());
        EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

} // namespace
