/*
 * Tests the desktop entry reader. parse turns bytes into the keys of the [Desktop Entry] group,
 * choosing each key's translation by the caller's locale list. read does the same for a file but
 * gives an empty hash for a missing file, a folder, a pipe or an oversized file.
 * startsWithEntryGroup checks a file's first group, shownInMenus applies the menu visibility keys,
 * and startFolder with missingFolderReport describe a Path that is no usable folder.
 */
#include "platform/DesktopEntryFile.h"
#include "tests/support/OddFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace de = platform::desktopentry;

TEST(DesktopEntryFile, ReadsTheEntryGroup) {
    // Most specific locale first: de_AT is tried before de, and the untranslated key comes last.
    const QStringList deAT{"de_AT", "de"};
    const QByteArray names = "[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien AT\n";
    const struct {
        const char *what;
        QByteArray bytes;
        QStringList locales;
        const char *key;
        const char *expected; // nullptr: the key is absent
    } cases[] = {
        {"best locale", names, deAT, "Name", "Dateien AT"},
        {"language only", names, {"de"}, "Name", "Dateien"},
        {"no locale", names, {}, "Name", "Files"},
        {"other locale", names, {"fr"}, "Name", "Files"},
        {"translation first", "[Desktop Entry]\nName[de]=Dateien\nName=Files\n", deAT, "Name", "Dateien"},
        {"translation only", "[Desktop Entry]\nName[de]=Dateien\n", deAT, "Name", "Dateien"},
        {"empty translation", "[Desktop Entry]\nName=Files\nName[de_AT]=\nName[de]=Dateien\n", deAT, "Name",
         "Dateien"},
        {"escapes",
         "[Desktop Entry]\nComment=a\\sb\\nc\\td\\re\\\\f\\xg\n",
         {},
         "Comment",
         "a b\nc\td\re\\fxg"},
        {"leading blank kept by \\s", "[Desktop Entry]\nName=\\s x\n", {}, "Name", "  x"},
        {"blanks and CR LF", "\r\n[Desktop Entry]\r\n  Name = Text Editor  \r\n", {}, "Name", "Text Editor"},
        {"other groups",
         "[Desktop Action new]\nName=New\n[Desktop Entry]\nName=Browser\n[X-Other]\nName=Other\n",
         {},
         "Name",
         "Browser"},
        {"key only in another group",
         "[Desktop Entry]\nName=x\n[Desktop Action new]\nExec=y\n",
         {},
         "Exec",
         nullptr},
        {"before any group", "Name=Loose\n[Desktop Entry]\nType=Application\n", {}, "Name", nullptr},
        {"no entry group", "[desktop entry]\nName=x\n", {}, "Name", nullptr},
        {"comment", "[Desktop Entry]\n# Name=Commented\nName=Real\n", {}, "Name", "Real"},
        {"commented out", "[Desktop Entry]\n#Icon=x\n", {}, "Icon", nullptr},
        {"later duplicate wins", "[Desktop Entry]\nName=A\nName=B\n", {}, "Name", "B"},
        {"empty value", "[Desktop Entry]\nIcon=\n", {}, "Icon", ""},
        {"line without =", "[Desktop Entry]\nName\n", {}, "Name", nullptr},
    };
    for (const auto &c : cases) {
        const QHash<QString, QString> values = de::parse(c.bytes, c.locales);
        const QString key = QString::fromLatin1(c.key);
        if (!c.expected)
            EXPECT_FALSE(values.contains(key)) << c.what;
        else
            EXPECT_EQ(values.value(key, "<absent>"), QString::fromUtf8(c.expected)) << c.what;
    }
}

TEST(DesktopEntryFile, ReadsAFileAndGivesNothingForAMissingOne) {
    QTemporaryDir dir;
    QFile f(dir.filePath("ed.desktop"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=Editor\nIcon=accessories-text-editor\n");
    f.close();
    const QHash<QString, QString> values = de::read(f.fileName());
    EXPECT_EQ(values.value("Type"), "Application");
    EXPECT_EQ(values.value("Icon"), "accessories-text-editor");
    EXPECT_TRUE(de::read(dir.filePath("missing.desktop")).isEmpty());
    EXPECT_TRUE(de::read(dir.path()).isEmpty()); // a folder
}

TEST(DesktopEntryFile, APipeOrAFileLargerThanAnEntryIsNotRead) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.desktop"), large = dir.filePath("large.desktop");
    kvtest::makePipe(pipe); // opened, it would wait for a writer
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The entry plus EntryReadLimit filler bytes is longer than the limit, and such a file gives
    // nothing, not even its first part.
    f.write("[Desktop Entry]\nName=Large\n" + QByteArray(de::EntryReadLimit, '#'));
    f.close();
    // The test only finishes if read turns the pipe away without waiting for a writer.
    EXPECT_TRUE(de::read(pipe).isEmpty());
    EXPECT_TRUE(de::read(large).isEmpty());
}

TEST(DesktopEntryFile, TellsAFileThatBeginsWithTheEntryGroup) {
    const struct {
        QByteArray bytes;
        bool expected;
    } cases[] = {
        {"[Desktop Entry]\nName=x\n", true},
        {"# written by hand\n\n  [Desktop Entry]\r\n", true},
        {"[Desktop Action new]\n[Desktop Entry]\n", false},
        {"Name=x\n[Desktop Entry]\n", false},
        {"[Desktop En", false},
        {"", false},
    };
    // Comments, blank lines, leading blanks and CR LF may come first. A key or another group
    // before [Desktop Entry], a cut-off header or an empty file gives false.
    for (const auto &c : cases)
        EXPECT_EQ(de::startsWithEntryGroup(c.bytes), c.expected) << c.bytes.constData();
}

TEST(DesktopEntryFile, ShownInMenus) {
    QTemporaryDir dir;
    QFile notProgram(dir.filePath("data"));
    ASSERT_TRUE(notProgram.open(QIODevice::WriteOnly)); // a plain file: not executable
    notProgram.close();
    const QString app = "Type=Application\n";
    const struct {
        const char *what;
        QString group;
        QStringList desktops;
        bool shown;
    } cases[] = {
        {"application", app, {}, true},
        {"link", "Type=Link\nURL=file:///\n", {}, false},
        {"no type", "Name=x\n", {}, false},
        {"NoDisplay", app + "NoDisplay=true\n", {}, false},
        {"Hidden", app + "Hidden=true\n", {}, false},
        {"only elsewhere", app + "OnlyShowIn=KDE;\n", {"GNOME"}, false},
        {"only here", app + "OnlyShowIn=KDE;XFCE;\n", {"ubuntu", "XFCE"}, true},
        {"not here", app + "NotShowIn=GNOME;\n", {"GNOME"}, false},
        {"not elsewhere", app + "NotShowIn=GNOME;\n", {"KDE"}, true},
        {"TryExec on PATH", app + "TryExec=sh\n", {}, true},
        {"TryExec missing", app + "TryExec=no-such-program-here\n", {}, false},
        {"TryExec absolute", app + "TryExec=" + QFileInfo("/bin/sh").canonicalFilePath() + "\n", {}, true},
        {"TryExec not executable", app + "TryExec=" + notProgram.fileName() + "\n", {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(de::shownInMenus(de::parse("[Desktop Entry]\n" + c.group.toUtf8(), {}), c.desktops),
                  c.shown)
            << c.what;
}

// A start folder that names no folder is told as missing where nothing is
// there, and as what it is where something else stands at its name.
TEST(DesktopEntryFile, AStartFolderThatIsNoFolderIsToldAsWhatItIs) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a file"), pipe = dir.filePath("a pipe"), gone = dir.filePath("gone");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    kvtest::makePipe(pipe);
    const QString missing =
        "The program was not started: the folder it starts in is missing.\r\nFolder \"%1\".";
    const QString noFolder = "The program was not started: the folder it is to start in is not a folder.\r\n"
                             "Folder \"%1\": It is %2, not a folder.";
    const struct {
        QString folder, report;
    } cases[] = {
        {gone, missing.arg(gone)},
        {file, noFolder.arg(file, "a file")},
        {pipe, noFolder.arg(pipe, "a named pipe")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // All three cases set missing and keep the folder as written. The report says missing when
        // nothing is there, and otherwise names the kind of thing found, such as "a named pipe".
        const de::StartFolder start = de::startFolder({{"Path", c.folder}});
        EXPECT_TRUE(start.missing);
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_EQ(de::missingFolderReport(start.folder), c.report);
    }
}
