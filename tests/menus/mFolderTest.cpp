// Folder entries listed into the expanded menu file, and the watch check.
#include "menus/mFolder.h"

#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "platform/FileSeam.h"
#include "tests/support/MenusLockWatch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using kv::MenuRecord;
namespace fs = platform::fs;

namespace {

// Checks how a folder entry of a menu file is expanded into the expanded menu file: which names
// are listed, in what order, how titles and records are written, and what messages appear for
// failures and left-out files. It also checks the watch test that tells whether a watched folder
// changed since its listing. Each test writes a menu file through the fixture, calls ExpandFolder
// (or ExpandFolderInto and WriteExpandedFile), then reads the expanded file back or calls
// FolderChanged with the count, start and end that the expansion returned. Expected titles are
// built with Nul because every written title carries a NUL character followed by a number.
const QChar Nul(0);

// What the reopen check of an entry of `menu` listed as (count, start, end)
// gives: its count, 0 when the folder changed.
int16_t watchedCount(const QString &menu, const QString &spec, int16_t count, int16_t start, int16_t end) {
    QString path = menu;
    mFolder::FolderChanged(path, count, spec, start, end);
    return count;
}

class FolderExpansion : public testing::Test {
  protected:
    // Creates a folder under data/ in the temporary program folder and returns its full path, so
    // tests can fill it with files.
    QString dir(const QString &name) {
        const QString path = folder.path(QStringLiteral("data/") + name);
        fs::makeFolder(path);
        return path;
    }
    void touch(const QString &path) { ASSERT_TRUE(fs::writeSafely(path, "x")); }
    // Encodes each record as it is given and writes them all as BMENU001.MNU, with no check on how
    // many records there are.
    QString menuFile(const QVector<MenuRecord> &records) {
        const QString path = folder.path(QStringLiteral("Menus/BMENU001.MNU"));
        // Written as they stand: also more records than the program writes.
        QByteArray bytes;
        for (const MenuRecord &r : records)
            bytes += kv::encodeRecord(r);
        EXPECT_TRUE(fs::writeSafely(path, bytes));
        return path;
    }
    /// Expands the entry at record `entry` of `menu` with nothing before it
    /// copied yet; returns the expanded file's records.
    QVector<MenuRecord> expand(const QString &menu, int entry, int16_t &count, int16_t &start, int16_t &end,
                               int16_t &watch) {
        QString path = menu;
        // Passing first 1 and last entry-1 copies every record before the entry, so the expanded
        // file holds those records followed by the listed items.
        int16_t first = 1, last = int16_t(entry - 1);
        const QString spec = kv::readRecord(menu, entry)->FileExe;
        // ExpandFolder changes path to the expanded file's name, which the next line checks and
        // then reads.
        mFolder::ExpandFolder(path, count, spec, first, last, start, end, watch);
        EXPECT_TRUE(path.endsWith(QStringLiteral("BMENU001.mfd")));
        return kv::readRecords(path);
    }
    // Reduces records to their titles, with a separator shown as "-", so one list comparison can
    // check both order and separators.
    static QStringList titles(const QVector<MenuRecord> &records) {
        QStringList t;
        for (const MenuRecord &r : records)
            t << (kv::isSeparator(r.FileName) ? QStringLiteral("-") : r.FileTitle);
        return t;
    }
    kvtest::ProgramFolder folder;
    kvtest::ScriptedUi ui;
};

// Builds a record from a title and an optional executable path, with the middle field left empty.
MenuRecord rec(const QString &title, const QString &exe = {}) { return {title, {}, exe}; }

} // namespace

TEST_F(FolderExpansion, ListedItemsReplaceTheEntryAmongCopiedRecords) {
    const QString d = dir(QStringLiteral("docs"));
    touch(d + QStringLiteral("/b.txt"));
    touch(d + QStringLiteral("/a.txt"));
    touch(d + QStringLiteral("/c.doc"));
    const QString menu =
        menuFile({rec("t1"), rec("t2"), rec("f", d + QStringLiteral("/*.txt")), rec("t4"), rec("t5")});
    int16_t count = 0, start = 0, end = 0, watch = 0;
    QVector<MenuRecord> out = expand(menu, 3, count, start, end, watch);
    // Copied records carry their own position after the Nul (1, 2), and listed items carry 5003
    // for the entry at record 3. The items are sorted a before b, c.doc does not match *.txt, and
    // t4 and t5 after the entry are not copied.
    EXPECT_EQ(titles(out), (QStringList{QStringLiteral("t1") + Nul + u'1', QStringLiteral("t2") + Nul + u'2',
                                        QStringLiteral("a.txt") + Nul + QStringLiteral("5003"),
                                        QStringLiteral("b.txt") + Nul + QStringLiteral("5003")}));
    EXPECT_EQ(out[2].FileName, d + QStringLiteral("/a.txt"));
    EXPECT_EQ(out[2].FileExe, d + QStringLiteral("/a.txt"));
    EXPECT_EQ(count, 2);
    // start and end give the first and last record the listed items fill: records 3 and 4 for the
    // two files.
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(watch, 0);
}

TEST_F(FolderExpansion, WhatIsListed) {
    const QString d = dir(QStringLiteral("mixed"));
    for (const char *name : {"a.txt", ".hidden.txt", "ro.txt", "X.DIR", "notes.txt.lnk", "s.lnk", "plain"})
        touch(d + u'/' + QLatin1String(name));
    // Makes ro.txt read-only; the expected lists show that read-only files, dot-files and the
    // sub.txt subfolder are not listed.
    chmod(QFile::encodeName(d + QStringLiteral("/ro.txt")).constData(), 0444);
    fs::makeFolder(d + QStringLiteral("/sub.txt"));
    struct Case {
        QString pattern;
        QStringList names;
    };
    const Case cases[] = {
        {QStringLiteral("*.txt"), {"a.txt", "notes.txt.lnk"}},
        {QStringLiteral("*.*"), {"a.txt", "notes.txt.lnk", "plain", "s.lnk"}},
        // Every shortcut once, though both searches find it.
        {QStringLiteral("*"), {"a.txt", "notes.txt.lnk", "plain", "s.lnk"}},
    };
    for (const Case &c : cases) {
        // ListedNames returns what was gathered, including X.DIR, so X.DIR is removed here before
        // comparing with what the menu shows.
        QStringList names = mFolder::ListedNames(d, c.pattern);
        names.removeAll(QStringLiteral("X.DIR")); // gathered, then left out of the menu
        names.sort();
        EXPECT_EQ(names, c.names) << c.pattern.toStdString();
        // CountFolderFiles gives the same count as the shown names, so X.DIR is not counted.
        EXPECT_EQ(mFolder::CountFolderFiles(d, c.pattern), c.names.size()) << c.pattern.toStdString();
    }
    // A shortcut's caption is its name without the shortcut extension.
    const QString menu = menuFile({rec("b"), rec("f", d + QStringLiteral("/*.txt"))});
    int16_t count = 0, start = 0, end = 0, watch = 0;
    // notes.txt.lnk matches *.txt and is shown as "notes.txt". The first title, the copied record,
    // is dropped by mid(1).
    EXPECT_EQ(titles(expand(menu, 2, count, start, end, watch)).mid(1),
              (QStringList{QStringLiteral("a.txt") + Nul + QStringLiteral("5002"),
                           QStringLiteral("notes.txt") + Nul + QStringLiteral("5002")}));
}

TEST_F(FolderExpansion, OrderSubfoldersAndMergedLists) {
    const QString d = dir(QStringLiteral("tree"));
    for (const char *name : {"B.TXT", "A.DOC", "C", "Notes.txt.lnk"})
        touch(d + u'/' + QLatin1String(name));
    fs::makeFolder(d + QStringLiteral("/s1"));
    fs::makeFolder(d + QStringLiteral("/s2"));
    fs::makeFolder(d + QStringLiteral("/s3"));
    touch(d + QStringLiteral("/s1/a1"));
    touch(d + QStringLiteral("/s3/z3"));
    struct Case {
        QString options;
        QStringList order;
    };
    const Case cases[] = {
        {QStringLiteral("E"), {"C", "A.DOC", "B.TXT", "Notes.txt"}},
        {QStringLiteral(""), {"A.DOC", "B.TXT", "C", "Notes.txt"}},
        // Groups apart by one separator each, none after an empty folder.
        {QStringLiteral("S"), {"A.DOC", "B.TXT", "C", "Notes.txt", "-", "a1", "-", "z3"}},
        {QStringLiteral("s-"), {"A.DOC", "a1", "B.TXT", "C", "Notes.txt", "z3"}},
        // Merged by extension: the extension runs straight into the name.
        {QStringLiteral("SE_"), {"a1", "C", "A.DOC", "B.TXT", "Notes.txt", "z3"}},
    };
    for (const Case &c : cases) {
        const QString spec =
            d + QStringLiteral("/*.*") + (c.options.isEmpty() ? QString() : u'/' + c.options);
        const QString menu = menuFile({rec("b"), rec("f", spec)});
        // Removes the previous case's expanded file so each case starts from no file.
        fs::remove(folder.path(QStringLiteral("Menus/BMENU001.mfd")));
        int16_t count = 0, start = 0, end = 0, watch = 0;
        QStringList got;
        for (const QString &t : titles(expand(menu, 2, count, start, end, watch)).mid(1))
            got << t.left(t.indexOf(Nul));
        EXPECT_EQ(got, c.order) << c.options.toStdString();
        // count holds only listed files, so the separators are subtracted. For "S": 8 titles minus
        // 2 separators gives 6.
        EXPECT_EQ(count, c.order.size() - c.order.count(QStringLiteral("-"))) << c.options.toStdString();
    }
}

TEST_F(FolderExpansion, TitlesKeepTheirWholeNumber) {
    const QString d = dir(QStringLiteral("long"));
    const QString name = QString(50, u'n');
    touch(d + u'/' + name);
    QVector<MenuRecord> records;
    for (int i = 1; i <= 11; ++i)
        records << rec(i == 7 ? QString(50, u't') : QStringLiteral("r%1").arg(i));
    records << rec("f", d + QStringLiteral("/*"));
    const QString menu = menuFile(records);
    int16_t count = 0, start = 0, end = 0, watch = 0;
    const QVector<MenuRecord> out = expand(menu, 12, count, start, end, watch);
    // Titles are cut so the whole suffix fits in 50 characters: 48 t's, the Nul and "7" for record
    // 7; 45 n's, the Nul and "5012" for the entry at record 12.
    EXPECT_EQ(out[6].FileTitle, QString(48, u't') + Nul + u'7');
    EXPECT_EQ(out[11].FileTitle, QString(45, u'n') + Nul + QStringLiteral("5012"));
}

TEST_F(FolderExpansion, WatchedEntriesAndTheirCheck) {
    const QString d = dir(QStringLiteral("watched"));
    for (const char *name : {"a.txt", "b.txt", "c.txt", "a.txt.lnk"})
        touch(d + u'/' + QLatin1String(name));
    const QString menu = menuFile({rec("b"), rec("f", d + QStringLiteral("/*.txt/U"))});
    int16_t count = 0, start = 0, end = 0, watch = 0;
    expand(menu, 2, count, start, end, watch);
    // The count is 4 for three .txt files and a.txt.lnk. The U option then sets watch to kv::True.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(watch, kv::True);

    const auto check = [&] { return watchedCount(menu, d + QStringLiteral("/*.txt/U"), count, start, end); };
    // Unchanged, though the shortcut is found only by the second search.
    EXPECT_EQ(check(), 4);
    // A new matching file changes the count, so the check gives 0.
    touch(d + QStringLiteral("/d.txt"));
    EXPECT_EQ(check(), 0);
    // After d.txt was added and a.txt removed, the count is back to 4 but a listed file is gone,
    // and the check still gives 0.
    fs::remove(d + QStringLiteral("/a.txt")); // same count, a listed file gone
    EXPECT_EQ(check(), 0);
    // Item start 0 tests every record from 2 on.
    QString path = menu;
    int16_t c = count, s = 0, e = 0;
    // With start and end 0, FolderChanged searches every record from 2 on, sets s to 2 and still
    // reports the change.
    mFolder::FolderChanged(path, c, d + QStringLiteral("/*.txt/U"), s, e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(c, 0);

    // An entry listing nothing is not watched.
    const QString empty = dir(QStringLiteral("empty"));
    const QString menu2 = menuFile({rec("b"), rec("f", empty + QStringLiteral("/*.txt/u"))});
    fs::remove(folder.path(QStringLiteral("Menus/BMENU001.mfd")));
    // Set beforehand so the next lines can show that the expansion clears it.
    kv::G().ToolbarMouseHeld = kv::True;
    count = start = end = watch = 0;
    expand(menu2, 2, count, start, end, watch);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(watch, 0);
    EXPECT_EQ(kv::G().ToolbarMouseHeld, 0);
}

TEST_F(FolderExpansion, TheWatchCheckTellsFoldersApart) {
    const QString d = dir(QStringLiteral("top"));
    fs::makeFolder(d + QStringLiteral("/sub"));
    touch(d + QStringLiteral("/a"));
    touch(d + QStringLiteral("/sub/b"));
    const QString spec = d + QStringLiteral("/*.*/SU");
    const QString menu = menuFile({rec("b"), rec("f", spec)});
    int16_t count = 0, start = 0, end = 0, watch = 0;
    expand(menu, 2, count, start, end, watch);
    ASSERT_EQ(count, 2);
    const auto check = [&] { return watchedCount(menu, spec, count, start, end); };
    EXPECT_EQ(check(), 2);
    // The same names, but "b" now in the folder itself.
    ASSERT_TRUE(fs::rename(d + QStringLiteral("/sub/b"), d + QStringLiteral("/b")));
    EXPECT_EQ(check(), 0);
}

TEST_F(FolderExpansion, TheExpandedFileIsReadAndWrittenUnderTheFoldersLock) {
    const QString d = dir(QStringLiteral("docs"));
    touch(d + QStringLiteral("/a.txt"));
    const QString menu =
        menuFile({rec(QStringLiteral("Menu")), rec(QStringLiteral("Docs"), d + QStringLiteral("/*.*"))});
    // Watches BMENU001.mfd in the menus folder to record whether the folder's lock is held from
    // the read of the expanded file through its write.
    kvtest::MenusLockWatch lockWatch(kv::G().MenusDir, {QStringLiteral("BMENU001.mfd")});
    int16_t count = 0, start = 0, end = 0, watch = 0;
    expand(menu, 2, count, start, end, watch);
    EXPECT_TRUE(lockWatch.lockedFromReadToWrite());
}

TEST_F(FolderExpansion, TheExpandedFileIsRewrittenOnlyWhenItsRecordsDiffer) {
    const QString path = folder.path(QStringLiteral("Menus/BMENU001.mfd"));
    // More records than one piece of the comparison, and not a whole number of pieces.
    QVector<MenuRecord> records;
    // 130 records with a non-ASCII character, so the comparison runs over several pieces, the last
    // one partial.
    for (int i = 0; i < 130; ++i)
        records << rec(QStringLiteral("caf\u00e9 %1").arg(i) + Nul + QStringLiteral("5002"),
                       QStringLiteral("/d/f%1").arg(i));
    QByteArray bytes;
    for (const MenuRecord &r : records)
        bytes += kv::encodeRecord(r);
    // A different inode after WriteExpandedFile shows the file was replaced. An unchanged inode
    // shows it was left as it was. With no file, the starting value is 0.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    QByteArray lastChanged = bytes;
    lastChanged[lastChanged.size() - 1] = 'x';
    QByteArray middleChanged = bytes;
    // The change falls in record 100 of 130, well past the first records.
    middleChanged[100 * kv::RecordSize + 3] = 'x';
    struct Case {
        const char *what;
        std::optional<QByteArray> before; // nothing: no file
        bool rewritten;
    };
    const Case cases[] = {
        {"no file", std::nullopt, true},
        {"the same records", bytes, false},
        {"the last byte differs", lastChanged, true},
        {"a record in a later piece differs", middleChanged, true},
        {"one record more", bytes + kv::encodeRecord(rec("extra")), true},
        {"one record fewer", bytes.left(bytes.size() - kv::RecordSize), true},
    };
    for (const Case &c : cases) {
        fs::remove(path);
        if (c.before) {
            ASSERT_TRUE(fs::writeSafely(path, *c.before));
        }
        const ino_t was = inode();
        EXPECT_TRUE(mFolder::WriteExpandedFile(path, records)) << c.what;
        EXPECT_EQ(fs::read(path), bytes) << c.what;
        // Each case must leave the file with exactly the new bytes, but only a difference (missing
        // file, changed byte, extra or missing record) may replace it.
        EXPECT_EQ(inode() != was, c.rewritten) << c.what;
    }
}

TEST_F(FolderExpansion, AFolderPastTheRecordLimitStopsWithAMessageAndIsNotListedAgain) {
    const QString d = dir(QStringLiteral("many"));
    for (int i = 0; i < 12; ++i)
        touch(d + QStringLiteral("/f%1").arg(i, 2, 10, QChar(u'0')));
    // The menu leaves room for 5 items and then its own last record.
    const QString spec = d + QStringLiteral("/*/U");
    // MaxExpandedRecords-6 plain records, the entry and a last record make MaxExpandedRecords-4 in
    // all. Copying the Max-6 records before the entry and reserving one record leaves room for 5
    // items.
    QVector<MenuRecord> records(mFolder::MaxExpandedRecords - 6, rec("r"));
    records << rec("f", spec) << rec("last");
    const QString menu = menuFile(records);
    ui.expectMsgBox(
        QStringLiteral("The folder list of \"%1\" stops after 5 files: a menu holds at most 32767 entries.")
            .arg(spec));
    int16_t count = 0, start = 0, end = 0, watch = 0;
    const QVector<MenuRecord> out = expand(menu, mFolder::MaxExpandedRecords - 5, count, start, end, watch);
    EXPECT_EQ(count, 5);
    // The output is Max-6 copied records plus 5 items, that is Max-1, and end points to its last
    // record.
    EXPECT_EQ(out.size(), mFolder::MaxExpandedRecords - 1);
    EXPECT_EQ(end, out.size());
    ASSERT_EQ(watch, kv::True);

    // The check compares what the menu can show with what it shows.
    const auto check = [&] { return watchedCount(menu, spec, count, start, end); };
    EXPECT_EQ(check(), 5);
    touch(d + QStringLiteral("/f99"));
    // With the list cut at 5, a thirteenth file changes nothing the menu can show, so the check
    // still gives 5.
    EXPECT_EQ(check(), 5);
    // Down to 4 files: all of them fit now.
    for (int i = 0; i < 9; ++i)
        fs::remove(d + QStringLiteral("/f%1").arg(i + 5, 2, 10, QChar(u'0')));
    fs::remove(d + QStringLiteral("/f99"));
    fs::remove(d + QStringLiteral("/f04"));
    EXPECT_EQ(check(), 0);
}

// The closing sentence of every left-out-file message, appended after the \r\n.
const QString LeftOutReason =
    QStringLiteral("A menu entry cannot hold a file whose name has characters that "
                   "are not text or ends in a blank, or whose full path is too long "
                   "for it.");

TEST_F(FolderExpansion, FilesNoEntryHoldsExactlyAreLeftOutAndTheWatchStaysQuiet) {
    struct Case {
        const char *what;
        QByteArray name; // the odd file's name as bytes
    };
    const QByteArray base = QFile::encodeName(folder.path(QStringLiteral("data/odd0/")));
    const Case cases[] = {
        {"a name ending in a blank", "b.txt "},
        {"a name that is not UTF-8", "b\xff\xfe.txt"},
        // A name that the file system takes, in a path longer than the field.
        {"a path longer than its field",
         QByteArray(std::min<qsizetype>(255, kv::ExeWidth + 1 - base.size()), 'L')},
    };
    ASSERT_GT(base.size() + cases[2].name.size(), kv::ExeWidth);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString d = dir(QStringLiteral("odd%1").arg(n++));
        touch(d + QStringLiteral("/a.txt"));
        // The path is built from bytes, and the file is created with fopen, so names that are not
        // valid UTF-8 can exist on disk.
        const QByteArray odd = QFile::encodeName(d) + '/' + c.name;
        FILE *f = std::fopen(odd.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);

        const QString spec = d + QStringLiteral("/*.*/U");
        const QString menu = menuFile({rec("b"), rec("f", spec)});
        fs::remove(folder.path(QStringLiteral("Menus/BMENU001.mfd")));
        // The folder as a path, the file by its name, a byte that is no
        // text as a replacement mark.
        ui.expectMsgBox(QStringLiteral("1 file in the folder \"%1\" is not shown in the menu: \"%2\".\r\n")
                            .arg(d, QString::fromUtf8(c.name)) +
                        LeftOutReason);
        int16_t count = 0, start = 0, end = 0, watch = 0;
        const QVector<MenuRecord> out = expand(menu, 2, count, start, end, watch);
        // Only a.txt is listed; the odd file is left out but still reported.
        ASSERT_EQ(count, 1);
        EXPECT_EQ(out[1].FileExe, d + QStringLiteral("/a.txt"));
        EXPECT_EQ(watch, kv::True);

        const auto check = [&] { return watchedCount(menu, spec, count, start, end); };
        EXPECT_EQ(check(), 1);
        // The odd file is not counted either, so the watch check compares 1 with 1 and stays
        // quiet.
        EXPECT_EQ(mFolder::CountFolderFiles(d, QStringLiteral("*.*")), 1);
        // Real changes are still seen.
        touch(d + QStringLiteral("/c.txt"));
        EXPECT_EQ(check(), 0);
        // Removed by its bytes: the temporary folder's clean-up goes by text.
        std::remove(odd.constData());
    }
}

TEST_F(FolderExpansion, LeftOutFilesAreToldOncePerFolderAndRunByTheirFirstNames) {
    const QString d = dir(QStringLiteral("blanks"));
    touch(d + QStringLiteral("/a.txt"));
    // The trailing blanks keep all four names out of the menu. The tab in "c\t.txt " is shown as
    // U+FFFD in the message below.
    for (const char *name : {"e.txt ", "B.txt ", "d.txt ", "c\t.txt "})
        touch(d + u'/' + QLatin1String(name));
    const QString sub = dir(QStringLiteral("blanks/sub"));
    touch(sub + QStringLiteral("/a.txt "));
    const QString other = dir(QStringLiteral("blanks2"));
    touch(other + QStringLiteral("/z.txt "));

    // The first entry uses "*.txt*" with S, which matches the names ending in a blank and includes
    // sub's file. Entries 3 and 4 list d again and another folder.
    const QString menu =
        menuFile({rec("b"), rec("f", d + QStringLiteral("/*.txt*/S")), rec("g", d + QStringLiteral("/*.*")),
                  rec("h", other + QStringLiteral("/*.*"))});
    int16_t count = 0, start = 0, end = 0, watch = 0;
    const auto build = [&] {
        fs::remove(folder.path(QStringLiteral("Menus/BMENU001.mfd")));
        expand(menu, 2, count, start, end, watch);
        QString path = menu;
        // Expands entry 3 on its own, with first and last both 3.
        int16_t first = 3, last = 3;
        mFolder::ExpandFolder(path, count, d + QStringLiteral("/*.*"), first, last, start, end, watch);
        path = menu;
        first = last = 4;
        mFolder::ExpandFolder(path, count, other + QStringLiteral("/*.*"), first, last, start, end, watch);
    };
    // The first three in name order, a control character as a mark, a
    // subfolder's file counted with it; the other folder on its own.
    ui.expectMsgBox(QStringLiteral("5 files in the folder \"%1\" are not shown in the menu: \"B.txt \", "
                                   "\"c\uFFFD.txt \", \"d.txt \" and 2 more.\r\n")
                        .arg(d) +
                    LeftOutReason);
    ui.expectMsgBox(
        QStringLiteral("1 file in the folder \"%1\" is not shown in the menu: \"z.txt \".\r\n").arg(other) +
        LeftOutReason);
    build();
    // Built again, and by another entry of the same folder: no more boxes.
    build();
}

TEST_F(FolderExpansion, FailuresEndTheListingWithAMessage) {
    // "S" on a folder that does not exist cannot list its subfolders.
    const QString menu = menuFile({rec("b"), rec("f", folder.path(QStringLiteral("nowhere/*.*/S")))});
    // A missing folder with S gives this message. end keeps its value 7, watch stays 0 and
    // ToolbarMouseHeld is cleared.
    ui.expectMsgBox(QStringLiteral("Path not found - 76"));
    kv::G().ToolbarMouseHeld = kv::True;
    int16_t count = 0, start = 0, end = 7, watch = 0;
    expand(menu, 2, count, start, end, watch);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(watch, 0);
    EXPECT_EQ(kv::G().ToolbarMouseHeld, 0);
    // Without "S" a missing folder simply lists nothing.
    const QString menu2 = menuFile({rec("b"), rec("f", folder.path(QStringLiteral("nowhere/*.*")))});
    // Without S the same missing folder lists nothing and shows no message.
    expand(menu2, 2, count, start, end, watch);
    EXPECT_EQ(count, 0);
}

TEST_F(FolderExpansion, AnExpandedFileThatCannotBeReadOrWrittenIsNamedWithTheReason) {
    const QString listed = dir(QStringLiteral("docs"));
    touch(listed + QStringLiteral("/a.txt"));
    const QString menu = menuFile({rec("b"), rec("f", listed + QStringLiteral("/*.*"))});
    const QString expanded = folder.path(QStringLiteral("Menus/BMENU001.mfd"));
    for (const fs::Op failing : {fs::Op::Read, fs::Op::Write}) {
        SCOPED_TRACE(failing == fs::Op::Read ? "read" : "write");
        ASSERT_TRUE(fs::writeSafely(expanded, kv::encodeRecord(rec("old"))));
        // The hook fails only the chosen operation on the expanded file. The expected message
        // shows EIO's text for that failure.
        fs::setFailureHook([&](fs::Op op, const QString &path) { return op == failing && path == expanded; });
        ui.expectMsgBox(QStringLiteral("Path/File access error - 75\r\nFile \"%1\": %2.")
                            .arg(expanded, QString::fromLocal8Bit(std::strerror(EIO))));
        int16_t count = 0, start = 0, end = 0, watch = 0;
        QString path = menu;
        int16_t first = 1, last = 1;
        mFolder::ExpandFolder(path, count, kv::readRecord(menu, 2)->FileExe, first, last, start, end, watch);
        fs::clearFailureHook();
        // Whether the read or the write failed, the old content stays untouched.
        EXPECT_EQ(fs::read(expanded), kv::encodeRecord(rec("old")));
    }
}

// A program folder that cannot be written: the expanded file holds another
// run's listing (another person's, of the folder as it was then), while the
// menu shows this run's. The watch compares the folder with this run's
// listing, kept in memory, so an unchanged folder does not count as changed
// at every opening, and a change is still seen.
TEST_F(FolderExpansion, TheWatchComparesWithThisRunsListingWhereItCannotBeWritten) {
    const QString d = dir(QStringLiteral("watched"));
    touch(d + QStringLiteral("/a.txt"));
    const QString spec = d + QStringLiteral("/*.txt/U");
    const QString menu = menuFile({rec("b"), rec("f", spec)});
    const QString expanded = folder.path(QStringLiteral("Menus/BMENU001.mfd"));
    const QByteArray theirs = kv::encodeRecord(rec("b")) + kv::encodeRecord(rec("gone.txt", d + "/gone.txt"));
    ASSERT_TRUE(fs::writeSafely(expanded, theirs));
    // Every operation on the expanded file except reading fails, so the old listing in theirs
    // stays on disk.
    fs::setFailureHook(
        [&](fs::Op op, const QString &path) { return op != fs::Op::Read && path == expanded; });

    QVector<MenuRecord> records;
    int16_t count = 0, start = 0, end = 0, watch = 0;
    // Builds the expanded records in memory from the menu's records, with no file involved.
    mFolder::ExpandFolderInto(records, kv::readRecords(menu), count, spec, 1, 1, start, end, watch);
    ASSERT_EQ(count, 1);
    EXPECT_FALSE(mFolder::WriteExpandedFile(expanded, records));
    const auto check = [&] { return watchedCount(menu, spec, count, start, end); };
    EXPECT_EQ(check(), 1);
    // Called twice to show that an unchanged folder keeps giving 1, because the check compares
    // with this run's listing and not with the file's gone.txt.
    EXPECT_EQ(check(), 1);
    touch(d + QStringLiteral("/b.txt"));
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(fs::read(expanded), theirs);
    fs::clearFailureHook();
}

TEST(FolderOfPath, CutsAfterTheLastSlash) {
    // The folder part keeps its trailing slash. A name with no slash gives an empty string.
    EXPECT_EQ(mFolder::FolderOfPath(QStringLiteral("/docs/a.txt")), QStringLiteral("/docs/"));
    EXPECT_EQ(mFolder::FolderOfPath(QStringLiteral("a.txt")), QString());
}
