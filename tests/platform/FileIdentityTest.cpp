// A file found under another name proves itself by its node (a rename, a
// hard link) or by its bytes (a copy); a file with other bytes, a link
// that only leads to the same bytes, and nothing at all prove nothing.
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = platform::fs;

namespace {

class FileIdentity : public testing::Test {
  public: // the cases below make their files through these
    QTemporaryDir dir;
    QString at(const QString &name) const { return dir.filePath(name); }
    QByteArray native(const QString &name) const { return QFile::encodeName(at(name)); }
    void write(const QString &name, const QByteArray &bytes) const {
        QFile f(at(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
};

TEST_F(FileIdentity, AFileProvesItselfByItsNodeOrByItsBytes) {
    const QByteArray bytes = "the old menu";
    const struct {
        const char *what;
        std::function<void(const FileIdentity &)> make; // "candidate" from "original"
        bool same;
    } cases[] = {
        {"renamed",
         [](const FileIdentity &t) { ASSERT_EQ(::rename(t.native("original"), t.native("candidate")), 0); },
         true},
        {"a hard link",
         [](const FileIdentity &t) { ASSERT_EQ(::link(t.native("original"), t.native("candidate")), 0); },
         true},
        {"a copy", [&](const FileIdentity &t) { t.write("candidate", bytes); }, true},
        {"a file with other bytes", [](const FileIdentity &t) { t.write("candidate", "another menu"); },
         false},
        {"the same file rewritten",
         [](const FileIdentity &t) {
             ASSERT_EQ(::link(t.native("original"), t.native("candidate")), 0);
             t.write("candidate", "the new menu, longer");
         },
         false},
        {"a link to it",
         [](const FileIdentity &t) { ASSERT_EQ(::symlink(t.native("original"), t.native("candidate")), 0); },
         false},
        {"nothing", [](const FileIdentity &) {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(at("candidate"));
        QFile::remove(at("original"));
        write("original", bytes);
        const std::optional<fs::FileIdentity> identity = fs::identify(at("original"));
        ASSERT_TRUE(identity && identity->node && identity->content);
        EXPECT_TRUE(fs::isSameFile(at("original"), *identity));
        c.make(*this);
        EXPECT_EQ(fs::isSameFile(at("candidate"), *identity), c.same);
        // What a copy proves, its bytes alone prove too.
        if (QFileInfo(at("candidate")).isFile() && !QFileInfo(at("candidate")).isSymLink()) {
            EXPECT_EQ(fs::isSameFile(at("candidate"), fs::identityOfBytes(bytes)), c.same);
        }
    }
    EXPECT_FALSE(fs::identify(at("nothing")));
}

TEST_F(FileIdentity, WhatCannotBeReadProvesItselfByItsNodeAlone) {
    // A named pipe has no bytes to read; a link moved elsewhere leads to
    // other bytes, or nowhere, but is still the same link.
    ASSERT_EQ(::mkfifo(native("pipe"), 0644), 0);
    write("target", "bytes");
    ASSERT_EQ(::symlink("target", native("link")), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    for (const char *name : {"pipe", "link"}) {
        SCOPED_TRACE(name);
        const std::optional<fs::FileIdentity> identity = fs::identify(at(name));
        ASSERT_TRUE(identity && identity->node);
        EXPECT_EQ(identity->content.has_value(), QLatin1String(name) == QLatin1String("link"));
        const QString moved = QStringLiteral("sub/") + QLatin1String(name);
        ASSERT_EQ(::rename(native(name), native(moved)), 0);
        EXPECT_TRUE(fs::isSameFile(at(moved), *identity));
    }
    ASSERT_EQ(::mkfifo(native("other pipe"), 0644), 0);
    EXPECT_FALSE(fs::isSameFile(at("other pipe"), *fs::identify(at("sub/pipe"))));
}

} // namespace
