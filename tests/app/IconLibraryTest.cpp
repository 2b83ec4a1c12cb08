/*
 * Builds icon.lib archives in a temporary program folder and checks what
 * ShowForms::UnpackIconLibrary writes into the icons folder. Each entry is a 20-byte, blank-padded
 * name and a 4-byte little-endian length, followed by contents one byte longer than that length.
 * An entry whose stated length is zero ends the archive. The tests cover replacing same-named
 * files in any letter case, a missing archive, malformed entries that stop the unpacking, and a
 * single failed write that is skipped.
 */
#include "app/Globals.h"
#include "app/ShowForms_iconlib.h"
#include "platform/FileSeam.h"
#include "platform/UiServices.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace fs = platform::fs;

namespace {

QByteArray header(const QByteArray &name, qint32 length) {
    // leftJustified with truncation cuts names longer than 20 bytes and pads shorter ones with
    // blanks: "a.ico" gets 15 blanks and then the 4 length bytes, 24 bytes in all.
    QByteArray out = name.leftJustified(20, ' ', true);
    char le[4];
    qToLittleEndian<qint32>(length, le);
    return out + QByteArray(le, 4);
}

// One entry: its contents are one byte longer than the length it states.
QByteArray entry(const QByteArray &name, const QByteArray &contents) {
    // For example, "aa" is stored with a stated length of 1.
    return header(name, qint32(contents.size()) - 1) + contents;
}

QStringList filesIn(const QString &folder) {
    // Hidden files are included and names are sorted ignoring case, which is why the expected
    // lists are in case-insensitive order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

} // namespace

TEST(IconLibrary, ExtractsEveryEntry) {
    kvtest::ProgramFolder pf;
    const QByteArray hundred(100, 'h');
    pf.write("icon.lib", entry("W95MBX02.ICO", "icon-bytes") + entry("Office.ini", "a.ico\r\nb.ico\r\n") +
                             entry("big.ico", hundred));
    ShowForms::UnpackIconLibrary(kv::G().IconsDir, pf.path()); // source without trailing '/'
    EXPECT_EQ(filesIn(kv::G().IconsDir), QStringList({"big.ico", "Office.ini", "W95MBX02.ICO"}));
    EXPECT_EQ(pf.read("Icons/W95MBX02.ICO"), "icon-bytes");
    EXPECT_EQ(pf.read("Icons/Office.ini"), "a.ico\r\nb.ico\r\n");
    EXPECT_EQ(pf.read("Icons/big.ico"), hundred); // stated length 99
}

TEST(IconLibrary, StopsAtAnEntryOfLengthZero) {
    kvtest::ProgramFolder pf;
    // The zero-length header ends the archive, so late.ico behind it is never written.
    pf.write("icon.lib", entry("a.ico", "aa") + header("end", 0) + entry("late.ico", "zz"));
    ShowForms::UnpackIconLibrary(kv::G().IconsDir, kv::G().AppDir);
    EXPECT_EQ(filesIn(kv::G().IconsDir), QStringList({"a.ico"}));
}

TEST(IconLibrary, ReplacesFilesOfTheSameNameAndKeepsOthers) {
    kvtest::ProgramFolder pf;
    pf.write("Icons/w95mbx02.ico", QByteArray(5000, 'n'));
    pf.write("Icons/mine.ico", "keep");
    // The archive is found under an upper-case name. The existing lower-case w95mbx02.ico keeps
    // its name but must take the new contents.
    pf.write("ICON.LIB", entry("W95MBX02.ICO", "fresh"));
    ShowForms::UnpackIconLibrary(kv::G().IconsDir, kv::G().AppDir);
    ShowForms::UnpackIconLibrary(kv::G().IconsDir, kv::G().AppDir); // twice is once
    EXPECT_EQ(filesIn(kv::G().IconsDir), QStringList({"mine.ico", "w95mbx02.ico"}));
    EXPECT_EQ(pf.read("Icons/w95mbx02.ico"), "fresh");
    EXPECT_EQ(pf.read("Icons/mine.ico"), "keep");
}

TEST(IconLibrary, MissingArchiveShowsTheMessage) {
    kvtest::ProgramFolder pf;
    pf.write("Icons/mine.ico", "keep");
    kvtest::ScriptedUi ui;
    ui.expectMsgBox("Icon Library cannot be found in your system. You need to reinstall the program to fix "
                    "this error.");
    ShowForms::UnpackIconLibrary(kv::G().IconsDir, kv::G().AppDir);
    ASSERT_EQ(ui.shownBoxes.size(), 1);
    // A Critical, OK-only box is expected, and the icons folder keeps what it had.
    EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical | platform::mb::OKOnly);
    EXPECT_EQ(filesIn(kv::G().IconsDir), QStringList({"mine.ico"}));
}

TEST(IconLibrary, MalformedEntriesStopTheUnpackingInsideTheFolder) {
    const struct {
        const char *what;
        QByteArray bad;
    } cases[] = {
        {"parent folder", entry("../evil.ico", "xx")},
        {"dots inside", entry("a..b", "xx")},
        {"absolute", entry("/tmp/evil.ico", "xx")},
        {"subfolder", entry("sub/evil.ico", "xx")},
        {"backslash", entry("..\\evil.ico", "xx")},
        {"blank name", entry("", "xx")},
        {"nul in name", entry(QByteArray("ev\0il", 5), "xx")},
        {"negative length", header("neg.ico", -5) + "xxxxxxxx"},
        {"past the end", header("long.ico", 50) + "short"},
        {"huge length", header("huge.ico", 0x7fffffff) + "x"},
        {"truncated header", QByteArray("trunc.ico     ")},
    };
    for (const auto &c : cases) {
        kvtest::ProgramFolder pf;
        // Each bad entry sits between two good ones: the first is written, and nothing from the
        // bad entry or after it is.
        pf.write("icon.lib", entry("first.ico", "11") + c.bad + entry("after.ico", "22"));
        ShowForms::UnpackIconLibrary(kv::G().IconsDir, kv::G().AppDir);
        EXPECT_EQ(filesIn(kv::G().IconsDir), QStringList({"first.ico"})) << c.what;
        // Only the archive may stand in the program folder, so no entry was written beside it.
        EXPECT_EQ(filesIn(pf.path()), QStringList({"icon.lib"})) << c.what;
        EXPECT_FALSE(QFile::exists("/tmp/evil.ico")) << c.what;
    }
}

TEST(IconLibrary, AFileThatCannotBeWrittenIsSkipped) {
    kvtest::ProgramFolder pf;
    pf.write("icon.lib", entry("a.ico", "aa") + entry("b.ico", "bb") + entry("c.ico", "cc"));
    // The hook fails only the write of b.ico.
    fs::setFailureHook(
        [](fs::Op op, const QString &p) { return op == fs::Op::Write && p.endsWith("b.ico"); });
    ShowForms::UnpackIconLibrary(kv::G().IconsDir, kv::G().AppDir);
    fs::clearFailureHook();
    // a.ico and c.ico are still written, so one failed write does not end the unpacking.
    EXPECT_EQ(filesIn(kv::G().IconsDir), QStringList({"a.ico", "c.ico"}));
}
