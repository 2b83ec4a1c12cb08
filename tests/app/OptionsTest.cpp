/*
 * Tests reading and saving the 32 option flags in kvane300.dat through Korvane2's ReadOptions,
 * SetOption, OptionOn and SaveOptions and the globals OptionString and OptionsAsRead. Each test
 * writes the file's bytes into a fresh program folder, reads them, and checks the string in memory
 * and the bytes on disk. A save applies this run's changes, measured against OptionsAsRead, to the
 * file as it stands at that moment, under the program folder's lock, so that two copies keep each
 * other's changes. The filesystem seam's failure hook makes chosen reads, writes and renames fail.
 */
#include "app/Options.h"
#include "app/FileReports.h"
#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "tests/support/MenusLockWatch.h"
#include "tests/support/ProgramFolder.h"

#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = platform::fs;

namespace {

// Another copy of the program on the same program folder: the options it
// holds and the string its saves apply changes from, put into the globals
// for each of its saves.
struct OptionsCopy {
    // options is what this copy holds now; asRead is the base its next save measures its changes
    // against.
    QString options, asRead;

    static OptionsCopy started() {
        // Both copies are started from the same file, so they share one asRead.
        Korvane2::ReadOptions();
        return {kv::G().OptionString, kv::G().OptionsAsRead};
    }
    // pos counts from 1, as OptionOn does, so position 9 is index 8; nothing checks the range
    // here.
    void set(int pos, bool on) { options[pos - 1] = on ? u'1' : u'0'; }
    void save() {
        kv::G().OptionString = options;
        kv::G().OptionsAsRead = asRead;
        Korvane2::SaveOptions();
        // The save may change both globals, so they are copied back; the next save of this copy
        // then measures its changes from what this save left.
        options = kv::G().OptionString;
        asRead = kv::G().OptionsAsRead;
    }
};

// Builds a 32-byte file image with the given 1-based positions set to '1'; for example {1, 9, 32}
// sets indexes 0, 8 and 31.
QByteArray optionBytes(std::initializer_list<int> on) {
    QByteArray bytes(32, '0');
    for (int pos : on)
        bytes[pos - 1] = '1';
    return bytes;
}

} // namespace

// Only the byte '1' turns an option on, byte by byte. Missing bytes count as '0', and bytes past
// the 32nd are ignored. The garbage case traces as 1, x, 1, NUL, 2, space, 1 → "1010001"; its CR
// and LF fall on positions 8 and 9, which are off.
TEST(Options, ReadingRule) {
    const struct {
        const char *what;
        QByteArray file;
        QString options;
    } cases[] = {
        {"empty", "", QString(32, u'0')},
        {"ten ones", "1111111111", QString(10, u'1') + QString(22, u'0')},
        {"garbage",
         QByteArray("1x1\0"
                    "2 1",
                    7) +
             "\r\n",
         QStringLiteral("1010001") + QString(25, u'0')},
        {"long", QByteArray(32, '1') + "0000", QString(32, u'1')},
        {"last only", QByteArray(31, '0') + "1", QString(31, u'0') + u'1'},
    };
    for (const auto &c : cases) {
        kvtest::ProgramFolder pf;
        pf.write("kvane300.dat", c.file);
        Korvane2::ReadOptions();
        EXPECT_EQ(kv::G().OptionString, c.options) << c.what;
        // Reading never rewrites or normalises the file, even one that is garbage or too long.
        EXPECT_EQ(pf.read("kvane300.dat"), c.file) << c.what << ": reading leaves the file alone";
    }
}

TEST(Options, MissingFileReadsAllOffAndIsCreatedEmpty) {
    kvtest::ProgramFolder pf;
    // Every option is set on first, so the all-off result proves the read resets them rather than
    // keeping earlier values.
    kv::G().OptionString = QString(32, u'1');
    Korvane2::ReadOptions();
    EXPECT_EQ(kv::G().OptionString, QString(32, u'0'));
    ASSERT_TRUE(pf.exists("kvane300.dat"));
    EXPECT_EQ(pf.read("kvane300.dat"), "");
}

TEST(Options, FileNameInAnyCaseIsTheSettingsFile) {
    kvtest::ProgramFolder pf;
    pf.write("KVANE300.DAT", "01");
    Korvane2::ReadOptions();
    EXPECT_TRUE(Korvane2::OptionOn(2));
    Korvane2::SetOption(3, true);
    Korvane2::SaveOptions();
    // Hidden files are listed as well, so a leftover temporary or the old upper-case name would
    // show up here.
    const QStringList files = QDir(pf.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, QStringList({"kvane300.dat"}));
    // The upper-case file "01" reads as option 2 on. Setting 3 saves "011" followed by 29 zeros
    // under the lower-case name, which replaces the upper-case file.
    EXPECT_EQ(pf.read("kvane300.dat"), "011" + QByteArray(29, '0'));
}

TEST(Options, SaveWritesExactly32NormalisedBytes) {
    kvtest::ProgramFolder pf;
    // "1x" followed by 40 ones reads as "10" followed by 30 ones, and the save writes exactly
    // those 32 bytes.
    pf.write("kvane300.dat", QByteArray("1x") + QByteArray(40, '1'));
    Korvane2::ReadOptions();
    Korvane2::SaveOptions();
    EXPECT_EQ(pf.read("kvane300.dat"), "10" + QByteArray(30, '1'));
}

TEST(Options, FailedSaveKeepsTheOldSettingsAndThrows) {
    // The failure is forced once at the write and once at the rename. Either way the save must
    // throw and leave the old file and no temporary behind.
    for (fs::Op failing : {fs::Op::Write, fs::Op::Rename}) {
        kvtest::ProgramFolder pf;
        const QByteArray old = "1" + QByteArray(30, '0') + "1";
        pf.write("kvane300.dat", old);
        Korvane2::ReadOptions();
        Korvane2::SetOption(5, true);
        fs::setFailureHook([&](fs::Op op, const QString &) { return op == failing; });
        EXPECT_THROW(Korvane2::SaveOptions(), platform::KvError);
        // The hook is cleared before reading back, since pf.read might otherwise be made to fail
        // as well.
        fs::clearFailureHook();
        EXPECT_EQ(pf.read("kvane300.dat"), old);
        EXPECT_EQ(QDir(pf.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kvane300.dat"}));
        EXPECT_TRUE(Korvane2::OptionOn(5)) << "the options in memory stay";
    }
}

TEST(Options, ALongSettingsFileGivesItsFirst32BytesAndIsRepairedAtTheSave) {
    kvtest::ProgramFolder pf;
    QByteArray bytes = "01" + QByteArray(30, '1');
    bytes += QByteArray(64 * 1024, 'x');
    pf.write("kvane300.dat", bytes);
    // This ScriptedUi expects no message box, so any box the long file raised would fail the test.
    kvtest::ScriptedUi ui; // no box
    Korvane2::ReadOptions();
    EXPECT_FALSE(kv::G().SettingsUnreadable);
    EXPECT_EQ(kv::G().OptionString, u'0' + QString(31, u'1'));
    Korvane2::SaveOptions();
    EXPECT_EQ(pf.read("kvane300.dat"), bytes.left(32));
}

TEST(Options, ASettingsFileThatIsNoneIsLeftUnreadAndUnchanged) {
    const struct {
        const char *what, *reason;
    } cases[] = {{"a named pipe", "It is a named pipe, not a file"},
                 {"a folder", "It is a folder, not a file"},
                 {"a loop of links", "Too many levels of symbolic links"},
                 {"a file that cannot be read", "Input/output error"}};
    // The program's own skip reporter is installed so that the stderr line checked below is the
    // one users see. It is removed after the loop so that later tests run without it.
    fs::setSkipHook(kv::reportSkippedFile); // as the program sets it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::ProgramFolder pf;
        const QString path = pf.path(QStringLiteral("kvane300.dat"));
        const QByteArray what(c.what);
        if (what.contains("pipe"))
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (what.contains("folder"))
            ASSERT_TRUE(QDir().mkpath(path));
        else if (what.contains("loop"))
            ASSERT_TRUE(QFile::link(path, path));
        else
            pf.write("kvane300.dat", QByteArray(32, '1'));
        // A file without read permission, as tests run as root.
        fs::setFailureHook([&](fs::Op op, const QString &p) {
            // Only a read of this one path fails, and only in the "cannot be read" case. The file
            // itself stays a regular readable file, which is why it can still be read back at the
            // end.
            return what.contains("cannot") && op == fs::Op::Read && p == path;
        });
        kvtest::ScriptedUi ui;
        const QString reason = QString::fromLatin1(c.reason);
        ui.expectMsgBox(QStringLiteral("Korvane could not read its settings file \"%1\": %2.\r\n"
                                       "It is left as it is and will not be changed in this run.")
                            .arg(path, reason));
        // Captures stderr from here on, to check that the read reports the skip in exactly one
        // line.
        testing::internal::CaptureStderr();
        Korvane2::ReadOptions();
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        fs::clearFailureHook();
        EXPECT_EQ(said, QStringLiteral("korvane: Korvane skipped \"%1\": %2.\n").arg(path, reason))
            << "one line on standard error";
        EXPECT_TRUE(kv::G().SettingsUnreadable);
        EXPECT_EQ(kv::G().OptionString, QString(32, u'0'));
        Korvane2::SaveOptions();
        const QFileInfo after(path);
        // The save must create nothing in place of a settings entry it could not read: the pipe,
        // folder and link loop stay what they were.
        EXPECT_EQ(after.isFile(), what.contains("cannot"));
        EXPECT_EQ(after.isSymLink(), what.contains("loop"));
        if (after.isFile()) {
            EXPECT_EQ(pf.read("kvane300.dat"), QByteArray(32, '1'));
        }
        // SettingsUnreadable is a global that persists across loop rounds and tests, so it is
        // reset by hand.
        kv::G().SettingsUnreadable = false;
    }
    fs::setSkipHook(nullptr);
}

TEST(Options, ASaveWritesThroughALinkToItsTarget) {
    kvtest::ProgramFolder pf;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("settings"));
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("1" + QByteArray(31, '0'));
    out.close();
    ASSERT_TRUE(QFile::link(target, pf.path(QStringLiteral("kvane300.dat"))));
    Korvane2::ReadOptions();
    ASSERT_TRUE(Korvane2::OptionOn(1));
    Korvane2::SetOption(2, true);
    Korvane2::SaveOptions();
    // The link itself stays. The new bytes "11" followed by 30 zeros land in its target.
    EXPECT_TRUE(QFileInfo(pf.path(QStringLiteral("kvane300.dat"))).isSymLink());
    QFile in(target);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "11" + QByteArray(30, '0'));
}

// No program folder is set up, so only the in-memory string is checked. Positions 0 and 33 change
// nothing and always read as off.
TEST(Options, PositionsOutsideOneTo32AreIgnored) {
    Korvane2::SetOption(1, true);
    Korvane2::SetOption(32, true);
    Korvane2::SetOption(0, true);
    Korvane2::SetOption(33, true);
    EXPECT_EQ(kv::G().OptionString, u'1' + QString(30, u'0') + u'1');
    EXPECT_TRUE(Korvane2::OptionOn(1));
    EXPECT_TRUE(Korvane2::OptionOn(32));
    EXPECT_FALSE(Korvane2::OptionOn(0));
    EXPECT_FALSE(Korvane2::OptionOn(33));
    Korvane2::SetOption(1, false);
    EXPECT_FALSE(Korvane2::OptionOn(1));
}

// Worked case: the file holds {1,9,32}. A's only change is 9 off and B's only change is 3 on, so
// every order ends at {1,3,32}.
TEST(Options, TwoCopiesSavingFromOneOlderReadKeepEachOthersChanges) {
    // Copy A unticks option 9, copy B ticks option 3; each saves twice, in
    // every order. Then A ticks 9 again: a later change of the same run
    // counts too, and B's next save keeps it.
    const struct {
        const char *what, *saves;
    } cases[] = {{"A first", "AABB"}, {"B first", "BBAA"}, {"in turns", "ABAB"}, {"in turns, B first", "BABA"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::ProgramFolder pf;
        pf.write("kvane300.dat", optionBytes({1, 9, 32}));
        OptionsCopy a = OptionsCopy::started(), b = OptionsCopy::started();
        a.set(9, false);
        b.set(3, true);
        // Each character of the order string saves copy A or copy B in turn.
        for (const char *who = c.saves; *who; ++who)
            (*who == 'A' ? a : b).save();
        EXPECT_EQ(pf.read("kvane300.dat"), optionBytes({1, 3, 32}));
        // B's 3 never enters A's memory; only the file merges the two copies' changes.
        EXPECT_EQ(a.options, QString::fromLatin1(optionBytes({1, 32}))) << "each run keeps its own in memory";
        a.set(9, true);
        a.save();
        b.save();
        // A's later 9 on is a change against its updated base, and B's next save keeps it on the
        // file.
        EXPECT_EQ(pf.read("kvane300.dat"), optionBytes({1, 3, 9, 32}));
    }
}

TEST(Options, ASettingsFileGoneOrUnreadableAtTheSaveGetsThisRunsOptionsWhole) {
    for (const bool gone : {true, false}) {
        SCOPED_TRACE(gone ? "gone" : "unreadable");
        kvtest::ProgramFolder pf;
        pf.write("kvane300.dat", optionBytes({1, 9, 32}));
        Korvane2::ReadOptions();
        Korvane2::SetOption(3, true);
        const QString path = pf.path(QStringLiteral("kvane300.dat"));
        if (gone)
            QFile::remove(path);
        else
            pf.write("kvane300.dat", optionBytes({5}));
        // In the unreadable case, every read of the file fails during both saves.
        fs::setFailureHook([&](fs::Op op, const QString &p) { return !gone && op == fs::Op::Read && p == path; });
        Korvane2::SaveOptions();
        Korvane2::SaveOptions();
        fs::clearFailureHook();
        // The whole of this run's options is written, {1,9,32} plus 3. The {5} that stood there
        // when the file could not be read is not merged in, and both saves give the same bytes.
        EXPECT_EQ(pf.read("kvane300.dat"), optionBytes({1, 3, 9, 32}));
    }
}

TEST(Options, TheSaveReadsAndWritesUnderTheProgramFoldersLock) {
    kvtest::ProgramFolder pf;
    pf.write("kvane300.dat", optionBytes({1, 32}));
    Korvane2::ReadOptions();
    for (int round = 0; round < 2; ++round) {
        Korvane2::SetOption(3 + round, true);
        // Watches the lock on the program folder while this single save reads and writes
        // kvane300.dat.
        const kvtest::MenusLockWatch watch(pf.path(), {QStringLiteral("kvane300.dat")});
        Korvane2::SaveOptions();
        EXPECT_TRUE(watch.lockedFromReadToWrite()) << "round " << round;
    }
    EXPECT_EQ(pf.read("kvane300.dat"), optionBytes({1, 3, 4, 32}));
    // The lock must be released after the save, or other copies would be blocked.
    EXPECT_FALSE(kvtest::lockedForOthers(pf.path())) << "left after the save";
}
