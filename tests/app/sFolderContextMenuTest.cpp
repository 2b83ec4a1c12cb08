/*
 * Checks how ShowItemContextMenu routes an item's text. Text that reads as a file or folder is
 * trimmed, reduced to a path and sent to the shell library's explorer-menu function, together with
 * the window's id and the point converted to pixels. Other text goes to the program's own popup
 * through the MinimizePort. The fixture installs a plain-function fake that records each call in
 * globals, plus a popup double, and TearDown puts both back. A missing library is reported in a
 * message box.
 */
#include "app/Globals.h"
#include "app/Kvshell2Binding.h"
#include "app/MinimizePort.h"
#include "app/ShowForms_contextmenu.h"
#include "platform/Twips.h"
#include "tests/support/ScriptedUi.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct Sent {
    QByteArray path;
    int32_t x = 0, y = 0, owner = 0;
};
// These are globals because the fake is a bare function pointer with no object to hold them.
QList<Sent> g_sent;
int32_t g_result = 0;

// The path is read up to its first NUL, and the fake returns g_result, so each test picks the
// library's answer.
int32_t fakeExplorerMenu(int32_t owner, char *path, int32_t x, int32_t y) {
    g_sent.append({QByteArray(path), x, y, owner});
    return g_result;
}

struct PopupDouble : kv::MinimizePort {
    QStringList calls;
    void DoButtonMenu() override { calls << QStringLiteral("fill"); }
    // Coordinates are recorded unconverted, so the popup gets the caller's numbers as given.
    void ShowPopupMenu(QWidget *window, double x, double y) override {
        calls << QStringLiteral("show %1 %2 %3").arg(window ? "window" : "none").arg(x).arg(y);
    }
};

class ItemContextMenu : public testing::Test {
  protected:
    void SetUp() override {
        g_sent.clear();
        g_result = 0;
        kv::shell2::setFunctions({fakeExplorerMenu, nullptr});
        kv::setMinimizePort(&popup);
    }
    void TearDown() override {
        kv::shell2::resetFunctions();
        kv::setMinimizePort(nullptr);
    }
    QWidget window;
    PopupDouble popup;
};

} // namespace

TEST_F(ItemContextMenu, FilesAndFoldersGetTheShellMenuAtThePixelPoint) {
    // Text is trimmed, a bare drive gets a slash, and a pattern or a trailing /S folder spec
    // reduces to its folder, while a star in a middle part followed by plain text leaves the path
    // as it stands.
    struct Case {
        QString text;
        QByteArray sent;
    } cases[] = {
        {"  /home/me/notes.txt ", "/home/me/notes.txt"},
        {"C:", "C:/"},
        // A folder spec stands for its folder; other text is a path as it stands.
        {"/data/*.txt/S", "/data"},
        {"/data/reports*", "/data"},
        {"/*.*", "/"},
        {"/data/a*b/not options", "/data/a*b/not options"},
    };
    for (const Case &c : cases) {
        g_sent.clear();
        // The point traced: 1500 and 757.5 become 100 and 50.5 pixels, so 15 per pixel, and 50.5
        // rounds to the even 50.
        EXPECT_EQ(ShowForms::ShowItemContextMenu(&window, c.text, 1500, 757.5), 0);
        ASSERT_EQ(g_sent.size(), 1);
        EXPECT_EQ(g_sent[0].path, c.sent);
        EXPECT_EQ(g_sent[0].x, 100);
        EXPECT_EQ(g_sent[0].y, 50); // 50.5 pixels: halves go to the even neighbour
        EXPECT_EQ(g_sent[0].owner, int32_t(window.winId()));
    }
    EXPECT_TRUE(popup.calls.isEmpty());
    // When the library answers 1 the call gives -1, where an answer of 0 gave 0.
    g_result = 1;
    EXPECT_EQ(ShowForms::ShowItemContextMenu(&window, "/home/me", 0, 0), -1);
}

TEST_F(ItemContextMenu, AFileWhoseNameHoldsAStarIsThatFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a*b.txt"));
    // The file must exist, because whether a starred name is a file or a pattern depends on what
    // is on disk.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    ShowForms::ShowItemContextMenu(&window, file, 0, 0);
    // A pattern that names no file still stands for its folder.
    ShowForms::ShowItemContextMenu(&window, dir.filePath(QStringLiteral("c*d.txt")), 0, 0);
    ASSERT_EQ(g_sent.size(), 2);
    EXPECT_EQ(g_sent[0].path, file.toUtf8());
    EXPECT_EQ(g_sent[1].path, dir.path().toUtf8());
}

TEST_F(ItemContextMenu, OtherItemsGetTheProgramsOwnPopup) {
    for (const char *text : {"http://example.org", "HTTPS://example.org", "?q", "CSIDL_DESKTOP",
                             "csidl_controls\\Mouse", "netsearch", "FileFind", "FindComputer", "", "  "}) {
        popup.calls.clear();
        EXPECT_EQ(ShowForms::ShowItemContextMenu(&window, QString::fromLatin1(text), 300, 450), 0);
        // The popup is filled before it is shown, and it gets the window and the coordinates
        // unchanged.
        EXPECT_EQ(popup.calls, (QStringList{"fill", "show window 300 450"})) << text;
    }
    EXPECT_TRUE(g_sent.isEmpty());
}

TEST_F(ItemContextMenu, AMissingLibraryIsReportedAndGivesZero) {
    // An empty function set leaves the menu function unset.
    kv::shell2::setFunctions({});
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(QStringLiteral("Can't find DLL entry point DoExplorerMenu in KVSHELL2"));
    EXPECT_EQ(ShowForms::ShowItemContextMenu(&window, "/home/me", 0, 0), 0);
    ASSERT_EQ(ui.shownBoxes.size(), 1);
    EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Information);
}
