/*
 * Tests sFolder's special-folder support against a fake shell library reached through kv::shell2.
 * It covers mapping folder names to numbers, opening an item and looking up its icon. It also
 * covers expanding a menu: the menu file's records are copied into the expanded .mfd file, then
 * the folder's listing, which the library writes into a file, is parsed, sorted and appended, and
 * a snapshot of it is saved for the later change check. Further tests cover a program folder that
 * cannot be written, where the listing goes to a held folder in the runtime folder, and the
 * removal at start-up of folders that killed copies left behind.
 */
#include "app/sFolder.h"
#include "app/Globals.h"
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "platform/FileSeam.h"
#include "tests/support/MenusLockWatch.h"
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stand-in for the shell library: records each call, writes the listing
// the test gives it and answers with the test's result.
struct FakeShell {
    // One recorded call: text is the buffer as read, and item is the item name sent.
    struct Call {
        int32_t owner, folder, mode, x, y;
        QByteArray text, item;
    };
    QList<Call> calls;
    // The library's answer: 1 by default, and 0 is used below for its failure.
    int32_t result = 1;
    int32_t iconValue = 0;
    QByteArray listing;
    bool writeListing = true;
    QString readOnlyFolder; // no listing is written under it, as on a read-only mount
    std::function<void(const QString &file)> whileListing; // runs before the listing is written
};
// The fake is a plain function, so it reaches the test's FakeShell through this pointer, which
// SetUp sets and TearDown clears.
FakeShell *g_fake = nullptr;

// In mode 0 text names the file to write the listing into, and mode 3 answers through value; an
// empty text in mode 1 is recorded as empty, which the open-item table expects as QByteArray().
int32_t fakeSpecialFolder(int32_t owner, int32_t folder, int32_t mode, int32_t x, int32_t y, char *text,
                          char *item, int32_t *value) {
    // The buffers are read as far as their first NUL, as the library would,
    // except the fixed 260-byte ones, which are checked whole.
    const QByteArray t = qstrlen(text) == 0 && mode != 1 && text[1] == '\0' && text[259] == '\0'
                             ? QByteArray(260, '\0')
                             : QByteArray(text);
    g_fake->calls.append({owner, folder, mode, x, y, t, QByteArray(item)});
    // Under the read-only folder the fake fails before it runs whileListing or writes anything, as
    // a library could not write there.
    if (mode == 0 && !g_fake->readOnlyFolder.isEmpty() &&
        QString::fromUtf8(text).startsWith(g_fake->readOnlyFolder))
        return 0;
    if (mode == 0 && g_fake->whileListing)
        g_fake->whileListing(QString::fromUtf8(text));
    if (mode == 0 && g_fake->writeListing) {
        QFile f(QString::fromUtf8(text));
        if (f.open(QIODevice::WriteOnly))
            f.write(g_fake->listing);
    }
    // Only mode 3 writes through value.
    if (mode == 3)
        *value = g_fake->iconValue;
    return g_fake->result;
}

class SpecialFolders : public testing::Test {
  protected:
    void SetUp() override {
        g_fake = &fake;
        kv::shell2::setFunctions({nullptr, fakeSpecialFolder});
        // The menu file lives in the program folder's Menus folder, and its expanded file and
        // snapshot sit beside it under the same base name.
        menu = dir.path(QStringLiteral("Menus/BMENU001.MNU"));
        // Four records of title, FileName and FileExe; the fourth's command is a special folder
        // with an option.
        kv::writeRecords(menu, {{"Button", "\\icons\\ctrpanel.ico", ""},
                                {"Notes", "/doc/notes.txt", "/doc/notes.txt"},
                                {"A title of exactly forty-nine characters, or so..", "x", "/bin/x"},
                                {"Control Panel Items", "\\icons\\ctrpanel.ico", "CSIDL_CONTROLS/u"}});
    }
    void TearDown() override {
        kv::shell2::resetFunctions();
        g_fake = nullptr;
    }
    struct Expanded {
        // lastItem starts at 77 so a test can see when expansion leaves it untouched.
        int16_t firstItem = 0, lastItem = 77, count = 0, recheck = 0;
    };
    Expanded expand(const QString &spec) {
        Expanded e;
        // With 2 and 3 the copies are the menu's records 2 and 3, Notes and the 49-character
        // title, each carrying its record number after a NUL.
        sFolder::ExpandSpecialFolder(spec, menu, 2, 3, e.firstItem, e.lastItem, e.count, e.recheck);
        return e;
    }
    QString expandedFile() const { return dir.path(QStringLiteral("Menus/BMENU001.mfd")); }
    kvtest::ProgramFolder dir;
    FakeShell fake;
    QString menu;
};

// Titles hold a NUL and then a number; this returns the part after the first NUL.
QString numberAfterNul(const QString &title) { return title.mid(title.indexOf(QChar(0)) + 1); }

} // namespace

TEST(SpecialFolderNames, MapToTheShellsNumbers) {
    struct Case {
        const char *name;
        // Names match without regard to case but otherwise exactly: a trailing space, an unknown
        // name and empty text all give 0, the same as CSIDL_DESKTOP.
        int number;
    } cases[] = {{"CSIDL_DESKTOP", 0},    {"CSIDL_CONTROLS", 3},
                 {"csidl_controls", 3},   {"CSIDL_PRINTERS", 4},
                 {"CSIDL_DRIVES", 17},    {"CSIDL_COMMON_DESKTOPDIRECTORY", 25},
                 {"CSIDL_PRINTHOOD", 27}, {"CSIDL_FOO", 0},
                 {"CSIDL_CONTROLS ", 0},  {"", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(sFolder::CsidlFromName(QLatin1String(c.name)), c.number) << c.name;
}

TEST_F(SpecialFolders, OpeningAnItemPassesTheCallContract) {
    // Each row gives the command, the item argument, the mode, the hide flag and the extra text,
    // then the number of calls expected and the folder, text and item sent. An item after a
    // backslash wins over the item argument, and both parts are trimmed. Without one the item
    // argument is used, unless the command carries /X. With no item at all there is no call, and
    // an unknown name still calls with folder 0.
    struct Case {
        QString command, item;
        int mode;
        int16_t hide;
        QString extra;
        int calls;
        int folder;
        QByteArray text, itemSent;
    } cases[] = {
        {"CSIDL_CONTROLS\\Display", "", 1, 0, "", 1, 3, QByteArray(), "Display"},
        {"CSIDL_CONTROLS", "", 1, 0, "", 0, 0, {}, {}},
        {"CSIDL_PRINTERS/X", "Laser", 1, 0, "", 0, 0, {}, {}},
        {"CSIDL_PRINTERS/u", "Laser", 1, 0, "", 1, 4, QByteArray(), "Laser"},
        {"CSIDL_FOO\\Bar", "", 1, 0, "", 1, 0, QByteArray(), "Bar"},
        {" CSIDL_DRIVES \\ Data ", "ignored", 2, -1, "", 1, 17, "HIDE", "Data"},
        {"CSIDL_DRIVES", "Data", 2, 0, "", 1, 17, QByteArray(260, '\0'), "Data"},
        {"CSIDL_CONTROLS", "Mouse", 1, 0, "\"/tmp/a b.txt\"", 1, 3, "\"/tmp/a b.txt\"", "Mouse"},
    };
    for (const Case &c : cases) {
        fake.calls.clear();
        // In mode 2 a hide of -1 sends HIDE as the text and a hide of 0 sends a zeroed 260-byte
        // buffer; extra text goes as the text unchanged, quotes included.
        const int16_t r = sFolder::OpenSpecialFolderItem(c.command, c.item, c.mode, 7, 9, 0, c.hide, c.extra);
        ASSERT_EQ(fake.calls.size(), c.calls) << c.command.toStdString();
        // A call the library answers with 1 gives -1, and no call gives 0.
        EXPECT_EQ(r, c.calls ? -1 : 0);
        if (!c.calls)
            continue;
        const FakeShell::Call &call = fake.calls.first();
        EXPECT_EQ(call.folder, c.folder) << c.command.toStdString();
        EXPECT_EQ(call.mode, c.mode);
        // In every row the owner sent is the desktop window.
        EXPECT_EQ(call.owner, kv::shell2::DesktopWindow);
        EXPECT_EQ(call.text, c.text) << c.command.toStdString();
        EXPECT_EQ(call.item, c.itemSent);
    }
    // The library's failure, and its absence, give 0.
    fake.result = 0;
    EXPECT_EQ(sFolder::OpenSpecialFolderItem("CSIDL_CONTROLS\\Display", "", 1, 0, 0, 0, 0, ""), 0);
    kv::shell2::setFunctions({});
    EXPECT_EQ(sFolder::OpenSpecialFolderItem("CSIDL_CONTROLS\\Display", "", 1, 0, 0, 0, 0, ""), 0);
}

TEST_F(SpecialFolders, IconOfAnItemComesFromTheLibrary) {
    fake.iconValue = 17;
    // No item, or only blanks after the backslash, gives 0 without asking the library.
    EXPECT_EQ(sFolder::SpecialFolderIcon("CSIDL_CONTROLS"), 0);
    EXPECT_EQ(sFolder::SpecialFolderIcon("CSIDL_CONTROLS\\ "), 0);
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_EQ(sFolder::SpecialFolderIcon("CSIDL_CONTROLS\\Mouse"), 17);
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].folder, 3);
    // Mode 3 is the icon request, and the fake answers it through value.
    EXPECT_EQ(fake.calls[0].mode, 3);
    EXPECT_EQ(fake.calls[0].item, "Mouse");
    // Options before the item name the same folder.
    EXPECT_EQ(sFolder::SpecialFolderIcon("CSIDL_CONTROLS/u\\Mouse"), 17);
    ASSERT_EQ(fake.calls.size(), 2);
    EXPECT_EQ(fake.calls[1].folder, 3);
    kv::shell2::setFunctions({});
    EXPECT_EQ(sFolder::SpecialFolderIcon("CSIDL_CONTROLS\\Mouse"), 0);
}

TEST_F(SpecialFolders, ExpansionAppendsCopiesThenSortedItemsAndWritesTheSnapshot) {
    // A record already in the expanded file shows that expansion appends rather than rewrites.
    kv::writeRecords(expandedFile(), {{"Earlier\x00"
                                       "1",
                                       "", ""}});
    // The listing is out of order and holds empty and blank lines, which are skipped.
    fake.listing = "*Mouse|17\r\n\r\n  \r\n*Display|5\r\n";
    // Spaces around the spec and the /u option still name folder 3.
    const Expanded e = expand(QStringLiteral(" CSIDL_CONTROLS/u "));
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].mode, 0);
    EXPECT_EQ(fake.calls[0].folder, 3);
    // The library is asked to write the listing into sfdata.dat in the program folder.
    EXPECT_EQ(fake.calls[0].text, dir.path(QStringLiteral("sfdata.dat")).toUtf8());

    const QVector<kv::MenuRecord> r = kv::readRecords(expandedFile());
    // One earlier record, two copies and two listed items: 1 + 2 + 2 = 5.
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[1].FileTitle, QStringLiteral("Notes") + QChar(0) + "2");
    EXPECT_EQ(r[1].FileExe, QStringLiteral("/doc/notes.txt"));
    EXPECT_EQ(numberAfterNul(r[2].FileTitle), QStringLiteral("3"));
    // Listed items come sorted, with the number after the bar as FileName, the folder name without
    // its option as FileExe, and 5004 after the NUL in the title.
    EXPECT_EQ(r[3].FileTitle, QStringLiteral("Display") + QChar(0) + "5004");
    EXPECT_EQ(r[3].FileName, QStringLiteral("5"));
    EXPECT_EQ(r[3].FileExe, QStringLiteral("CSIDL_CONTROLS"));
    EXPECT_EQ(r[4].FileTitle, QStringLiteral("Mouse") + QChar(0) + "5004");
    EXPECT_EQ(r[4].FileName, QStringLiteral("17"));
    // firstItem and lastItem are the 1-based positions of the appended items, 4 and 5, and count
    // is 2.
    EXPECT_EQ(e.firstItem, 4);
    EXPECT_EQ(e.lastItem, 5);
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.recheck, -1);
    // The snapshot holds the items sorted, each as an upper-cased line, then \x01, then the line
    // as listed.
    EXPECT_EQ(dir.read(QStringLiteral("Menus/BMENU001.CONTROLS")),
              "*DISPLAY|5\x01*Display|5\r\n*MOUSE|17\x01*Mouse|17\r\n");
}

TEST_F(SpecialFolders, TheSnapshotAndTheExpandedFileAreWrittenUnderTheFoldersLock) {
    fake.listing = "*Mouse|17\r\n";
    // The watch reports whether both files stay locked from the read to the write.
    kvtest::MenusLockWatch watch(kv::G().MenusDir,
                                 {QStringLiteral("BMENU001.mfd"), QStringLiteral("BMENU001.CONTROLS")});
    expand(QStringLiteral("CSIDL_CONTROLS/u"));
    EXPECT_TRUE(watch.lockedFromReadToWrite());
}

TEST_F(SpecialFolders, ALongCaptionIsCutSoTheRecordNumberStaysWhole) {
    const QString longName(60, u'N');
    // Sixty characters is more than the title field holds with a NUL and 5004 after them.
    fake.listing = "*" + longName.toUtf8() + "|3\r\n";
    expand(QStringLiteral("CSIDL_CONTROLS"));
    const QVector<kv::MenuRecord> r = kv::readRecords(expandedFile());
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(numberAfterNul(r[2].FileTitle), QStringLiteral("5004"));
    // The kept caption is a prefix of the name and the encoded title field ends with a NUL and
    // 5004, so the cut falls on the caption.
    EXPECT_TRUE(longName.startsWith(r[2].FileTitle.left(r[2].FileTitle.indexOf(QChar(0)))));
    EXPECT_EQ(kv::encodeRecord(r[2]).left(kv::TitleWidth).right(5), QByteArray("\0"
                                                                               "5004",
                                                                               5));
    // A copied title of 49 characters keeps its number too.
    EXPECT_EQ(numberAfterNul(r[1].FileTitle), QStringLiteral("3"));
}

TEST_F(SpecialFolders, ALineWithoutBarEndsTheItemsAndTheCountsMatchWhatWasAppended) {
    // The second line has no bar, so only Alpha is appended and Gamma is never reached.
    fake.listing = "*Alpha|1\r\n*Beta\r\n*Gamma|3\r\n";
    const Expanded e = expand(QStringLiteral("CSIDL_CONTROLS"));
    const QVector<kv::MenuRecord> r = kv::readRecords(expandedFile());
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[2].FileTitle, QStringLiteral("Alpha") + QChar(0) + "5004");
    // The two copies take records 1 and 2 of the fresh file, so Alpha is record 3.
    EXPECT_EQ(e.firstItem, 3);
    EXPECT_EQ(e.lastItem, 3);
    EXPECT_EQ(e.count, 1);
}

TEST_F(SpecialFolders, AFailedOrEmptyListingStillCopiesTheRecords) {
    // An old snapshot that must survive each failing row.
    dir.write(QStringLiteral("Menus/BMENU001.CONTROLS"), "old snapshot\r\n");
    struct Case {
        int32_t result;
        QByteArray listing;
        bool missingLibrary;
    } cases[] = {{0, "*Mouse|17\r\n", false}, {1, "*Short\r\n", false}, {1, "*Mouse|17\r\n", true}};
    for (const Case &c : cases) {
        // The file is removed each time so every row starts from an empty expanded file.
        QFile::remove(expandedFile());
        fake.result = c.result;
        fake.listing = c.listing;
        kv::shell2::setFunctions({nullptr, c.missingLibrary ? nullptr : fakeSpecialFolder});
        const Expanded e = expand(QStringLiteral("CSIDL_CONTROLS"));
        EXPECT_EQ(kv::readRecords(expandedFile()).size(), 2);
        // The two copies still go in, firstItem points past them, lastItem keeps its 77 and no
        // item is counted.
        EXPECT_EQ(e.firstItem, 3);
        EXPECT_EQ(e.lastItem, 77);
        EXPECT_EQ(e.count, 0);
        EXPECT_EQ(dir.read(QStringLiteral("Menus/BMENU001.CONTROLS")), "old snapshot\r\n");
    }
}

TEST_F(SpecialFolders, ChangeCheckComparesTheListingWithTheSnapshot) {
    const QString spec = QStringLiteral("CSIDL_CONTROLS/u");
    // Without a snapshot the check reports no change.
    EXPECT_EQ(sFolder::SpecialFolderChanged(spec, menu), 0); // no snapshot yet
    fake.listing = "*Mouse|17\r\n*Display|5\r\n";
    expand(spec);
    // Differences of case and order do not count as change, while an added or missing item or a
    // changed number does; an empty listing or a failed call reports no change.
    struct Case {
        QByteArray listing;
        int32_t result;
        int16_t changed;
    } cases[] = {
        {"*Display|5\r\n*Mouse|17\r\n", 1, 0},
        {"*display|5\r\n*MOUSE|17\r\n", 1, 0},
        {"*Display|5\r\n*Mouse|17\r\n*Sound|9\r\n", 1, -1},
        {"*Display|5\r\n", 1, -1},
        {"*Display|6\r\n*Mouse|17\r\n", 1, -1},
        {"", 1, 0},
        {"*Display|5\r\n", 0, 0},
    };
    for (const Case &c : cases) {
        fake.listing = c.listing;
        fake.result = c.result;
        EXPECT_EQ(sFolder::SpecialFolderChanged(spec, menu), c.changed) << c.listing.constData();
    }
    kv::shell2::setFunctions({});
    // Without the library no change is reported.
    EXPECT_EQ(sFolder::SpecialFolderChanged(spec, menu), 0);
}

// Someone else used the program folder before, and this person cannot write
// it: their listing file, snapshot and expanded menu file stand there. The
// menu lists this person's folder as it is now, from a listing file of this
// run's own (removed once read), and the change check compares with what
// this run listed; nothing of the other person's files is read or changed.
TEST_F(SpecialFolders, AProgramFolderThatCannotBeWrittenListsThisPersonsItems) {
    // The other person's three files, left in the program folder before this run.
    const QByteArray theirListing = "*Their Notes|1\r\n*Their Photos|2\r\n";
    const QByteArray theirSnapshot =
        "*THEIR NOTES|1\x01*Their Notes|1\r\n*THEIR PHOTOS|2\x01*Their Photos|2\r\n";
    dir.write(QStringLiteral("sfdata.dat"), theirListing);
    dir.write(QStringLiteral("Menus/BMENU001.CONTROLS"), theirSnapshot);
    kv::writeRecords(expandedFile(),
                     {{QStringLiteral("Their Notes") + QChar(0) + "5004", "1", "CSIDL_CONTROLS"}});
    const QByteArray theirExpanded = dir.read(QStringLiteral("Menus/BMENU001.mfd"));
    const QString root = dir.path();
    // From here on every operation under the program folder except reading and listing fails, and
    // the fake refuses to write there too.
    platform::fs::setFailureHook([root](platform::fs::Op op, const QString &path) {
        return op != platform::fs::Op::Read && op != platform::fs::Op::List && path.startsWith(root);
    });
    fake.readOnlyFolder = root;
    fake.listing = "*Mouse|17\r\n*Display|5\r\n";
    const QString spec = QStringLiteral("CSIDL_CONTROLS/u");

    // Built twice, so a second build in the same run must behave like the first.
    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        fake.calls.clear();
        QVector<kv::MenuRecord> records;
        Expanded e;
        // Builds the expanded records in memory from the menu's records instead of writing the
        // file.
        sFolder::ExpandSpecialFolderInto(records, kv::readRecords(menu), spec, menu, 2, 3, e.firstItem,
                                         e.lastItem, e.count, e.recheck);
        QStringList titles;
        for (const kv::MenuRecord &r : records)
            titles << r.FileTitle.section(QChar(0), 0, 0);
        // Two copies and then this person's Display and Mouse, with none of the other person's
        // items.
        ASSERT_EQ(titles.size(), 4);
        EXPECT_EQ(titles[0], QStringLiteral("Notes"));
        EXPECT_EQ(titles.mid(2), (QStringList{"Display", "Mouse"}));
        EXPECT_EQ(e.count, 2);
        ASSERT_EQ(fake.calls.size(), 1);
        const QString listed = QString::fromUtf8(fake.calls[0].text);
        // The listing file lies outside the program folder and is gone once it has been read.
        EXPECT_FALSE(listed.startsWith(root)) << listed.toStdString();
        EXPECT_FALSE(QFileInfo::exists(listed));

        // The change check compares with this run's listing, not theirs.
        EXPECT_EQ(sFolder::SpecialFolderChanged(spec, menu), 0);
        fake.listing = "*Mouse|17\r\n*Display|5\r\n*Sound|9\r\n";
        EXPECT_EQ(sFolder::SpecialFolderChanged(spec, menu), -1);
        fake.listing = "*Mouse|17\r\n*Display|5\r\n";
    }
    // The file routine appends to the expanded file as this run stored it
    // (in memory), not to what the file holds.
    int16_t firstItem = 0, lastItem = 0, count = 0, recheck = 0;
    sFolder::ExpandSpecialFolder(spec, menu, 2, 3, firstItem, lastItem, count, recheck);
    EXPECT_EQ(firstItem, 4);
    sFolder::ExpandSpecialFolder(spec, menu, 4, 3, firstItem, lastItem, count, recheck);
    EXPECT_EQ(firstItem, 6);
    // The other person's three files must still match their original bytes exactly.
    EXPECT_EQ(dir.read(QStringLiteral("sfdata.dat")), theirListing);
    EXPECT_EQ(dir.read(QStringLiteral("Menus/BMENU001.CONTROLS")), theirSnapshot);
    EXPECT_EQ(dir.read(QStringLiteral("Menus/BMENU001.mfd")), theirExpanded);
    platform::fs::clearFailureHook();
}

namespace {

// A private runtime folder of the test's own, in place of the user's.
class OwnRuntimeFolder {
  public:
    // The temporary folder is made private before it is named as the runtime folder; m_dir is
    // declared first, so it already exists when the constructor body runs.
    OwnRuntimeFolder()
        : m_saved(qgetenv("XDG_RUNTIME_DIR")), m_wasSet(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    // Puts back the earlier value, or removes the variable if it was unset, before m_dir and its
    // contents are removed.
    ~OwnRuntimeFolder() { m_wasSet ? qputenv("XDG_RUNTIME_DIR", m_saved) : qunsetenv("XDG_RUNTIME_DIR"); }
    QString path(const QString &name = {}) const { return m_dir.filePath(name); }
    // Names in the runtime folder, without . and ..
    QStringList entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

  private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

// Where the program folder cannot take the listing, it goes into a folder
// of its own in the user's private runtime folder. A kill while listing
// left that folder for good; now the copy holds it while in use, so that a
// start (of this copy or another) removes the folders killed copies left
// and never a live copy's.
TEST_F(SpecialFolders, AListingsOwnFolderIsHeldWhileInUseAndLeftoversGoAtAStart) {
    OwnRuntimeFolder runtime;
    // Left by a copy killed while listing; and one a live copy holds.
    ASSERT_TRUE(QDir().mkpath(runtime.path(QStringLiteral("korvane-listing-Ab12Cd"))));
    // Opening for writing creates an empty file, so the leftover folder is not empty.
    QFile(runtime.path(QStringLiteral("korvane-listing-Ab12Cd/sfdata.dat"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkpath(runtime.path(QStringLiteral("korvane-listing-LiVe01"))));
    // An exclusive flock on an open descriptor of the folder stands for a live copy holding it.
    const int live =
        ::open(QFile::encodeName(runtime.path(QStringLiteral("korvane-listing-LiVe01"))).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    // Not the listing's: a link of that form, and a name of another form.
    ASSERT_TRUE(QDir().mkpath(runtime.path(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(runtime.path(QStringLiteral("elsewhere")),
                            runtime.path(QStringLiteral("korvane-listing-LiNk01"))));
    ASSERT_TRUE(QDir().mkpath(runtime.path(QStringLiteral("korvane-listing-other"))));
    const QStringList others{"elsewhere", "korvane-listing-LiNk01", "korvane-listing-LiVe01",
                             "korvane-listing-other"};

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        // Only the killed copy's folder is removed, and only at the first start; the second start
        // finds nothing.
        EXPECT_EQ(sFolder::RemoveStaleListings(),
                  start == 1 ? QStringList{QStringLiteral("korvane-listing-Ab12Cd")} : QStringList());
        EXPECT_EQ(runtime.entries(), others);
    }

    const QString root = dir.path();
    // As above, the program folder rejects everything but reading and listing, so the listing has
    // to go to the runtime folder.
    platform::fs::setFailureHook([root](platform::fs::Op op, const QString &path) {
        return op != platform::fs::Op::Read && op != platform::fs::Op::List && path.startsWith(root);
    });
    fake.readOnlyFolder = root;
    fake.listing = "*Mouse|17\r\n*Display|5\r\n";
    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        QString listed;
        bool held = false;
        QStringList removedMeanwhile{QStringLiteral("not run")};
        // Runs while the listing's folder is in use: it notes the file, checks that the folder is
        // locked against others, and runs a removal as another starting copy would.
        fake.whileListing = [&](const QString &file) {
            listed = file;
            held = kvtest::lockedForOthers(QFileInfo(file).path());
            // Another copy starts meanwhile.
            removedMeanwhile = sFolder::RemoveStaleListings();
        };
        QVector<kv::MenuRecord> records;
        Expanded e;
        sFolder::ExpandSpecialFolderInto(records, kv::readRecords(menu), QStringLiteral("CSIDL_CONTROLS/u"),
                                         menu, 2, 3, e.firstItem, e.lastItem, e.count, e.recheck);
        EXPECT_TRUE(listed.startsWith(runtime.path(QStringLiteral("korvane-listing-"))))
            << listed.toStdString();
        EXPECT_TRUE(held);
        // The removal run meanwhile spares this run's folder.
        EXPECT_TRUE(removedMeanwhile.isEmpty());
        EXPECT_EQ(e.count, 2);
        EXPECT_EQ(runtime.entries(), others); // and this run's folder is gone again
    }
    platform::fs::clearFailureHook();

    ::close(live); // that copy ends, however it ends
    // Once the descriptor is closed the lock is gone and the folder counts as left over; the link
    // is kept, not followed.
    EXPECT_EQ(sFolder::RemoveStaleListings(), QStringList{QStringLiteral("korvane-listing-LiVe01")});
    EXPECT_TRUE(QFileInfo(runtime.path(QStringLiteral("korvane-listing-LiNk01"))).isSymLink());
}
