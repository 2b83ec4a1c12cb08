/*
 * Checks how parseFolderSpec splits a command either into a folder, a wildcard pattern and option
 * letters, or into a CSIDL_ special-folder name with options. It also checks how parseSpecialItem
 * splits off an item written after a backslash. Each table pairs an input with the fields expected
 * from it. Rows that are not specs check only the two flags. The last test ties
 * specialFolderNumber and parseFolderSpec to the shared platform::csidl::Names table.
 */
#include "app/FolderSpec.h"
#include "platform/SpecialFolderNames.h"

#include <gtest/gtest.h>

TEST(FolderSpec, ParsesEveryForm) {
    // The rows show the accepted forms. The pattern is the last path segment and may hold
    // wildcards; earlier segments may too. A trailing "/" with nothing after it gives empty
    // options. Blanks inside the options are dropped, so " x e " gives "xe". Blanks around the
    // command are trimmed. Options such as "zz", a second slash, a bare folder, a backslash item
    // or an empty special name make the whole command not a spec.
    const struct {
        const char *command;
        bool isSpec, isSpecial;
        const char *folder, *pattern, *special, *options;
    } cases[] = {
        {"/home/u/Docs/*.*", true, false, "/home/u/Docs", "*.*", "", ""},
        {"/home/u/Docs/*.txt/SU", true, false, "/home/u/Docs", "*.txt", "", "SU"},
        {"/home/u/my.dir/v1.2/*.p?f/ x e ", true, false, "/home/u/my.dir/v1.2", "*.p?f", "", "xe"},
        {"/home/u/a b/c/report??.doc/-", true, false, "/home/u/a b/c", "report??.doc", "", "-"},
        {"/home/u/Docs/*.*/", true, false, "/home/u/Docs", "*.*", "", ""},
        {"/*.*/_", true, false, "/", "*.*", "", "_"},
        {"/a/*/b/*.txt", true, false, "/a/*/b", "*.txt", "", ""},
        {"  /srv/*.log  ", true, false, "/srv", "*.log", "", ""},
        {"CSIDL_DESKTOP", true, true, "", "", "CSIDL_DESKTOP", ""},
        {"CSIDL_CONTROLS/X", true, true, "", "", "CSIDL_CONTROLS", "X"},
        {"csidl_printers/ s", true, true, "", "", "csidl_printers", "s"},
        // not specs
        {"/home/u/Docs", false, false, "", "", "", ""},
        {"/home/u/Docs/", false, false, "", "", "", ""},
        {"/home/u/Docs/*.txt/zz", false, false, "", "", "", ""},
        {"/home/u/Docs/*.txt/S/U", false, false, "", "", "", ""},
        {"*.txt", false, false, "", "", "", ""},
        {"https://example.com/search?q=x", false, false, "", "", "", ""},
        {"\"/usr/bin/grep\" -r foo*", false, false, "", "", "", ""},
        {"CSIDL_DESKTOP\\report.txt", false, false, "", "", "", ""},
        {"CSIDL_", false, false, "", "", "", ""},
        {"CSIDL_DESKTOP/ab", false, false, "", "", "", ""},
        {"", false, false, "", "", "", ""},
    };
    for (const auto &c : cases) {
        const kv::FolderSpec spec = kv::parseFolderSpec(QString::fromUtf8(c.command));
        SCOPED_TRACE(c.command);
        EXPECT_EQ(spec.isSpec, c.isSpec);
        EXPECT_EQ(spec.isSpecial, c.isSpecial);
        // For commands that are not specs the other fields are left unchecked.
        if (!c.isSpec)
            continue;
        EXPECT_EQ(spec.folder, c.folder);
        EXPECT_EQ(spec.pattern, c.pattern);
        EXPECT_EQ(spec.special, c.special);
        EXPECT_EQ(spec.options, c.options);
    }
}

TEST(FolderSpec, OptionLettersIgnoreCase) {
    // "uS" holds both U and S whatever case is asked for; X and E, letters accepted elsewhere, are
    // absent here.
    const kv::FolderSpec spec = kv::parseFolderSpec("/d/*.*/uS");
    EXPECT_TRUE(spec.has(u'U'));
    EXPECT_TRUE(spec.has(u's'));
    EXPECT_FALSE(spec.has(u'X'));
    EXPECT_FALSE(spec.has(u'E'));
}

TEST(FolderSpec, SpecialItemsSplitIntoFolderOptionsAndItem) {
    // The rows show the accepted forms. Blanks are trimmed around the name, the options and the
    // item. The first backslash splits off the item, which may itself hold backslashes or be
    // empty. An unknown name such as CSIDL_FOO still counts as special. A path or a URL that
    // merely contains CSIDL_ is not special.
    const struct {
        const char *command;
        bool isSpecial, hasItem;
        const char *special, *options, *item;
    } cases[] = {
        {"CSIDL_CONTROLS\\Display", true, true, "CSIDL_CONTROLS", "", "Display"},
        {" csidl_drives / u x \\ My Disk ", true, true, "csidl_drives", "ux", "My Disk"},
        {"CSIDL_PRINTERS\\", true, true, "CSIDL_PRINTERS", "", ""},
        {"CSIDL_DESKTOP\\a\\b", true, true, "CSIDL_DESKTOP", "", "a\\b"},
        {"CSIDL_RECENT/U", true, false, "CSIDL_RECENT", "U", ""},
        {"CSIDL_FOO", true, false, "CSIDL_FOO", "", ""},
        {"/home/u\\x", false, false, "", "", ""},
        {"http://example.org/CSIDL_X", false, false, "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const kv::SpecialItem it = kv::parseSpecialItem(QString::fromUtf8(c.command));
        EXPECT_EQ(it.isSpecial, c.isSpecial);
        EXPECT_EQ(it.hasItem, c.hasItem);
        EXPECT_EQ(it.special, c.special);
        EXPECT_EQ(it.options, c.options);
        EXPECT_EQ(it.item, c.item);
    }
    // Option letters before the backslash are matched ignoring case.
    EXPECT_TRUE(kv::parseSpecialItem("CSIDL_RECENT/xU\\a").has(u'u'));
    // Text after the backslash is the item, not options, so X is not found.
    EXPECT_FALSE(kv::parseSpecialItem("CSIDL_RECENT\\x").has(u'X'));
}

TEST(FolderSpec, SpecialFolderNumbersComeFromTheSharedTable) {
    for (const platform::csidl::Named &n : platform::csidl::Names) {
        const QString name = QString::fromLatin1(n.name);
        EXPECT_EQ(kv::specialFolderNumber(name), n.number) << n.name;
        // The same number must come back for the name lower-cased with blanks around it.
        EXPECT_EQ(kv::specialFolderNumber(" " + name.toLower() + " "), n.number) << n.name;
        EXPECT_EQ(kv::parseFolderSpec(name).special, name);
    }
    EXPECT_EQ(kv::specialFolderNumber("CSIDL_FOO"), std::nullopt);
    // A name with an item after it is not a bare special-folder name, so it has no number.
    EXPECT_EQ(kv::specialFolderNumber("CSIDL_DESKTOP\\x"), std::nullopt);
}
