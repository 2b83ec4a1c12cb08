/*
 * Exercises the kvshell2 special-folder layer against a throwaway home tree that
 * kvtest::TempDesktop lays down file by file. listFolder turns each csidl folder number into an
 * ordered item list, findItem looks one item up by caption, and writeListing serialises a list
 * into the program's line format. doSpecialFolder and doExplorerMenu are the char-buffer entry
 * points driven by a mode number. The fixture installs a RecordingActions and a ScriptedPresenter
 * before each test and clears them after, so nothing is launched or shown and every action becomes
 * a string the test compares. Tests that repoint the mount table set it back to empty themselves.
 */
#include "kvshell2/Shell2.h"
#include "platform/SystemImageList.h"
#include "tests/kvshell2/TempDesktop.h"
#include "tests/support/ChildState.h"
#include "tests/support/OddFiles.h"

#include <QByteArray>
#include <QHash>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using kvshell2::Item;
namespace csidl = kvshell2::csidl;

namespace {

// Keeps the items' order, so each comparison checks the order of a listing as well as its
// contents.
QStringList names(const QList<Item> &items) {
    QStringList out;
    for (const Item &it : items)
        out << it.name;
    return out;
}

// Builds a minimal launcher entry. Extra text is appended after the Icon line, so its keys stay in
// the same [Desktop Entry] group; the fixed icon is why tests expect icon:utilities-terminal for
// such entries.
QByteArray entry(const QByteArray &name, const QByteArray &extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\nIcon=utilities-terminal\n" +
           extra;
}

// Records what the menus asked of the desktop instead of starting anything.
struct RecordingActions : kvshell2::DesktopActions {
    // One string per action, in call order; tests clear it before each case so a case sees only
    // its own calls.
    QStringList calls;
    bool open(const Item &item, const QString &withFile) override {
        // An empty withFile shows as "[]", which is how cases tell an open with no dropped file
        // from one with a file.
        calls << QStringLiteral("open %1 [%2]").arg(item.target, withFile);
        return true;
    }
    // Ignores the path and always offers the same two apps, so the caption path "Open With/Viewer"
    // resolves to view.desktop.
    QList<kvshell2::AppChoice> appsFor(const QString &) override {
        return {{QStringLiteral("ed.desktop"), QStringLiteral("Editor")},
                {QStringLiteral("view.desktop"), QStringLiteral("Viewer")}};
    }
    bool openWith(const kvshell2::AppChoice &app, const QString &path) override {
        calls << QStringLiteral("with %1 (%2) %3").arg(app.id, app.name, path);
        return true;
    }
    void copyText(const QString &text) override { calls << QStringLiteral("copy %1").arg(text); }
    void showProperties(const Item &item) override { calls << QStringLiteral("props %1").arg(item.name); }
};

// Answers a menu with the entry at a caption path ("Open With/Viewer").
struct ScriptedPresenter : kvshell2::MenuPresenter {
    // Slash-separated caption path; an empty answer splits into no segments and so chooses
    // nothing.
    QString answer;
    QList<kvshell2::MenuEntry> shown;
    QStringList told;
    void tell(const QString &text) override { told << text; }
    // Walks one menu level per path segment, matching captions exactly. For "Open With/Viewer" it
    // finds "Open With", descends into its children and returns Viewer's id; any unmatched segment
    // returns 0. The whole menu is kept in shown for tests that inspect the offered captions.
    int choose(const QList<kvshell2::MenuEntry> &menu, const QPoint &) override {
        shown = menu;
        const QStringList path = answer.split(u'/', Qt::SkipEmptyParts);
        QList<kvshell2::MenuEntry> level = menu;
        for (int i = 0; i < path.size(); ++i) {
            auto it = std::find_if(level.begin(), level.end(),
                                   [&](const kvshell2::MenuEntry &e) { return e.caption == path[i]; });
            if (it == level.end())
                return 0;
            if (i == path.size() - 1)
                return it->id;
            level = it->children;
        }
        // Reached only when the path has no segments.
        return 0;
    }
};

class Shell2 : public testing::Test {
  protected:
    // The setters take global pointers to fixture-owned objects, so TearDown must clear them
    // before those objects are destroyed with the fixture.
    void SetUp() override {
        kvshell2::setActions(&actions);
        kvshell2::setPresenter(&presenter);
    }
    void TearDown() override {
        kvshell2::setActions(nullptr);
        kvshell2::setPresenter(nullptr);
    }
    // Each test writes relative to this home; paths returned by write and path are absolute, which
    // tests use as expected targets.
    kvtest::TempDesktop home;
    RecordingActions actions;
    ScriptedPresenter presenter;
};

} // namespace

TEST_F(Shell2, ListsTheSourcesOfEachSpecialFolder) {
    // Points the desktop at "Work Desk", so DesktopDirectory and Desktop must follow
    // user-dirs.dirs rather than the default Desktop folder.
    home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Work Desk\"\n");
    home.write("Work Desk/notes.txt", "x");
    // A dot file is expected to stay out of every listing.
    home.write("Work Desk/.hidden", "x");
    home.mkdir("Work Desk/Projects");
    home.write("Work Desk/term.desktop", entry("Terminal"));
    home.write("sys/share/applications/display.desktop",
               entry("Display", "Categories=Settings;HardwareSettings;\n"));
    home.write("sys/share/applications/editor.desktop", entry("Editor", "Categories=Utility;\n"));
    // NoDisplay=true keeps this entry out of Controls and Programs even though its category
    // matches.
    home.write("sys/share/applications/gone.desktop",
               entry("Gone", "Categories=Settings;\nNoDisplay=true\n"));
    // A TryExec naming a program that is not found keeps the entry out, so Controls lists only
    // Display.
    home.write("sys/share/applications/needs.desktop",
               entry("Needs", "Categories=Settings;\nTryExec=no-such-program-here\n"));
    // The user's entry of the same id hides the system one.
    home.write(".local/share/applications/editor.desktop", entry("My Editor"));
    home.write(".config/autostart/agent.desktop", entry("Agent"));
    home.write(".local/share/Trash/files/old.doc", "x");
    // The recent list names this existing file and one that does not exist; only the existing one
    // is expected under Recent.
    const QString kept = home.write("keep/report.pdf", "x");
    home.write(
        ".local/share/recently-used.xbel",
        "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n"
        "<bookmark href=\"file://" +
            kept.toUtf8() +
            "\" visited=\"2024-01-02T10:00:00Z\"/>\n"
            "<bookmark href=\"file:///no/such/file.txt\" visited=\"2024-01-03T10:00:00Z\"/>\n</xbel>\n");
    // A local file bookmark is expected under Favorites by its label, and the remote one under
    // NetHood.
    home.write(".config/gtk-3.0/bookmarks",
               "file://" + home.path("keep").toUtf8() + " Kept\nsftp://server.example/home Server\n");
    home.write(".local/share/fonts/Sans/MySans.ttf", "x");

    // All cases share the one tree above. Programs shows the user's "My Editor" in place of the
    // system entry with the same id, while CommonPrograms shows only system entries. An unknown
    // folder number such as 99 and an empty common desktop both give an empty list.
    struct Case {
        int folder;
        QStringList expected;
    } cases[] = {
        // The desktop shows the home, the file system and the trash before its files.
        {csidl::Desktop, {"Home", "File System", "Trash", "notes.txt", "Projects", "Terminal"}},
        {csidl::DesktopDirectory, {"notes.txt", "Projects", "Terminal"}},
        {csidl::Controls, {"Display"}},
        {csidl::Programs, {"Display", "My Editor"}},
        {csidl::CommonPrograms, {"Display", "Editor"}},
        {csidl::Startup, {"Agent"}},
        {csidl::BitBucket, {"old.doc"}},
        {csidl::Recent, {"report.pdf"}},
        {csidl::Favorites, {"Kept"}},
        {csidl::NetHood, {"Server"}},
        {csidl::Fonts, {"MySans"}},
        {csidl::CommonDesktopDirectory, {}},
        {99, {}},
    };
    // The folder number streamed after the check names the failing case.
    for (const Case &c : cases)
        EXPECT_EQ(names(kvshell2::listFolder(c.folder)), c.expected) << "folder " << c.folder;
}

// The printers are CUPS's (lpstat -e, the first on the PATH). lpstat is
// a child of this process, and gets nothing of it: every signal at its
// default and an empty mask, whatever this process ignores or blocks, and
// no descriptor it left open without close-on-exec. Twice.
TEST_F(Shell2, ThePrintersAreAskedOfLpstatWhichGetsNothingOfOurs) {
    // The fake lpstat writes its own process state here; the name holds a space.
    const QString record = home.path(QStringLiteral("lpstat state"));
    // Records its state first, then prints two printer names, one per line.
    const QString lpstat =
        home.write("bin/lpstat", kvtest::stateRecorder(record) + "printf 'Office Laser\\nLab\\n'\n");
    // Owner execute permission is needed for the script to be run from PATH.
    QFile::setPermissions(lpstat, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Prepends the test's bin so this lpstat is found first; the old value is saved and restored
    // after the checks.
    qputenv("PATH", QFile::encodeName(home.path(QStringLiteral("bin"))) + ':' + path);
    const QString marker = home.write("kv-held-marker", "x");
    // A descriptor left open across exec; the child's record must not mention the marker's path.
    const int held = kvtest::openWithoutCloseOnExec(marker);
    ASSERT_GE(held, 200);
    {
        // Lives only for the loop; the block ends it before the descriptor is closed and PATH is
        // restored.
        const kvtest::OddSignals odd;
        // Run twice so a second listing must start an equally clean child.
        for (const int turn : {1, 2}) {
            SCOPED_TRACE(turn);
            // Removed first so a record left from turn 1 cannot satisfy turn 2.
            QFile::remove(record);
            QStringList listed = names(kvshell2::listFolder(csidl::Printers));
            // Sorted because only the set of printers is checked, not their order.
            listed.sort();
            EXPECT_EQ(listed, (QStringList{QStringLiteral("Lab"), QStringLiteral("Office Laser")}));
            QFile f(record);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray state = f.readAll();
            EXPECT_EQ(kvtest::recordedField(state, "SigIgn"), "0000000000000000") << state.toStdString();
            EXPECT_EQ(kvtest::recordedField(state, "SigBlk"), "0000000000000000") << state.toStdString();
            EXPECT_FALSE(state.contains(QFile::encodeName(marker))) << state.toStdString();
        }
    }
    ::close(held);
    qputenv("PATH", path);
    // errno is cleared so a value left from earlier calls cannot pass the ECHILD check.
    errno = 0;
    // With WNOHANG, -1 and ECHILD mean this process has no child at all, reaped or not, after both
    // listings.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was left to this process";
    EXPECT_EQ(errno, ECHILD);
}

// Each file is replaced by a named pipe; opening one for reading would block until a writer
// appears, so every listing here must return without doing so.
TEST_F(Shell2, NoListingWaitsOnAPipeStandingWhereTheDesktopKeepsAFile) {
    // Opened, each pipe would hold the listing until someone wrote to it.
    for (const char *file : {".config/user-dirs.dirs", ".config/gtk-3.0/bookmarks",
                             ".local/share/recently-used.xbel", "mounts"}) {
        // The pipe needs its parent folders to exist first.
        QDir().mkpath(QFileInfo(home.path(QString::fromLatin1(file))).absolutePath());
        kvtest::makePipe(home.path(QString::fromLatin1(file)));
    }
    // The mount table is a pipe too; it is reset before the check so a failure does not leave it
    // pointing there.
    kvshell2::setMountTable(home.path(QStringLiteral("mounts")));
    const QList<Item> drives = kvshell2::listFolder(csidl::Drives);
    kvshell2::setMountTable({});
    EXPECT_TRUE(drives.isEmpty());
    // No user-dirs.dirs to read: the desktop folder is the default one.
    home.write("Desktop/notes.txt", "x");
    // With user-dirs.dirs unreadable, the desktop falls back to the Desktop folder in home.
    EXPECT_EQ(names(kvshell2::listFolder(csidl::DesktopDirectory)), QStringList{"notes.txt"});
    // The bookmarks and recent files are pipes, so both folders are expected empty.
    EXPECT_TRUE(kvshell2::listFolder(csidl::Favorites).isEmpty());
    EXPECT_TRUE(kvshell2::listFolder(csidl::Recent).isEmpty());
}

TEST_F(Shell2, DrivesAreMountedFoldersOfRealDevicesAndNetworkTheRemoteOnes) {
    // Mount points with spaces appear escaped as \040 in a mount table; the expected name "usb
    // stick" shows the escape is decoded.
    const QByteArray usb = home.mkdir("mnt/usb stick").toUtf8().replace(" ", "\\040");
    const QByteArray again = home.mkdir("mnt/again").toUtf8();
    const QByteArray nfs = home.mkdir("mnt/nfs").toUtf8();
    const QByteArray smb = home.mkdir("mnt/smb").toUtf8();
    // Root, a proc pseudo file system, one device mounted twice, a mount point that does not
    // exist, nfs4, cifs and a malformed short line. Expected: only / and the first usb mount as
    // drives, and the two remote mounts under Network.
    const QString table = home.write("mounts", "/dev/sda1 / ext4 rw 0 0\n"
                                               "proc /proc proc rw 0 0\n"
                                               "/dev/sdb1 " +
                                                   usb +
                                                   " vfat rw 0 0\n"
                                                   "/dev/sdb1 " +
                                                   again +
                                                   " vfat rw 0 0\n"
                                                   "/dev/sdc1 /no/such/folder ext4 rw 0 0\n"
                                                   "server:/export " +
                                                   nfs +
                                                   " nfs4 rw 0 0\n"
                                                   "//host/share " +
                                                   smb +
                                                   " cifs rw 0 0\n"
                                                   "short line\n");
    kvshell2::setMountTable(table);
    const QList<Item> drives = kvshell2::listFolder(csidl::Drives);
    const QList<Item> network = kvshell2::listFolder(csidl::Network);
    kvshell2::setMountTable({});
    // The root mount is named "File System"; other drives are named by their folder's last part.
    ASSERT_EQ(names(drives), (QStringList{"File System", "usb stick"}));
    EXPECT_EQ(drives[0].target, QStringLiteral("/"));
    EXPECT_EQ(drives[1].target, home.path("mnt/usb stick"));
    // Every drive carries the same hard-disk icon spec.
    for (const Item &it : drives)
        EXPECT_EQ(it.identity, QStringLiteral("icon:drive-harddisk"));
    ASSERT_EQ(names(network), (QStringList{"nfs", "smb"}));
    EXPECT_EQ(network[1].target, home.path("mnt/smb"));
    EXPECT_EQ(network[0].identity, QStringLiteral("icon:folder-remote"));
}

TEST_F(Shell2, ListingFileCarriesNameAndIconNumberPerLine) {
    // Points the icon table at a file in home so the numbers written below can be looked up again.
    platform::iconindex::useTable(home.path("sysimage.lst"));
    QList<Item> items(2);
    items[0].name = QStringLiteral("Mouse");
    items[0].identity = QStringLiteral("icon:input-mouse");
    items[1].name = QStringLiteral("Pipe");
    // An unknown identity is written as icon number 0, as the expected "*Pipe|0" shows.
    items[1].identity = platform::iconindex::UnknownIdentity;
    const QString file = home.path("sfdata.dat");
    ASSERT_TRUE(kvshell2::writeListing(file, csidl::Controls, items));
    // Expected to return the same number writeListing used for the same identity.
    const int mouse = platform::iconindex::lookupOrAdd(QStringLiteral("icon:input-mouse"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each item is "*", name, "|", icon number and CRLF.
    EXPECT_EQ(f.readAll(), "*Mouse|" + QByteArray::number(mouse) + "\r\n*Pipe|0\r\n");
    f.close();
    // The program reads a listing only when it is longer than 10 bytes: a
    // lone short item gets blank lines after it; an empty folder stays empty.
    struct Case {
        QList<Item> items;
        QByteArray bytes;
    } cases[] = {{items.mid(1), "*Pipe|0\r\n\r\n"}, {{}, ""}};
    for (const Case &c : cases) {
        ASSERT_TRUE(kvshell2::writeListing(file, csidl::Controls, c.items));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);
        f.close();
    }
}

// Where the program folder's table cannot be written, icons new to it get
// numbers that hold for this run only; the next run may give such a number
// to another icon, so a listing never holds one: the item's own icon spec
// stands there instead, which names its icon through the library in this
// run and the next.
TEST_F(Shell2, AListingHoldsNoNumberThatLastsThisRunOnly) {
    namespace ii = platform::iconindex;
    // The table already holds text/plain, so notes.txt can get its stored number; terminal and
    // place icons are new to it.
    const QString table =
        home.write("prog/sysimage.lst",
                   QByteArray(ii::TableHeader) + "\nmime:application/octet-stream\nmime:text/plain\n");
    ii::useTable(table);
    // Reports every table write step as failed, so icons new to the table get numbers that hold
    // for this run only.
    ii::detail::writeFailure() = [](ii::detail::Step, const QString &) { return true; };
    home.mkdir(".local/share/Trash/files");
    home.write("Desktop/notes.txt", "x");
    home.write("Desktop/term.desktop", entry("Terminal"));
    const QString file = home.path("prog/sfdata.dat");
    // The desktop here lists Home, File System, Trash, notes.txt and Terminal, which is the five
    // keys checked below.
    ASSERT_TRUE(kvshell2::writeListing(file, csidl::Desktop, kvshell2::listFolder(csidl::Desktop)));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QHash<QString, QString> icons;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")))
        if (line.startsWith(u'*'))
            icons.insert(line.mid(1).section(u'|', 0, 0), line.section(u'|', 1));
    EXPECT_EQ(icons.keys().size(), 5);
    EXPECT_EQ(icons.value("notes.txt"), QStringLiteral("1"));
    // An icon new to the unwritable table is written as the folder's name, a backslash and the
    // item's name instead of a number.
    EXPECT_EQ(icons.value("Terminal"), QStringLiteral("CSIDL_DESKTOP\\Terminal"));
    EXPECT_EQ(icons.value("Home"), QStringLiteral("CSIDL_DESKTOP\\Home"));
    EXPECT_EQ(icons.value("Trash"), QStringLiteral("CSIDL_DESKTOP\\Trash"));
    // This run, and the next one, which meets another icon first.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Reloading the table stands in for a fresh run of the program.
        ii::useTable(table);
        if (run == 2)
            ii::lookupOrAdd(QStringLiteral("icon:printer"));
        QByteArray text(260, '\0');
        // "Terminal" is 8 characters, so 9 bytes include the terminating NUL.
        QByteArray item("Terminal", 9);
        int32_t value = 0;
        // Mode 3 writes the item's icon number into value; identityAt maps that number back to an
        // icon spec.
        ASSERT_NE(kvshell2::doSpecialFolder(0, csidl::Desktop, 3, 0, 0, text.data(), item.data(), &value), 0);
        EXPECT_EQ(ii::identityAt(value), QStringLiteral("icon:utilities-terminal"));
    }
}

TEST_F(Shell2, AListingReplacesALinkAtItsNameAndLeavesWhatItLedTo) {
    QList<Item> items(1);
    items[0].name = QStringLiteral("Mouse");
    items[0].identity = platform::iconindex::UnknownIdentity;
    home.write("real.dat", "old");
    const QString pipe = home.path("pipe"), toFile = home.path("sfdata.dat"),
                  toPipe = home.path("other/sfdata.dat");
    kvtest::makePipe(pipe);
    home.mkdir("other");
    // One listing path is a link to a regular file, the other a link to a pipe.
    ASSERT_TRUE(QFile::link(home.path("real.dat"), toFile));
    ASSERT_TRUE(QFile::link(pipe, toPipe));
    // Snapshots of both link targets, taken before writing, to compare afterwards.
    const kvtest::Standing before = kvtest::standing(pipe), file = kvtest::standing(home.path("real.dat"));

    for (const QString &listing : {toFile, toPipe}) {
        // After each write the listing path must be a regular file holding the padded single item,
        // not a link.
        ASSERT_TRUE(kvshell2::writeListing(listing, csidl::Controls, items));
        EXPECT_FALSE(QFileInfo(listing).isSymLink());
        QFile f(listing);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "*Mouse|0\r\n\r\n");
    }
    // The file the link led to keeps its standing and its "old" contents.
    EXPECT_TRUE(kvtest::standing(home.path("real.dat")) == file);
    QFile real(home.path("real.dat"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_EQ(real.readAll(), "old");
    // Writing through the link must not have turned the pipe into a file.
    EXPECT_TRUE(kvtest::standing(pipe) == before) << "the pipe became a file";
    // No ".kvtmp-*" file may remain in either listing's folder after writing.
    for (const QString &folder : {home.root(), home.path("other")})
        EXPECT_TRUE(QDir(folder).entryList({".kvtmp-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(Shell2, NamesAreMadeSafeAndUniqueForTheListing) {
    // A "|" would split name from icon number in a listing line, so it is expected as U+00A6.
    home.write("Desktop/a|b.txt", "x");
    // Two captions differing only in case are treated as the same name; the later one is expected
    // as "same (2)".
    home.write("Desktop/term.desktop", entry("Same"));
    home.write("Desktop/zz.desktop", entry("same"));
    EXPECT_EQ(
        names(kvshell2::listFolder(csidl::DesktopDirectory)),
        (QStringList{QStringLiteral("a\u00A6b.txt"), QStringLiteral("Same"), QStringLiteral("same (2)")}));
    // The second of the two is still reachable by its own caption.
    const auto second = kvshell2::findItem(csidl::DesktopDirectory, QStringLiteral(" SAME (2) "));
    // Found despite surrounding spaces and different case, so lookup trims and ignores case.
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->target.endsWith(QLatin1String("zz.desktop")));
}

TEST_F(Shell2, DesktopPlacesOpenTheHomeTheFileSystemAndTheTrash) {
    home.mkdir(".local/share/Trash/files");
    struct Case {
        const char *name;
        QString target;
    } cases[] = {{"Home", home.root()},
                 {"File System", QStringLiteral("/")},
                 {"Trash", QString()}}; // the trash view or the trash folder
    for (const Case &c : cases) {
        const auto item = kvshell2::findItem(csidl::Desktop, QLatin1String(c.name));
        ASSERT_TRUE(item.has_value()) << c.name;
        // The trash target depends on what the system offers, so it is checked separately below.
        if (!c.target.isEmpty()) {
            EXPECT_EQ(item->target, c.target);
        }
    }
    const auto trash = kvshell2::findItem(csidl::Desktop, QStringLiteral("Trash"));
    EXPECT_TRUE(trash->target == QLatin1String("trash:///") ||
                trash->target == home.path(".local/share/Trash/files"))
        << trash->target.toStdString();
    // Home belongs to the Desktop places only, not to the desktop folder's files.
    EXPECT_FALSE(kvshell2::findItem(csidl::DesktopDirectory, QStringLiteral("Home")).has_value());
}

// The program cuts a caption too long for a menu title and asks for the
// item by the rest.
TEST_F(Shell2, ACutCaptionFindsTheOneItemItBegins) {
    const QString longName = QStringLiteral("A report with a rather long name, from the year 2024.txt");
    const QString file = home.write("Desktop/" + longName, "x");
    home.write("Desktop/Twin report with a rather long name, from the year 2024 - one.txt", "x");
    home.write("Desktop/Twin report with a rather long name, from the year 2024 - two.txt", "x");
    home.write("Desktop/Display settings.txt", "x");
    // A 44-character prefix finds the long name, also lowercased with trailing spaces. A prefix
    // that begins two names finds none, "Display" is too short to count as a cut caption, and text
    // longer than the name finds none.
    struct Case {
        QString wanted;
        QString target; // "" for no item
    } cases[] = {
        {longName.left(44), file},
        {longName.left(44).toLower() + "  ", file},
        {QStringLiteral("Twin report with a rather long name, from the"), {}}, // two begin so
        {QStringLiteral("Display"), {}},                                       // too short to be cut
        {longName + "x", {}},
    };
    for (const Case &c : cases) {
        const auto found = kvshell2::findItem(csidl::DesktopDirectory, c.wanted);
        EXPECT_EQ(found ? found->target : QString(), c.target) << c.wanted.toStdString();
    }
}

TEST_F(Shell2, ModeZeroWritesTheListingAtTheGivenPath) {
    platform::iconindex::useTable(home.path("sysimage.lst"));
    home.write("Desktop/notes.txt", "x");
    // In mode 0 the text buffer carries the path the listing is written to.
    QByteArray text = home.path("prog/sfdata.dat").toUtf8();
    home.mkdir("prog");
    QByteArray item(260, '\0');
    EXPECT_NE(
        kvshell2::doSpecialFolder(0, csidl::DesktopDirectory, 0, 0, 0, text.data(), item.data(), nullptr), 0);
    QFile f(home.path("prog/sfdata.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // notes.txt carries its file type's icon, the text/plain spec.
    const int n = platform::iconindex::lookupOrAdd(QStringLiteral("mime:text/plain"));
    EXPECT_EQ(f.readAll(), "*notes.txt|" + QByteArray::number(n) + "\r\n");
    // An unwritable path fails.
    QByteArray bad = home.path("missing/folder/sfdata.dat").toUtf8();
    // Missing parent folders are not created, so the call returns 0.
    EXPECT_EQ(
        kvshell2::doSpecialFolder(0, csidl::DesktopDirectory, 0, 0, 0, bad.data(), item.data(), nullptr), 0);
}

TEST_F(Shell2, OpensAnItemByItsCaptionWithTheDroppedFileAsOneArgument) {
    const QString app =
        home.write("sys/share/applications/display.desktop", entry("Display", "Categories=Settings;\n"));
    // Captions match without regard to case. "HIDE" is not passed on as a file, a quoted text
    // loses its quotes and reaches open whole as one argument, and "Nothing" runs twice to check
    // each failed call tells exactly once.
    struct Case {
        QByteArray text;
        QByteArray item;
        int32_t result;
        QString call;
    } cases[] = {
        {{}, "display", 1, QStringLiteral("open %1 []").arg(app)},
        {"HIDE", "Display", 1, QStringLiteral("open %1 []").arg(app)},
        {"\"/tmp/a b; rm -rf x.txt\"", "Display", 1,
         QStringLiteral("open %1 [/tmp/a b; rm -rf x.txt]").arg(app)},
        {{}, "Nothing", 0, {}},
        {{}, "Nothing", 0, {}},
    };
    for (Case &c : cases) {
        actions.calls.clear();
        presenter.told.clear();
        // Both buffers end in NUL because the entry point reads them as C strings.
        QByteArray text = c.text + '\0';
        QByteArray item = c.item + '\0';
        EXPECT_EQ(kvshell2::doSpecialFolder(0, csidl::Controls, 1, 0, 0, text.data(), item.data(), nullptr),
                  c.result);
        EXPECT_EQ(actions.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call})
            << c.text.constData();
        // An item the folder does not hold is told, once, with the folder.
        EXPECT_EQ(
            presenter.told,
            c.result ? QStringList()
                     : QStringList{QStringLiteral(
                           "\"Nothing\" was not opened: The folder \"CSIDL_CONTROLS\" holds no such item.")});
    }
}

TEST_F(Shell2, IconNumberOfAnItemAgreesWithTheProgramsTable) {
    home.write("Desktop/term.desktop", entry("Terminal"));
    QByteArray text(260, '\0');
    QByteArray item = "Terminal";
    item.append('\0');
    // Preset to -5 so the check shows the call overwrote it.
    int32_t value = -5;
    kvshell2::doSpecialFolder(0, csidl::Desktop, 3, 0, 0, text.data(), item.data(), &value);
    EXPECT_EQ(value, platform::iconindex::lookupOrAdd(QStringLiteral("icon:utilities-terminal")));
    EXPECT_GT(value, 0);
    QByteArray none = "Nobody";
    none.append('\0');
    // An item the folder does not hold sets the number to 0.
    kvshell2::doSpecialFolder(0, csidl::Desktop, 3, 0, 0, text.data(), none.data(), &value);
    EXPECT_EQ(value, 0);
}

// A found item carries the same icon as in the listing: its own for a place,
// its file's type for a path.
TEST_F(Shell2, FoundItemKeepsItsListingIcon) {
    // Home is a place and notes.txt a path, the two kinds whose icons must match the listing.
    home.write("Desktop/notes.txt", "x");
    const QList<Item> listed = kvshell2::listFolder(csidl::Desktop);
    for (const QString &name : {QStringLiteral("Home"), QStringLiteral("notes.txt")}) {
        const auto it =
            std::find_if(listed.begin(), listed.end(), [&](const Item &i) { return i.name == name; });
        ASSERT_NE(it, listed.end()) << name.toStdString();
        const auto found = kvshell2::findItem(csidl::Desktop, name);
        ASSERT_TRUE(found) << name.toStdString();
        EXPECT_EQ(found->identity, it->identity) << name.toStdString();
    }
    EXPECT_EQ(kvshell2::findItem(csidl::Desktop, QStringLiteral("notes.txt"))->identity,
              QStringLiteral("mime:text/plain"));
    EXPECT_EQ(kvshell2::findItem(csidl::Desktop, QStringLiteral("Home"))->identity,
              QStringLiteral("icon:user-home"));
}

TEST_F(Shell2, ContextMenuRunsTheChosenCommand) {
    const QString file = home.write("Desktop/notes.txt", "x");
    struct Case {
        QString answer;
        bool result;
        QString call;
    } cases[] = {
        {QStringLiteral("Open"), true, QStringLiteral("open %1 []").arg(file)},
        {QStringLiteral("Open With/Viewer"), true, QStringLiteral("with view.desktop (Viewer) %1").arg(file)},
        {QStringLiteral("Open Containing Folder"), true,
         QStringLiteral("open %1 []").arg(home.path("Desktop"))},
        {QStringLiteral("Copy Path"), true, QStringLiteral("copy %1").arg(file)},
        {QStringLiteral("Properties"), true, QStringLiteral("props notes.txt")},
        {QString(), false, QString()},
    };
    for (const Case &c : cases) {
        actions.calls.clear();
        // An empty answer chooses nothing, so the call returns 0 and records no action.
        presenter.answer = c.answer;
        QByteArray path = file.toUtf8() + '\0';
        // A nonzero return means a command ran; "Open Containing Folder" opens the file's folder.
        EXPECT_EQ(kvshell2::doExplorerMenu(0, path.data(), 10, 20) != 0, c.result) << c.answer.toStdString();
        EXPECT_EQ(actions.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
    }
    // A path that does not exist shows no menu.
    presenter.shown.clear();
    QByteArray missing = home.path("Desktop/none.txt").toUtf8() + '\0';
    // A missing path returns 0 before any menu is built, so choose is never called.
    EXPECT_EQ(kvshell2::doExplorerMenu(0, missing.data(), 0, 0), 0);
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST_F(Shell2, SpecialItemContextMenuOffersNoFileCommandsForAnAddress) {
    home.write(".config/gtk-3.0/bookmarks", "sftp://server.example/home Server\n");
    presenter.answer = QStringLiteral("Copy Address");
    QByteArray text(260, '\0');
    QByteArray item = "Server";
    item.append('\0');
    // Mode 2 shows the context menu of a special item; a remote bookmark offers "Copy Address",
    // which copies its URL.
    EXPECT_EQ(kvshell2::doSpecialFolder(0, csidl::NetHood, 2, 5, 5, text.data(), item.data(), nullptr), 1);
    EXPECT_EQ(actions.calls, QStringList{QStringLiteral("copy sftp://server.example/home")});
    QStringList captions;
    for (const auto &e : presenter.shown)
        captions << e.caption;
    // An address has no containing folder, so that command is not offered.
    EXPECT_FALSE(captions.contains(QStringLiteral("Open Containing Folder")));
}

// The real library, bound by name as the program binds it.
TEST_F(Shell2, SharedLibraryExportsBothFunctionsByName) {
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here instead
    // of at the first call.
    void *lib = dlopen(KVSHELL2_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Special = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, char *, char *, int32_t *);
    // Looked up by the plain name the program uses, so the export must not be mangled.
    auto special = reinterpret_cast<Special>(dlsym(lib, "DoSpecialFolder"));
    EXPECT_NE(dlsym(lib, "DoExplorerMenu"), nullptr);
    ASSERT_NE(special, nullptr);
    home.write("Desktop/notes.txt", "x");
    QByteArray text = home.path("sfdata.dat").toUtf8() + '\0';
    QByteArray item(260, '\0');
    // Mode 0 returns 1 when the listing was written.
    EXPECT_EQ(special(0, csidl::DesktopDirectory, 0, 0, 0, text.data(), item.data(), nullptr), 1);
    QFile f(home.path("sfdata.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("*notes.txt|"));
    dlclose(lib);
}
