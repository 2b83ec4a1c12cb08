/*
 * These tests exercise the platform file layer fs: wildcard matching, case-insensitive lookup and
 * sorted listing, safe and canonical writes, and reads that refuse anything that is not a regular
 * file or exceeds a limit. Many tests install the process-wide failure hook, which makes a named
 * operation on a named path fail as the system would. Others install the skip hook, which is told
 * of files that exist but cannot be read. A test that sets a hook clears it again, so later tests
 * see the plain behaviour. After a failure, lastError and lastFailedPath hold the reason and the
 * path the caller named.
 */
#include "platform/FileSeam.h"
#include "platform/FileAttributes.h"
#include "platform/GioApps.h"
#include "tests/support/OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {
// Opening with WriteOnly truncates, and the QFile flushes and closes when it goes out of scope; an
// ASSERT here returns only from put, not from the calling test.
void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(Wildcard, MatchesAsTheDesktopDoes) {
    const struct {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*", ".hidden", true},
        {"*.mnu", "BMENU001.MNU", true},
        {"*.MNU", "bmenu001.mnu", true},
        {"*.mnu", "BMENU001.MNUX", false},
        {"*.mnu", "mnu", false},
        {"BMENU???.BTN", "bmenu012.btn", true},
        {"BMENU???.BTN", "BMENU01.BTN", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*.txt", "notes.txt.bak", false},
        {"?", "", false},
        {"", "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fs::wildcardMatch(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.match)
            << c.pattern << " vs " << c.name;
}

// findName returns the on-disk spelling of a case-insensitive match, or an empty string, and
// resolve joins the folder with that spelling. list returns files by default, so Temp.mnu appears
// only with Kind::Folders. A missing folder lists nothing.
TEST(FileSeam, FindsNamesIgnoringCaseAndListsSorted) {
    QTemporaryDir dir;
    put(dir.filePath("bmenu002.mnu"), "x");
    put(dir.filePath("BMENU001.MNU"), "x");
    put(dir.filePath("BMENU001.BTN"), "x");
    QDir(dir.path()).mkdir("Temp.mnu");
    EXPECT_EQ(fs::findName(dir.path(), "BMENU002.MNU"), "bmenu002.mnu");
    EXPECT_EQ(fs::findName(dir.path(), "missing.mnu"), "");
    EXPECT_EQ(fs::resolve(dir.path(), "Bmenu001.btn"), dir.path() + "/BMENU001.BTN");
    EXPECT_EQ(fs::list(dir.path(), "*.mnu"), QStringList({"BMENU001.MNU", "bmenu002.mnu"}));
    EXPECT_EQ(fs::list(dir.path(), "*.mnu", fs::Kind::Folders), QStringList({"Temp.mnu"}));
    EXPECT_TRUE(fs::list(dir.path() + "/nope", "*").isEmpty());
}

// The hook fails first the Write step and then the Rename step; in both cases the old contents
// survive, so the new bytes must reach the file only by the final rename.
TEST(FileSeam, SafeWriteKeepsTheOriginalWhenItFails) {
    QTemporaryDir dir;
    const QString file = dir.filePath("kvane300.dat");
    put(file, "old");
    for (fs::Op failing : {fs::Op::Write, fs::Op::Rename}) {
        fs::setFailureHook([&](fs::Op op, const QString &p) { return op == failing && p == file; });
        EXPECT_FALSE(fs::writeSafely(file, "new"));
        EXPECT_EQ(*fs::read(file), "old");
    }
    fs::clearFailureHook();
    // With the hook cleared, the same write goes through.
    EXPECT_TRUE(fs::writeSafely(file, "new"));
    EXPECT_EQ(*fs::read(file), "new");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kvane300.dat"}));
}

TEST(FileSeam, CanonicalWriteLeavesOneFile) {
    QTemporaryDir dir;
    put(dir.filePath("bmenu001.btn"), "old");
    ASSERT_TRUE(fs::writeCanonical(dir.path(), "BMENU001.BTN", "new"));
    EXPECT_EQ(fs::list(dir.path(), "*.btn"), QStringList({"BMENU001.BTN"}));
    EXPECT_EQ(*fs::read(dir.filePath("BMENU001.BTN")), "new");
    // A name holding a wildcard removes only its own case twins.
    put(dir.filePath("a?.txt"), "twin");
    put(dir.filePath("ab.txt"), "other");
    // The `?` is taken literally when looking for twins: a?.txt is removed, while ab.txt, which
    // the wildcard would match, stays.
    ASSERT_TRUE(fs::writeCanonical(dir.path(), "A?.TXT", "x"));
    EXPECT_TRUE(fs::exists(dir.filePath("ab.txt")));
    EXPECT_FALSE(fs::exists(dir.filePath("a?.txt")));
}

TEST(FileSeam, CanonicalWriteKeepsATwinThatHoldsSomethingElse) {
    // Linux names are case-sensitive: a twin is an old copy only when it
    // holds exactly what the write replaced.
    struct Case {
        const char *what;
        QByteArray exact; // the canonical file before the write ("" none)
        QByteArray twin;  // bmenu001.mnu
        bool twinKept;
    } cases[] = {
        {"twin is the file replaced", "", "menu A", false},
        {"twin is a copy of the file replaced", "menu A", "menu A", false},
        {"twin is another menu", "menu A", "menu B", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        if (!c.exact.isEmpty())
            put(dir.filePath("BMENU001.MNU"), c.exact);
        put(dir.filePath("bmenu001.mnu"), c.twin);
        // ~1 is already taken, so a kept twin must take ~2, and the file already at ~1 must stay
        // untouched.
        put(dir.filePath("bmenu001~1.mnu"), "taken");
        QStringList kept;
        // kept collects the names under which twins were set aside; it stays empty when every twin
        // was deleted.
        ASSERT_TRUE(fs::writeCanonical(dir.path(), "BMENU001.MNU", "new", &kept));
        EXPECT_EQ(*fs::read(dir.filePath("BMENU001.MNU")), "new");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("bmenu001.mnu")));
        if (c.twinKept) {
            EXPECT_EQ(kept, QStringList{"bmenu001~2.mnu"});
            EXPECT_EQ(*fs::read(dir.filePath("bmenu001~2.mnu")), c.twin);
        } else {
            EXPECT_TRUE(kept.isEmpty());
        }
        EXPECT_EQ(*fs::read(dir.filePath("bmenu001~1.mnu")), "taken");
    }
}

// The twin's bytes cannot be read, so they cannot be compared. The twin is therefore renamed to
// Bmenu001~1.mnu, keeping its own case, and the write still succeeds.
TEST(FileSeam, ATwinThatCannotBeReadIsKeptNotDeleted) {
    QTemporaryDir dir;
    put(dir.filePath("BMENU001.MNU"), "menu A");
    put(dir.filePath("Bmenu001.mnu"), "menu A");
    fs::setFailureHook(
        [&](fs::Op op, const QString &p) { return op == fs::Op::Read && p.endsWith("Bmenu001.mnu"); });
    QStringList kept;
    EXPECT_TRUE(fs::writeCanonical(dir.path(), "BMENU001.MNU", "new", &kept));
    fs::clearFailureHook();
    EXPECT_EQ(kept, QStringList{"Bmenu001~1.mnu"});
    EXPECT_EQ(*fs::read(dir.filePath("Bmenu001~1.mnu")), "menu A");
}

// lastError holds strerror text for the failing errno. It is ENOENT for a missing file and for a
// write into a missing folder, and EIO for any failure the hook injects.
TEST(FileSeam, AFailureTellsTheSystemsReason) {
    QTemporaryDir dir;
    EXPECT_FALSE(fs::read(dir.filePath("missing")).has_value());
    EXPECT_EQ(fs::lastError(), QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_FALSE(fs::writeSafely(dir.filePath("no folder/file"), "x"));
    EXPECT_EQ(fs::lastError(), QString::fromLocal8Bit(strerror(ENOENT)));
    fs::setFailureHook([](fs::Op, const QString &) { return true; });
    EXPECT_FALSE(fs::writeSafely(dir.filePath("file"), "x"));
    fs::clearFailureHook();
    EXPECT_EQ(fs::lastError(), QString::fromLocal8Bit(strerror(EIO)));
}

// An always-true hook makes read, remove, rename and makeFolder fail and makes list return
// nothing. Afterwards a is still there and b was never made, so each operation stopped before
// touching the disk.
TEST(FileSeam, InjectedFailuresReachEveryOperation) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    put(a, "1");
    fs::setFailureHook([](fs::Op, const QString &) { return true; });
    EXPECT_FALSE(fs::read(a).has_value());
    EXPECT_FALSE(fs::remove(a));
    EXPECT_FALSE(fs::rename(a, b));
    EXPECT_FALSE(fs::makeFolder(dir.filePath("sub")));
    EXPECT_TRUE(fs::list(dir.path()).isEmpty());
    fs::clearFailureHook();
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
}

// Each entry carries its decoded name, whether that name reads back to the same bytes (exactName),
// and attribute bits. Every regular file gets Archive; mode 0444 adds ReadOnly, a leading dot adds
// Hidden, and a folder gets Directory alone.
TEST(FileSeam, ListedEntriesCarryTheirNamesAsDecodedAndTheirAttributes) {
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    // Plain ASCII, UTF-8, and bytes that are no UTF-8 at all.
    const QByteArray raws[] = {"plain.txt", "caf\xc3\xa9.txt", "bad\xff\xfe.bin", ".dot"};
    for (const QByteArray &raw : raws) {
        // ::open takes the raw bytes as the name, without going through QString decoding.
        const int fd = ::open((base + raw).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << raw.constData();
        ::close(fd);
    }
    ::chmod((base + "plain.txt").constData(), 0444);
    ASSERT_EQ(::mkdir((base + "sub").constData(), 0755), 0);
    QMap<QString, int> got;
    QStringList inexact;
    for (const fs::Entry &e : fs::listEntries(dir.path())) {
        got.insert(e.name, e.attributes);
        if (!e.exactName)
            inexact << e.name;
    }
    // Only the name that is no UTF-8 does not read back to its bytes.
    EXPECT_EQ(inexact, QStringList{QFile::decodeName(raws[2])});
    const QMap<QString, int> expected{
        {QFile::decodeName(raws[0]), attr::Archive | attr::ReadOnly},
        {QFile::decodeName(raws[1]), attr::Archive},
        {QFile::decodeName(raws[2]), attr::Archive},
        {QFile::decodeName(raws[3]), attr::Archive | attr::Hidden},
        {QStringLiteral("sub"), attr::Directory},
    };
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(got.contains(QStringLiteral("caf\u00e9.txt")));
    ::unlink((base + raws[2]).constData()); // the clean-up goes by decoded names
}

// Pieces are consecutive and at most the given size: 10 bytes at size 4 give "abcd", "efgh", "ij".
// A callback returning false stops after that piece and makes the call return false. An empty file
// calls nothing and succeeds, and a missing file fails with ENOENT.
TEST(FileSeam, ReadsAFileInPiecesUntilToldToStop) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    put(path, "abcdefghij");
    QByteArrayList pieces;
    EXPECT_TRUE(fs::readInPieces(path, 4, [&](QByteArrayView p) {
        pieces << p.toByteArray();
        return true;
    }));
    EXPECT_EQ(pieces, (QByteArrayList{"abcd", "efgh", "ij"}));
    pieces.clear();
    EXPECT_FALSE(fs::readInPieces(path, 4, [&](QByteArrayView p) {
        pieces << p.toByteArray();
        return false;
    }));
    EXPECT_EQ(pieces, QByteArrayList{"abcd"});
    // An empty file is read whole without a piece; a missing one not at all.
    put(dir.filePath("empty"), "");
    EXPECT_TRUE(fs::readInPieces(dir.filePath("empty"), 4, [](QByteArrayView) { return false; }));
    EXPECT_FALSE(fs::readInPieces(dir.filePath("missing"), 4, [](QByteArrayView) { return true; }));
    EXPECT_EQ(fs::lastError(), QString::fromLocal8Bit(strerror(ENOENT)));
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Read; });
    EXPECT_FALSE(fs::readInPieces(path, 4, [](QByteArrayView) { return true; }));
    fs::clearFailureHook();
}

// A refused read sets lastError to a sentence and lastFailedPath to the path, and calls the skip
// hook once with both. /proc/self/status shows the limit is checked against the bytes actually
// read as well. A file of exactly the limit (10 at 10) is accepted, and a link to a regular file
// is followed.
TEST(FileSeam, ReadsOnlyRegularFilesWithinTheirLimit) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("BMENU001.MNU"), zero = dir.filePath("BMENU002.MNU"),
                  large = dir.filePath("large"), link = dir.filePath("link"), exact = dir.filePath("exact");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    // The link's target is a device, so the read finds a device behind an ordinary-looking name.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    put(large, QByteArray(11, 'x'));
    put(exact, QByteArray(10, 'x'));
    ASSERT_TRUE(QFile::link(exact, link));
    QStringList told;
    fs::setSkipHook([&](const QString &path, const QString &reason) { told << path + u'|' + reason; });
    const struct {
        QString path;
        qint64 limit;
        const char *reason;
    } refused[] = {
        {pipe, fs::DefaultReadLimit, "It is a named pipe, not a file"},
        {zero, fs::DefaultReadLimit, "It is a device, not a file"},
        {large, 10, "It is larger than 10 bytes"},
        // Says it holds nothing, and holds more than that.
        {QStringLiteral("/proc/self/status"), 16, "It is larger than 16 bytes"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        told.clear();
        EXPECT_FALSE(fs::read(c.path, c.limit).has_value());
        EXPECT_EQ(fs::lastError(), QString::fromLatin1(c.reason));
        EXPECT_EQ(fs::lastFailedPath(), c.path);
        EXPECT_EQ(told, QStringList{c.path + u'|' + QString::fromLatin1(c.reason)});
    }
    // Pieces are read from regular files only, too.
    EXPECT_FALSE(fs::readInPieces(pipe, 4, [](QByteArrayView) { return true; }));
    EXPECT_FALSE(fs::readInPieces(zero, 4, [](QByteArrayView) { return true; }));
    told.clear();
    EXPECT_EQ(fs::read(exact, 10), QByteArray(10, 'x'));
    EXPECT_EQ(fs::read(link, 10), QByteArray(10, 'x'));
    EXPECT_EQ(fs::read(large), QByteArray(11, 'x'));
    EXPECT_TRUE(told.isEmpty());
    // A missing file or a folder is a plain failure, nothing to report.
    EXPECT_FALSE(fs::read(dir.filePath("missing")).has_value());
    // A folder sets a reason in lastError but, like a missing file, is not reported to the skip
    // hook.
    EXPECT_FALSE(fs::read(dir.path()).has_value());
    EXPECT_EQ(fs::lastError(), QStringLiteral("It is a folder, not a file"));
    EXPECT_TRUE(told.isEmpty());
    fs::setSkipHook(nullptr);
}

// A self-loop link and a file whose reads fail both exist but cannot be read; read, readHead and
// readInPieces each report the two in order, with ELOOP and EIO. The missing file also hits the
// injected read failure, yet is never told.
TEST(FileSeam, AFileThatIsThereButCannotBeReadIsTold) {
    QTemporaryDir dir;
    const QString loop = dir.filePath("BMENU001.MNU"), locked = dir.filePath("BMENU002.MNU");
    // A link naming itself fails to open with ELOOP.
    ASSERT_TRUE(QFile::link(loop, loop));
    put(locked, QByteArray(570, 'x'));
    QStringList told;
    fs::setSkipHook([&](const QString &path, const QString &reason) { told << path + u'|' + reason; });
    // A file without read permission, as tests run as root: an injected read failure.
    fs::setFailureHook([&](fs::Op op, const QString &p) {
        return op == fs::Op::Read && (p == locked || p.endsWith(QLatin1String("missing")));
    });
    const QStringList expected{loop + u'|' + QString::fromLocal8Bit(strerror(ELOOP)),
                               locked + u'|' + QString::fromLocal8Bit(strerror(EIO))};
    const std::function<bool(const QString &)> reads[] = {
        [](const QString &p) { return fs::read(p).has_value(); },
        [](const QString &p) { return fs::readHead(p, 32).has_value(); },
        [](const QString &p) { return fs::readInPieces(p, 8, [](QByteArrayView) { return true; }); },
    };
    for (const auto &readIt : reads) {
        told.clear();
        EXPECT_FALSE(readIt(loop));
        EXPECT_FALSE(readIt(locked));
        EXPECT_FALSE(readIt(dir.filePath("missing")));
        EXPECT_EQ(told, expected);
    }
    fs::clearFailureHook();
    fs::setSkipHook(nullptr);
}

// writeSafely through a chain of links writes the final target, leaves both links as links, and
// keeps the target's 0600 mode. writeCanonical follows the chain too. A dangling link gets its
// target created, and a self-loop fails with ELOOP.
TEST(FileSeam, ASafeWriteGoesThroughALinkToItsTarget) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("real/deeper"));
    const QString target = dir.filePath("real/deeper/kvane300.dat");
    put(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    // Names of the user's set-up, whose links are written through.
    const QString relative = dir.filePath("real/link"), absolute = dir.filePath("kvane300.dat"),
                  dangling = dir.filePath("toolbarp.dat"), loop = dir.filePath("BMENU001.MNU");
    // The link text `deeper/kvane300.dat` is resolved against real/, the folder holding the link.
    ASSERT_EQ(::symlink("deeper/kvane300.dat", QFile::encodeName(relative).constData()), 0);
    ASSERT_TRUE(QFile::link(relative, absolute)); // a chain: absolute -> relative -> file
    // This target is resolved against dir and does not exist yet.
    ASSERT_EQ(::symlink("real/new.dat", QFile::encodeName(dangling).constData()), 0);
    ASSERT_TRUE(QFile::link(loop, loop));

    ASSERT_TRUE(fs::writeSafely(absolute, "new"));
    EXPECT_TRUE(QFileInfo(absolute).isSymLink());
    EXPECT_TRUE(QFileInfo(relative).isSymLink());
    EXPECT_EQ(fs::read(target), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the target keeps its own permissions";
    ASSERT_TRUE(fs::writeCanonical(dir.path(), "kvane300.dat", "again"));
    EXPECT_TRUE(QFileInfo(absolute).isSymLink());
    EXPECT_EQ(fs::read(target), QByteArray("again"));
    // A link whose file does not exist yet: the write makes that file.
    ASSERT_TRUE(fs::writeSafely(dangling, "made"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(fs::read(dir.filePath("real/new.dat")), QByteArray("made"));
    // A loop leads to no file: the write fails and the link stays.
    EXPECT_FALSE(fs::writeSafely(loop, "x"));
    EXPECT_EQ(fs::lastError(), QString::fromLocal8Bit(strerror(ELOOP)));
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
    // No temporary is left anywhere.
    for (const QString &folder : {dir.path(), dir.filePath("real"), dir.filePath("real/deeper")})
        EXPECT_TRUE(QDir(folder).entryList({".kvtmp-*"}, QDir::Files | QDir::Hidden).isEmpty())
            << folder.toStdString();
}

TEST(FileSeam, ALargeFileIsReadWhole) {
    QTemporaryDir dir;
    // 3 MiB + 7 bytes, filled with i*7 truncated to char, so a misplaced or dropped piece would
    // change the contents.
    QByteArray bytes(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    put(dir.filePath("f"), bytes);
    EXPECT_EQ(fs::read(dir.filePath("f")), bytes);
    // A limit equal to the size is accepted and one byte less is refused; the default limit also
    // admits this size.
    EXPECT_EQ(fs::read(dir.filePath("f"), bytes.size()), bytes);
    EXPECT_FALSE(fs::read(dir.filePath("f"), bytes.size() - 1).has_value());
}

// The rename is failed on the target path, and lastFailedPath names that target; a failed remove
// names its own path, with ENOENT.
TEST(FileSeam, AFailureNamesItsFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("kvane300.dat");
    fs::setFailureHook([&](fs::Op op, const QString &p) { return op == fs::Op::Rename && p == target; });
    EXPECT_FALSE(fs::writeSafely(target, "x"));
    fs::clearFailureHook();
    // The file being replaced, not the temporary beside it.
    EXPECT_EQ(fs::lastFailedPath(), target);
    EXPECT_FALSE(fs::remove(dir.filePath("gone")));
    EXPECT_EQ(fs::lastFailedPath(), dir.filePath("gone"));
    EXPECT_EQ(fs::lastError(), QString::fromLocal8Bit(strerror(ENOENT)));
}

// readHead returns at most n bytes and a shorter file whole; a pipe is refused. contentType gives
// the pipe the same answer as a missing .txt file, since both are judged by name.
TEST(FileSeam, TheHeadOfARegularFileOnly) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("notes.txt"), file = dir.filePath("f");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    put(file, "abcdef");
    EXPECT_EQ(fs::readHead(file, 4), QByteArray("abcd"));
    EXPECT_EQ(fs::readHead(file, 100), QByteArray("abcdef"));
    EXPECT_FALSE(fs::readHead(pipe, 4).has_value()); // would wait for a writer
    // A file's type is guessed from its name alone when its bytes cannot be
    // read: a pipe is never opened for it.
    EXPECT_EQ(gio::contentType(pipe), gio::contentType(dir.filePath("missing.txt")));
}

namespace {
using kvtest::standing;
using kvtest::Standing;
// make builds each kind of object at a path; Nothing leaves the path empty, and a failed mkpath
// returns only from make.
enum class Object { Pipe, Socket, Folder, File, Nothing };
void make(Object what, const QString &path) {
    switch (what) {
    case Object::Pipe:
        kvtest::makePipe(path);
        break;
    case Object::Socket:
        kvtest::makeSocket(path);
        break;
    case Object::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Object::File:
        put(path, "old");
        break;
    case Object::Nothing:
        break;
    }
}
} // namespace

// Each object is written both by its own name and through a link to it. A pipe, socket or folder
// is refused with its reason and the name written, and standing of the object compares equal to
// before. A regular file is replaced and a missing one created, even through a dangling link.
TEST(FileSeam, ASafeWriteReplacesOnlyARegularFileOrMakesAMissingOne) {
    const struct {
        const char *what;
        Object object;
        const char *reason; // of a refused write
    } cases[] = {
        {"a pipe", Object::Pipe, "It is a named pipe, not a file"},
        {"a socket", Object::Socket, "It is a socket, not a file"},
        {"a folder", Object::Folder, "It is a folder, not a file"},
        {"a regular file", Object::File, nullptr},
        {"a missing file", Object::Nothing, nullptr},
    };
    for (const auto &c : cases)
        for (const bool throughLink : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (throughLink ? " behind a link" : " named directly"));
            QTemporaryDir dir;
            // Both names of the user's set-up, whose links are written through.
            const QString object = dir.filePath("kvane300.dat"), name = dir.filePath("toolbarp.dat");
            make(c.object, object);
            if (throughLink) {
                ASSERT_TRUE(QFile::link(object, name));
            }
            const QString written = throughLink ? name : object;
            // This is captured before the write so a refused write can be shown to leave the
            // object as it was.
            const Standing before = standing(object);
            if (c.reason) {
                EXPECT_FALSE(fs::writeSafely(written, "new"));
                EXPECT_EQ(fs::lastError(), QString::fromLatin1(c.reason));
                EXPECT_EQ(fs::lastFailedPath(), written);
                EXPECT_TRUE(standing(object) == before) << "it is still the same " << c.what;
            } else {
                EXPECT_TRUE(fs::writeSafely(written, "new"));
                EXPECT_EQ(fs::read(object), QByteArray("new"));
            }
            EXPECT_EQ(QFileInfo(name).isSymLink(), throughLink) << "the link stays";
            // AllEntries counts a leftover temporary of any type.
            EXPECT_TRUE(QDir(dir.path()).entryList({".kvtmp-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        }
}

// Here a link at the name is replaced itself rather than followed, a pipe at the name is replaced
// too, and only a folder is refused. Where nothing was placed elsewhere, standing compares that
// missing path with itself.
TEST(FileSeam, AWriteOfTheProgramsOwnFileReplacesWhatStandsThereButAFolder) {
    // A cache: a link there is replaced itself, whatever it leads to.
    const struct {
        const char *what;
        Object object;
        bool behindLink; // the object stands elsewhere and a link to it at the name
        bool written;
    } cases[] = {
        {"a link to a file", Object::File, true, true},     {"a link to a pipe", Object::Pipe, true, true},
        {"a link to nothing", Object::Nothing, true, true}, {"a pipe", Object::Pipe, false, true},
        {"a folder", Object::Folder, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString name = dir.filePath("splash.raw"), elsewhere = dir.filePath("elsewhere");
        make(c.object, c.behindLink ? elsewhere : name);
        if (c.behindLink) {
            ASSERT_TRUE(QFile::link(elsewhere, name));
        }
        const Standing before = standing(elsewhere);
        EXPECT_EQ(fs::writeSafely(name, "picture", fs::Sync::No), c.written);
        if (c.written) {
            EXPECT_EQ(fs::read(name), QByteArray("picture"));
        } else {
            EXPECT_EQ(fs::lastError(), QStringLiteral("It is a folder, not a file"));
        }
        EXPECT_TRUE(standing(elsewhere) == before) << "what the link led to is as it was";
    }
}

TEST(FileSeam, OnlyTheUsersSetUpIsWrittenThroughALink) {
    const struct {
        const char *path;
        fs::Links links;
    } cases[] = {
        {"/opt/korvane/kvane300.dat", fs::Links::Follow},
        {"/opt/korvane/KVANE300.DAT", fs::Links::Follow},
        {"toolbarp.dat", fs::Links::Follow},
        {"/k/Menus/bmenu001.mnu", fs::Links::Follow},
        {"/k/Menus/BMENU001.BTN", fs::Links::Follow},
        {"/k/mainmenu.dat", fs::Links::Follow},
        {"/k/netsrch.ini", fs::Links::Follow},
        {"/k/nsearch.dat", fs::Links::Follow},
        {"/k/openurl.ini", fs::Links::Follow},
        {"/k/httpicon.ini", fs::Links::Follow},
        {"/k/sysimage.lst", fs::Links::Follow},
        {"/h/.config/korvane/servers.conf", fs::Links::Follow},
        {"/h/.config/autostart/Korvane.desktop", fs::Links::Follow},
        // Korvane's own: listings, scratch files, caches, stage files.
        {"/k/Menus/BMENU001.mfd", fs::Links::Replace},
        {"/k/Menus/BMENU001.DESKTOP", fs::Links::Replace},
        {"/k/Menus/BMENU001.MNU.new", fs::Links::Replace},
        {"/k/Menus/.menu-set-swap", fs::Links::Replace},
        {"/k/sfdata.dat", fs::Links::Replace},
        {"/k/tempurl.url", fs::Links::Replace},
        {"/k/temphtml.htm", fs::Links::Replace},
        {"/k/httpicon.htm", fs::Links::Replace},
        {"/k/Icons/CAT15.dat", fs::Links::Replace},
        {"/k/ShellLink/Trash.lnk", fs::Links::Replace},
        {"/k/kvane300.dat.bak", fs::Links::Replace},
        {"/k/xkvane300.dat", fs::Links::Replace},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fs::linksAt(QString::fromLatin1(c.path)), c.links) << c.path;
}

// readOwn and isOwnFile accept only a regular file standing at the name itself. A link to that
// same file and a pipe are refused, and each is reported to the skip hook with its reason.
TEST(FileSeam, KorvanesOwnFileIsReadOnlyWhereItStandsItself) {
    QTemporaryDir dir;
    const QString file = dir.filePath("BMENU001.mfd"), link = dir.filePath("BMENU002.mfd"),
                  pipe = dir.filePath("BMENU003.mfd");
    put(file, "listing");
    ASSERT_TRUE(QFile::link(file, link));
    kvtest::makePipe(pipe);
    QStringList told;
    fs::setSkipHook([&](const QString &path, const QString &reason) { told << path + u' ' + reason; });
    EXPECT_EQ(fs::readOwn(file), QByteArray("listing"));
    EXPECT_TRUE(fs::isOwnFile(file));
    for (const QString &other : {link, pipe}) {
        EXPECT_FALSE(fs::readOwn(other).has_value());
        EXPECT_FALSE(fs::isOwnFile(other));
    }
    EXPECT_EQ(fs::read(link), QByteArray("listing")) << "any other read follows a link";
    fs::setSkipHook(nullptr);
    EXPECT_EQ(told,
              QStringList({link + " It is a link, not a file", pipe + " It is a named pipe, not a file"}));
}

// exists is true for anything at the name, including a self-loop link, and false for a dangling
// link, a missing name or a path below a regular file. A read either returns bytes or tells the
// skip hook of the path exactly when exists is true.
TEST(FileSeam, AFileIsThereWhereAReadFindsItOrTellsIt) {
    QTemporaryDir dir;
    put(dir.filePath("file"), "x");
    ASSERT_TRUE(QFile::link(dir.filePath("file"), dir.filePath("link")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    ASSERT_TRUE(QFile::link(dir.filePath("loop"), dir.filePath("loop")));
    QStringList told;
    fs::setSkipHook([&](const QString &path, const QString &) { told << path; });
    const struct {
        const char *name;
        bool there;
    } cases[] = {
        {"file", true},      {"link", true},     {"loop", true},
        {"dangling", false}, {"missing", false}, {"file/below", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        told.clear();
        EXPECT_EQ(fs::exists(path), c.there);
        // A read agrees: it gets the file, or tells of one it cannot read.
        EXPECT_EQ(fs::read(path).has_value() || told == QStringList{path}, c.there);
    }
    fs::setSkipHook(nullptr);
}
