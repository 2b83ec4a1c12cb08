/*
 * Checks the Korvane2 text helpers and ShowForms::SortText against tables of inputs and expected
 * results: cutting at a null and trimming, doubling and undoing ampersands, titles and icon keys
 * made from paths, the shell icon size and case-insensitive range sorting. Path tests first create
 * their files under a kvtest::ProgramFolder, because an existing file, a folder and a missing path
 * give different titles and keys.
 */
#include "app/Korvane2_text.h"
#include "app/Options.h"
#include "platform/Twips.h"
#include "tests/support/ProgramFolder.h"

#include <QCollator>
#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sys/stat.h>

// Everything from the first null on is dropped and then spaces are trimmed, so a leading null
// gives an empty string; tabs are kept.
TEST(TextHelpers, TrimAtNull) {
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("/home/u/Docs") + QChar(0) + QStringLiteral("garbage  "),
         QStringLiteral("/home/u/Docs")},
        {QStringLiteral("  padded  "), QStringLiteral("padded")},
        {QStringLiteral(" a ") + QChar(0) + QChar(0), QStringLiteral("a")},
        {QString(QChar(0)) + QStringLiteral("x"), QString()},
        {QStringLiteral("\ttab\t"), QStringLiteral("\ttab\t")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Korvane2::TrimAtNull(c.in), c.out);
}

TEST(TextHelpers, Ampersands) {
    const struct {
        const char *text, *escaped;
    } escapes[] = {{"Tom & Jerry && co", "Tom && Jerry &&&& co"}, {"none", "none"}, {"&", "&&"}, {"", ""}};
    for (const auto &c : escapes) {
        EXPECT_EQ(Korvane2::EscapeAmpersands(c.text), c.escaped);
        EXPECT_EQ(Korvane2::UnescapeAmpersands(c.escaped), c.text);
    }
    // Pairs are collapsed before line breaks are removed: "&\n&" gives "&&" rather than one
    // ampersand, and "&&&" leaves its odd ampersand in place.
    const struct {
        const char *caption, *title;
    } unescapes[] = {{"&&&&", "&&"}, {"&&&", "&&"}, {"&a", "&a"}, {"R&&D\nLab", "R&DLab"}, {"&\n&", "&&"}};
    for (const auto &c : unescapes)
        EXPECT_EQ(Korvane2::UnescapeAmpersands(c.caption), c.title) << c.caption;
}

// Each case writes its file first, since only existing files lose the endings this table lists;
// dotfiles and names without a dot stay whole.
TEST(TextHelpers, TitleFromPathOfExistingFiles) {
    kvtest::ProgramFolder pf;
    const struct {
        const char *file, *title;
    } cases[] = {
        {"index.html", "index"},  {"song.aiff", "song"},
        {"readme.txt", "readme"}, {"archive.tar.gz", "archive.tar.gz"},
        {"build.1.2", "build"},   {"notes.md", "notes.md"},
        {"page.HT", "page"},      {"Makefile", "Makefile"},
        {".vim", ".vim"},         {".bashrc", ".bashrc"},
    };
    for (const auto &c : cases) {
        pf.write(QStringLiteral("Docs/") + c.file, "x");
        EXPECT_EQ(Korvane2::TitleFromPath(pf.path(QStringLiteral("Docs/") + c.file)), c.title) << c.file;
    }
    // With option 10 set, the same existing file keeps its ending.
    Korvane2::SetOption(10, true);
    EXPECT_EQ(Korvane2::TitleFromPath(pf.path("Docs/readme.txt")), "readme.txt");
}

TEST(TextHelpers, TitleFromPathOfFoldersAndMissingPaths) {
    kvtest::ProgramFolder pf;
    QDir(pf.path()).mkpath("Old.bak");
    EXPECT_EQ(Korvane2::TitleFromPath(pf.path("Old.bak")), "Old.bak");
    // A folder with a further attribute loses its "extension" like a file.
    ::chmod(QFile::encodeName(pf.path("Old.bak")).constData(), 0555);
    EXPECT_EQ(Korvane2::TitleFromPath(pf.path("Old.bak")), "Old");
    ::chmod(QFile::encodeName(pf.path("Old.bak")).constData(), 0755);

    // A missing path gives its last component unchanged, and the root stays as it is.
    EXPECT_EQ(Korvane2::TitleFromPath("/no/such/Old/letter.doc"), "letter.doc");
    EXPECT_EQ(Korvane2::TitleFromPath("letter.doc"), "letter.doc");
    EXPECT_EQ(Korvane2::TitleFromPath("/"), "/");
}

// The title is the Name= value with a leading "Shortcut to " removed, and a slash inside the name
// stays; with option 10 set, a space is left in front.
TEST(TextHelpers, TitleFromPathUsesTheDesktopEntryName) {
    kvtest::ProgramFolder pf;
    pf.write("Apps/np.desktop", "[Desktop Entry]\nType=Application\nName=Shortcut to Notepad\nExec=gedit\n");
    pf.write("Apps/ac.desktop", "[Desktop Entry]\nType=Application\nName=AC/DC Player\nExec=x\n");
    EXPECT_EQ(Korvane2::TitleFromPath(pf.path("Apps/np.desktop")), "Notepad");
    EXPECT_EQ(Korvane2::TitleFromPath(pf.path("Apps/ac.desktop")), "AC/DC Player");
    Korvane2::SetOption(10, true);
    EXPECT_EQ(Korvane2::TitleFromPath(pf.path("Apps/np.desktop")), " Notepad");
}

// Letter.DOC and page.html key on their lower-cased ending, while the other files, the folder and
// the missing path key on their whole lower-cased path after spaces are trimmed; a.b/x gives
// "b/x", so the ending is taken after the last dot in the whole path.
TEST(TextHelpers, IconKey) {
    kvtest::ProgramFolder pf;
    for (const char *file :
         {"Docs/Letter.DOC", "bin/notepad.exe", "My.Files/a.txt", "a.b/x", "Docs/page.html", "Docs/run.LNK"})
        pf.write(file, "x");
    const QString root = pf.path().toLower();
    const struct {
        QString path, key;
    } cases[] = {
        {pf.path("Docs/Letter.DOC"), "doc"},
        {pf.path("Docs/page.html"), "html"},
        {pf.path("bin/notepad.exe"), root + "bin/notepad.exe"},
        {pf.path("Docs/run.LNK"), root + "docs/run.lnk"},
        {pf.path("My.Files/a.txt"), root + "my.files/a.txt"},
        {pf.path("a.b/x"), "b/x"},
        {pf.path("Docs"), root + "docs"},
        {"  " + pf.path("Docs/missing.txt") + " ", root + "docs/missing.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Korvane2::GetIconKey(c.path), c.key) << c.path.toStdString();
}

// GetShellIconSize returns the large icon size from the installed screen metrics.
TEST(TextHelpers, ShellIconSizeFollowsTheScreen) {
    platform::ScreenMetrics m;
    m.largeIconSizePx = 48;
    platform::setScreenMetrics(m);
    EXPECT_EQ(Korvane2::GetShellIconSize(), 48);
}

// Both bounds are inclusive indices: in ranged only indices 1 to 4 are sorted, and z and y stay in
// place.
TEST(SortText, SortsARangeIgnoringCase) {
    QStringList list{"b", "A", "c"};
    ShowForms::SortText(list, 0, 2);
    EXPECT_EQ(list, QStringList({"A", "b", "c"}));

    QStringList ranged{"z", "d", "C", "b", "A", "y"};
    ShowForms::SortText(ranged, 1, 4);
    EXPECT_EQ(ranged, QStringList({"z", "A", "b", "C", "d", "y"}));

    QStringList one{"only"};
    ShowForms::SortText(one, 0, 0);
    EXPECT_EQ(one, QStringList({"only"}));
}

// A fixed seed of 7 makes the random lists repeat; each sorted list is checked pair by pair
// against a case-insensitive collator for the current locale, and sorting copies of input and
// output proves no element was lost or duplicated.
TEST(SortText, AgreesWithTheLocaleOrderOnLongLists) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QRandomGenerator rng(7);
    for (int size : {2, 3, 17, 600}) {
        QStringList list;
        for (int i = 0; i < size; ++i) {
            QString s;
            for (int k = 0, n = 1 + rng.bounded(4); k < n; ++k)
                s += QChar(u"aBcDeé_ 1"[rng.bounded(9)]);
            list << s;
        }
        QStringList sorted = list;
        ShowForms::SortText(sorted, 0, int(sorted.size()) - 1);
        for (int i = 1; i < sorted.size(); ++i)
            ASSERT_LE(collator.compare(sorted[i - 1], sorted[i]), 0) << "size " << size << " at " << i;
        QStringList a = list, b = sorted;
        a.sort();
        b.sort();
        EXPECT_EQ(a, b) << "the same elements";
    }
}
