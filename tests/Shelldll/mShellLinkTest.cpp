// Link files and special folders, straight from the library's own code.
#include "Shelldll/mShellLink.h"
#include "Shelldll/KvShellAbi.h"
#include "platform/CommandLineWords.h"
#include "platform/DesktopEntryExec.h"
#include "platform/DesktopEntryFile.h"
#include "tests/Shelldll/TempHome.h"
#include "tests/support/OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using mShellLink::LinkData;

namespace {

// LongTarget is 5 + 300 + 4 = 309 characters, past 255, and one case uses it for three fields at
// once, so a field cut at a fixed length shows up as a mismatch.
const QString LongTarget = QStringLiteral("/opt/") + QString(300, u'x') + QStringLiteral("/run");

} // namespace

// Each case is saved and loaded back, and every one of the seven LinkData fields must come back
// equal; the "virtual folder" case leaves every file field empty and sets only Location, so a
// folder link must round-trip without any target.
TEST(ShellLinkFile, RoundTripsEveryField) {
    kvtest::TempHome t;
    struct Case {
        const char *what;
        LinkData link;
    };
    const Case cases[] = {
        {"plain", {"/usr/bin/korvane", "/opt/korvane", "", "", 0, 1, ""}},
        {"spaces and quotes",
         {"/opt/My Apps/run \"it\"", "/opt/My Apps", "--title \"Hello World\" -v", "/opt/My Apps/i.ico", 3, 7,
          ""}},
        {"percent", {"/tmp/100%/go", "/tmp/100%", "50% %f %%", "", 0, 3, ""}},
        {"non-ASCII", {"/home/zoë/Programme/Übung €", "/home/zoë", "naïve", "/home/zoë/ë.png", 1, 5, ""}},
        {"shell characters", {"/opt/a$b`c\\d;e|f&g", "/tmp/$HOME", "'x' #y (z) <w>", "", 0, 0, ""}},
        {"blanks at the ends", {" /opt/lead", "/opt/tab\there ", "", "", 0, 1, ""}},
        {"beyond 255 characters", {LongTarget, LongTarget, "", LongTarget, 0, 1, ""}},
        {"arguments in their own spelling",
         {"/usr/bin/env", "", "A=1 B=\"x y\"  \"dq\" 'sq' \\b", "", 0, 1, ""}},
        {"virtual folder", {"", "", "", "", 0, 1, "trash:///"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses one file name, so each save has to replace the whole previous content;
        // a field left over from an earlier case would show up as a mismatch here.
        const QString file = t.path(QStringLiteral("Korvane.lnk"));
        // ASSERT ends the whole test at the first failed save or load, because comparing fields of
        // an empty optional would be meaningless.
        ASSERT_TRUE(mShellLink::saveLink(file, c.link));
        const std::optional<LinkData> back = mShellLink::loadLink(file);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->Target, c.link.Target);
        EXPECT_EQ(back->WorkDir, c.link.WorkDir);
        EXPECT_EQ(back->Arguments, c.link.Arguments);
        EXPECT_EQ(back->IconFile, c.link.IconFile);
        EXPECT_EQ(back->IconIndex, c.link.IconIndex);
        EXPECT_EQ(back->ShowCmd, c.link.ShowCmd);
        EXPECT_EQ(back->Location, c.link.Location);
    }
}

TEST(ShellLinkFile, EveryControlCharacterReadsBackToItself) {
    kvtest::TempHome t;
    const QString file = t.path(QStringLiteral("Korvane.lnk"));
    // Code points 1 through 31 are covered, 31 iterations; 0 is left out of the loop.
    for (char16_t byte = 1; byte < 32; ++byte) {
        SCOPED_TRACE(int(byte));
        const QString c(QChar{byte});
        // At either end, where readers trim, and inside.
        LinkData link{c + QStringLiteral("/opt/a") + c + QStringLiteral("b") + c,
                      c + QStringLiteral("/w") + c,
                      c + QStringLiteral("x") + c + QStringLiteral(" y") + c,
                      c + QStringLiteral("i.png") + c,
                      2,
                      1,
                      ""};
        ASSERT_TRUE(mShellLink::saveLink(file, link));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The uchar cast matters: with a signed char, the bytes of multibyte UTF-8 (128 and up)
        // would read as negative and fail the check. Newline is the only byte below 32 allowed, so
        // every other control character, tab included, has to be written escaped.
        for (char b : bytes)
            ASSERT_TRUE(b == '\n' || uchar(b) >= 32) << "a raw control character in the entry";
        const std::optional<LinkData> back = mShellLink::loadLink(file);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->Target, link.Target);
        EXPECT_EQ(back->WorkDir, link.WorkDir);
        EXPECT_EQ(back->Arguments, link.Arguments);
        EXPECT_EQ(back->IconFile, link.IconFile);
        // The program's own reader of desktop entries reads the same.
        const QHash<QString, QString> entry = platform::desktopentry::parse(bytes, {});
        EXPECT_EQ(entry.value(QStringLiteral("Path")), link.WorkDir);
        EXPECT_EQ(entry.value(QStringLiteral("Icon")), link.IconFile);

        // value_or(LinkData{}) turns a failed load into a default LinkData, so a failure shows as
        // a mismatch instead of an exception from value().
        LinkData place{"", "", "", "", 0, 1, c + QStringLiteral("trash:///") + c};
        ASSERT_TRUE(mShellLink::saveLink(file, place));
        EXPECT_EQ(mShellLink::loadLink(file).value_or(LinkData{}).Location, place.Location);
    }
}

TEST(ShellLinkFile, WritesADesktopEntryOthersCanRead) {
    LinkData link;
    link.Target = QStringLiteral("/opt/My App/run \"x\" $HOME 100%");
    link.Arguments = QStringLiteral("--name \"A B\"");
    link.WorkDir = QStringLiteral("/opt/My App");
    // value() throws if no entry was made, so every call of this kind counts on a link that has a
    // target or a location.
    const QByteArray entry = mShellLink::toDesktopEntry(link, QStringLiteral("Korvane")).value();
    // Quoted as Exec requires, then the key file's own escape doubles the
    // backslashes.
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=Korvane\n")) << entry.constData();
    // Worked trace for the target: it has blanks, so it is wrapped in double quotes; inside, "
    // becomes \" and $ becomes \$, and % is doubled to %%. The key-file escape then doubles each
    // backslash, giving \\" and \\$ in the file, which is \\\\\" and \\\\$ in this C++ literal.
    // The arguments appear as written after the quoted target.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My App/run \\\\\"x\\\\\" \\\\$HOME 100%%\" --name \"A B\"\n"))
        << entry.constData();
    EXPECT_TRUE(entry.contains("\nPath=/opt/My App\n")) << entry.constData();
    // With IconFile empty, no Icon key is written at all, not even an empty one.
    EXPECT_FALSE(entry.contains("Icon=")) << entry.constData();

    // A tab is escaped: a raw control character makes the entry invalid.
    link.WorkDir = QStringLiteral("/opt/tab\there");
    const QByteArray tabbed = mShellLink::toDesktopEntry(link, QStringLiteral("Korvane")).value();
    // In the file the tab is the two characters backslash and t.
    EXPECT_TRUE(tabbed.contains("\nPath=/opt/tab\\there\n")) << tabbed.constData();
    EXPECT_FALSE(tabbed.contains('\t')) << tabbed.constData();

    // A LinkData with only Location set becomes a Type=Link entry with a URL key and no Exec line.
    LinkData folder;
    folder.Location = QStringLiteral("computer:///");
    const QByteArray link2 = mShellLink::toDesktopEntry(folder, QStringLiteral("Computer")).value();
    EXPECT_TRUE(link2.contains("\nType=Link\n"));
    EXPECT_TRUE(link2.contains("\nURL=computer:///\n"));
    EXPECT_FALSE(link2.contains("Exec="));

    // A default LinkData, with neither a target nor a location, gives no entry.
    EXPECT_FALSE(mShellLink::toDesktopEntry(LinkData{}, QStringLiteral("x")).has_value());
}

TEST(ShellLinkFile, QuotesExecArguments) {
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/plain", "/usr/bin/plain"}, {"", "\"\""},
        {"with space", "\"with space\""},     {"a\"b", "\"a\\\"b\""},
        {"$x`y\\z", "\"\\$x\\`y\\\\z\""},     {"50%", "50%%"},
        {"50% off", "\"50%% off\""},          {"it's", "\"it's\""},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        const QString quoted = mShellLink::quoteExecArgument(QString::fromUtf8(in));
        EXPECT_EQ(quoted, QString::fromUtf8(out));
        EXPECT_EQ(mShellLink::parseExec(quoted), QStringList{QString::fromUtf8(in)});
    }
}

// A shortcut's own arguments go into the Exec of the entry it leads to as
// fields of their own, in front of the field that holds the file code,
// else at the end (before a comment, never joined to a last field that
// ends in an escaped blank); nothing else of Exec changes, and the one
// Exec reader gives them back as written.
TEST(ShellLinkFile, AShortcutsArgumentsGoInFrontOfTheFilesAsWritten) {
    // Worked quoting of the own arguments: "arg one" is quoted for its blank, 100% becomes 100%%,
    // and a"b$c becomes "a\"b\$c"; --new-window and docs/notes.txt stay bare.
    const QStringList own{"--new-window", "arg one", "100%", "docs/notes.txt", "a\"b$c"};
    const QString quoted = R"(--new-window "arg one" 100%% docs/notes.txt "a\"b\$c")";
    const struct {
        QString exec, withArguments;
    } cases[] = {
        {"prog --entryarg %F", "prog --entryarg " + quoted + " %F"},
        {"prog %f --last", "prog " + quoted + " %f --last"},
        {"prog --url=%U", "prog " + quoted + " --url=%U"},
        {"\"/opt/my prog\" 'single %u' x", "\"/opt/my prog\" " + quoted + " 'single %u' x"},
        {"\"/opt/%%F prog\" %u", "\"/opt/%%F prog\" " + quoted + " %u"},
        {"prog a\\ %F", "prog " + quoted + " a\\ %F"},
        {"prog --name %c --icon %i ", "prog --name %c --icon %i " + quoted},
        {"prog", "prog " + quoted},
        {"prog --x #a comment", "prog --x " + quoted + " #a comment"},
        {"prog #a\n--after", "prog #a\n--after " + quoted},
        {"prog a\\ ", "prog a\\  " + quoted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        const QString exec = platform::desktopentry::execWithArguments(c.exec, own);
        EXPECT_EQ(exec, c.withArguments);
        const QStringList fields = platform::desktopentry::execFields(exec).value_or(QStringList());
        const QStringList before = platform::desktopentry::execFields(c.exec).value_or(QStringList());
        // The field count must grow by exactly the number of own arguments, and they must sit
        // together in their own order. No Exec here contains --new-window, so indexOf finds the
        // inserted copy.
        EXPECT_EQ(fields.size(), before.size() + own.size());
        EXPECT_TRUE(fields.mid(fields.indexOf(own.front()), own.size()) == own);
    }
    // An empty argument list leaves Exec unchanged; not even a trailing blank is added.
    EXPECT_EQ(platform::desktopentry::execWithArguments("prog %F", {}), "prog %F");
}

// The hand-written entry has a comment line before the group, a Version key, a localized Name[de]
// and a later action group with its own Exec. Only the main group's Exec is used, and its %u field
// is left out of Arguments. With no Path key, WorkDir stays empty, and ShowCmd comes back as 1.
TEST(ShellLinkFile, ReadsForeignDesktopEntries) {
    const QByteArray entry =
        "# written by hand\n[Desktop Entry]\nVersion=1.0\nType=Application\nName=Fox\n"
        "Exec=firefox --new-window %u\nName[de]=Fuchs\nIcon=firefox\n\n[Desktop Action x]\n"
        "Exec=other\n";
    const std::optional<LinkData> link = mShellLink::fromDesktopEntry(entry);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->Target, QStringLiteral("firefox"));
    EXPECT_EQ(link->Arguments, QStringLiteral("--new-window"));
    EXPECT_EQ(link->IconFile, QStringLiteral("firefox"));
    EXPECT_EQ(link->WorkDir, QString());
    EXPECT_EQ(link->ShowCmd, 1);
}

TEST(ShellLinkFile, ExecEditedByAnotherProgramWinsOverTheKeptArguments) {
    LinkData link;
    link.Target = QStringLiteral("/usr/bin/env");
    link.Arguments = QStringLiteral("B=\"x y\"");
    QByteArray entry = mShellLink::toDesktopEntry(link, QStringLiteral("x")).value();
    // The arrow operator dereferences the optional without a check, so this line counts on the
    // entry parsing.
    ASSERT_EQ(mShellLink::fromDesktopEntry(entry)->Arguments, link.Arguments);
    entry.replace("\"B=x y\"", "C=z");
    EXPECT_EQ(mShellLink::fromDesktopEntry(entry)->Arguments, QStringLiteral("C=z"));
}

TEST(ShellLinkFile, RefusesWhatIsNoLink) {
    // The binary case passes an explicit length of 20 because its embedded zero bytes would
    // otherwise end the C string early.
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"truncated before Exec", "[Desktop Entry]\nType=Application\nName=Kor"},
        {"cut inside the group header", "[Desktop En"},
        {"no group", "Type=Application\nExec=/bin/true\n"},
        {"another type", "[Desktop Entry]\nType=Directory\nName=x\n"},
        {"empty Exec", "[Desktop Entry]\nType=Application\nName=x\nExec=\n"},
        {"broken quoting", "[Desktop Entry]\nType=Application\nName=x\nExec=\"/bin/unclosed\n"},
        {"link without URL", "[Desktop Entry]\nType=Link\nName=x\n"},
        {"a shell link of the other platform",
         QByteArray("L\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0F", 20)},
        {"not UTF-8", "[Desktop Entry]\nType=Application\nName=x\nExec=/opt/\xff\xfe\n"},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(mShellLink::fromDesktopEntry(bytes).has_value());
    }
}

TEST(ShellLinkFile, JoinedArgumentsSplitBackToThemselves) {
    // A word with a blank is quoted, and an empty word becomes "" so it still counts as a word.
    // Every list, the empty list and a tab included, must split back to itself through
    // splitCommandLine.
    EXPECT_EQ(mShellLink::joinArguments({"a", "b c", ""}), QStringLiteral("a \"b c\" \"\""));
    const QList<QStringList> cases = {{"a", "b c", ""}, {"tab\there"}, {}, {"/usr/bin/x", "--flag=1"}};
    for (const QStringList &words : cases)
        EXPECT_EQ(platform::splitCommandLine(mShellLink::joinArguments(words)), words)
            << words.join(u'|').toStdString();
}

TEST(SpecialFolders, MapsEveryNumberToItsLinuxFolder) {
    kvtest::TempHome t;
    // The written user-dirs.dirs has a $HOME-relative desktop, an absolute documents path with
    // escaped quotes, and a relative templates entry. The expected results show $HOME expanded,
    // the \" unescaped, and the relative entry replaced by its default.
    t.write(QStringLiteral(".config/user-dirs.dirs"),
            "# xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
            "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\nXDG_TEMPLATES_DIR=relative/not/allowed\n");
    const QString h = t.home(), cfg = t.config(), data = h + QStringLiteral("/.local/share");
    // Numbers 0 and 16, and also 2 and 11, share a folder. Several numbers, including -1 and 99,
    // give nullopt, meaning no folder.
    const std::pair<int, std::optional<QString>> cases[] = {
        {0, h + "/Schreibtisch"},
        {16, h + "/Schreibtisch"},
        {5, QStringLiteral("/data/My \"Docs\"")},
        {21, h + "/Templates"}, // a malformed entry falls back to the default
        {2, data + "/applications"},
        {11, data + "/applications"},
        {22, QStringLiteral("/usr/share/applications")},
        {23, QStringLiteral("/usr/share/applications")},
        {7, cfg + "/autostart"},
        {24, QStringLiteral("/etc/xdg/autostart")},
        {8, data + "/recent"},
        {20, data + "/fonts"},
        {26, cfg},
        {6, data + "/favorites"},
        {9, data + "/sendto"},
        {19, data + "/nethood"},
        {27, data + "/printhood"},
        {3, std::nullopt},
        {4, std::nullopt},
        {10, std::nullopt},
        {17, std::nullopt},
        {18, std::nullopt},
        {25, std::nullopt},
        {1, std::nullopt},
        {12, std::nullopt},
        {-1, std::nullopt},
        {99, std::nullopt},
    };
    for (const auto &[csidl, path] : cases) {
        SCOPED_TRACE(csidl);
        EXPECT_EQ(mShellLink::specialFolderPath(csidl), path);
    }
    // The autostart folder is there once asked for: the start-up link goes in.
    EXPECT_TRUE(QFileInfo(cfg + "/autostart").isDir());
}

TEST(SpecialFolders, FollowsTheBaseDirectoriesAndTheirDefaults) {
    kvtest::TempHome t;
    const QString h = t.home();
    // Without user-dirs.dirs the desktop is ~/Desktop and documents ~.
    EXPECT_EQ(mShellLink::specialFolderPath(0), h + "/Desktop");
    EXPECT_EQ(mShellLink::specialFolderPath(5), h);

    // XDG_DATA_HOME moves every data folder under h/data. The relative first entry of
    // XDG_CONFIG_DIRS is skipped, so autostart comes from /etc/site-xdg.
    qputenv("XDG_DATA_HOME", QFile::encodeName(h + "/data"));
    qputenv("XDG_CONFIG_DIRS", "relative:/etc/site-xdg:/etc/xdg");
    t.write(QStringLiteral("data/RecentDocuments/a.desktop"), "x");
    EXPECT_EQ(mShellLink::specialFolderPath(2), h + "/data/applications");
    // Because data/RecentDocuments now exists, it is returned instead of the data/recent expected
    // in the test above, where no such folder existed.
    EXPECT_EQ(mShellLink::specialFolderPath(8), h + "/data/RecentDocuments");
    EXPECT_EQ(mShellLink::specialFolderPath(24), QStringLiteral("/etc/site-xdg/autostart"));

    // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
    qputenv("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ(mShellLink::specialFolderPath(26), h + "/.config");
}

// Three links are set up: Korvane.desktop points to a regular file, other/Korvane.desktop points
// to a pipe, and Other.lnk points to the same pipe.
TEST(ShellLinkFile, TheStartUpEntryIsWrittenThroughALinkAShortcutReplacesOne) {
    kvtest::TempHome t;
    const QString file = t.path(QStringLiteral("real.desktop")), pipe = t.path(QStringLiteral("pipe"));
    t.write(QStringLiteral("real.desktop"), "old");
    kvtest::makePipe(pipe);
    QDir().mkpath(t.path(QStringLiteral("other")));
    // The start-up entry is the user's: a link there is their set-up.
    const QString toFile = t.path(QStringLiteral("Korvane.desktop")),
                  toPipe = t.path(QStringLiteral("other/Korvane.desktop")),
                  shortcut = t.path(QStringLiteral("Other.lnk"));
    ASSERT_TRUE(QFile::link(file, toFile));
    ASSERT_TRUE(QFile::link(pipe, toPipe));
    ASSERT_TRUE(QFile::link(pipe, shortcut));
    const LinkData link{"/usr/bin/korvane", "/opt/korvane", "", "", 0, 1, ""};
    // The pipe's standing is taken once here and checked after both later saves, so neither of
    // them may turn it into a file.
    const kvtest::Standing before = kvtest::standing(pipe);

    // The save goes through the link: Korvane.desktop stays a symlink, and real.desktop now holds
    // the new link.
    ASSERT_TRUE(mShellLink::saveLink(toFile, link));
    EXPECT_TRUE(QFileInfo(toFile).isSymLink());
    EXPECT_EQ(mShellLink::loadLink(file).value_or(LinkData{}).Target, link.Target);
    // Through the link to the pipe, the save fails.
    EXPECT_FALSE(mShellLink::saveLink(toPipe, link));
    EXPECT_TRUE(kvtest::standing(pipe) == before) << "the pipe became a file";
    // A shortcut Korvane makes is its own file: the link is replaced.
    ASSERT_TRUE(mShellLink::saveLink(shortcut, link));
    EXPECT_FALSE(QFileInfo(shortcut).isSymLink());
    EXPECT_EQ(mShellLink::loadLink(shortcut).value_or(LinkData{}).Target, link.Target);
    EXPECT_TRUE(kvtest::standing(pipe) == before) << "the pipe became a file";
}

// The store path is a symlink to a socket. The write must fail, the socket must be unchanged, and
// the store must still be a symlink afterwards.
TEST(RegistrationStore, IsNeverWrittenOverASocket) {
    kvtest::TempHome t;
    QDir().mkpath(kvcom::registrationFolder());
    const QString socket = t.path(QStringLiteral("socket"));
    kvtest::makeSocket(socket);
    ASSERT_TRUE(QFile::link(socket, kvcom::registrationStorePath()));
    const kvtest::Standing before = kvtest::standing(socket);
    kvcom::ClassRegistration r;
    r.Clsid = *kvcom::parseGuid(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    r.InprocServer = QStringLiteral("/opt/other.so");
    EXPECT_FALSE(kvcom::writeRegistration(r));
    EXPECT_TRUE(kvtest::standing(socket) == before) << "the socket became a file";
    EXPECT_TRUE(QFileInfo(kvcom::registrationStorePath()).isSymLink());
}

TEST(RegistrationStore, AStoreThatCannotBeReadIsNeitherWaitedForNorReplaced) {
    // A pipe would hold the start for good, a device feed it without end,
    // a file far larger than any store fill the memory: none is read. The
    // lookup takes it as empty, a registration fails and leaves it as it
    // was, and standard error hears of it once.
    const QByteArray old = kvcom::toString(KVShell::CLSID_dShellLink)
                               .toUtf8()
                               .prepend('[')
                               .append("]\nInprocServer=/opt/old.so\n");
    enum class Kind { Pipe, LinkToDevice, Folder, LargeFile };
    const struct {
        const char *what;
        Kind kind;
    } cases[] = {{"a named pipe", Kind::Pipe},
                 {"a link to a device node", Kind::LinkToDevice},
                 {"a folder", Kind::Folder},
                 {"a 10 MB file", Kind::LargeFile}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh temporary home, so the store made by one case never meets the
        // next.
        kvtest::TempHome t;
        QDir().mkpath(kvcom::registrationFolder());
        const QString store = kvcom::registrationStorePath(), device = t.path(QStringLiteral("zero"));
        QByteArray large;
        switch (c.kind) {
        case Kind::Pipe:
            kvtest::makePipe(store);
            break;
        case Kind::LinkToDevice:
            // The kernel's endless source of zero bytes, made in the test's folder.
            ASSERT_EQ(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0644, makedev(1, 5)), 0);
            ASSERT_TRUE(QFile::link(device, store));
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(store));
            break;
        case Kind::LargeFile:
            large = old + QByteArray(10 << 20, '#');
            t.write(QStringLiteral(".config/korvane/servers.conf"), large);
            break;
        }
        // The device path does not exist in three of the cases; its standing is still taken and
        // compared, so nothing may appear there either.
        const kvtest::Standing before = kvtest::standing(store), deviceBefore = kvtest::standing(device);
        kvcom::ClassRegistration r;
        r.Clsid = KVShell::CLSID_dShellLink;
        r.InprocServer = QStringLiteral("/opt/new.so");

        // Standard error is captured across all four calls. Even in the large-file case, whose
        // text starts with a matching header, the lookup finds nothing, and both writes and the
        // removal fail.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(kvcom::findRegistration(r.Clsid).has_value());
        EXPECT_FALSE(kvcom::writeRegistration(r));
        EXPECT_FALSE(kvcom::writeRegistration(r)); // every start registers again
        EXPECT_FALSE(kvcom::removeRegistration(r.Clsid));
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());

        EXPECT_TRUE(kvtest::standing(store) == before) << "the store was replaced";
        EXPECT_TRUE(kvtest::standing(device) == deviceBefore);
        if (c.kind == Kind::LargeFile) {
            EXPECT_EQ(t.read(QStringLiteral(".config/korvane/servers.conf")), large);
        }
        // The store's path must appear in the captured output exactly once, so four failing calls
        // give a single report.
        EXPECT_EQ(said.count(store), 1) << said.toStdString();
    }
}
