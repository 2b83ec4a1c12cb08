/*
 * Checks kv's fixed-record menu files and the BMENUnnn file sets built on them. Each record is a
 * 50-byte title, a 260-byte icon name and a 260-byte command, UTF-8 and padded with blanks, 570
 * bytes in all, numbered from 1. The encode, decode and test helpers build expected bytes by hand,
 * so the format is checked directly. The file tests go through ProgramFolder and the platform
 * file-seam failure hook. The set tests cover three-digit names, file listing, next numbers and
 * the room left under the 999-name limit.
 */
#include "app/MenuRecord.h"
#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "tests/support/MenuFiles.h"
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace fs = platform::fs;
using kv::MenuRecord;

namespace {

QByteArray blanks(int n) { return QByteArray(n, ' '); }

// A record's bytes laid out by hand, so that the encoder is checked against
// the format rather than against itself.
QByteArray rawRecord(const QByteArray &title, const QByteArray &name, const QByteArray &exe) {
    // Each field must already fit its width; the padding count is the width less the field's byte
    // length.
    return title + blanks(50 - int(title.size())) + name + blanks(260 - int(name.size())) + exe +
           blanks(260 - int(exe.size()));
}

QStringList titles(const QVector<MenuRecord> &records) { return kvtest::titlesOf(records); }

QStringList menuFilesIn(const QString &folder) {
    // Hidden files are listed too, so any leftover dot-named file written beside a menu file would
    // show in the comparison; names sort ignoring case.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

} // namespace

TEST(MenuRecord, EncodesFixedFieldsPaddedWithBlanks) {
    const QByteArray bytes = kv::encodeRecord({"Notepad", "/usr/share/icons/n.png", "/usr/bin/gedit"});
    // ASCII fields keep their bytes and are padded with blanks to 50, 260 and 260.
    EXPECT_EQ(bytes, rawRecord("Notepad", "/usr/share/icons/n.png", "/usr/bin/gedit"));
}

TEST(MenuRecord, AppendedRecordsFollowOneAnotherByteForByte) {
    // A listed item's title carries a NUL; a field may fill its width exactly.
    const MenuRecord records[] = {
        {QStringLiteral("a.txt") + QChar(0) + QStringLiteral("5003"), "/d/a.txt", "/d/a.txt"},
        {QString(50, u't'), QString(260, u'n'), QStringLiteral("/d/caf\u00e9")},
    };
    QByteArray out = "head";
    for (const MenuRecord &r : records)
        kv::appendRecord(out, r);
    // The explicit length 10 keeps the NUL inside the expected title rather than ending the
    // literal there. The second record's first two fields fill 50 and 260 bytes exactly, so they
    // get no padding, and "é" is stored as its two UTF-8 bytes.
    EXPECT_EQ(out, "head" +
                       rawRecord(QByteArray("a.txt\0"
                                            "5003",
                                            10),
                                 "/d/a.txt", "/d/a.txt") +
                       rawRecord(QByteArray(50, 't'), QByteArray(260, 'n'), "/d/caf\xc3\xa9"));
}

TEST(MenuRecord, CutsLongFieldsAtACharacterBoundary) {
    const struct {
        QString title;
        QByteArray stored;
    } cases[] = {
        {QString(51, u'a'), QByteArray(50, 'a')},
        // "é" is two bytes; it would straddle the 50th byte, so it goes whole.
        {QString(49, u'a') + QStringLiteral("é"), QByteArray(49, 'a') + ' '},
        {QString(48, u'a') + QStringLiteral("é"), QByteArray(48, 'a') + "\xc3\xa9"},
        // "€" is three bytes.
        {QString(48, u'a') + QStringLiteral("€"), QByteArray(48, 'a') + "  "},
    };
    // Every case still encodes to 570 bytes. Decoding the title without a replacement character
    // shows that no UTF-8 sequence was cut. Examples: 49 + 2 bytes is 51, so "é" is dropped and a
    // blank pads; 48 + 2 is exactly 50; 48 + 3 for "€" leaves two blanks.
    for (const auto &c : cases) {
        const QByteArray bytes = kv::encodeRecord({c.title, {}, {}});
        ASSERT_EQ(bytes.size(), 570);
        EXPECT_EQ(bytes.left(50), c.stored) << c.title.toStdString();
        EXPECT_TRUE(QString::fromUtf8(bytes.left(50)).indexOf(QChar(QChar::ReplacementCharacter)) < 0);
    }
    const QByteArray exe = kv::encodeRecord({{}, {}, QString(261, u'x')});
    // The command field starts at 50 + 260 = 310 and keeps only 260 of the 261 characters.
    EXPECT_EQ(exe.mid(310), QByteArray(260, 'x'));
    // fitsField compares the UTF-8 byte length with the width: 48 + 2 = 50 fits, but 49 + 2 = 51
    // does not.
    EXPECT_TRUE(kv::fitsField(QString(48, u'a') + QStringLiteral("é"), 50));
    EXPECT_FALSE(kv::fitsField(QString(49, u'a') + QStringLiteral("é"), 50));
}

TEST(MenuRecord, DecodeTrimsBlanksAndReadsMissingBytesAsBlanks) {
    const MenuRecord r = kv::decodeRecord(rawRecord("  Title ", " icon\t", "  /h  "));
    EXPECT_EQ(r.FileTitle, "Title");
    EXPECT_EQ(r.FileName, "icon\t"); // only blanks are trimmed
    EXPECT_EQ(r.FileExe, "/h");

    // This input is only 52 bytes: the title's 50 and two icon bytes. The icon field reads as "ic"
    // and the absent command as empty.
    const MenuRecord shortRecord = kv::decodeRecord(QByteArray("Short") + blanks(45) + "ic");
    EXPECT_EQ(shortRecord.FileTitle, "Short");
    EXPECT_EQ(shortRecord.FileName, "ic");
    EXPECT_EQ(shortRecord.FileExe, "");

    const MenuRecord utf8{QStringLiteral("Café – Menü"), QStringLiteral("/home/ü/ico.png"), {}};
    // A round trip through encode and decode gives back non-ASCII text unchanged when it fits its
    // field.
    const MenuRecord back = kv::decodeRecord(kv::encodeRecord(utf8));
    EXPECT_EQ(back.FileTitle, utf8.FileTitle);
    EXPECT_EQ(back.FileName, utf8.FileName);
}

TEST(MenuRecord, HiddenMarkAndSeparator) {
    const struct {
        const char *text;
        bool hidden, separator;
    } cases[] = {
        {"/h", true, false},
        {"/H", true, false},
        {" / h ", true, false},
        {"/hx", false, false},
        {"", false, false},
        {"h", false, false},
        {"MenuLineSeparator", false, true},
        {"menulineseparator", false, true},
        {"  MenuLineSeparator  ", false, true},
        {"MenuBreaker", false, false},
        {"Menu Line Separator", false, false},
    };
    // The hidden mark matches "/h" in either case even with blanks around and between its
    // characters, but nothing after the h. The separator matches its word in any case with blanks
    // only around it, so "Menu Line Separator" is not one.
    for (const auto &c : cases) {
        EXPECT_EQ(kv::isHiddenMark(QString::fromUtf8(c.text)), c.hidden) << c.text;
        EXPECT_EQ(kv::isSeparator(QString::fromUtf8(c.text)), c.separator) << c.text;
    }
}

TEST(MenuRecord, CountRoundsToNearestHalvesToEven) {
    kvtest::ProgramFolder pf;
    const struct {
        int bytes, records;
    } cases[] = {{0, 0}, {284, 0}, {285, 0}, {286, 1}, {570, 1}, {855, 2}, {1425, 2}, {1440, 3}, {1710, 3}};
    // Every case rewrites the same file. The count is bytes / 570 rounded to nearest, with halves
    // to even: 285 is 0.5 and gives 0, 855 is 1.5 and gives 2, 1425 is 2.5 and gives 2, and 1440
    // is about 2.53 and gives 3.
    for (const auto &c : cases) {
        pf.write("Menus/BMENU001.MNU", QByteArray(c.bytes, ' '));
        EXPECT_EQ(kv::recordCount(pf.path("Menus/BMENU001.MNU")), c.records) << c.bytes << " bytes";
    }
    // A file that does not exist holds no records, and reading it gives an empty list instead of
    // failing.
    EXPECT_EQ(kv::recordCount(pf.path("Menus/BMENU009.MNU")), 0);
    EXPECT_TRUE(kv::readRecords(pf.path("Menus/BMENU009.MNU")).isEmpty());
}

TEST(MenuRecord, ReadsRecordsByNumberWhateverTheNameCase) {
    kvtest::ProgramFolder pf;
    // Two whole records and a part of a third that rounds up to a record.
    pf.write("Menus/bmenu001.btn",
             rawRecord("One", "i1", "c1") + rawRecord("Two", "i2", "c2") + QByteArray("Thr") + blanks(300));
    // The file was written in lower case but is opened by its upper-case name. Its 1443 bytes are
    // 2.53 records, so the count rounds to 3, and record 3 reads its missing bytes as blanks.
    const QString path = pf.path("Menus/BMENU001.BTN");
    ASSERT_EQ(kv::recordCount(path), 3);
    EXPECT_EQ(kv::readRecord(path, 2)->FileExe, "c2");
    EXPECT_EQ(kv::readRecord(path, 3)->FileTitle, "Thr");
    // Numbers run from 1 to the count, so 0 and 4 give no record.
    EXPECT_FALSE(kv::readRecord(path, 0).has_value());
    EXPECT_FALSE(kv::readRecord(path, 4).has_value());
    EXPECT_EQ(titles(kv::readRecords(path)), QStringList({"One", "Two", "Thr"}));
}

TEST(MenuRecord, WriteRecordChangesOneRecordAndExtendsWithBlankRecords) {
    kvtest::ProgramFolder pf;
    // Bytes that are not UTF-8 in record 2 must survive a write of record 1.
    const QByteArray foreign = rawRecord("Caf\xe9", "x", "y");
    pf.write("Menus/BMENU001.MNU", rawRecord("Old", "i", "") + foreign);
    const QString path = pf.path("Menus/BMENU001.MNU");

    ASSERT_TRUE(kv::writeRecord(path, 1, {"New", "icon", "/h"}));
    EXPECT_EQ(pf.read("Menus/BMENU001.MNU"), rawRecord("New", "icon", "/h") + foreign);

    // Writing past the end fills the gap with blank records: record 3 becomes 570 blanks and the
    // file becomes 4 × 570 bytes.
    ASSERT_TRUE(kv::writeRecord(path, 4, {"Four", "", ""}));
    const QByteArray bytes = pf.read("Menus/BMENU001.MNU");
    ASSERT_EQ(bytes.size(), 4 * 570);
    EXPECT_EQ(bytes.mid(2 * 570, 570), blanks(570));
    EXPECT_EQ(kv::readRecord(path, 4)->FileTitle, "Four");

    // Record numbers outside 1..MaxRecords are refused.
    EXPECT_FALSE(kv::writeRecord(path, 0, {}));
    EXPECT_FALSE(kv::writeRecord(path, kv::MaxRecords + 1, {}));
}

TEST(MenuRecord, InsertAndRemoveMoveTheRecordsBehind) {
    kvtest::ProgramFolder pf;
    const QString path = pf.path("Menus/BMENU001.MNU");
    const QVector<MenuRecord> abc = {{"A", "", ""}, {"B", "", ""}, {"C", "", ""}};
    const struct {
        bool insert;
        int n;
        bool ok;
        QStringList after;
    } cases[] = {
        {true, 1, true, {"X", "A", "B", "C"}}, {true, 3, true, {"A", "B", "X", "C"}},
        {true, 4, true, {"A", "B", "C", "X"}}, {true, 5, false, {"A", "B", "C"}},
        {true, 0, false, {"A", "B", "C"}},     {false, 1, true, {"B", "C"}},
        {false, 3, true, {"A", "B"}},          {false, 4, false, {"A", "B", "C"}},
        {false, 0, false, {"A", "B", "C"}},
    };
    // Each case starts again from A, B, C. Insertion takes 1 to count + 1 and moves later records
    // back; removal takes 1 to count. Out-of-range numbers return false and leave the records as
    // they were. Every outcome leaves a whole number of records.
    for (const auto &c : cases) {
        ASSERT_TRUE(kv::writeRecords(path, abc));
        const bool ok = c.insert ? kv::insertRecord(path, c.n, {"X", "", ""}) : kv::removeRecord(path, c.n);
        EXPECT_EQ(ok, c.ok) << (c.insert ? "insert " : "remove ") << c.n;
        EXPECT_EQ(titles(kv::readRecords(path)), c.after) << (c.insert ? "insert " : "remove ") << c.n;
        EXPECT_EQ(pf.read("Menus/BMENU001.MNU").size() % 570, 0);
    }
    // A missing file takes an insertion at 1 and nothing else.
    const QString fresh = pf.path("Menus/BMENU002.MNU");
    // With 0 records, only insertion at 1 (count + 1) is in range.
    EXPECT_FALSE(kv::removeRecord(fresh, 1));
    EXPECT_TRUE(kv::insertRecord(fresh, 1, {"Only", "", ""}));
    EXPECT_EQ(titles(kv::readRecords(fresh)), QStringList({"Only"}));
    // Removing the last record leaves an empty file, which holds none.
    EXPECT_TRUE(kv::removeRecord(fresh, 1));
    EXPECT_EQ(kv::recordCount(fresh), 0);
}

TEST(MenuRecord, AFailedWriteKeepsTheOriginalFile) {
    kvtest::ProgramFolder pf;
    const QString path = pf.path("Menus/BMENU001.MNU");
    const QByteArray original = rawRecord("A", "", "") + rawRecord("B", "", "");
    using Writer = std::function<bool()>;
    const std::pair<const char *, Writer> writers[] = {
        {"writeRecords",
         [&] {
             return kv::writeRecords(path, {{"X", "", ""}});
         }},
        {"writeRecord",
         [&] {
             return kv::writeRecord(path, 1, {"X", "", ""});
         }},
        {"insertRecord",
         [&] {
             return kv::insertRecord(path, 1, {"X", "", ""});
         }},
        {"removeRecord", [&] { return kv::removeRecord(path, 1); }},
    };
    // Each writer runs against a fresh copy of the original with one kind of file operation
    // failing. A failure must return false, leave the original bytes, and leave no other file in
    // Menus.
    for (fs::Op failing : {fs::Op::Write, fs::Op::Rename, fs::Op::Read}) {
        for (const auto &[name, write] : writers) {
            pf.write("Menus/BMENU001.MNU", original);
            // The lambda captures failing by reference; it is called only before clearFailureHook,
            // while failing still holds this pass's value.
            fs::setFailureHook([&](fs::Op op, const QString &) { return op == failing; });
            const bool ok = write();
            fs::clearFailureHook();
            if (failing == fs::Op::Read && std::string(name) == "writeRecords") {
                EXPECT_TRUE(ok); // writes the whole file without reading it
                continue;
            }
            EXPECT_FALSE(ok) << name << " with op " << int(failing);
            EXPECT_EQ(pf.read("Menus/BMENU001.MNU"), original) << name << " with op " << int(failing);
            EXPECT_EQ(menuFilesIn(pf.path("Menus")), QStringList({"BMENU001.MNU"})) << name;
        }
    }
}

TEST(MenuRecord, WritingUnderTheCanonicalNameLeavesOneFile) {
    kvtest::ProgramFolder pf;
    // An existing lower-case file is written through its upper-case name. Afterwards only the
    // upper-case name remains, and lookup by the old case still finds it.
    pf.write("Menus/bmenu001.btn", rawRecord("Old", "", ""));
    const QString path = pf.path("Menus/BMENU001.BTN");
    ASSERT_TRUE(kv::writeRecord(path, 1, {"New", "", ""}));
    EXPECT_EQ(menuFilesIn(pf.path("Menus")), QStringList({"BMENU001.BTN"}));
    EXPECT_EQ(kv::readRecord(pf.path("Menus/bmenu001.btn"), 1)->FileTitle, "New");
}

TEST(MenuFileSet, NamesAndNumbers) {
    // Names are BMENU plus a three-digit zero-padded number and the extension in upper case.
    // Numbers outside 1..999 have no name.
    EXPECT_EQ(kv::menuFileName(1, kv::MnuExt), "BMENU001.MNU");
    EXPECT_EQ(kv::menuFileName(12, QStringLiteral("btn")), "BMENU012.BTN");
    EXPECT_EQ(kv::menuFileName(999, kv::BtnExt), "BMENU999.BTN");
    // Past three digits there is no name: "BMENU1000.BTN" would sort
    // before "BMENU101.BTN", and a set's order is its names'.
    EXPECT_EQ(kv::menuFileName(1000, kv::BtnExt), QString());
    EXPECT_EQ(kv::menuFileName(0, kv::MnuExt), QString());

    const struct {
        const char *name;
        int number;
    } cases[] = {
        {"BMENU001.MNU", 1},  {"bmenu042.btn", 42}, {"BMENU999.BTN", 999}, {"BMENU01.MNU", 0},
        {"BMENU0012.MNU", 0}, {"BMENUa01.MNU", 0},  {"notes.mnu", 0},      {"/x/Menus/BMENU007.MNU", 7},
    };
    // A number counts only with exactly three digits after BMENU, in any case. A path is judged by
    // its last component, and any other name gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(kv::menuFileNumber(QString::fromUtf8(c.name)), c.number) << c.name;
}

TEST(MenuFileSet, ListsAKindInNameOrderIgnoringCase) {
    kvtest::ProgramFolder pf;
    for (const char *name : {"BMENU003.MNU", "bmenu001.mnu", "BMENU002.Mnu", "BMENU001.BTN", "BMENU001.mfd",
                             "BMENU001.MNUX", "foreign.mnu"})
        pf.write(QStringLiteral("Menus/") + name, "");
    // The directory named like a menu file must not be listed.
    QDir(pf.path("Menus")).mkdir("Temp.mnu");
    const QString menus = kv::G().MenusDir;
    // Listing keeps names whose extension matches the kind exactly, ignoring case, including names
    // without a BMENU number. It leaves out .BTN, .mfd and .MNUX, and sorts ignoring case.
    EXPECT_EQ(kv::menuFiles(menus, kv::MnuExt),
              QStringList({"bmenu001.mnu", "BMENU002.Mnu", "BMENU003.MNU", "foreign.mnu"}));
    EXPECT_EQ(kv::menuFiles(menus, QStringLiteral("btn")), QStringList({"BMENU001.BTN"}));
}

TEST(MenuFileSet, NextNumberNeverLandsOnAnExistingFile) {
    const struct {
        QStringList existing;
        int next;
    } cases[] = {
        {{}, 1},
        {{"BMENU001.MNU", "BMENU002.MNU"}, 3},
        {{"BMENU001.MNU", "BMENU003.MNU"}, 4}, // a gap: the count plus one would be 003
        {{"bmenu005.mnu"}, 6},
        {{"foreign.mnu"}, 1},
        {{"BMENU004.BTN"}, 1}, // another kind
    };
    // Each case gets a fresh folder. The next number is one past the highest of this kind, so with
    // 001 and 003 it is 4. Other kinds and unnumbered names do not count.
    for (const auto &c : cases) {
        kvtest::ProgramFolder pf;
        for (const QString &name : c.existing)
            pf.write("Menus/" + name, "");
        EXPECT_EQ(kv::nextMenuFileNumber(kv::G().MenusDir, kv::MnuExt), c.next)
            << c.existing.join(',').toStdString();
    }
}

TEST(MenuFileSet, AddedNamesFollowTheLastShownPassOverKeptNumbersAndStopAtTheLastNumber) {
    const struct {
        int count;
        QStringList shown, kept;
        std::optional<QStringList> names; // none: the set is written anew
    } cases[] = {
        {2, {}, {}, QStringList{"BMENU001.BTN", "BMENU002.BTN"}},
        {1, {"BMENU001.BTN", "bmenu004.btn"}, {}, QStringList{"BMENU005.BTN"}},
        {2, {"BMENU001.BTN"}, {"BMENU002.BTN", "BMENU009.BTN"}, QStringList{"BMENU003.BTN", "BMENU004.BTN"}},
        {1, {"BMENU002.BTN"}, {"BMENU999.BTN"}, QStringList{"BMENU003.BTN"}}, // a kept file shows nowhere
        {1, {"BMENU001.BTN", "BMENU999.BTN"}, {}, std::nullopt},
        {2, {"BMENU998.BTN"}, {}, std::nullopt},
        {1, {"BMENU001.BTN", "notes.btn"}, {}, std::nullopt}, // no number to follow
    };
    // New names continue after the highest number among the shown names and skip numbers held by
    // kept files. For example, after 001, with 002 kept, the next two names are 003 and 004. A
    // kept file's number is never the start point. There is no result when a name would pass 999
    // or a shown name has no number.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.join(u',').toStdString());
        EXPECT_EQ(kv::appendedMenuFileNames(c.count, kv::BtnExt, c.shown, c.kept), c.names);
    }
}

TEST(MenuFileSet, TheLimitsBoxSaysTheRoomLeftAsAFullMenusDoes) {
    EXPECT_EQ(kv::menuFileLimitMessage(kv::BtnExt),
              QStringLiteral("The toolbar holds at most 999 single buttons: no more can be added."));
    EXPECT_EQ(kv::menuFileLimitMessage(kv::BtnExt, 993),
              QStringLiteral("The toolbar has room for only 993 more single buttons: it holds at most 999 "
                             "single buttons, so none of them was added."));
    EXPECT_EQ(kv::menuFileLimitMessage(kv::MnuExt, 1),
              QStringLiteral("The toolbar has room for only 1 more menu button: it holds at most 999 menu "
                             "buttons, so none of them was added."));
    // The kept files' numbers are taken; a name without a number takes none.
    EXPECT_EQ(kv::menuFileRoom(kv::BtnExt, 6, {"BMENU500.BTN", "notes.btn", "BMENU002.MNU"}), 992);
    EXPECT_EQ(kv::menuFileRoom(kv::BtnExt, 999, {}), 0);
}

TEST(MenuFileSet, NewNamesPassOverKeptNumbersAndStopAtTheLastNumber) {
    const struct {
        int count;
        const char *ext;
        QStringList kept;
        std::optional<QStringList> names;
    } cases[] = {
        {0, "BTN", {}, QStringList{}},
        {3, "BTN", {"BMENU002.BTN"}, QStringList{"BMENU001.BTN", "BMENU003.BTN", "BMENU004.BTN"}},
        {2, "btn", {"bmenu001.btn", "BMENU002.MNU"}, QStringList{"BMENU002.BTN", "BMENU003.BTN"}},
        {2, "MNU", {"BMENU001.BTN", "notes.mnu"}, QStringList{"BMENU001.MNU", "BMENU002.MNU"}},
        {1000, "BTN", {}, std::nullopt},
        {999, "MNU", {"BMENU500.MNU"}, std::nullopt}, // the kept file holds one number
    };
    // A new set numbers from 001, skipping kept numbers of the same kind in any case. Zero names
    // give an empty list rather than none. A set that would need a number past 999 gives none.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.ext << " " << c.kept.join(u',').toStdString());
        const std::optional<QStringList> names =
            kv::newMenuFileNames(c.count, QString::fromLatin1(c.ext), c.kept);
        ASSERT_EQ(names.has_value(), c.names.has_value());
        if (names) {
            EXPECT_EQ(*names, *c.names);
        }
    }
    // The last number has its name.
    const std::optional<QStringList> all = kv::newMenuFileNames(999, kv::BtnExt, {});
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 999);
    EXPECT_EQ(all->back(), QStringLiteral("BMENU999.BTN"));
}
