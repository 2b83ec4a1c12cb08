#include "platform/OpenWithDialog.h"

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

// A chosen program that starts nothing is told once, naming the file, the
// program as the user chose it (by its name in the list, a program gone by
// the time OK is pressed, or the program file browsed for) and why. The box is
// the program's error box under the program's title. Nothing starts. Each
// twice in a row.
TEST_F(OpenWithTest, AChosenProgramThatDoesNotStartIsTold) {
    const QString gone = tmp.path() + QStringLiteral("/bin/gone");
    const QString listed = box.root() + QStringLiteral("/bin/kvtext");
    const struct {
        const char *route;
        QString told;
    } routes[] = {
        {"browsed", QStringLiteral("\"%1\" was not opened: \"%2\" could not be started: It is missing.")
                        .arg(file, gone)},
        {"listed",
         QStringLiteral("\"%1\" was not opened: \"Kv Text\" could not be started: \"%2\" is missing.")
             .arg(file, listed)},
    };
    for (const auto &r : routes)
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(std::string(r.route) + ", " + std::to_string(turn));
            kvtest::ScriptedUi ui;
            platform::OpenWithDialog dialog(file);
            if (r.route == std::string("browsed")) {
                ui.expectOpenFiles({gone});
                dialog.browse();
            } else {
                ASSERT_TRUE(dialog.select(box.desktopFile(QStringLiteral("kvtext.desktop"))));
                ASSERT_TRUE(QFile::rename(listed, listed + QStringLiteral(".aside")));
            }
            ui.expectMsgBox(r.told);
            EXPECT_FALSE(dialog.startChosen());
            if (r.route != std::string("browsed"))
                QFile::rename(listed + QStringLiteral(".aside"), listed);
            ASSERT_EQ(ui.shownBoxes.size(), 1);
            EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::OKOnly | platform::mb::Critical);
            EXPECT_EQ(ui.shownBoxes[0].title, QString()) << "not the program's title";
        }
    EXPECT_TRUE(box.launches().isEmpty()) << "something started";
}

} // namespace
