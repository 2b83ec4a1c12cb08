#include "app/AppPaths.h"
#include "app/Globals.h"
#include "platform/FileSeam.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fs = platform::fs;

TEST(AppPaths, ProgramFolderHoldsTheExecutable) {
    const QString dir = kv::programFolder();
    EXPECT_TRUE(dir.endsWith(u'/'));
    EXPECT_TRUE(QFile::exists(dir + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

TEST(AppPaths, SetsAndCreatesTheSubfolders) {
    QTemporaryDir tmp;
    QDir(tmp.path()).mkdir("menus"); // an existing folder in another case is the one
    ASSERT_TRUE(kv::setProgramFolders(tmp.path()));
    const kv::Globals &g = kv::G();
    EXPECT_EQ(g.AppDir, tmp.path() + "/");
    EXPECT_EQ(g.MenusDir, tmp.path() + "/menus/");
    EXPECT_EQ(g.IconsDir, tmp.path() + "/Icons/");
    EXPECT_EQ(g.ShellLinkDir, tmp.path() + "/ShellLink/");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
              QStringList({"Icons", "menus", "ShellLink"}));
}

TEST(AppPaths, ReportsAFolderThatCannotBeCreated) {
    QTemporaryDir tmp;
    fs::setFailureHook(
        [](fs::Op op, const QString &p) { return op == fs::Op::MakeDir && p.contains("Icons"); });
    EXPECT_FALSE(kv::setProgramFolders(tmp.path() + "/"));
    EXPECT_EQ(kv::G().IconsDir, tmp.path() + "/Icons/");
    EXPECT_TRUE(QDir(tmp.path() + "/Menus").exists());
}

TEST(AppPaths, TheLibrarysIconsShowAsPathsAndAreStoredAsTokens) {
    QTemporaryDir tmp;
    ASSERT_TRUE(kv::setProgramFolders(tmp.path()));
    const QString icons = tmp.path() + "/Icons/";
    const struct {
        QString stored, shown;
    } cases[] = {
        {"\\icons\\netsrch.ico", icons + "netsrch.ico"},
        // Other specs show as they stand.
        {"/usr/share/pixmaps/a.png", "/usr/share/pixmaps/a.png"},
        {"http", "http"},
        {"CSIDL_CONTROLS", "CSIDL_CONTROLS"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kv::shownIconSpec(c.stored), c.shown);
        EXPECT_EQ(kv::storedIconSpec(c.shown), c.stored);
    }
    // A file picked right in Icons/ moves with the program folder; one
    // below it, or one whose name could not be a token, stays a path.
    for (const QString &path : {icons + "sub/a.ico", icons + "a\\b.ico", icons})
        EXPECT_EQ(kv::storedIconSpec(path), path);
    // A path too long for the Icon boxes shows as the token.
    const QString longName = "\\icons\\" + QString(260, u'x') + ".ico";
    EXPECT_EQ(kv::shownIconSpec(longName), longName);
}
