#include "platform/OpenWithDialog.h"
#include "platform/ShownName.h"

#include "tests/support/ScriptedUi.h"
#include "tests/support/XdgSandbox.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kvtest::XdgSandbox;

namespace {

class OpenWithTest : public testing::Test {
  protected:
    void SetUp() override {
        box.clearLaunches();
        file = QFileInfo(tmp.path()).canonicalFilePath() + QStringLiteral("/my \"notes\".txt");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("notes\n");
    }
    XdgSandbox &box = XdgSandbox::instance();
    QTemporaryDir tmp;
    QString file;
};

TEST_F(OpenWithTest, OffersTheTypesApplicationsFirstThenTheOthers) {
    platform::OpenWithDialog dialog(file);
    ASSERT_FALSE(dialog.recommended().isEmpty());
    EXPECT_EQ(dialog.recommended().front(), box.desktopFile(QStringLiteral("kvtext.desktop")));
    EXPECT_EQ(dialog.chosen(), dialog.recommended().front());
    EXPECT_TRUE(dialog.others().contains(box.desktopFile(QStringLiteral("kvprogram.desktop"))));
    EXPECT_FALSE(dialog.others().contains(box.desktopFile(QStringLiteral("kvtext.desktop"))));
    // Hidden entries are no choice.
    EXPECT_FALSE(dialog.others().contains(box.desktopFile(QStringLiteral("gnome-datetime-panel.desktop"))));
}

TEST_F(OpenWithTest, TheChosenApplicationGetsTheFileAsOneArgument) {
    platform::OpenWithDialog dialog(file);
    ASSERT_TRUE(dialog.select(box.desktopFile(QStringLiteral("kvprogram.desktop"))));
    EXPECT_TRUE(dialog.startChosen());
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvprogram"));
    EXPECT_EQ(launch->arguments, QStringList{file});
}

TEST_F(OpenWithTest, BrowseTakesAnyProgramAndAccepts) {
    const QString program = box.makeProgram(tmp.path() + QStringLiteral("/bin"), QStringLiteral("picked"));
    kvtest::ScriptedUi ui;
    ui.expectOpenFiles({}).expectOpenFiles({program});
    platform::OpenWithDialog dialog(file);
    dialog.browse(); // cancelled: the dialog stays
    EXPECT_EQ(dialog.result(), 0);
    dialog.browse();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(), program);
    EXPECT_TRUE(dialog.startChosen());
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("picked"));
    EXPECT_EQ(launch->arguments, QStringList{file});
}

// A chosen program that starts nothing is told once, naming the file and
// the program; nothing starts. Twice in a row.
TEST_F(OpenWithTest, AChosenProgramThatDoesNotStartIsTold) {
    const QString gone = tmp.path() + QStringLiteral("/bin/gone");
    for (const int turn : {1, 2}) {
        SCOPED_TRACE(turn);
        kvtest::ScriptedUi ui;
        ui.expectOpenFiles({gone});
        ui.expectMsgBox(platform::notOpenedReport(
            file, QStringLiteral("\"%1\" could not be started").arg(platform::shownName(gone))));
        platform::OpenWithDialog dialog(file);
        dialog.browse();
        EXPECT_FALSE(dialog.startChosen());
        ASSERT_EQ(ui.shownBoxes.size(), 1);
        EXPECT_EQ(ui.shownBoxes[0].style & 0xF0, platform::mb::Critical);
    }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

} // namespace
