#include "app/FolderSpec.h"

#include <gtest/gtest.h>

TEST(FolderSpec, ParsesEveryForm) {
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
        if (!c.isSpec)
            continue;
        EXPECT_EQ(spec.folder, c.folder);
        EXPECT_EQ(spec.pattern, c.pattern);
        EXPECT_EQ(spec.special, c.special);
        EXPECT_EQ(spec.options, c.options);
    }
}

TEST(FolderSpec, OptionLettersIgnoreCase) {
    const kv::FolderSpec spec = kv::parseFolderSpec("/d/*.*/uS");
    EXPECT_TRUE(spec.has(u'U'));
    EXPECT_TRUE(spec.has(u's'));
    EXPECT_FALSE(spec.has(u'X'));
    EXPECT_FALSE(spec.has(u'E'));
}
