/*
 * Checks ShowForms::WriteMainMenu, which writes mainmenu.dat into a program folder as thirteen
 * fixed-size records. The first test checks the byte layout and each record's fields, and the
 * second checks that a file changed by hand is replaced outright. The third makes every write
 * through the platform file seam fail, then checks the KvError and that the old file survives.
 */
#include "app/MenuRecord.h"
#include "app/ShowForms_mainmenu.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "tests/support/ProgramFolder.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace fs = platform::fs;

TEST(MainMenu, WritesTheThirteenRecords) {
    kvtest::ProgramFolder pf;
    ShowForms::WriteMainMenu(pf.path()); // the folder without a trailing '/'
    const QByteArray bytes = pf.read("mainmenu.dat");
    // Each record is 50 title bytes, 260 icon bytes and 260 command bytes, so 570 bytes in all; 13
    // × 570 = 7410, and record 2's fields start at 570, 620 and 880.
    ASSERT_EQ(bytes.size(), 7410);
    // Record 2 laid out byte for byte.
    EXPECT_EQ(bytes.mid(570, 50), "Customize..." + QByteArray(38, ' '));
    EXPECT_EQ(bytes.mid(620, 260), "imgIcons cust" + QByteArray(247, ' '));
    EXPECT_EQ(bytes.mid(880, 260), QByteArray(260, ' '));

    const auto records = kv::readRecords(pf.path("mainmenu.dat"));
    const struct {
        const char *title, *icon;
    } expected[] = {
        {"", ""},
        {"Customize...", "imgIcons cust"},
        {"Refresh All", ""},
        {"Auto Hide", "xCircle"},
        {"", "MenuLineSeparator"},
        {"Help Topics", "imgIcons help"},
        {"About...", ""},
        {"", "MenuLineSeparator"},
        {"Normal", ""},
        {"Full Screen", ""},
        {"Minimize", ""},
        {"", "MenuLineSeparator"},
        {"Exit", ""},
    };
    ASSERT_EQ(records.size(), 13);
    QStringList items;
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(records[i].FileTitle, expected[i].title) << "record " << i + 1;
        EXPECT_EQ(records[i].FileName, expected[i].icon) << "record " << i + 1;
        EXPECT_EQ(records[i].FileExe, "") << "record " << i + 1;
        // Record 1 (index 0) and separator records are not items, which leaves nine titles in menu
        // order.
        if (i > 0 && !kv::isSeparator(records[i].FileName))
            items << records[i].FileTitle;
    }
    // The menu window runs command n for item n.
    EXPECT_EQ(items, QStringList({"Customize...", "Refresh All", "Auto Hide", "Help Topics", "About...",
                                  "Normal", "Full Screen", "Minimize", "Exit"}));
}

TEST(MainMenu, ReplacesAFileChangedByHand) {
    kvtest::ProgramFolder pf;
    pf.write("mainmenu.dat", QByteArray(9000, 'z'));
    ShowForms::WriteMainMenu(pf.path() + "/");
    // The 9000-byte file is longer than the new one, so a size of exactly 7410 shows the file is
    // rewritten whole; the trailing '/' must name the same file.
    EXPECT_EQ(pf.read("mainmenu.dat").size(), 7410);
    EXPECT_EQ(kv::readRecord(pf.path("mainmenu.dat"), 13)->FileTitle, "Exit");
}

TEST(MainMenu, AFailedWriteThrowsWithTheFileAndReasonAndKeepsTheOldFile) {
    kvtest::ProgramFolder pf;
    pf.write("mainmenu.dat", "old");
    // With Write failing, the error's reason is strerror(EIO), as checked below.
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Write; });
    try {
        ShowForms::WriteMainMenu(pf.path());
        ADD_FAILURE() << "no error";
    } catch (const platform::KvError &e) {
        EXPECT_EQ(e.Number, platform::err::PathFileAccessError);
        EXPECT_EQ(e.File, fs::join(pf.path(), QStringLiteral("mainmenu.dat")));
        EXPECT_EQ(e.Reason, QString::fromLocal8Bit(std::strerror(EIO)));
    }
    // The hook is global, so it is cleared before the old file is read back.
    fs::clearFailureHook();
    EXPECT_EQ(pf.read("mainmenu.dat"), "old");
}
