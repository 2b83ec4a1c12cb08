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

// A tool that cannot start starts nothing (no shell runs its program) and
// the failure says why, for the launcher's report: an entry that starts in
// a missing folder names the folder; one whose program the kernel does not
// run names the tool and that program. Each asked twice.
TEST(ControlPanel, AToolThatCannotStartNamesWhatIsWrong) {
    auto &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    platform::DesktopControlPanel panel;
    const struct {
        const char *applet;
        int number;
        QString file, reason;
    } cases[] = {
        {"access.cpl", platform::err::PathNotFound, box.missingFolder(), {}},
        {"powercfg.cpl", platform::err::FileNotFound, QStringLiteral("gnome-power-panel.desktop"),
         platform::notAProgramReason(box.notAProgram())},
    };
    for (const auto &c : cases)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(c.applet) + ", " + std::to_string(turn));
            try {
                panel.open(QString::fromLatin1(c.applet), {});
                ADD_FAILURE() << "no failure";
            } catch (const platform::KvError &e) {
                EXPECT_EQ(e.Number, c.number);
                EXPECT_EQ(e.File, c.file);
                if (!c.reason.isEmpty()) {
                    EXPECT_EQ(e.Reason, c.reason);
                }
            }
            ASSERT_TRUE(box.waitForProgramsToEnd());
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    EXPECT_TRUE(box.launches().isEmpty());
}

} // namespace
