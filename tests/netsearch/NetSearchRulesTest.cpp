// Net Search's rules without the window: the query's encoding, the address
// template, the engine list's format and the history file.
#include "netsearch/NetSearchRules.h"

#include "tests/support/XdgSandbox.h" // PrintTo for QString

#include <QFile>
#include <gtest/gtest.h>

using namespace kvnetsearch;

namespace kvnetsearch {
// Engines compare by name and address template so EXPECT_EQ can compare engine lists. Both this
// and PrintTo live in kvnetsearch so lookup finds them.
bool operator==(const Engine &a, const Engine &b) {
    return a.name == b.name && a.urlTemplate == b.urlTemplate;
}
// Lets gtest print an engine as {name | template} in failure messages.
void PrintTo(const Engine &e, std::ostream *os) {
    *os << '{' << e.name.toStdString() << " | " << e.urlTemplate.toStdString() << '}';
}
} // namespace kvnetsearch

namespace {

// Shared by the encoding and cleaning tables; for CleanQuery, "encoded" holds the cleaned text.
struct Encoding {
    const char *name;
    QString query;
    QString encoded;
};

// Letters, digits and "-.*" stay as they are and a space becomes "+". Every other printable ASCII
// character, underscore and tilde included, becomes % and two upper-case hex digits. Controls and
// DEL are escaped the same way, and anything beyond ASCII is written as its UTF-8 bytes, each
// escaped. Worked example: "A++ & 50%" gives A, %2B%2B, +, %26, +, 50, %25.
TEST(NetSearchRules, EncodingKeepsTheTableForPrintableAsciiAndEncodesEverythingElseAsUtf8) {
    const Encoding cases[] = {
        {"the worked example", QStringLiteral("A++ & 50%"), QStringLiteral("A%2B%2B+%26+50%25")},
        {"path and parameters", QStringLiteral("x/y?z=1"), QStringLiteral("x%2Fy%3Fz%3D1")},
        {"underscore and tilde", QStringLiteral("a_b~c"), QStringLiteral("a%5Fb%7Ec")},
        {"kept marks", QStringLiteral("-.*"), QStringLiteral("-.*")},
        {"letters and digits", QStringLiteral("Az09"), QStringLiteral("Az09")},
        {"codes 33 to 41", QStringLiteral("!\"#$%&'()"), QStringLiteral("%21%22%23%24%25%26%27%28%29")},
        {"codes 43, 44, 47", QStringLiteral("+,/"), QStringLiteral("%2B%2C%2F")},
        {"codes 58 to 64", QStringLiteral(":;<=>?@"), QStringLiteral("%3A%3B%3C%3D%3E%3F%40")},
        {"codes 91 to 96", QStringLiteral("[\\]^_`"), QStringLiteral("%5B%5C%5D%5E%5F%60")},
        {"codes 123 to 126", QStringLiteral("{|}~"), QStringLiteral("%7B%7C%7D%7E")},
        {"accented letter", QStringLiteral("caf\u00e9"), QStringLiteral("caf%C3%A9")},
        {"three-byte character", QStringLiteral("5\u20ac"), QStringLiteral("5%E2%82%AC")},
        {"beyond the basic plane", QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("%F0%9F%98%80")},
        {"tab and other controls", QStringLiteral("a\tb\x01\x7f"), QStringLiteral("a%09b%01%7F")},
        {"line break", QStringLiteral("a\nb"), QStringLiteral("a%0Ab")},
    };
    for (const Encoding &c : cases)
        EXPECT_EQ(EncodeQuery(c.query), c.encoded) << c.name;
}

// CR and LF are removed wherever they stand, so "red\r\nfox" joins into "redfox" with no space.
// Only spaces are trimmed from the ends; tabs stay. A query of blanks and breaks alone becomes
// empty.
TEST(NetSearchRules, CleanQueryDropsLineBreaksAndTrimsBlanksOnly) {
    const Encoding cases[] = {
        {"pasted lines", QStringLiteral("  red\r\nfox\n"), QStringLiteral("redfox")},
        {"blanks trimmed", QStringLiteral("   a b   "), QStringLiteral("a b")},
        {"a tab stays", QStringLiteral("\ta\t"), QStringLiteral("\ta\t")},
        {"only blanks and breaks", QStringLiteral(" \r\n \n"), QString()},
    };
    for (const Encoding &c : cases)
        EXPECT_EQ(CleanQuery(c.query), c.encoded) << c.name;
}

TEST(NetSearchRules, AddressTakesTheTextAroundTheFirstBracketsOfAWebTemplate) {
    struct Case {
        QString urlTemplate;
        std::optional<QString> address; // for the encoded query "a+b"
    } cases[] = {
        {QStringLiteral("http://e.test/s?q=[term]&n=1"), QStringLiteral("http://e.test/s?q=a+b&n=1")},
        {QStringLiteral("HTTPS://e.test/[q]"), QStringLiteral("HTTPS://e.test/a+b")},
        {QStringLiteral("https://e.test/[a]b]c[d]"), QStringLiteral("https://e.test/a+bb]c[d]")},
        {QStringLiteral("https://e.test/[]"), QStringLiteral("https://e.test/a+b")},
        // No web address before the query: nothing may start elsewhere.
        {QStringLiteral("file:///etc/[q]"), std::nullopt},
        {QStringLiteral("ftp://e.test/[q]"), std::nullopt},
        {QStringLiteral("[q]"), std::nullopt},
        {QStringLiteral("  http://e.test/[q]"), std::nullopt},
        // Brackets missing or in the wrong order.
        {QStringLiteral("https://e.test/]x[q]"), std::nullopt},
        {QStringLiteral("https://e.test/?q="), std::nullopt},
        {QStringLiteral("https://e.test/[q"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchAddress(c.urlTemplate, QStringLiteral("a+b")), c.address)
            << c.urlTemplate.toStdString();
}

// Each line is trimmed and its key read in any letter case; a value keeps its inner leading blanks
// ("  Spaced Out"). The line after a NAME is that engine's address line whatever it holds: E2
// takes "NAME=E3", which is not a URL line, so E2's address is empty and E3 is lost. A URL with no
// name before it, the comment, the section header and blank lines are skipped. The last name, with
// no line after it, gets an empty address.
TEST(NetSearchRules, EngineListPairsEachNameWithTheLineAfterIt) {
    const QByteArray text = "; engines\r\n"
                            "[Engines]\r\n"
                            "name=E1\r\n"
                            "url=http://a/[q]\r\n"
                            "NAME=E2\r\n"
                            "NAME=E3\r\n"          // consumed as E2's address line
                            "URL=http://c/[q]\r\n" // follows no name: skipped
                            "\r\n"
                            "   NAME=  Spaced Out  \r\n"
                            "  Url=https://Case.Kept/[Q]  \n"
                            "NAME=E4\r\n";
    const QList<Engine> expected = {
        {QStringLiteral("E1"), QStringLiteral("http://a/[q]")},
        {QStringLiteral("E2"), QString()},
        {QStringLiteral("  Spaced Out"), QStringLiteral("https://Case.Kept/[Q]")},
        {QStringLiteral("E4"), QString()},
    };
    EXPECT_EQ(ParseEngines(text), expected);
}

// Bytes that are not valid UTF-8 are read as Latin-1 (0xFC gives ü), while valid UTF-8 (C3 BC) is
// still read as UTF-8.
TEST(NetSearchRules, EngineListInALegacyCodePageIsReadAsLatin1) {
    const QList<Engine> engines = ParseEngines("NAME=Suchmaschine f\xfcr alle\r\nURL=https://s.test/[q]\r\n");
    ASSERT_EQ(engines.size(), 1);
    EXPECT_EQ(engines[0].name, QStringLiteral("Suchmaschine f\u00fcr alle"));
    EXPECT_EQ(ParseEngines("NAME=F\xc3\xbcr\nURL=https://s.test/[q]\n").value(0).name,
              QStringLiteral("F\u00fcr"));
}

TEST(NetSearchRules, HistoryKeepsTheLastTenLinesEmptyOnesIncluded) {
    QByteArray twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += (i == 5 ? QByteArray() : "query " + QByteArray::number(i)) + "\r\n";
    QStringList expected;
    for (int i = 3; i <= 12; ++i)
        expected << (i == 5 ? QString() : QStringLiteral("query %1").arg(i));
    EXPECT_EQ(ParseHistory(twelve), expected);
    // A last line without a line break still counts, and empty input gives an empty list.
    EXPECT_EQ(ParseHistory("a\nb"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(ParseHistory("").isEmpty());
}

// HistoryText writes UTF-8 with CR LF after every query, the last included, and ParseHistory reads
// its own output back unchanged.
TEST(NetSearchRules, HistoryFileIsOneQueryPerLineOldestFirstWithCrLf) {
    const QStringList history = {QStringLiteral("old"), QStringLiteral("caf\u00e9 au lait"),
                                 QStringLiteral("new")};
    EXPECT_EQ(HistoryText(history), QByteArray("old\r\ncaf\xc3\xa9 au lait\r\nnew\r\n"));
    EXPECT_EQ(ParseHistory(HistoryText(history)), history);
}

// MergeHistory keeps the stored order and appends each added query the file doesn't already hold,
// comparing with letter case. It then keeps the last ten: 9 stored plus 2 added make 11, so "1"
// goes.
TEST(NetSearchRules, AWindowsQueriesGoAfterTheFilesWithoutDoublesAndTheTenNewestStay) {
    const auto words = [](const char *text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); };
    const struct {
        const char *what, *stored, *added, *merged;
    } cases[] = {
        {"no file", "", "a b", "a b"},
        {"after the file's, in order", "x y", "a b", "x y a b"},
        {"one the file holds stays where it is", "x a", "a b", "x a b"},
        {"letter case counts", "abc", "ABC", "abc ABC"},
        {"the oldest go past ten", "1 2 3 4 5 6 7 8 9", "a b", "2 3 4 5 6 7 8 9 a b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MergeHistory(words(c.stored), words(c.added)), words(c.merged)) << c.what;
}

// KV_SHIPPED_ENGINES is the build's path to the shipped list. It must have at least three engines,
// each with a name and an https template that SearchAddress turns into an address holding the
// query.
TEST(NetSearchRules, ShippedEngineListOffersWorkingSecureEngines) {
    QFile shipped(QStringLiteral(KV_SHIPPED_ENGINES));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly))
        << "the build did not put anetsrch.org into the program folder";
    const QByteArray text = shipped.readAll();
    // Equal counts mean every LF has a CR before it.
    EXPECT_EQ(text.count("\r\n"), text.count('\n')) << "lines must end in CR LF";
    const QList<Engine> engines = ParseEngines(text);
    ASSERT_GE(engines.size(), 3);
    for (const Engine &e : engines) {
        EXPECT_FALSE(e.name.trimmed().isEmpty());
        EXPECT_TRUE(e.urlTemplate.startsWith(QStringLiteral("https://"))) << e.name.toStdString();
        const auto address = SearchAddress(e.urlTemplate, QStringLiteral("red+fox"));
        ASSERT_TRUE(address) << e.name.toStdString();
        EXPECT_TRUE(address->contains(QStringLiteral("red+fox"))) << address->toStdString();
    }
}

} // namespace
