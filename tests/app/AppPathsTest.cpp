#include "app/AppPaths.h"
#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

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

TEST(AppPaths, AProbeAKillLeftGoesButOneAnotherCopyMayBeUsingStays) {
    // The first start's probe stands only while its sample write holds the
    // menu folder's lock: while another copy holds it, a probe there may be
    // that copy's, in use right now.
    kvtest::ProgramFolder folder;
    const kv::Globals &g = kv::G();
    EXPECT_EQ(kv::probeFile(g.AppDir, QStringLiteral("txt")), folder.path(QStringLiteral("xyztemp.txt")));
    folder.write(QStringLiteral("xyztemp.txt"), kv::probeBytes());
    folder.write(QStringLiteral("xyztemp.htm"), QByteArray());     // killed before its bytes were in
    folder.write(QStringLiteral("xyztemp.doc"), "a letter");       // a file of the user's own at such a name
    folder.write(QStringLiteral("XYZTEMP.BMP"), kv::probeBytes()); // no name of the probe's
    folder.write(QStringLiteral("kept.txt"), kv::probeBytes());
    ASSERT_TRUE(
        QFile::link(folder.path(QStringLiteral("kept.txt")), folder.path(QStringLiteral("xyztemp.bmp"))));
    const int other = ::open(QFile::encodeName(g.MenusDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_TRUE(kv::removeStaleProbes(g.AppDir, g.MenusDir).isEmpty());
    EXPECT_EQ(folder.read(QStringLiteral("xyztemp.txt")), kv::probeBytes());
    ::close(other); // that copy's write is over
    EXPECT_EQ(kv::removeStaleProbes(g.AppDir, g.MenusDir),
              (QStringList{QStringLiteral("xyztemp.htm"), QStringLiteral("xyztemp.txt")}));
    EXPECT_TRUE(kv::removeStaleProbes(g.AppDir, g.MenusDir).isEmpty()); // and again: nothing more
    EXPECT_FALSE(folder.exists(QStringLiteral("xyztemp.txt")));
    EXPECT_FALSE(folder.exists(QStringLiteral("xyztemp.htm")));
    EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("xyztemp.bmp"))).isSymLink());
    EXPECT_EQ(folder.read(QStringLiteral("XYZTEMP.BMP")), kv::probeBytes());
    EXPECT_EQ(folder.read(QStringLiteral("xyztemp.doc")), "a letter");
    EXPECT_EQ(folder.read(QStringLiteral("kept.txt")), kv::probeBytes());
}
