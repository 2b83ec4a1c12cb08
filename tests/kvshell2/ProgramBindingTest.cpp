// The program's special-folder routines with the real shell library,
// found in the program folder as the running program finds it.
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "app/sFolder.h"
#include "platform/SystemImageList.h"
#include "tests/kvshell2/TempDesktop.h"
#include "tests/support/ProgramFolder.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(ProgramBinding, DesktopEntryExpandsIntoTheRealDesktopItems) {
    kvtest::TempDesktop home;
    kvtest::ProgramFolder dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVSHELL2_FILE), dir.path("libKVSHELL2.so")));
    kv::shell2::resetFunctions();
    home.mkdir(".local/share/Trash/files");
    home.write("Desktop/notes.txt", "x");
    home.write("Desktop/term.desktop",
               "[Desktop Entry]\nType=Application\nName=Terminal\nIcon=utilities-terminal\n");
    const QString menu = dir.path("Menus/BMENU001.MNU");
    kv::writeRecords(menu, {{"Desktop", "\\icons\\desktop.ico", ""}, {"Desktop Items", "", "CSIDL_DESKTOP"}});

    int16_t firstItem = 0, lastItem = 0, count = 0, recheck = 0;
    sFolder::ExpandSpecialFolder("CSIDL_DESKTOP", menu, 1, 1, firstItem, lastItem, count, recheck);
    const QVector<kv::MenuRecord> r = kv::readRecords(dir.path("Menus/BMENU001.mfd"));
    // The desktop's places and its files, sorted by caption.
    const QStringList captions = {"File System", "Home", "notes.txt", "Terminal", "Trash"};
    ASSERT_EQ(r.size(), 1 + captions.size());
    EXPECT_EQ(count, captions.size());
    for (int i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(r[i + 1].FileTitle, captions[i] + QChar(0) + "5002");
        EXPECT_EQ(r[i + 1].FileExe, QStringLiteral("CSIDL_DESKTOP"));
    }
    EXPECT_EQ(r[3].FileName.toInt(), platform::iconindex::lookupOrAdd("mime:text/plain"));

    // The icon of one item, and the change check after a new file appears.
    EXPECT_EQ(sFolder::SpecialFolderIcon("CSIDL_DESKTOP\\Terminal"),
              platform::iconindex::lookupOrAdd("icon:utilities-terminal"));
    EXPECT_EQ(sFolder::SpecialFolderChanged("CSIDL_DESKTOP", menu), 0);
    home.write("Desktop/more.txt", "x");
    EXPECT_EQ(sFolder::SpecialFolderChanged("CSIDL_DESKTOP", menu), -1);
}

// A program folder that cannot be written: the icons the program meets and
// those the library names get numbers in memory, and each number means
// the same icon to both.
TEST(ProgramBinding, LibraryAndProgramAgreeOnNumbersKeptInMemory) {
    namespace ii = platform::iconindex;
    kvtest::TempDesktop home;
    kvtest::ProgramFolder dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVSHELL2_FILE), dir.path("libKVSHELL2.so")));
    kv::shell2::resetFunctions();
    const QByteArray table =
        QByteArray(ii::TableHeader) + "\nmime:application/octet-stream\nmime:text/plain\n";
    dir.write(ii::TableName, table);
    ii::detail::writeFailure() = [](ii::detail::Step, const QString &) { return true; };
    home.write("Desktop/notes.txt", "x");
    home.write("Desktop/term.desktop",
               "[Desktop Entry]\nType=Application\nName=Terminal\nIcon=utilities-terminal\n");

    // The program meets an icon first: it takes the first number in memory.
    EXPECT_EQ(ii::lookupOrAdd("icon:accessories-text-editor"), ii::MemoryBase);
    const int terminal = sFolder::SpecialFolderIcon("CSIDL_DESKTOP\\Terminal");
    EXPECT_EQ(terminal, ii::MemoryBase + 1);
    EXPECT_EQ(ii::identityAt(terminal), QStringLiteral("icon:utilities-terminal"));

    // A listing: the table's numbers; where a number holds for this run
    // only, the item's own icon spec, which names the same icon, and no
    // number that the next run may give to another icon.
    const QString menu = dir.path("Menus/BMENU001.MNU");
    kv::writeRecords(menu, {{"Desktop", "", ""}, {"Desktop Items", "", "CSIDL_DESKTOP/u"}});
    int16_t firstItem = 0, lastItem = 0, count = 0, recheck = 0;
    sFolder::ExpandSpecialFolder("CSIDL_DESKTOP/u", menu, 1, 1, firstItem, lastItem, count, recheck);
    QHash<QString, QString> icons;
    for (const kv::MenuRecord &r : kv::readRecords(dir.path("Menus/BMENU001.mfd")))
        icons.insert(r.FileTitle.section(QChar(0), 0, 0), r.FileName);
    EXPECT_EQ(icons.value("notes.txt"), QStringLiteral("1"));
    EXPECT_EQ(icons.value("Terminal"), QStringLiteral("CSIDL_DESKTOP\\Terminal"));
    EXPECT_EQ(sFolder::SpecialFolderIcon(icons.value("Terminal")), terminal);
    EXPECT_EQ(icons.value("Home"), QStringLiteral("CSIDL_DESKTOP\\Home"));
    EXPECT_EQ(ii::identityAt(sFolder::SpecialFolderIcon(icons.value("Home"))),
              QStringLiteral("icon:user-home"));
    for (const char *file : {"sfdata.dat", "Menus/BMENU001.mfd", "Menus/BMENU001.DESKTOP"}) {
        EXPECT_TRUE(dir.exists(QLatin1String(file))) << file;
        EXPECT_FALSE(dir.read(QLatin1String(file)).contains(QByteArray::number(terminal))) << file;
    }
    EXPECT_EQ(dir.read(ii::TableName), table);
}
