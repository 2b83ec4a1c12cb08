/*
 * Checks the byte layout that packArchive gives a list of named files, and the rules it and
 * nameProblem apply to names and contents before packing. Each entry is a 20-byte blank-padded
 * name, a 4-byte little-endian length that is one less than the data size, then the data itself.
 * The tests compare whole archives byte for byte and expect PackError for anything refused.
 */
#include "tools/iconpack/IconArchive.h"

#include <gtest/gtest.h>

using iconpack::ArchiveEntry;
using iconpack::packArchive;
using iconpack::PackError;

namespace {

QByteArray bytes(const char *data, int size) { return QByteArray(data, size); }

// "xy" has 2 bytes, so its length field is 1; "abc\r\n" has 5, so 4. The 20-character name fills
// its field with no padding, and entries follow each other with no gap.
TEST(IconArchive, LaysOutNamesLengthsAndOneByteMoreThanTheLength) {
    const QByteArray packed = packArchive({{"a.ico", "xy"}, {"LONGNAME_1234567.INI", "abc\r\n"}});
    const QByteArray expected = bytes("a.ico               "
                                      "\x01\x00\x00\x00"
                                      "xy"
                                      "LONGNAME_1234567.INI"
                                      "\x04\x00\x00\x00"
                                      "abc\r\n",
                                      20 + 4 + 2 + 20 + 4 + 5);
    EXPECT_EQ(packed, expected);
}

// 0x10203 bytes are stored with length 0x10202, which reads low byte first as 02 02 01 00.
TEST(IconArchive, LengthFieldIsLittleEndianForLargeFiles) {
    const QByteArray packed = packArchive({{"big.ico", QByteArray(0x10203, 'z')}});
    EXPECT_EQ(packed.mid(20, 4), bytes("\x02\x02\x01\x00", 4));
    EXPECT_EQ(packed.size(), 24 + 0x10203);
}

// Names are at most 20 bytes ("twenty-bytes-abc.ico" is exactly 20) and end in ".ico" or ".ini"
// after a non-empty stem. Separators, "..", outer blanks, wildcards, colons, control bytes and
// non-ASCII bytes are refused. nameProblem and packArchive must agree on each case.
TEST(IconArchive, NameRules) {
    struct Case {
        QByteArray name;
        bool accepted;
    };
    const Case cases[] = {
        {"W95MBX02.ICO", true},
        {"File Types.ini", true},
        {"twenty-bytes-abc.ico", true},
        {"twenty-one-bytes-.ico", false},
        {"", false},
        {"../x.ico", false},
        {"a/b.ico", false},
        {"a\\b.ico", false},
        {"a..b.ico", false},
        {" a.ico", false},
        {"a.ico ", false},
        {"noext", false},
        {"a.icon", false},
        {"a.ic", false},
        {".ico", false},
        {"a.i_o", false},
        {"a*.ico", false},
        {"a:b.ico", false},
        {QByteArray("a\x01.ico"), false},
        {QByteArray("\xc3\xa9.ico"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(iconpack::nameProblem(c.name).isEmpty(), c.accepted);
        if (c.accepted)
            EXPECT_NO_THROW(packArchive({{c.name, "xy"}}));
        else
            EXPECT_THROW(packArchive({{c.name, "xy"}}), PackError);
    }
}

// The two names differ only in case, so duplicates are matched case-insensitively. Each case
// checks that the message gives the reason and the offending entry's name, which is the last entry
// in every case.
TEST(IconArchive, RefusesWhatTheUnpackerCannotRestore) {
    struct Case {
        QList<ArchiveEntry> entries;
        const char *reason;
    };
    // A 1-byte file would need a length of 0, which ends the archive.
    const Case cases[] = {
        {{{"one.ico", "x"}}, "shorter than 2 bytes"},
        {{{"none.ico", ""}}, "shorter than 2 bytes"},
        {{{"Same.ico", "xy"}, {"sAME.ICO", "zz"}}, "twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            packArchive(c.entries);
            ADD_FAILURE() << "packed";
        } catch (const PackError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.entries.back().name))) << e.what();
        }
    }
}

} // namespace
