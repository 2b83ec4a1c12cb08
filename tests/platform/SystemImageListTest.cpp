#include "platform/SystemImageList.h"
#include "platform/FileSeam.h"
#include "tests/kvshell2/TempDesktop.h"
#include "tests/support/OddFiles.h"
#include "tests/support/ProgramFolder.h"

#include <QIcon>
#include <QPixmap>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ii = platform::iconindex;
using kvtest::ProgramFolder;

namespace {

QByteArray tableBytes() {
    QFile f(ii::tableFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray tableOf(std::initializer_list<const char *> identities) {
    QByteArray bytes = QByteArray(ii::TableHeader) + '\n';
    for (const char *id : identities)
        bytes += QByteArray(id) + '\n';
    return bytes;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Another process (another user, the shell library) appending to the table.
void appendByAnotherProcess(const QByteArray &line) {
    QFile f(ii::tableFile());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(line + '\n');
}

// A new run of the program in `folder`: what it knew of the table is gone.
void startIn(const ProgramFolder &folder) { platform::useIconTableOf(folder.path()); }

// Writes to the table fail at `step` as on a read-only mount.
void failWrites(ii::detail::Step step) {
    ii::detail::writeFailure() = [step](ii::detail::Step s, const QString &) { return s == step; };
}

const char *const Unknown = "mime:application/octet-stream";

} // namespace

TEST(SystemImageList, NumbersAreStableAndSharedThroughTheFoldersTable) {
    kvtest::TempDesktop home;
    ProgramFolder folder;
    EXPECT_EQ(ii::tableFile(), folder.path(QStringLiteral("sysimage.lst")));
    const int a = ii::lookupOrAdd(QStringLiteral("mime:text/plain"));
    const int b = ii::lookupOrAdd(QStringLiteral("icon:printer"));
    EXPECT_EQ(a, 1); // 0 is the unknown file
    EXPECT_EQ(b, 2);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("mime:text/plain")), 1);
    EXPECT_EQ(ii::identityAt(0), ii::UnknownIdentity);

    // An identity another process added takes the number it got there.
    appendByAnotherProcess("icon:input-mouse");
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:input-mouse")), 3);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:drive-harddisk")), 4);
    EXPECT_EQ(tableBytes(), tableOf({Unknown, "mime:text/plain", "icon:printer", "icon:input-mouse",
                                     "icon:drive-harddisk"}));

    // A later run, after one in another folder, reads the same numbers back
    // instead of handing out new ones.
    {
        ProgramFolder other;
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:drive-harddisk")), 1);
    }
    startIn(folder);
    EXPECT_EQ(ii::identityAt(4), QStringLiteral("icon:drive-harddisk"));
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:printer")), 2);
    EXPECT_EQ(ii::identityAt(99), QString());
    EXPECT_FALSE(QFileInfo::exists(ii::userTableFile()));
}

// Two people with homes of their own run the program from one folder: the
// numbers its files hold are the folder's, whoever met the icon first.
TEST(SystemImageList, EveryoneWhoRunsAWritableFolderGetsItsNumbers) {
    ProgramFolder folder;
    {
        kvtest::TempDesktop userA;
        startIn(folder);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:user-home")), 1);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:drive-harddisk")), 2);
    }
    kvtest::TempDesktop userB;
    startIn(folder);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:drive-harddisk")), 2);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), 3);
    EXPECT_EQ(ii::identityAt(1), QStringLiteral("icon:user-home"));
    EXPECT_FALSE(QFileInfo::exists(ii::userTableFile()));
}

// Whoever may change the folder's files may extend its table.
TEST(SystemImageList, ANewTableIsWritableByWhoeverMayWriteTheFolder) {
    const struct { mode_t folder, table; } cases[] = {{0755, 0644}, {0775, 0664}, {0777, 0666}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        ProgramFolder folder;
        ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), c.folder), 0);
        ASSERT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), 1);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(ii::tableFile()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.table);
    }
}

// A folder that has no table of its own was written with the numbers of the
// user's table of earlier versions: the first run takes that table over.
TEST(SystemImageList, AWritableFolderWithoutATableTakesOverTheUsersTable) {
    kvtest::TempDesktop home;
    const struct {
        const char *what;
        QByteArray users;
    } cases[] = {
        {"whole", tableOf({Unknown, "icon:drive-harddisk", "icon:user-home"})},
        {"its last line cut short", tableOf({Unknown, "icon:drive-harddisk"}) + "icon:user-home"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(ii::userTableFile(), c.users);
        ProgramFolder folder;
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:user-home")), 2);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), 3);
        EXPECT_EQ(tableBytes(), tableOf({Unknown, "icon:drive-harddisk", "icon:user-home", "icon:vim"}));
        EXPECT_EQ(readFile(ii::userTableFile()), c.users);
    }
}

// The folder's table a link to the user's own, not yet begun: it is begun
// once, without waiting for a lock this run holds itself.
TEST(SystemImageList, ATableLinkedToTheUsersOwnIsBegunOnce) {
    kvtest::TempDesktop home;
    writeFile(ii::userTableFile(), {});
    ProgramFolder folder;
    ASSERT_TRUE(QFile::link(ii::userTableFile(), folder.path(ii::TableName)));
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), 1);
    EXPECT_EQ(readFile(ii::userTableFile()), tableOf({Unknown, "icon:vim"}));
}

// Where the table cannot be written, what the folder holds stays the base,
// else the user's table of earlier versions; new identities get numbers
// from MemoryBase on, for the run, and nothing is written.
TEST(SystemImageList, AReadOnlyFolderKeepsNewNumbersInMemory) {
    const int M = ii::MemoryBase;
    const struct {
        const char *what;
        QByteArray folders, users;
        int drive, home, vim;
    } cases[] = {
        {"the folder's table", tableOf({Unknown, "icon:drive-harddisk", "icon:user-home"}),
         tableOf({Unknown, "icon:vim"}), 1, 2, M},
        {"the user's table", {}, tableOf({Unknown, "icon:drive-harddisk", "icon:user-home"}), 1, 2, M},
        {"neither", {}, {}, M, M + 1, M + 2},
        {"a table not yet begun", "", tableOf({Unknown, "icon:user-home"}), M, 1, M + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDesktop home;
        ProgramFolder folder;
        if (!c.folders.isNull())
            writeFile(folder.path(ii::TableName), c.folders);
        if (!c.users.isEmpty())
            writeFile(ii::userTableFile(), c.users);
        failWrites(ii::detail::Step::Open);
        startIn(folder);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:drive-harddisk")), c.drive);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:user-home")), c.home);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), c.vim);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:user-home")), c.home);
        EXPECT_EQ(ii::identityAt(c.vim), QStringLiteral("icon:vim"));
        EXPECT_EQ(ii::identityAt(0), ii::UnknownIdentity);
        EXPECT_EQ(ii::identityAt(M + 3), QString());
        EXPECT_EQ(readFile(folder.path(ii::TableName)), c.folders);
        EXPECT_EQ(folder.exists(ii::TableName), !c.folders.isNull());
        ii::detail::writeFailure() = nullptr;
    }
}

// Someone who can write the table adds to it while a run that cannot is
// going on: each number still means one icon in that run.
TEST(SystemImageList, AReadOnlyRunSeesWhatAWriterAddsMeanwhile) {
    ProgramFolder folder;
    writeFile(ii::tableFile(), tableOf({Unknown, "icon:drive-harddisk"}));
    failWrites(ii::detail::Step::Open);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:user-home")), ii::MemoryBase);
    appendByAnotherProcess("icon:printer");
    EXPECT_EQ(ii::identityAt(2), QStringLiteral("icon:printer"));
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:printer")), 2);
    EXPECT_EQ(ii::identityAt(ii::MemoryBase), QStringLiteral("icon:user-home"));
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:user-home")), ii::MemoryBase);
}

// A full disk: the entry cannot be appended, the icon still gets a number.
TEST(SystemImageList, AFailedAppendKeepsTheNumberInMemory) {
    ProgramFolder folder;
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:printer")), 1);
    failWrites(ii::detail::Step::Append);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), ii::MemoryBase);
    EXPECT_EQ(ii::identityAt(ii::MemoryBase), QStringLiteral("icon:vim"));
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:printer")), 1);
    EXPECT_EQ(tableBytes(), tableOf({Unknown, "icon:printer"}));
}

// An append cut short (a crash) leaves a last line without its end: the
// next entry goes on a line of its own, keeping the numbers as handed out.
TEST(SystemImageList, ALastLineCutShortKeepsTheNextNumberItsOwn) {
    ProgramFolder folder;
    writeFile(ii::tableFile(), tableOf({Unknown}) + "icon:prin");
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), 2);
    startIn(folder);
    EXPECT_EQ(ii::identityAt(1), QStringLiteral("icon:prin"));
    EXPECT_EQ(ii::identityAt(2), QStringLiteral("icon:vim"));
}

TEST(SystemImageList, IdentitiesWithLineBreaksGetNoNumber) {
    ProgramFolder folder;
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("file:/a\nb.ico")), -1);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("file:/a\rb.ico")), -1);
    EXPECT_EQ(ii::lookupOrAdd(QString()), -1);
}

// Only a regular file of at most TableLimit bytes that begins with the
// header is read as the folder's table. Any other is refused: told once,
// with its reason, as every refused file is; never opened when it is no
// regular file (a read from a pipe would wait for ever), never written nor
// replaced; and icons still get numbers, in memory for the run, so that
// they and the fallback icon can be drawn.
TEST(SystemImageList, ARefusedTableIsToldOnceAndNumbersLiveInMemory) {
    enum Kind { Pipe, Folder, DeviceLink, TooLarge, NotOurs };
    const QByteArray damaged = "# Korvane system image LIST 1\nmime:application/octet-stream\nicon:vim\n";
    const struct {
        const char *what;
        Kind kind;
        bool readOnly;
        const char *reason;
    } cases[] = {
        {"a pipe", Pipe, false, "It is a named pipe, not a file"},
        {"a pipe, read-only", Pipe, true, "It is a named pipe, not a file"},
        {"a folder", Folder, false, "It is a folder, not a file"},
        {"a link to a device", DeviceLink, false, "It is a device, not a file"},
        {"too large", TooLarge, false, "It is larger than 16777216 bytes"},
        {"too large, read-only", TooLarge, true, "It is larger than 16777216 bytes"},
        {"its first line damaged", NotOurs, false, "It does not begin with the header of an icon table"},
        {"its first line damaged, read-only", NotOurs, true,
         "It does not begin with the header of an icon table"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDesktop home;
        writeFile(ii::userTableFile(), tableOf({Unknown, "icon:vim"}));
        ProgramFolder folder;
        const QString table = ii::tableFile();
        switch (c.kind) {
        case Pipe:
            kvtest::makePipe(table);
            break;
        case Folder:
            ASSERT_TRUE(QDir().mkpath(table));
            break;
        case DeviceLink:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), table));
            break;
        case TooLarge:
            writeFile(table, tableOf({Unknown, "icon:vim"}));
            ASSERT_TRUE(QFile::resize(table, ii::TableLimit + 1));
            break;
        case NotOurs:
            writeFile(table, damaged);
            break;
        }
        const kvtest::Standing before = kvtest::standing(table);
        QStringList told;
        platform::fs::setSkipHook(
            [&](const QString &file, const QString &reason) { told << file + " | " + reason; });
        if (c.readOnly)
            failWrites(ii::detail::Step::Open);
        startIn(folder);

        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), ii::MemoryBase);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:printer")), ii::MemoryBase + 1);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), ii::MemoryBase);
        EXPECT_EQ(ii::lookupOrAdd(ii::UnknownIdentity), 0);
        EXPECT_EQ(ii::identityAt(ii::MemoryBase + 1), QStringLiteral("icon:printer"));
        EXPECT_EQ(ii::identityAt(0), ii::UnknownIdentity);
        // The table's numbers are not guessed at, nor the user's taken for them.
        EXPECT_EQ(ii::identityAt(1), QString());
        EXPECT_FALSE(platform::systemImage(0, 16).isNull());
        EXPECT_EQ(told, QStringList{table + " | " + QLatin1String(c.reason)});

        EXPECT_EQ(kvtest::standing(table), before);
        if (c.kind == TooLarge) {
            EXPECT_EQ(QFileInfo(table).size(), ii::TableLimit + 1);
        }
        if (c.kind == NotOurs) {
            EXPECT_EQ(readFile(table), damaged);
        }
        platform::fs::setSkipHook(nullptr);
        ii::detail::writeFailure() = nullptr;
    }
}

// The user's table of earlier versions refused (never opened when it is no
// regular file): a new table of the folder begins with entry 0 alone.
TEST(SystemImageList, ARefusedUsersTableIsNotTakenOver) {
    const struct {
        const char *what;
        bool pipe, readOnly;
        int expected;
    } cases[] = {
        {"a pipe", true, false, 1},
        {"a pipe, read-only", true, true, ii::MemoryBase},
        {"too large", false, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDesktop home;
        const QString users = ii::userTableFile();
        QDir().mkpath(QFileInfo(users).absolutePath());
        if (c.pipe) {
            kvtest::makePipe(users);
        } else {
            writeFile(users, tableOf({Unknown, "icon:drive-harddisk"}));
            ASSERT_TRUE(QFile::resize(users, ii::TableLimit + 1));
        }
        ProgramFolder folder;
        if (c.readOnly)
            failWrites(ii::detail::Step::Open);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), c.expected);
        EXPECT_EQ(kvtest::standing(users).kind, c.pipe ? mode_t(S_IFIFO) : mode_t(S_IFREG));
        EXPECT_EQ(readFile(folder.path(ii::TableName)),
                  c.readOnly ? QByteArray() : tableOf({Unknown, "icon:vim"}));
        ii::detail::writeFailure() = nullptr;
    }
}

// A crash of an earlier version between making the table and the end of its
// first bytes left a start of its header and entry 0 alone: no number but 0
// is in it, so the table is begun again where it can be written (else the
// user's table is the base, as for a folder without a table). Any other
// table that does not begin with the header is refused and left as it is.
TEST(SystemImageList, ATableCutWithinItsFirstBytesIsBegunAgain) {
    const QByteArray first = tableOf({Unknown});
    const QByteArray begun = tableOf({Unknown, "icon:drive-harddisk", "icon:vim"});
    const int M = ii::MemoryBase;
    const struct {
        const char *what;
        QByteArray bytes;
        bool readOnly;
        int drive, vim;
        QByteArray after; // the table afterwards; null: as it was
    } cases[] = {
        {"a start of the header", first.left(9), false, 1, 2, begun},
        {"the header without its line end", first.left(int(qstrlen(ii::TableHeader))), false, 1, 2, begun},
        {"the header alone", first.left(int(qstrlen(ii::TableHeader)) + 1), false, 1, 2, begun},
        {"entry 0 cut short", first.chopped(3), false, 1, 2, begun},
        {"a start of the header, read-only", first.left(9), true, 1, M, {}},
        {"a start of something else", "# Korvane XYZ", false, M + 1, M, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDesktop home;
        writeFile(ii::userTableFile(), tableOf({Unknown, "icon:drive-harddisk"}));
        ProgramFolder folder;
        writeFile(ii::tableFile(), c.bytes);
        QStringList told;
        platform::fs::setSkipHook([&](const QString &file, const QString &) { told << file; });
        if (c.readOnly)
            failWrites(ii::detail::Step::Open);
        startIn(folder);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), c.vim);
        EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:drive-harddisk")), c.drive);
        EXPECT_EQ(ii::identityAt(0), ii::UnknownIdentity);
        EXPECT_EQ(readFile(ii::tableFile()), c.after.isNull() ? c.bytes : c.after);
        EXPECT_EQ(told.size(), c.after.isNull() && !c.readOnly ? 1 : 0);
        platform::fs::setSkipHook(nullptr);
        ii::detail::writeFailure() = nullptr;
    }
}

// A new table appears with its first bytes whole (the user's table taken
// over, or the header and entry 0): no temporary is left beside it.
TEST(SystemImageList, ANewTableAppearsWholeAndLeavesNothingBeside) {
    kvtest::TempDesktop home;
    writeFile(ii::userTableFile(), tableOf({Unknown, "icon:drive-harddisk"}));
    ProgramFolder folder;
    const QStringList before =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(ii::lookupOrAdd(QStringLiteral("icon:vim")), 2);
    EXPECT_EQ(tableBytes(), tableOf({Unknown, "icon:drive-harddisk", "icon:vim"}));
    QStringList after = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    after.removeOne(ii::TableName);
    EXPECT_EQ(after, before);
}

TEST(SystemImageList, IdentityOfAPathFollowsWhatAFileManagerShows) {
    kvtest::TempDesktop home;
    const QString png = home.write("art/logo.png", "x");
    struct Case {
        QString path;
        QString identity;
    } cases[] = {
        {home.mkdir("folder"), QStringLiteral("mime:inode/directory")},
        {home.write("a.txt", "hello"), QStringLiteral("mime:text/plain")},
        {home.write("named.desktop", "[Desktop Entry]\nName=Ed\nIcon=accessories-text-editor\n"),
         QStringLiteral("icon:accessories-text-editor")},
        {home.write("abs.desktop", "[Other]\nIcon=x\n[Desktop Entry]\nIcon=" + png.toUtf8() + "\n"),
         QStringLiteral("file:") + png},
        {home.write("plain.desktop", "[Desktop Entry]\nName=Bare\n"),
         QStringLiteral("icon:application-x-executable")},
        {home.write("W95MBX02.ICO", "x"), QStringLiteral("file:") + home.path("W95MBX02.ICO")},
        {home.path("missing.html"), QStringLiteral("mime:text/html")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ii::identityForPath(c.path), c.identity) << c.path.toStdString();
}

TEST(SystemImageList, ShellInfoGivesDisplayNameTypeAndIcon) {
    kvtest::TempDesktop home;
    const QString entry =
        home.write("ed.desktop", "[Desktop Entry]\nName=Editor\nIcon=accessories-text-editor\n");
    const platform::ShellItemInfo info = platform::shellItemInfo(entry);
    EXPECT_EQ(info.displayName, QStringLiteral("Editor"));
    EXPECT_FALSE(info.typeName.isEmpty());
    EXPECT_EQ(info.iconIndex, ii::lookupOrAdd(QStringLiteral("icon:accessories-text-editor")));
    EXPECT_EQ(platform::shellItemInfo(home.write("notes.txt", "x")).displayName, QStringLiteral("notes.txt"));
}

TEST(SystemImageList, DrawsTheDesktopsIconsAndNothingBeyondTheList) {
    kvtest::TempDesktop home;
    const int folder = platform::iconIndexForPath(home.mkdir("f"));
    // The themes of this machine (Adwaita, hicolor) have a folder icon.
    EXPECT_FALSE(platform::systemImage(folder, 16).isNull());
    EXPECT_TRUE(platform::systemImage(500, 16).isNull());
    EXPECT_TRUE(platform::systemImage(-1, 16).isNull());
    EXPECT_FALSE(QIcon::themeName().isEmpty());
}

// Images follow a change of theme rather than keeping the first theme's.
TEST(SystemImageList, ImagesFollowTheTheme) {
    kvtest::TempDesktop home;
    const int folder = platform::iconIndexForPath(home.mkdir("f"));
    ASSERT_FALSE(platform::systemImage(folder, 16).isNull());
    const QString before = QIcon::themeName();
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(QStringLiteral("inode/directory"));
    QList<QImage> drawn;
    for (const char *theme : {"Tango", "Adwaita", "Tango"}) {
        QIcon::setThemeName(QLatin1String(theme));
        QIcon expected = QIcon::fromTheme(type.iconName());
        if (expected.isNull())
            expected = QIcon::fromTheme(type.genericIconName());
        drawn << platform::systemImage(folder, 16).toImage();
        EXPECT_EQ(drawn.last(), expected.pixmap(16, 16).toImage()) << theme;
    }
    EXPECT_NE(drawn[0], drawn[1]);
    QIcon::setThemeName(before);
}
