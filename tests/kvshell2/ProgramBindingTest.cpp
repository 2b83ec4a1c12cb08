// The program's special-folder routines with the real shell library,
// found in the program folder as the running program finds it.
#include "app/Korvane2_launcher.h"
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "app/sFolder.h"
#include "kvshell2/Shell2.h"
#include "platform/DesktopEntryFile.h"
#include "platform/SystemImageList.h"
#include "tests/kvshell2/TempDesktop.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A message box as the user met it: its text, and its look (caption, icon
// and buttons, "*" marking the default one and "^" the one Esc presses).
struct BoxSeen {
    QString text, look;
};

// Runs `show` and answers every message box it shows with the box's own
// first button, from the box's own event loop; returns the boxes seen. An
// Open With dialog is cancelled, its text seen as "Open With: <its text>".
QList<BoxSeen> answerBoxes(const std::function<void()> &show) {
    QList<BoxSeen> seen;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible() && dialog->windowTitle() == QLatin1String("Open With") &&
            !qobject_cast<QMessageBox *>(dialog)) {
            const QLabel *label = dialog->findChild<QLabel *>();
            seen.append({QStringLiteral("Open With: ") + (label ? label->text() : QString()), {}});
            dialog->reject();
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->buttons().isEmpty())
            return;
        QStringList buttons;
        for (QAbstractButton *b : box->buttons())
            buttons << b->text() + (b == box->defaultButton() ? QStringLiteral("*") : QString()) +
                           (b == box->escapeButton() ? QStringLiteral("^") : QString());
        seen.append({box->text(), QStringLiteral("%1 | icon %2 | %3")
                                      .arg(box->windowTitle())
                                      .arg(int(box->icon()))
                                      .arg(buttons.join(u','))});
        box->buttons().constFirst()->click();
    });
    closer.start();
    show();
    return seen;
}

} // namespace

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

// An item of the Desktop folder that starts nothing, on each of the
// program's routes to it (a menu item, a single button's command, a file
// dropped on it), twice in a row: the library's one answer, and no box of
// the program's. A file nothing opens: the Open With dialog for it and no
// box; an entry whose start folder is missing: the one box naming the
// folder; an item the folder no longer holds: the one box naming the item
// and the folder. Each box is a Korvane box: captioned, drawn and answered
// as the program's own report of a failed start.
TEST(ProgramBinding, AnItemThatStartsNothingIsToldOnceOnEveryRoute) {
    kvtest::TempDesktop home;
    kvtest::ProgramFolder dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVSHELL2_FILE), dir.path("libKVSHELL2.so")));
    kv::shell2::resetFunctions();
    const QList<BoxSeen> programs = answerBoxes([] {
        platform::ui().msgBox(QStringLiteral("A report"), platform::mb::OKOnly | platform::mb::Critical);
    });
    ASSERT_EQ(programs.size(), 1);
    EXPECT_TRUE(programs[0].look.startsWith(QLatin1String("Korvane | "))) << programs[0].look.toStdString();
    kvtest::ScriptedUi ui; // the program shows no box of its own
    const QString data = home.write("Desktop/data.kvnone", QByteArray("\0\1\2\3", 4));
    const QString gone = home.path("no such dir");
    home.write("Desktop/gone.desktop",
               "[Desktop Entry]\nType=Application\nName=Gone Path\nExec=true\nPath=" + gone.toUtf8() + "\n");
    const struct {
        QString item, told;
    } items[] = {
        {QStringLiteral("data.kvnone"),
         QStringLiteral("Open With: Choose the program you want to use to open this file:\ndata.kvnone")},
        {QStringLiteral("Gone Path"), platform::desktopentry::missingFolderReport(gone)},
        {QStringLiteral("Gone item"),
         QStringLiteral(
             "\"Gone item\" was not opened: The folder \"CSIDL_DESKTOPDIRECTORY\" holds no such item.")},
    };
    const struct {
        const char *route;
        std::function<void(const QString &item)> open;
    } routes[] = {
        {"menu item",
         [](const QString &item) {
             sFolder::OpenSpecialFolderItem(QStringLiteral("CSIDL_DESKTOPDIRECTORY"), item, 1, 0, 0, 0, 0,
                                            {});
         }},
        {"single button",
         [](const QString &item) { Korvane2::RunItem(QStringLiteral("CSIDL_DESKTOPDIRECTORY\\") + item); }},
        {"dropped file",
         [&](const QString &item) {
             Korvane2::RunItemWithFile(QStringLiteral("CSIDL_DESKTOPDIRECTORY\\") + item,
                                       home.path("dropped.txt"));
         }},
    };
    for (const auto &it : items)
        for (const auto &r : routes)
            for (int n = 1; n <= 2; ++n) {
                SCOPED_TRACE(it.item.toStdString() + ", " + r.route + ", " + std::to_string(n));
                // The library's box, read and closed from its own event loop.
                const QList<BoxSeen> told = answerBoxes([&] { r.open(it.item); });
                ASSERT_EQ(told.size(), 1);
                const QString text = told[0].text;
                EXPECT_EQ(text, it.told);
                if (!text.startsWith(QLatin1String("Open With: "))) {
                    EXPECT_EQ(told[0].look, programs[0].look);
                }
            }
    EXPECT_TRUE(ui.shownBoxes.isEmpty());
}

// The library's Properties box keeps its own caption and is drawn and
// answered as the program's information boxes are.
TEST(ProgramBinding, ThePropertiesBoxLooksAsTheProgramsBoxes) {
    kvtest::TempDesktop home;
    const QString file = home.write("Desktop/notes.txt", "x");
    const QList<BoxSeen> programs = answerBoxes([] {
        platform::ui().msgBox(QStringLiteral("A note"), platform::mb::OKOnly | platform::mb::Information,
                              QStringLiteral("notes.txt Properties"));
    });
    const QList<BoxSeen> library =
        answerBoxes([&] { kvshell2::actions().showProperties(kvshell2::itemForPath(file)); });
    ASSERT_EQ(programs.size(), 1);
    ASSERT_EQ(library.size(), 1);
    EXPECT_EQ(library[0].look, programs[0].look);
    EXPECT_TRUE(library[0].text.startsWith(QLatin1String("Name: notes.txt\n")))
        << library[0].text.toStdString();
}
