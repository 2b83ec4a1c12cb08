// Failed writes and kept case twins as the user learns of them.
#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "platform/FileSeam.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = platform::fs;
using kvtest::ScriptedUi;

// Both failures share a reason but name different files; only one box is expected for the whole
// run, and it names the first file reported.
TEST(FileReports, AFailedWriteIsShownOnceARunNamingFileAndReason) {
    ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("Korvane could not write \"/ro/kvane300.dat\": Read-only file system.\r\n"
                                   "Changes to it will not be kept in this run."));
    kv::reportWriteFailure(QStringLiteral("/ro/kvane300.dat"), QStringLiteral("Read-only file system"));
    kv::reportWriteFailure(QStringLiteral("/ro/toolbarp.dat"), QStringLiteral("Read-only file system"));
    EXPECT_EQ(ui.shownBoxes.size(), 1);
}

TEST(FileReports, TheWritesThatFailWhileTheProgramStartsWaitForOneBox) {
    ScriptedUi ui; // fails the test on a box before the start's one
    // While StartingUp is set, reportWriteFailure holds the message back instead of showing a box,
    // so shownBoxes stays empty until showStartWriteFailures runs.
    kv::G().StartingUp = kv::True;
    kv::reportWriteFailure(QStringLiteral("/ro/toolbarp.dat"), QStringLiteral("Read-only file system"));
    EXPECT_TRUE(ui.shownBoxes.isEmpty());
    ui.expectMsgBox(QStringLiteral("Korvane could not write \"/ro/toolbarp.dat\": Read-only file system.\r\n"
                                   "Changes to it will not be kept in this run."));
    // The held message is shown here; the second call adds no box, so the held reports are shown
    // only once.
    kv::showStartWriteFailures();
    kv::showStartWriteFailures(); // shown once
    kv::G().StartingUp = kv::False;
    // After start-up ends, this further failure still adds no box: the run's one box has already
    // been shown.
    kv::reportWriteFailure(QStringLiteral("/ro/kvane300.dat"), QStringLiteral("Read-only file system"));
    EXPECT_EQ(ui.shownBoxes.size(), 1);
}

TEST(FileReports, AFailedSaveAtExitIsShownEvenAfterAnEarlierReport) {
    ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("Korvane could not write \"/full/a.dat\": No space left on device.\r\n"
                                   "Changes to it will not be kept in this run."));
    // This ordinary report uses up the run's one box, yet the exit-save failures below still get a
    // box of their own.
    kv::reportWriteFailure(QStringLiteral("/full/a.dat"), QStringLiteral("No space left on device"));
    // The Reason is set by hand, so the expected text carries a fixed reason instead of whatever
    // writeFailure fills in.
    platform::KvError settings = platform::writeFailure(QStringLiteral("/full/kvane300.dat"));
    settings.Reason = QStringLiteral("No space left on device");
    platform::KvError position = platform::writeFailure(QStringLiteral("/full/toolbarp.dat"));
    position.Reason = QStringLiteral("No space left on device");
    // Standard error hears at once; the box comes once the event loop has
    // ended (a box inside the exit could be lost with it).
    // Each file says what is lost with it.
    testing::internal::CaptureStderr();
    // Each pair is a failure and the caption saying what is lost. On standard error each becomes
    // one line prefixed "korvane: ", with the caption after the reason on the same line.
    kv::reportExitSaveFailures({{settings, QStringLiteral("The settings of this run are lost.")},
                                {position, QStringLiteral("The toolbar's position of this run is lost.")}});
    EXPECT_EQ(
        QString::fromStdString(testing::internal::GetCapturedStderr()),
        QStringLiteral("korvane: Korvane could not write \"/full/kvane300.dat\": No space left on device. "
                       "The settings of this run are lost.\n"
                       "korvane: Korvane could not write \"/full/toolbarp.dat\": No space left on device. "
                       "The toolbar's position of this run is lost.\n"));
    EXPECT_EQ(ui.shownBoxes.size(), 1);
    // In the box the same reports are joined by "\r\n" and have no prefix.
    ui.expectMsgBox(QStringLiteral("Korvane could not write \"/full/kvane300.dat\": No space left on device. "
                                   "The settings of this run are lost.\r\n"
                                   "Korvane could not write \"/full/toolbarp.dat\": No space left on device. "
                                   "The toolbar's position of this run is lost."));
    // The two calls give two boxes in all for the test: one from the earlier report and one for
    // the exit saves.
    kv::showExitSaveFailures();
    kv::showExitSaveFailures(); // shown once
    EXPECT_EQ(ui.shownBoxes.size(), 2);
}

TEST(FileReports, AnExitBySignalShowsNoBoxAndSaysAllOnStandardError) {
    ScriptedUi ui; // fails the test on any box
    // With ExitBySignal set, both the immediate report and the exit reports go only to standard
    // error.
    kv::G().ExitBySignal = true;
    testing::internal::CaptureStderr();
    kv::reportWriteFailure(QStringLiteral("/full/nsearch.dat"), QStringLiteral("No space left on device"));
    // The caption is empty and no Reason is set, so only the start of this line is checked; its
    // reason is whatever writeFailure supplies.
    kv::reportExitSaveFailures({{platform::writeFailure(QStringLiteral("/full/toolbarp.dat")), {}}});
    kv::showExitSaveFailures();
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(said.startsWith(
        QStringLiteral("korvane: Korvane could not write \"/full/nsearch.dat\": No space left on device.\n"
                       "korvane: Korvane could not write \"/full/toolbarp.dat\": ")))
        << said.toStdString();
    // Exactly two newlines means one line per failure; showExitSaveFailures prints nothing more.
    EXPECT_EQ(said.count(u'\n'), 2);
}

TEST(FileReports, AMenuFileOfAnotherCaseIsKeptAndReported) {
    kvtest::ProgramFolder pf;
    // Two files named apart only by letter case, each 570 bytes, with different contents.
    pf.write(QStringLiteral("Menus/BMENU001.MNU"), QByteArray(570, 'a'));
    pf.write(QStringLiteral("Menus/bmenu001.mnu"), QByteArray(570, 'b'));
    ScriptedUi ui;
    const QString menus = kv::G().MenusDir;
    ui.expectMsgBox(QStringLiteral("Another file named \"%1\" apart from letter case held something else; "
                                   "it is kept as \"%2\".")
                        .arg(fs::join(menus, QStringLiteral("BMENU001.MNU")),
                             fs::join(menus, QStringLiteral("bmenu001~1.mnu"))));
    // Writing under the upper-case name must keep the other-case twin with its contents under "~1"
    // before the extension, and tell the user in one box naming both full paths.
    ASSERT_TRUE(kv::writeRecords(menus + QStringLiteral("BMENU001.MNU"), {{QStringLiteral("T"), {}, {}}}));
    EXPECT_EQ(pf.read(QStringLiteral("Menus/bmenu001~1.mnu")), QByteArray(570, 'b'));
}

TEST(FileReports, ASkippedFileIsNamedOnceOnStandardErrorWithoutABox) {
    ScriptedUi ui; // fails the test on any box
    kvtest::ProgramFolder pf;
    const QString pipe = pf.path(QStringLiteral("Menus/BMENU001.MNU"));
    // A named pipe stands where a menu file is expected.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    // Skipped paths are routed to reportSkippedFile.
    fs::setSkipHook(kv::reportSkippedFile);
    testing::internal::CaptureStderr();
    // The toolbar, the menus and Customize each read the file.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(kv::readRecords(pipe).isEmpty());
    const std::string said = testing::internal::GetCapturedStderr();
    // The hook is cleared before the expectation, so it is gone even when the check fails.
    fs::setSkipHook(nullptr);
    EXPECT_EQ(QString::fromStdString(said),
              QStringLiteral("korvane: Korvane skipped \"%1\": It is a named pipe, not a file.\n").arg(pipe));
}
