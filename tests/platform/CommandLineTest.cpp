// The command-line run: splitting, starting without a shell, the errors
// callers tell apart, and the rundll32 entry points.
#include "platform/CommandLine.h"

#include "platform/ControlPanel.h"
#include "platform/KvError.h"
#include "platform/OpenWithDialog.h"
#include "platform/ShellExecute.h"
#include "tests/support/LateStarts.h"
#include "tests/support/XdgSandbox.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kvtest::XdgSandbox;
using platform::SpawnRunner;

namespace {

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
    struct Case {
        QString line;
        QStringList words;
    } cases[] = {
        {QStringLiteral("prog a  b"), {QStringLiteral("prog"), QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("  \"/my dir/prog\" \"two words\" x"),
         {QStringLiteral("/my dir/prog"), QStringLiteral("two words"), QStringLiteral("x")}},
        {QStringLiteral("prog \"\" end"), {QStringLiteral("prog"), QString(), QStringLiteral("end")}},
        {QStringLiteral("pre\"fix mid\"post"), {QStringLiteral("prefix midpost")}},
        {QStringLiteral("prog \"unclosed tail"), {QStringLiteral("prog"), QStringLiteral("unclosed tail")}},
        {QStringLiteral("a;b|c $(d)"), {QStringLiteral("a;b|c"), QStringLiteral("$(d)")}},
        {QStringLiteral("   "), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::splitCommandLine(c.line), c.words) << c.line.toStdString();
}

class SpawnRunnerTest : public testing::Test {
  protected:
    void SetUp() override {
        box.clearLaunches();
        folder = QFileInfo(tmp.path()).canonicalFilePath();
    }
    int errorOf(const QString &line, const QString &where = {}) {
        try {
            runner.runCommandLine(line, where, platform::sw::ShowNormal);
        } catch (const platform::KvError &e) {
            return e.Number;
        }
        return 0;
    }
    XdgSandbox &box = XdgSandbox::instance();
    QTemporaryDir tmp;
    QString folder;
    SpawnRunner runner;
};

TEST_F(SpawnRunnerTest, StartsTheProgramWithItsArgumentsInTheFolder) {
    const QString program = box.makeProgram(folder + QStringLiteral("/My Tools"), QStringLiteral("prog"));
    runner.runCommandLine(u'"' + program + QStringLiteral("\" one \"two words\" 'x' ;rm"), folder,
                          platform::sw::ShowNormal);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("prog"));
    EXPECT_EQ(launch->arguments, (QStringList{QStringLiteral("one"), QStringLiteral("two words"),
                                              QStringLiteral("'x'"), QStringLiteral(";rm")}));
    EXPECT_EQ(launch->folder, folder);
}

TEST_F(SpawnRunnerTest, BareNameIsFoundOnThePath) {
    runner.run({QStringLiteral("kvonpath"), QStringLiteral("a b")}, {}, platform::sw::ShowNormal);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvonpath"));
    EXPECT_EQ(launch->arguments, QStringList{QStringLiteral("a b")});
}

// A text with the executable bit and no "#!" is no program, whether named
// by its path or found on the PATH: it is refused as a document (5),
// naming the file found. A
// file made to be a program that the kernel refuses (a file beginning
// with ELF's mark that is no binary of this machine, a script whose
// interpreter is a desktop entry, is missing, or lies in a folder whose
// name holds a blank, a binary whose loader is missing, empty or damaged)
// is refused as a program that cannot start (53), naming it with the
// kernel's reason. A shell would run the lines of some of them: none ever
// runs. Each twice in a row.
TEST_F(SpawnRunnerTest, AFileTheKernelDoesNotRunIsNeverHandedToAShell) {
    QFile::copy(box.notAProgram(), box.root() + QStringLiteral("/path/kvtextonpath"));
    struct Case {
        QString line;
        int number;
        QString file, reason;
    };
    QList<Case> cases{{u'"' + box.notAProgram() + QStringLiteral("\" arg"),
                       platform::err::InvalidProcedureCall,
                       box.notAProgram(),
                       {}},
                      {QStringLiteral("kvtextonpath"),
                       platform::err::InvalidProcedureCall,
                       box.root() + QStringLiteral("/path/kvtextonpath"),
                       {}}};
    for (const auto &refused : box.refusedPrograms())
        cases.append({u'"' + refused.program + QStringLiteral("\" \"a b\" 100%"), platform::err::FileNotFound,
                      refused.program, refused.reason});
    for (const Case &c : cases) {
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(c.line.toStdString() + " #" + std::to_string(turn));
            // The refusal is taken whenever it comes.
            const std::optional<platform::KvError> e =
                kvtest::failureOf([&] { runner.runCommandLine(c.line, folder, platform::sw::ShowNormal); });
            ASSERT_TRUE(e) << "started";
            EXPECT_EQ(e->Number, c.number);
            EXPECT_EQ(e->File, c.file);
            EXPECT_EQ(e->Reason, c.reason);
            ASSERT_TRUE(box.waitForProgramsToEnd());
            EXPECT_FALSE(QFile::exists(box.shelled())) << "a shell ran a file that is no program";
        }
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

TEST_F(SpawnRunnerTest, FailuresCarryTheToolkitsNumbers) {
    QFile doc(folder + QStringLiteral("/doc.txt"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("text");
    doc.close();
    struct Case {
        QString line;
        int number;
    } cases[] = {
        {folder + QStringLiteral("/missing-program arg"), platform::err::FileNotFound},
        {QStringLiteral("no-such-program-on-any-path"), platform::err::FileNotFound},
        {QStringLiteral("\"\" arg"), platform::err::BadFileName},
        {QStringLiteral(""), platform::err::BadFileName},
        {QStringLiteral("/") + QString(300, u'x'), platform::err::BadFileName},
        // Exists but is no program: neither "unavailable" error.
        {folder + QStringLiteral("/doc.txt"), platform::err::InvalidProcedureCall},
        {folder, platform::err::InvalidProcedureCall},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(c.line), c.number) << c.line.toStdString();
    try {
        runner.runCommandLine(folder + QStringLiteral("/missing"), {}, platform::sw::ShowNormal);
    } catch (const platform::KvError &e) {
        EXPECT_EQ(e.Description, QStringLiteral("File not found"));
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

TEST_F(SpawnRunnerTest, ControlPanelAppletOpensTheDesktopsSettingsTool) {
    runner.runCommandLine(QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL timedate.cpl,,0"), {},
                          platform::sw::ShowNormal);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvsettings"));
}

TEST_F(SpawnRunnerTest, WhatRunsNothingIsToldWithWhatWasTriedAndWhy) {
    // The sandbox has no regional settings tool and no settings application.
    const struct {
        QString line;
        int number;
        QString file, reason;
    } cases[] = {
        {QStringLiteral("RUNDLL32.EXE shell32.dll,Control_RunDLL intl.cpl,,4"), platform::err::FileNotFound,
         QStringLiteral("intl.cpl"), QStringLiteral("No settings tool of this desktop opens it")},
        {QStringLiteral("rundll32.exe user32.dll,LockWorkStation"), platform::err::FileNotFound,
         QStringLiteral("rundll32.exe user32.dll,LockWorkStation"),
         QStringLiteral("rundll32 runs only shell32.dll,Control_RunDLL and shell32.dll,OpenAs_RunDLL here")},
        {QStringLiteral("/bin/tr") + QChar(0) + QStringLiteral("ue"), platform::err::BadFileName,
         QStringLiteral("/bin/tr") + QChar(0) + QStringLiteral("ue"), QStringLiteral("A file name cannot hold a NUL character")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        try {
            runner.runCommandLine(c.line, {}, platform::sw::ShowNormal);
            ADD_FAILURE() << "started";
        } catch (const platform::KvError &e) {
            EXPECT_EQ(e.Number, c.number);
            EXPECT_EQ(e.File, c.file);
            EXPECT_EQ(e.Reason, c.reason);
            EXPECT_NE(platform::unavailableReport(e), QStringLiteral("File/Device unavailable."));
        }
    }
    EXPECT_TRUE(box.launches().isEmpty());
}

TEST_F(SpawnRunnerTest, OpenAsEntryShowsOurOpenWithDialogForTheFile) {
    platform::OpenWithDouble openWith;
    runner.runCommandLine(QStringLiteral("rundll32.exe shell32.dll,OpenAs_RunDLL /home/me/a.xyz"), {},
                          platform::sw::ShowMinimized);
    EXPECT_EQ(openWith.files, QStringList{QStringLiteral("/home/me/a.xyz")});
}

} // namespace
