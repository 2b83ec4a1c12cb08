/*
 * Tests the file and folder pickers through a ScriptedUi that records each request and plays back
 * scripted answers. ChooseFiles returns a fixed-size, NUL-padded buffer: one path, or a folder
 * followed by the chosen names, or empty on cancel or overflow. Other tests cover how the open
 * dialog reorders filter pairs, where dialogs start when the given start folder is not a folder,
 * and how the start-menu folder is found through XDG_DATA_DIRS.
 */
#include "app/BrowseFolder.h"
#include "app/Korvane2_text.h"
#include "app/OpenFileApi.h"
#include "platform/Com.h"
#include "tests/Shelldll/TempHome.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The NUL character that separates names in the returned buffer and pads it to its end.
const QChar Nul(0);
}

TEST(Pickers, ChooseFilesAsksForExistingFilesOfAnyName) {
    QTemporaryDir apps;
    kvtest::ScriptedUi ui;
    ui.expectOpenFiles({"/home/me/Apps/Editor.lnk"});
    const QString buffer = BrowseFolder::ChooseFiles(apps.path(), "Select one file.", 0, 0);
    ASSERT_EQ(ui.openFileRequests.size(), 1);
    const platform::OpenFileRequest &r = ui.openFileRequests[0];
    EXPECT_EQ(r.title, QStringLiteral("Select one file."));
    EXPECT_EQ(r.startFolder, apps.path());
    EXPECT_EQ(r.filter, QStringLiteral("All Files (*.*)|*.*"));
    EXPECT_FALSE(r.multiSelect);
    // The whole buffer, the link itself (not its target) before the NULs.
    EXPECT_EQ(buffer.size(), OpenFileApi::FileBufferSize);
    // The buffer always has FileBufferSize characters; TrimAtNull cuts it at its first NUL.
    EXPECT_EQ(Korvane2::TrimAtNull(buffer), QStringLiteral("/home/me/Apps/Editor.lnk"));
}

TEST(Pickers, MultipleChoiceGivesTheFolderAndTheNames) {
    struct Case {
        QStringList chosen;
        QString expected; // up to the padding
    } cases[] = {
        {{"/d/a.txt", "/d/b c.txt"}, QStringLiteral("/d") + Nul + "a.txt" + Nul + "b c.txt" + Nul + Nul},
        {{"/d/a.txt"}, QStringLiteral("/d/a.txt") + Nul},
    };
    for (const Case &c : cases) {
        kvtest::ScriptedUi ui;
        ui.expectOpenFiles(c.chosen);
        const QString buffer = BrowseFolder::ChooseFiles("/d", "Select one or more files.", 1, 0);
        EXPECT_TRUE(ui.openFileRequests[0].multiSelect);
        EXPECT_EQ(buffer.size(), OpenFileApi::FileBufferSize);
        EXPECT_EQ(buffer.left(c.expected.size()), c.expected);
        EXPECT_EQ(buffer.mid(c.expected.size()), QString(buffer.size() - c.expected.size(), Nul));
    }
}

TEST(Pickers, CancelAndOverlongChoicesGiveAnEmptyText) {
    kvtest::ScriptedUi ui;
    ui.expectOpenFiles({});
    EXPECT_TRUE(BrowseFolder::ChooseFiles({}, {}, 0, 0).isEmpty());
    QStringList many;
    // 400 names of over a hundred characters each are more than the buffer holds, so the result is
    // empty rather than cut.
    for (int i = 0; i < 400; ++i)
        many << QStringLiteral("/d/") + QString(100, QChar(u'a' + i % 26)) + QString::number(i);
    ui.expectOpenFiles(many);
    EXPECT_TRUE(BrowseFolder::ChooseFiles("/d", {}, 1, 0).isEmpty());
}

TEST(Pickers, OpenDialogDefaultsAndFilterPairs) {
    kvtest::ScriptedUi ui;
    ui.expectOpenFiles({"/x/y.exe"});
    // "Broken" has no pattern after it and is dropped. Filter index 2 moves the second pair, "All
    // Files", to the front.
    const QString filter = QStringLiteral("Programs") + Nul + "*.exe;*.com" + Nul + "All Files (*.*)" + Nul +
                           "*.*" + Nul + "Broken" + Nul;
    OpenFileApi::ShowOpenDialog(OpenFileApi::OFN_FILEMUSTEXIST, {}, filter, 2);
    const platform::OpenFileRequest &r = ui.openFileRequests[0];
    EXPECT_EQ(r.startFolder, QDir::currentPath());
    EXPECT_EQ(r.filter, QStringLiteral("All Files (*.*)|*.*|Programs|*.exe;*.com"));
    EXPECT_TRUE(r.title.isEmpty());
}

TEST(Pickers, AStartFolderThatIsNoFolderOpensTheHomeFolder) {
    kvtest::TempHome home;
    // Only the home folder and one file exist, so none of the three start paths is a folder.
    QDir().mkpath(home.home());
    home.write(QStringLiteral("notes.txt"), "x");
    // The dialog would open the folder above with the last name typed in,
    // or the working folder when that is missing too.
    for (const QString &start : {home.path(QStringLiteral(".local/share/applications")),
                                 home.path(QStringLiteral("gone/applications")), home.path(QStringLiteral("notes.txt"))}) {
        SCOPED_TRACE(start.toStdString());
        kvtest::ScriptedUi ui;
        ui.expectOpenFiles({});
        BrowseFolder::ChooseFiles(start, QStringLiteral("Select one file."), 0, 0);
        EXPECT_EQ(ui.openFileRequests.value(0).startFolder, home.home());
    }
}

TEST(Pickers, TheStartMenuIsTheUsersApplicationsFolderElseASystemOne) {
    kvtest::TempHome home;
    ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    const std::optional<QByteArray> dataDirs =
        qEnvironmentVariableIsSet("XDG_DATA_DIRS") ? std::optional(qgetenv("XDG_DATA_DIRS")) : std::nullopt;
    QTemporaryDir system;
    QDir().mkpath(system.path() + QStringLiteral("/b/applications"));
    // Only the second entry, b, has an applications folder, so the lookup must skip a, which does
    // not exist.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path() + QStringLiteral("/a:") + system.path() +
                                               QStringLiteral("/b")));
    // No applications folder of the user's own: the first system one that exists.
    EXPECT_EQ(BrowseFolder::StartMenuFolder(), system.path() + QStringLiteral("/b/applications"));
    const QString own = home.path(QStringLiteral(".local/share/applications"));
    QDir().mkpath(own);
    // Once the user's own applications folder exists, it is chosen ahead of the system ones.
    EXPECT_EQ(BrowseFolder::StartMenuFolder(), own);
    if (dataDirs)
        qputenv("XDG_DATA_DIRS", *dataDirs);
    else
        qunsetenv("XDG_DATA_DIRS");
}

TEST(Pickers, FolderBrowserStartsAtAnExistingStartFolderOnly) {
    QTemporaryDir dir;
    kvtest::ScriptedUi ui;
    ui.expectBrowseFolder(dir.path()).expectBrowseFolder({});
    EXPECT_EQ(BrowseFolder::BrowseForFolder("Pick a folder", dir.path()), dir.path());
    // A start folder that does not exist is passed to the dialog as empty. The scripted empty
    // answer comes back as an empty result.
    EXPECT_TRUE(BrowseFolder::BrowseForFolder("Pick a folder", dir.path() + "/missing").isEmpty());
    EXPECT_EQ(ui.browseRequests[0].startFolder, dir.path());
    EXPECT_EQ(ui.browseRequests[0].title, QStringLiteral("Pick a folder"));
    EXPECT_TRUE(ui.browseRequests[1].startFolder.isEmpty());
}
