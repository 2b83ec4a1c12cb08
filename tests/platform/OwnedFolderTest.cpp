// The folders Korvane owns: used only as real folders, anything else at
// their names set aside untouched; a tree removed without following any
// link met in it.
#include "platform/OwnedFolder.h"
#include "platform/FileSeam.h"
#include "tests/support/OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fs = platform::fs;
using kvtest::standing;

namespace ownedfolder {

void putFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

/// A folder of the user's, with a file and a subfolder: what a link may
/// lead to, which must stay exactly as it is.
struct UsersFolder {
    QString path;
    explicit UsersFolder(const QString &at) : path(at) {
        putFile(path + "/letter.txt", "dear");
        putFile(path + "/BMENU001.MNU", "the user's menu");
        putFile(path + "/sub/photo.jpg", "jpeg");
    }
    bool untouched() const {
        return bytesOf(path + "/letter.txt") == "dear" &&
               bytesOf(path + "/BMENU001.MNU") == "the user's menu" &&
               bytesOf(path + "/sub/photo.jpg") == "jpeg" &&
               QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == 3;
    }
};

enum class At { Nothing, RealFolder, LinkToFolder, LinkToFile, LinkToNothing, Pipe, File };

TEST(OwnedFolder, OnlyARealFolderIsUsedAndAnythingElseIsSetAsideUntouched) {
    const struct {
        const char *what;
        At at;
        const char *told; // what the report names; nullptr: nothing set aside
    } cases[] = {
        {"nothing", At::Nothing, nullptr},
        {"a real half-written folder", At::RealFolder, nullptr},
        {"a link to a folder with files", At::LinkToFolder, "a link to a folder"},
        {"a link to a file", At::LinkToFile, "a link to a file"},
        {"a link that leads nowhere", At::LinkToNothing, "a link that leads nowhere"},
        {"a named pipe", At::Pipe, "a named pipe"},
        {"a file", At::File, "a file"},
    };
    for (const auto &c : cases)
        for (const bool trailingSlash : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (trailingSlash ? ", named with a slash" : ""));
            QTemporaryDir dir;
            const QString owned = dir.filePath("Menus/Temp");
            const UsersFolder users(dir.filePath("users"));
            putFile(dir.filePath("users-file"), "keep");
            QDir().mkpath(dir.filePath("Menus"));
            switch (c.at) {
            case At::Nothing:
                break;
            case At::RealFolder:
                putFile(owned + "/BMENU001.MNU", "half");
                break;
            case At::LinkToFolder:
                ASSERT_TRUE(QFile::link(users.path, owned));
                break;
            case At::LinkToFile:
                ASSERT_TRUE(QFile::link(dir.filePath("users-file"), owned));
                break;
            case At::LinkToNothing:
                ASSERT_TRUE(QFile::link(dir.filePath("gone"), owned));
                break;
            case At::Pipe:
                kvtest::makePipe(owned);
                break;
            case At::File:
                putFile(owned, "a file of its own");
                break;
            }
            const kvtest::Standing before = standing(owned);
            EXPECT_EQ(fs::isOwnFolder(owned), c.at == At::RealFolder);

            fs::SetAside aside;
            EXPECT_TRUE(fs::ownFolder(owned + (trailingSlash ? "/" : ""), &aside));
            EXPECT_TRUE(fs::isOwnFolder(owned));
            if (c.told) {
                EXPECT_EQ(aside.path, owned);
                EXPECT_EQ(aside.what, QString::fromLatin1(c.told));
                EXPECT_EQ(aside.keptAs, dir.filePath("Menus/Temp.untrusted"));
                EXPECT_TRUE(standing(aside.keptAs) == before) << "the very thing that stood there, as it was";
                EXPECT_TRUE(QDir(owned).isEmpty());
            } else {
                EXPECT_TRUE(aside.keptAs.isEmpty());
                EXPECT_EQ(c.at == At::RealFolder, bytesOf(owned + "/BMENU001.MNU") == "half");
            }
            EXPECT_TRUE(users.untouched());
            EXPECT_EQ(bytesOf(dir.filePath("users-file")), "keep");
            // Once made, the folder is used as it is: nothing more is set aside.
            fs::SetAside again;
            EXPECT_TRUE(fs::ownFolder(owned, &again));
            EXPECT_TRUE(again.keptAs.isEmpty());
        }
}

TEST(OwnedFolder, WhatIsSetAsideNeverReplacesWhatAnEarlierRunSetAside) {
    QTemporaryDir dir;
    const QString owned = dir.filePath(".menus-samples");
    const UsersFolder users(dir.filePath("users"));
    // A folder already kept under the first name, and a file under the next.
    putFile(dir.filePath(".menus-samples.untrusted/kept"), "earlier");
    putFile(dir.filePath(".menus-samples~1.untrusted"), "earlier too");
    ASSERT_TRUE(QFile::link(users.path, owned));
    EXPECT_EQ(fs::setAside(owned), QStringLiteral(".menus-samples~2.untrusted"));
    EXPECT_EQ(QFileInfo(dir.filePath(".menus-samples~2.untrusted")).symLinkTarget(), users.path);
    EXPECT_EQ(bytesOf(dir.filePath(".menus-samples.untrusted/kept")), "earlier");
    EXPECT_EQ(bytesOf(dir.filePath(".menus-samples~1.untrusted")), "earlier too");
    EXPECT_FALSE(QFileInfo::exists(owned) || QFileInfo(owned).isSymLink());
    EXPECT_TRUE(users.untouched());
    EXPECT_EQ(fs::setAside(owned), QString()); // nothing stands there any more
}

TEST(OwnedFolder, ASetAsideThatCannotBeDoneLeavesEverythingAndFails) {
    QTemporaryDir dir;
    const QString owned = dir.filePath("Temp");
    const UsersFolder users(dir.filePath("users"));
    ASSERT_TRUE(QFile::link(users.path, owned));
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Rename; });
    fs::SetAside aside;
    EXPECT_FALSE(fs::ownFolder(owned, &aside));
    fs::clearFailureHook();
    EXPECT_TRUE(aside.keptAs.isEmpty());
    EXPECT_EQ(QFileInfo(owned).symLinkTarget(), users.path);
    EXPECT_TRUE(users.untouched());
}

TEST(OwnedFolder, ATreeIsRemovedWithoutFollowingAnyLinkInIt) {
    const struct {
        const char *what;
        bool linkAtTheTop; // the name itself is a link to the user's folder
    } cases[] = {{"a real folder holding links", false}, {"a link to a folder", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString tree = dir.filePath(".menus-samples");
        const UsersFolder users(dir.filePath("users"));
        putFile(dir.filePath("users-file"), "keep");
        if (c.linkAtTheTop) {
            ASSERT_TRUE(QFile::link(users.path, tree));
        } else {
            putFile(tree + "/BMENU001.MNU", "half");
            putFile(tree + "/deep/er/BMENU002.MNU", "half");
            ASSERT_TRUE(QFile::link(users.path, tree + "/to-folder"));
            ASSERT_TRUE(QFile::link(users.path, tree + "/deep/to-folder"));
            ASSERT_TRUE(QFile::link(dir.filePath("users-file"), tree + "/to-file"));
            ASSERT_TRUE(QFile::link(dir.filePath("gone"), tree + "/to-nothing"));
            kvtest::makePipe(tree + "/deep/pipe");
        }
        for (const QString &name : {tree + "/", tree}) {
            EXPECT_TRUE(fs::removeTree(name));
            EXPECT_FALSE(QFileInfo::exists(tree) || QFileInfo(tree).isSymLink());
        }
        EXPECT_TRUE(users.untouched());
        EXPECT_EQ(bytesOf(dir.filePath("users-file")), "keep");
    }
}

TEST(OwnedFolder, ARemovalThatFailsStopsThereAndSaysWhere) {
    QTemporaryDir dir;
    const QString tree = dir.filePath(".menus-samples");
    putFile(tree + "/a/BMENU001.MNU", "one");
    const QString failing = tree + "/a/BMENU001.MNU";
    fs::setFailureHook(
        [&](fs::Op op, const QString &path) { return op == fs::Op::Remove && path == failing; });
    EXPECT_FALSE(fs::removeTree(tree));
    fs::clearFailureHook();
    EXPECT_EQ(fs::lastFailedPath(), failing);
    EXPECT_EQ(bytesOf(failing), "one");
    EXPECT_TRUE(fs::removeTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
}

} // namespace ownedfolder
