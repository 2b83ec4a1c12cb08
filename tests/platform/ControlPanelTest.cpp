#include "platform/ControlPanel.h"
#include "platform/KvError.h"
#include "platform/ProgramFile.h"

#include "tests/support/LateStarts.h"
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

    EXPECT_FALSE(panel.open(QStringLiteral("intl.cpl"), {}));
}

// A tool that cannot start starts nothing (no shell runs its program) and
// the failure says why, for the launcher's report: an entry that starts in
// a missing folder names the folder; one whose program the kernel does not
// run (a text, a file beginning with ELF's mark that is no binary of this
// machine, a script whose interpreter is a desktop entry, is missing or
// lies in a folder whose name holds a blank, a binary whose loader is
// missing, empty or damaged, a 32-bit program where this kernel runs
// none) names the tool and why. Each asked twice.
TEST(ControlPanel, AToolThatCannotStartNamesWhatIsWrong) {
    auto &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    platform::DesktopControlPanel panel;
    const QList<kvtest::XdgSandbox::Refused> refused = box.refusedPrograms();
    ASSERT_GE(refused.size(), 7);
    struct Case {
        const char *applet;
        int number;
        QString file, reason;
    };
    QList<Case> cases{
        {"access.cpl", platform::err::PathNotFound, box.missingFolder(), {}},
        {"powercfg.cpl", platform::err::FileNotFound, QStringLiteral("gnome-power-panel.desktop"),
         platform::notAProgramReason(box.notAProgram())},
        {"desk.cpl", platform::err::FileNotFound, QStringLiteral("gnome-display-panel.desktop"),
         refused[0].reason},
        {"main.cpl", platform::err::FileNotFound, QStringLiteral("gnome-mouse-panel.desktop"),
         refused[1].reason},
        {"sysdm.cpl", platform::err::FileNotFound, QStringLiteral("gnome-info-overview-panel.desktop"),
         refused[2].reason},
        {"inetcpl.cpl", platform::err::FileNotFound, QStringLiteral("gnome-network-panel.desktop"),
         refused[3].reason},
        {"mmsys.cpl", platform::err::FileNotFound, QStringLiteral("gnome-sound-panel.desktop"),
         refused[4].reason},
    };
    // The other refused programs, each in turn as the sound tool's.
    const auto soundToolRuns = [&](const QString &program) {
        box.setToolProgram(QStringLiteral("gnome-sound-panel.desktop"), program);
    };
    const qsizetype fixedCases = cases.size();
    for (qsizetype i = 5; i < refused.size(); ++i)
        cases.append({"mmsys.cpl", platform::err::FileNotFound, QStringLiteral("gnome-sound-panel.desktop"),
                      refused[i].reason});
    for (qsizetype at = 0; at < cases.size(); ++at)
        for (const int turn : {1, 2}) {
            const Case &c = cases[at];
            SCOPED_TRACE(std::string(c.applet) + " " + c.reason.toStdString() + ", " + std::to_string(turn));
            if (at >= fixedCases)
                soundToolRuns(refused[5 + at - fixedCases].program);
            // The refusal is taken whenever it comes.
            const std::optional<platform::KvError> e =
                kvtest::failureOf([&] { panel.open(QString::fromLatin1(c.applet), {}); });
            ASSERT_TRUE(e) << "no failure";
            EXPECT_EQ(e->Number, c.number);
            EXPECT_EQ(e->File, c.file);
            if (!c.reason.isEmpty()) {
                EXPECT_EQ(e->Reason, c.reason);
            }
            ASSERT_TRUE(box.waitForProgramsToEnd());
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    soundToolRuns(refused[4].program);
    EXPECT_TRUE(box.launches().isEmpty());
}

} // namespace
