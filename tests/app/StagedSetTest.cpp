// The staged protocol's marker and recovery: only menu-file names are
// trusted, a marker is acted on only when the folder agrees with it and
// every file at an aside name is the one it recorded, one that cannot be
// read is set aside, an undo puts the old set back, a writer's basis
// refuses a change made meanwhile, and the start removes only the
// temporaries no write holds.
#include "app/StagedSet.h"

#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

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
#include <vector>

namespace fs = platform::fs;
namespace staged = kv::staged;

namespace {

/// An old line of this protocol's marker whose file is proven by its bytes
/// alone, as a copy proves it.
QByteArray oldLine(const QByteArray &name, const QByteArray &bytes) {
    return "old " + fs::identityOfBytes(bytes).content->toHex() + " - " + name + '\n';
}

/// What stands at `file`, a link not followed: 0 for nothing, else the
/// kind bits of its mode.
mode_t kindAt(const QString &file) {
    struct stat st {};
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class StagedSet : public testing::Test {
  protected:
    kvtest::ProgramFolder folder;
    kvtest::ScriptedUi ui;
    QString menus() const { return kv::G().MenusDir; }
    QStringList files(const QString &relative) const {
        return QDir(folder.path(relative)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    /// Every file under Menus/ (Temp/ too) with its bytes: "NAME=bytes".
    QStringList menuFolder() const {
        QStringList seen;
        for (const QString &sub : {QStringLiteral("Menus"), QStringLiteral("Menus/Temp")})
            for (const QString &name : files(sub))
                seen << sub + u'/' + name + u'=' + QString::fromUtf8(folder.read(sub + u'/' + name));
        return seen;
    }
    /// The one message a marker set aside gives.
    QString untrustedText(const QString &marker, const QString &why) const {
        const QString path = folder.path(QStringLiteral("Menus/")) + marker;
        return QStringLiteral("The record of an interrupted change of the menu files, \"%1\", was not "
                              "trusted: %2. Nothing was changed; the record is kept as \"%1.untrusted\".")
            .arg(path, why);
    }
    static QString disagreesOn(const QString &name) {
        return QStringLiteral("it does not agree with \"%1\" in the menu folder").arg(name);
    }
    static QString missing(const QString &name) {
        return QStringLiteral("it names \"%1\", which is not in the menu folder").arg(name);
    }
    /// The earlier writers' markers, of either kind, with nothing staged.
    static QString nothingStaged() {
        return QStringLiteral(
            "no file it names stands staged (with \".new\" after its name) in the menu folder");
    }
};

TEST_F(StagedSet, OnlyMenuFileNamesAreTrusted) {
    const struct {
        QByteArray name;
        bool accepted;
    } cases[] = {
        {"BMENU001.MNU", true},
        {"bmenu003.mnu", true},
        {"My menu.btn", true},
        {QByteArray(251, 'A') + ".MNU", true}, // 255 bytes, the longest name a file can have
        {QByteArray(252, 'A') + ".MNU", false},
        {QByteArray(3000000, 'A') + ".MNU", false},
        {"../outside/BMENU001.MNU", false},
        {"/etc/BMENU001.MNU", false},
        {"Temp/BMENU001.MNU", false},
        {".menu-set-swap", false},
        {".hidden.mnu", false},
        {"BMENU001.MNU.new", false},
        {"kvane300.dat", false},
        {"a\tb.mnu", false},
        {QByteArray("BMENU\0"
                    "01.MNU",
                    12),
         false},
        {".mnu", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.left(40).toStdString());
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(staged::isMenuFileName(name), c.accepted);
        // A marker naming anything else is no marker this writer wrote.
        for (const QByteArray &text :
             {"staged-set 2\nnew " + c.name + '\n', "staged-set 2\n" + oldLine(c.name, "x"),
              "staged-set 1\nnew " + c.name + "\nold " + c.name + '\n'}) {
            const auto marker = staged::parseMarker(text);
            ASSERT_EQ(marker.has_value(), c.accepted);
            if (marker) {
                const QStringList named = marker->news + marker->olds;
                EXPECT_FALSE(named.isEmpty());
                EXPECT_EQ(named.count(name), named.size());
            }
        }
    }
    EXPECT_FALSE(staged::parseMarker("new BMENU001.MNU\n")); // not this protocol's marker
}

TEST_F(StagedSet, AMarkerReadsOnlyTheLinesItsWriterWrites) {
    staged::Marker m;
    m.backup = true;
    m.news = {"BMENU001.MNU", "My menu.btn"};
    m.olds = {"BMENU001.MNU", "BMENU002.MNU"};
    m.identities["BMENU001.MNU"] = fs::identityOfBytes("one");
    m.identities["BMENU002.MNU"] =
        platform::fs::FileIdentity{platform::fs::FileIdentity::Node{2049, 77, 570, -5}, {}};
    const QByteArray text = staged::markerText(m);
    EXPECT_EQ(text, "staged-set 2\nbackup\nnew BMENU001.MNU\nnew My menu.btn\n" +
                        oldLine("BMENU001.MNU", "one") + "old - 2049:77:570:-5 BMENU002.MNU\n");
    const auto back = staged::parseMarker(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->news, m.news);
    EXPECT_EQ(back->olds, m.olds);
    EXPECT_EQ(back->identities, m.identities);
    EXPECT_TRUE(back->backup);
    EXPECT_FALSE(back->undo || back->earlierForm);

    const QByteArray hash = fs::identityOfBytes("one").content->toHex();
    const QByteArray refused[] = {
        "staged-set 2\n",                                     // names no file
        "staged-set 2\nbackup\n",                             // names no file
        "staged-set 2\nnew BMENU001.MNU",                     // its last line unended
        "staged-set 2\r\nnew BMENU001.MNU\r\n",               // lines the writer ends with LF alone
        "staged-set 2\nnew BMENU001.MNU\n\n",                 // an empty line
        "staged-set 2\nnew BMENU001.MNU\nnew BMENU001.MNU\n", // a name twice
        "staged-set 2\nbackup\nbackup\nnew BMENU001.MNU\n",   // a word twice
        "staged-set 2\nkeep BMENU001.MNU\n",                  // a word of its own
        "staged-set 2\nold BMENU001.MNU\n",                   // an old file without its identity
        "staged-set 2\nold - - BMENU001.MNU\n",               // an identity that proves nothing
        "staged-set 2\nold " + hash.left(63) + " - BMENU001.MNU\n",
        "staged-set 2\nold " + hash.toUpper() + " - BMENU001.MNU\n",
        "staged-set 2\nold - 1:2:3 BMENU001.MNU\n",
        "staged-set 2\nold - 1:2:+3:4 BMENU001.MNU\n",
        "staged-set 2\nold - 1:2:-3:4 BMENU001.MNU\n",
        "staged-set 2\nold - 01:2:3:4 BMENU001.MNU\n",
        "staged-set 2\nnew BMENU\xff"
        "01.MNU\n", // no UTF-8: names no file it wrote
        "staged-set 3\nnew BMENU001.MNU\n",
    };
    for (const QByteArray &text : refused) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(staged::parseMarker(text));
    }
}

TEST_F(StagedSet, AHostileMarkerTouchesNothingOutsideTheMenuFolder) {
    // Markers of this protocol and of the earlier ones, naming files
    // outside Menus/ and files that are not menu files: their writers
    // never wrote such a line, so none of them is trusted at all.
    const QByteArray outside = "keep me";
    const struct {
        const char *marker;
        QByteArray text;
    } cases[] = {
        {".menu-set-swap",
         "staged-set 1\nnew ../outside/BMENU001.MNU\nold ../outside/BMENU002.MNU\nold ../kvane300.dat\n"},
        {".menu-set-swap", "staged-set 2\nnew ../outside/BMENU001.MNU\n" +
                               oldLine("../outside/BMENU002.MNU", outside) +
                               oldLine("/work/kvane300.dat", outside)},
        {".menu-set-swap", "new ../outside/BMENU001.MNU\nkeep ../outside/BMENU002.MNU\n"},
        {".btn-rewrite", "../outside/BMENU001.BTN\n/etc/passwd\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        folder.write(QStringLiteral("outside/BMENU001.MNU.new"), outside);
        folder.write(QStringLiteral("outside/BMENU002.MNU"), outside);
        folder.write(QStringLiteral("outside/BMENU001.BTN.new"), outside);
        folder.write(QStringLiteral("kvane300.dat"), outside);
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "menu");
        const QString marker = QString::fromLatin1(c.marker);
        folder.write(QStringLiteral("Menus/") + marker, c.text);
        ui.expectMsgBox(untrustedText(marker, QStringLiteral("it is not a record Korvane writes")));
        EXPECT_TRUE(staged::recover(menus()));
        EXPECT_EQ(files(QStringLiteral("outside")),
                  (QStringList{"BMENU001.BTN.new", "BMENU001.MNU.new", "BMENU002.MNU"}));
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), outside);
        EXPECT_EQ(files(QStringLiteral("Menus")),
                  (QStringList{marker + QStringLiteral(".untrusted"), "BMENU001.MNU"}));
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("menu"));
    }
}

TEST_F(StagedSet, AMarkerTheFolderDisagreesWithChangesNothingAndIsToldOnce) {
    // The folder: two menu buttons, a single button and the backup of an
    // earlier Update Toolbar. Each marker below, acted on, would move or
    // delete files that no staged file replaces, or place a file that is
    // no staged one.
    const QStringList present{"BMENU001.MNU=one", "BMENU002.MNU=two", "BMENU001.BTN=single",
                              "Temp/BMENU002.MNU=older"};
    const QByteArray garbage = QByteArray(16 * 1024, '\x9c');
    const QByteArray longName = QByteArray(200, 'A') + ".MNU";
    const QString notAMarker = QStringLiteral("it is not a record Korvane writes");
    const struct {
        const char *what;
        const char *marker;
        QByteArray text;
        QStringList extra; // more files as "NAME=bytes"
        QString why;
        QStringList links = {}; // links as "NAME=target"
    } cases[] = {
        // The earlier menu-set swap's form, or something taken for it.
        {"a new file that is nowhere", ".menu-set-swap", "new BMENU009.MNU\n", {}, missing("BMENU009.MNU")},
        {"garbage", ".menu-set-swap", garbage, {}, notAMarker},
        {"an empty marker", ".menu-set-swap", "", {}, notAMarker},
        {"kept files only", ".menu-set-swap", "keep BMENU001.MNU\n", {}, notAMarker},
        {"a placed file after a staged one",
         ".menu-set-swap",
         "new BMENU003.MNU\nnew BMENU001.MNU\n",
         {"BMENU003.MNU.new=three"},
         disagreesOn("BMENU001.MNU")},
        {"a staged file it does not name",
         ".menu-set-swap",
         "new BMENU003.MNU\n",
         {"BMENU003.MNU.new=three", "BMENU004.MNU.new=four"},
         disagreesOn("BMENU004.MNU.new")},
        {"a staged link",
         ".menu-set-swap",
         "new BMENU003.MNU\n",
         {},
         disagreesOn("BMENU003.MNU.new"),
         {"BMENU003.MNU.new=/dev/null"}},
        // The earlier single-button rewrite's.
        {"a new single button that is nowhere",
         ".btn-rewrite",
         "BMENU009.BTN\n",
         {},
         missing("BMENU009.BTN")},
        {"a menu file among single buttons", ".btn-rewrite", "BMENU001.MNU\n", {}, notAMarker},
        {"a single button staged as a link",
         ".btn-rewrite",
         "BMENU002.BTN\n",
         {},
         disagreesOn("BMENU002.BTN.new"),
         {"BMENU002.BTN.new=BMENU001.BTN"}},
        {"a name longer than a file can have",
         ".btn-rewrite",
         QByteArray(3000000, 'B') + ".BTN\n",
         {},
         notAMarker},
        // The earlier markers carry no proof: with nothing staged, acting
        // on one would remove every other single button, or move every
        // other menu file into Temp/.
        {"a single-button rewrite with nothing staged",
         ".btn-rewrite",
         "BMENU001.BTN\n",
         {"BMENU002.BTN=another"},
         nothingStaged()},
        {"a set swap with nothing staged", ".menu-set-swap", "new BMENU001.MNU\n", {}, nothingStaged()},
        {"a set swap whose placed files all stand, nothing staged",
         ".menu-set-swap",
         "new BMENU001.MNU\nnew BMENU002.MNU\nkeep BMENU001.BTN\n",
         {},
         nothingStaged()},
        // This protocol's.
        {"old files only",
         ".menu-set-swap",
         "staged-set 2\n" + oldLine("BMENU001.MNU", "one") + oldLine("BMENU001.BTN", "single"),
         {},
         disagreesOn("BMENU001.MNU")},
        {"old files only, backing up",
         ".menu-set-swap",
         "staged-set 2\nbackup\n" + oldLine("BMENU001.MNU", "one"),
         {},
         disagreesOn("BMENU001.MNU")},
        {"an undo of a file that is no new one",
         ".menu-set-swap",
         "staged-set 2\nundo\nnew BMENU001.BTN\n",
         {},
         disagreesOn("BMENU001.BTN")},
        {"an undo of a placed file before every old one is aside",
         ".menu-set-swap",
         "staged-set 2\nundo\nnew BMENU001.BTN\nnew BMENU001.MNU\n" + oldLine("BMENU001.MNU", "one") +
             oldLine("BMENU002.MNU", "two"),
         {"BMENU001.MNU.new=new one", "BMENU001.MNU.old=one"},
         disagreesOn("BMENU002.MNU")},
        {"a new file that is nowhere, current form",
         ".menu-set-swap",
         "staged-set 2\nnew BMENU009.MNU\n" + oldLine("BMENU001.MNU", "one"),
         {},
         missing("BMENU009.MNU")},
        {"a new file in place while an old one still waits",
         ".menu-set-swap",
         "staged-set 2\nnew BMENU001.MNU\n" + oldLine("BMENU001.MNU", "one") +
             oldLine("BMENU001.BTN", "single"),
         {},
         disagreesOn("BMENU001.BTN")},
        {"a staged file over a file it did not plan for",
         ".menu-set-swap",
         "staged-set 2\nnew BMENU001.BTN\n",
         {"BMENU001.BTN.new=other"},
         disagreesOn("BMENU001.BTN")},
        {"an old file both present and in the backup",
         ".menu-set-swap",
         "staged-set 2\nbackup\nnew BMENU003.MNU\n" + oldLine("BMENU002.MNU", "older"),
         {"BMENU003.MNU.new=three"},
         disagreesOn("BMENU002.MNU")},
        {"a staged link, current form",
         ".menu-set-swap",
         "staged-set 2\nnew BMENU003.MNU\n",
         {},
         disagreesOn("BMENU003.MNU.new"),
         {"BMENU003.MNU.new=BMENU001.MNU"}},
        // A file at an aside name that the marker did not set aside: an
        // earlier backup in Temp/, a stale aside copy.
        {"an earlier backup taken for a removed file",
         ".menu-set-swap",
         "staged-set 2\nbackup\n" + oldLine("BMENU009.MNU", "nine") + oldLine("BMENU002.MNU", "two") +
             oldLine("BMENU001.BTN", "single"),
         {"Temp/BMENU009.MNU=older"},
         disagreesOn("Temp/BMENU009.MNU")},
        {"an earlier backup taken for a removed file, earlier form",
         ".menu-set-swap",
         "staged-set 1\nbackup\nold BMENU009.MNU\nold BMENU002.MNU\nold BMENU001.BTN\n",
         {"Temp/BMENU009.MNU=older"},
         disagreesOn("Temp/BMENU009.MNU")},
        {"an earlier backup taken for the second name of a replaced file",
         ".menu-set-swap",
         "staged-set 2\nbackup\nnew BMENU002.MNU\n" + oldLine("BMENU002.MNU", "two"),
         {"BMENU002.MNU.new=deux"},
         disagreesOn("Temp/BMENU002.MNU")},
        {"a stale aside copy taken for an undo",
         ".menu-set-swap",
         "staged-set 2\nundo\nnew BMENU001.MNU\n" + oldLine("BMENU001.MNU", "one"),
         {"BMENU001.MNU.new=uno", "BMENU001.MNU.old=stale"},
         disagreesOn("BMENU001.MNU.old")},
        {"a link at an aside name",
         ".menu-set-swap",
         "staged-set 2\nnew BMENU003.MNU\n" + oldLine("BMENU001.BTN", "single"),
         {"BMENU003.MNU.new=three"},
         disagreesOn("BMENU001.BTN.old"),
         {"BMENU001.BTN.old=BMENU001.BTN"}},
        // Lines its writer never writes.
        {"a new file outside the folder",
         ".menu-set-swap",
         "staged-set 2\nnew ../outside/BMENU003.MNU\n",
         {"BMENU003.MNU.new=three"},
         notAMarker},
        {"an old file by its absolute path",
         ".menu-set-swap",
         "staged-set 2\nnew BMENU003.MNU\n" + oldLine("/tmp/BMENU001.MNU", "one"),
         {"BMENU003.MNU.new=three"},
         notAMarker},
        {"a NUL in a name",
         ".menu-set-swap",
         QByteArray("staged-set 2\nnew BMENU\0"
                    "03.MNU\n",
                    30),
         {"BMENU003.MNU.new=three"},
         notAMarker},
        {"the first line alone", ".menu-set-swap", "staged-set 2\n", {}, notAMarker},
        {"an old file without its identity",
         ".menu-set-swap",
         "staged-set 2\nold BMENU002.MNU\n",
         {"BMENU002.MNU.old=two"},
         notAMarker},
        {"a name of three million characters",
         ".menu-set-swap",
         "staged-set 2\nnew " + QByteArray(3000000, 'A') + ".MNU\n",
         {},
         notAMarker},
        // A name as long as a file's may be: the report shows it cut.
        {"a long name that is nowhere",
         ".menu-set-swap",
         "staged-set 2\nnew " + longName + '\n',
         {},
         missing(QString(79, u'A') + QChar(0x2026) + QString(76, u'A') + QStringLiteral(".MNU"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        for (const QString &file : present + c.extra)
            folder.write(QStringLiteral("Menus/") + file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        for (const QString &link : c.links)
            ASSERT_EQ(::symlink(QFile::encodeName(link.section(u'=', 1)).constData(),
                                QFile::encodeName(menus() + link.section(u'=', 0, 0)).constData()),
                      0);
        const QStringList before = menuFolder();
        const QString marker = QString::fromLatin1(c.marker);
        folder.write(QStringLiteral("Menus/") + marker, c.text);
        ui.expectMsgBox(untrustedText(marker, c.why));
        testing::internal::CaptureStderr();
        EXPECT_TRUE(staged::recover(menus()));
        EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()),
                  QStringLiteral("korvane: ") + untrustedText(marker, c.why) + u'\n');
        // Everything as it was, the marker kept under another name.
        QStringList after = menuFolder();
        EXPECT_TRUE(after.removeOne(QStringLiteral("Menus/") + marker + QStringLiteral(".untrusted=") +
                                    QString::fromUtf8(c.text)));
        EXPECT_EQ(after, before);
        for (const QString &link : c.links)
            EXPECT_EQ(kindAt(menus() + link.section(u'=', 0, 0)), mode_t(S_IFLNK));
        // Told once: the next start finds no marker (and drops the staged
        // files no marker names).
        EXPECT_TRUE(staged::recover(menus()));
        EXPECT_EQ(ui.shownBoxes.size(), qsizetype(&c - cases) + 1);
    }
}

TEST_F(StagedSet, AMarkerThatCannotBeReadIsSetAsideAndToldOnce) {
    // Left where it stands, it would make every later writer of the menu
    // files fail, in every run. A rename sets aside any kind of file.
    const struct {
        const char *what;
        const char *marker;
        std::function<bool(const QByteArray &)> make;
        mode_t kind;
        QString why;
    } cases[] = {
        {"a folder", ".menu-set-swap", [](const QByteArray &f) { return ::mkdir(f.constData(), 0755) == 0; },
         S_IFDIR, QStringLiteral("it cannot be read (It is a folder, not a file)")},
        {"a named pipe", ".menu-set-swap",
         [](const QByteArray &f) { return ::mkfifo(f.constData(), 0644) == 0; }, S_IFIFO,
         QStringLiteral("it cannot be read (It is a named pipe, not a file)")},
        {"a link to a device", ".menu-set-swap",
         [](const QByteArray &f) { return ::symlink("/dev/null", f.constData()) == 0; }, S_IFLNK,
         QStringLiteral("it cannot be read (It is a device, not a file)")},
        {"a link to nothing", ".menu-set-swap",
         [](const QByteArray &f) { return ::symlink("nowhere", f.constData()) == 0; }, S_IFLNK,
         QStringLiteral("it cannot be read (No such file or directory)")},
        {"a named pipe, single buttons", ".btn-rewrite",
         [](const QByteArray &f) { return ::mkfifo(f.constData(), 0644) == 0; }, S_IFIFO,
         QStringLiteral("it cannot be read (It is a named pipe, not a file)")},
        {"its undo, a folder", ".menu-set-undo",
         [](const QByteArray &f) { return ::mkdir(f.constData(), 0755) == 0; }, S_IFDIR,
         QStringLiteral("it cannot be removed (Is a directory)")},
    };
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
    folder.write(QStringLiteral("Menus/BMENU001.BTN"), "single");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = menuFolder();
        const QString marker = menus() + QString::fromLatin1(c.marker);
        ASSERT_TRUE(c.make(QFile::encodeName(marker)));
        ui.expectMsgBox(untrustedText(QString::fromLatin1(c.marker), c.why));
        testing::internal::CaptureStderr();
        EXPECT_TRUE(staged::recover(menus()));
        EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()),
                  QStringLiteral("korvane: ") + untrustedText(QString::fromLatin1(c.marker), c.why) + u'\n');
        EXPECT_EQ(kindAt(marker), mode_t(0));
        EXPECT_EQ(kindAt(marker + QStringLiteral(".untrusted")), c.kind);
        QStringList after = menuFolder();
        after.removeIf([](const QString &file) { return file.contains(QLatin1String(".untrusted=")); });
        EXPECT_EQ(after, before);
        // Told once; and the writers work again.
        EXPECT_TRUE(staged::recover(menus()));
        staged::Plan plan;
        plan.files << staged::NewFile{"BMENU001.MNU", "uno"} << staged::NewFile{"BMENU002.MNU", "two"};
        EXPECT_TRUE(staged::commit(menus(), plan));
        EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("uno"));
        EXPECT_EQ(ui.shownBoxes.size(), qsizetype(&c - cases) + 1);
        QDir(marker + QStringLiteral(".untrusted")).removeRecursively();
        QFile::remove(marker + QStringLiteral(".untrusted"));
        QFile::remove(menus() + QStringLiteral("BMENU002.MNU"));
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
    }
}

TEST_F(StagedSet, TheBackupFolderIsUsedOnlyAsARealFolder) {
    // Update Toolbar empties Menus/Temp/ and fills it with the old set:
    // through a link it would delete and replace the files of the folder
    // the link leads to. Whatever else stands there is set aside as it is.
    enum class At { Nothing, RealFolder, LinkToFolder, LinkToFile, Pipe };
    const struct {
        const char *what;
        At at;
        const char *told; // nullptr: nothing set aside, no box
    } cases[] = {
        {"nothing", At::Nothing, nullptr},
        {"a real folder holding an older backup", At::RealFolder, nullptr},
        {"a link to a folder with files", At::LinkToFolder, "a link to a folder"},
        {"a link to a file", At::LinkToFile, "a link to a file"},
        {"a named pipe", At::Pipe, "a named pipe"},
    };
    const QString temp = menus() + QStringLiteral("Temp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        QDir(folder.path(QStringLiteral("users"))).removeRecursively();
        QFile::remove(folder.path(QStringLiteral("users-file")));
        folder.write(QStringLiteral("users/BMENU001.MNU"), "the user's");
        folder.write(QStringLiteral("users/BMENU007.BTN"), "the user's too");
        folder.write(QStringLiteral("users-file"), "keep");
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
        folder.write(QStringLiteral("Menus/BMENU002.MNU"), "two");
        switch (c.at) {
        case At::Nothing:
            break;
        case At::RealFolder:
            folder.write(QStringLiteral("Menus/Temp/BMENU009.MNU"), "older");
            break;
        case At::LinkToFolder:
            ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("users")), temp));
            break;
        case At::LinkToFile:
            ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("users-file")), temp));
            break;
        case At::Pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(temp).constData(), 0644), 0);
            break;
        }
        const mode_t kind = kindAt(temp);
        if (c.told)
            ui.expectMsgBox(
                QStringLiteral("\"%1\" is a folder of Korvane's own, but %2 stood there. It was left "
                               "untouched and is kept as \"%1.untrusted\".")
                    .arg(temp, QString::fromLatin1(c.told)));
        // Update Toolbar, twice in a row: told once.
        for (const QByteArray &round : {QByteArray("uno"), QByteArray("eins")}) {
            staged::Plan plan;
            plan.backup = true;
            plan.files << staged::NewFile{"BMENU001.MNU", round};
            plan.removed << "BMENU002.MNU";
            EXPECT_TRUE(staged::commit(menus(), plan));
            EXPECT_EQ(kindAt(temp), mode_t(S_IFDIR));
            QStringList menuFiles = files(QStringLiteral("Menus"));
            menuFiles.removeOne(QStringLiteral("Temp.untrusted")); // a link to a file lists as one
            EXPECT_EQ(menuFiles, QStringList{"BMENU001.MNU"});
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), round);
        }
        EXPECT_EQ(files(QStringLiteral("Menus/Temp")), QStringList{"BMENU001.MNU"});
        EXPECT_EQ(folder.read(QStringLiteral("Menus/Temp/BMENU001.MNU")), QByteArray("uno"));
        EXPECT_EQ(ui.shownBoxes.size(), c.told ? 1 : 0);
        ui.shownBoxes.clear();
        if (c.told) {
            EXPECT_EQ(kindAt(temp + QStringLiteral(".untrusted")), kind);
        }
        // What a link led to is as it was.
        EXPECT_EQ(files(QStringLiteral("users")), (QStringList{"BMENU001.MNU", "BMENU007.BTN"}));
        EXPECT_EQ(folder.read(QStringLiteral("users/BMENU001.MNU")), QByteArray("the user's"));
        EXPECT_EQ(folder.read(QStringLiteral("users-file")), QByteArray("keep"));
    }
}

TEST_F(StagedSet, AMarkerThatFillsTheBackupIsNotActedOnThroughALinkThere) {
    // A swap cut before it moved anything, and Temp/ since made a link to
    // a folder of the user's: finishing it would move the old files there.
    folder.write(QStringLiteral("users/BMENU002.MNU"), "the user's");
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), "two");
    folder.write(QStringLiteral("Menus/BMENU001.MNU.new"), "uno");
    ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("users")), menus() + QStringLiteral("Temp")));
    for (const QByteArray &text : {"staged-set 2\nbackup\nnew BMENU001.MNU\n" +
                                       oldLine("BMENU001.MNU", "one") + oldLine("BMENU002.MNU", "two"),
                                   QByteArray("new BMENU001.MNU\n")}) {
        SCOPED_TRACE(text.toStdString());
        const QStringList before = menuFolder();
        folder.write(QStringLiteral("Menus/.menu-set-swap"), text);
        ui.expectMsgBox(untrustedText(QStringLiteral(".menu-set-swap"), disagreesOn(QStringLiteral("Temp"))));
        EXPECT_TRUE(staged::recover(menus()));
        QStringList after = menuFolder();
        EXPECT_TRUE(
            after.removeOne(QStringLiteral("Menus/.menu-set-swap.untrusted=") + QString::fromUtf8(text)));
        EXPECT_EQ(after, before);
        EXPECT_EQ(files(QStringLiteral("users")), QStringList{"BMENU002.MNU"});
        EXPECT_EQ(folder.read(QStringLiteral("users/BMENU002.MNU")), QByteArray("the user's"));
        QFile::remove(menus() + QStringLiteral(".menu-set-swap.untrusted"));
    }
}

TEST_F(StagedSet, AMarkerSetAsideNeverReplacesOneKeptBefore) {
    // A folder where the first name would go (a rename over it fails: the
    // marker would stop every writer of the menu files, in every run), and
    // one an earlier start kept under the next.
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
    folder.write(QStringLiteral("Menus/.menu-set-swap.untrusted/notes"), "a folder");
    folder.write(QStringLiteral("Menus/.menu-set-swap~1.untrusted"), "kept before");
    folder.write(QStringLiteral("Menus/.menu-set-swap"), "garbage");
    ui.expectMsgBox(
        QStringLiteral(
            "The record of an interrupted change of the menu files, \"%1.menu-set-swap\", was not "
            "trusted: it is not a record Korvane writes. Nothing was changed; the record is kept as "
            "\"%1.menu-set-swap~2.untrusted\".")
            .arg(menus()));
    staged::Plan plan;
    plan.files << staged::NewFile{"BMENU001.MNU", "uno"};
    EXPECT_TRUE(staged::commit(menus(), plan));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("uno"));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/.menu-set-swap.untrusted/notes")), QByteArray("a folder"));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/.menu-set-swap~1.untrusted")), QByteArray("kept before"));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/.menu-set-swap~2.untrusted")), QByteArray("garbage"));
}

TEST_F(StagedSet, RecoveryFinishesASwapOrItsUndoFromAnyPoint) {
    // The old set {1: old1, 2: old2}; the new set {3: new3, 1: new1}, 2
    // removed; the swap places 3 before 1.
    struct Case {
        const char *what;
        bool undo;
        QStringList present; // files as the kill left them: "NAME=bytes"
        QStringList after;
    };
    const QStringList oldSet{"BMENU001.MNU=old1", "BMENU002.MNU=old2"};
    const QStringList newSet{"BMENU001.MNU=new1", "BMENU003.MNU=new3"};
    const Case cases[] = {
        {"marker just written",
         false,
         {"BMENU001.MNU=old1", "BMENU002.MNU=old2", "BMENU001.MNU.new=new1", "BMENU003.MNU.new=new3"},
         newSet},
        {"old files aside",
         false,
         {"BMENU001.MNU=old1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1",
          "BMENU003.MNU.new=new3"},
         newSet},
        {"one file in",
         false,
         {"BMENU001.MNU=old1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1",
          "BMENU003.MNU=new3"},
         newSet},
        {"all in, aside files left",
         false,
         {"BMENU001.MNU=new1", "BMENU002.MNU.old=old2", "BMENU003.MNU=new3"},
         newSet},
        {"all in, aside files gone", false, {"BMENU001.MNU=new1", "BMENU003.MNU=new3"}, newSet},
        {"undo begun: placing 1 failed",
         true,
         {"BMENU001.MNU=old1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1",
          "BMENU003.MNU=new3"},
         oldSet},
        {"undo: the new file removed",
         true,
         {"BMENU001.MNU=old1", "BMENU001.MNU.old=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1"},
         oldSet},
        {"undo: an old file back",
         true,
         {"BMENU001.MNU=old1", "BMENU002.MNU.old=old2", "BMENU001.MNU.new=new1"},
         oldSet},
        {"undo: staged files going", true, {"BMENU001.MNU=old1", "BMENU002.MNU=old2"}, oldSet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        QDir().mkpath(folder.path(QStringLiteral("Menus")));
        for (const QString &file : c.present)
            folder.write(QStringLiteral("Menus/") + file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        staged::Marker m;
        m.news = {"BMENU003.MNU", "BMENU001.MNU"};
        m.olds = {"BMENU001.MNU", "BMENU002.MNU"};
        // The files here are copies: their bytes prove them.
        m.identities = {{"BMENU001.MNU", fs::identityOfBytes("old1")},
                        {"BMENU002.MNU", fs::identityOfBytes("old2")}};
        m.undo = c.undo;
        EXPECT_EQ(staged::disagreement(menus(), m), std::nullopt);
        folder.write(QStringLiteral("Menus/.menu-set-swap"), staged::markerText(m));
        EXPECT_TRUE(staged::recover(menus()));
        QStringList after;
        for (const QString &name : files(QStringLiteral("Menus")))
            after << name + u'=' + QString::fromUtf8(folder.read(QStringLiteral("Menus/") + name));
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(StagedSet, AMarkerOfTheEarlierFormIsActedOnOnlyWhereItNeedsNoProof) {
    // An earlier version's marker names no identity: it is finished where
    // no file stands at an aside name, and set aside (the files as they
    // are) where it would have to take one for its own. This protocol's
    // marker proves the same state by the file it set aside.
    const struct {
        const char *what;
        QByteArray text;
        QStringList present; // "NAME=bytes"
        QStringList after;
        QString why = {}; // empty: acted on without a word
    } cases[] = {
        {"its swap not begun",
         "staged-set 1\nnew BMENU001.MNU\nold BMENU001.MNU\nold BMENU002.MNU\n",
         {"BMENU001.MNU=one", "BMENU001.MNU.new=uno", "BMENU002.MNU=two"},
         {"BMENU001.MNU=uno"}},
        {"its swap over but for the marker",
         "staged-set 1\nnew BMENU001.MNU\nold BMENU001.MNU\nold BMENU002.MNU\n",
         {"BMENU001.MNU=uno"},
         {"BMENU001.MNU=uno"}},
        {"a file aside",
         "staged-set 1\nnew BMENU001.MNU\nold BMENU001.MNU\nold BMENU002.MNU\n",
         {"BMENU001.MNU=one", "BMENU001.MNU.new=uno", "BMENU002.MNU.old=two"},
         {"BMENU001.MNU=one", "BMENU001.MNU.new=uno", "BMENU002.MNU.old=two"},
         disagreesOn("BMENU002.MNU.old")},
        {"removals only, one in the backup",
         "staged-set 1\nbackup\nold BMENU001.MNU\nold BMENU002.MNU\n",
         {"BMENU002.MNU=two", "Temp/BMENU001.MNU=one"},
         {"BMENU002.MNU=two", "Temp/BMENU001.MNU=one"},
         disagreesOn("Temp/BMENU001.MNU")},
        {"removals only, one in the backup, proven",
         "staged-set 2\nbackup\n" + oldLine("BMENU001.MNU", "one") + oldLine("BMENU002.MNU", "two"),
         {"BMENU002.MNU=two", "Temp/BMENU001.MNU=one"},
         {"Temp/BMENU001.MNU=one", "Temp/BMENU002.MNU=two"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        QDir().mkpath(folder.path(QStringLiteral("Menus/Temp")));
        for (const QString &file : c.present)
            folder.write(QStringLiteral("Menus/") + file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        folder.write(QStringLiteral("Menus/.menu-set-swap"), c.text);
        if (!c.why.isEmpty())
            ui.expectMsgBox(untrustedText(QStringLiteral(".menu-set-swap"), c.why));
        EXPECT_TRUE(staged::recover(menus()));
        QStringList expected;
        for (const QString &file : c.after)
            expected << QStringLiteral("Menus/") + file;
        if (!c.why.isEmpty())
            expected << QStringLiteral("Menus/.menu-set-swap.untrusted=") + QString::fromUtf8(c.text);
        QStringList seen = menuFolder();
        seen.sort();
        expected.sort();
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(StagedSet, AStagedNameHoldingALinkIsReplacedNotWrittenThrough) {
    // A marker set aside leaves its staged names as they are for that run;
    // a commit in the same run stages a plain file there, and what a link
    // there led to stays untouched.
    folder.write(QStringLiteral("outside/target"), "keep me");
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
    folder.write(QStringLiteral("Menus/.menu-set-swap"), "garbage");
    ASSERT_EQ(::symlink("../outside/target", QFile::encodeName(menus() + "BMENU001.MNU.new").constData()), 0);
    ui.expectMsgBox(
        untrustedText(QStringLiteral(".menu-set-swap"), QStringLiteral("it is not a record Korvane writes")));
    staged::Plan plan;
    plan.files << staged::NewFile{"BMENU001.MNU", "uno"};
    EXPECT_TRUE(staged::commit(menus(), plan));
    EXPECT_EQ(folder.read(QStringLiteral("outside/target")), QByteArray("keep me"));
    EXPECT_EQ(kindAt(menus() + "BMENU001.MNU"), mode_t(S_IFREG));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("uno"));
    EXPECT_FALSE(QFileInfo::exists(menus() + "BMENU001.MNU.new"));
}

TEST_F(StagedSet, TheEarlierSetSwapKeepsAReplacedFileInTheBackupNotAnOlderOne) {
    // Temp/ holds the backup of an earlier Update Toolbar under the name of
    // a file the interrupted swap replaces: the replaced file's second name
    // is its own, so the backup holds the set the swap replaced.
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
    folder.write(QStringLiteral("Menus/BMENU001.MNU.new"), "uno");
    folder.write(QStringLiteral("Menus/BMENU002.MNU"), "two");
    folder.write(QStringLiteral("Menus/Temp/BMENU001.MNU"), "older");
    folder.write(QStringLiteral("Menus/.menu-set-swap"), "new BMENU001.MNU\nkeep BMENU002.MNU\n");
    EXPECT_TRUE(staged::recover(menus()));
    EXPECT_EQ(menuFolder(), (QStringList{"Menus/BMENU001.MNU=uno", "Menus/BMENU002.MNU=two",
                                         "Menus/Temp/BMENU001.MNU=one"}));
}

TEST_F(StagedSet, AnUndoStoppedAtAnyStepIsFinishedByTheNextStart) {
    // The old set {1: old1, 2: old2}; the new set {3: new3, 1: new1}, 2
    // removed. Placing 1 fails after 3 is in, so the commit undoes the
    // swap; the undo is stopped at its j-th change of the disk, as a kill
    // would stop it, and a start follows.
    const QStringList oldSet{"BMENU001.MNU=old1", "BMENU002.MNU=old2"};
    const QStringList newSet{"BMENU001.MNU=new1", "BMENU003.MNU=new3"};
    const QString failing = menus() + QStringLiteral("BMENU001.MNU.new");
    for (int j = 0; j < 100; ++j) {
        SCOPED_TRACE(j);
        QDir(folder.path(QStringLiteral("Menus"))).removeRecursively();
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "old1");
        folder.write(QStringLiteral("Menus/BMENU002.MNU"), "old2");
        staged::Plan plan;
        plan.files << staged::NewFile{"BMENU003.MNU", "new3"} << staged::NewFile{"BMENU001.MNU", "new1"};
        plan.removed << "BMENU002.MNU";
        bool failed = false, stopped = false;
        int changes = 0;
        fs::setFailureHook([&](fs::Op op, const QString &path) {
            if (op == fs::Op::Read || op == fs::Op::List)
                return false;
            if (!failed) // the staged file's rename into place, after the marker
                return failed = op == fs::Op::Rename && path == failing &&
                                QFileInfo::exists(menus() + staged::MarkerName);
            return stopped = stopped || ++changes > j;
        });
        EXPECT_FALSE(staged::commit(menus(), plan));
        fs::clearFailureHook();
        ASSERT_TRUE(failed);
        EXPECT_TRUE(staged::recover(menus()));
        QStringList seen;
        for (const QString &name : files(QStringLiteral("Menus")))
            seen << name + u'=' + QString::fromUtf8(folder.read(QStringLiteral("Menus/") + name));
        EXPECT_TRUE(seen == oldSet || seen == newSet) << seen.join(u' ').toStdString();
        if (!stopped) {
            EXPECT_EQ(seen, oldSet);
            break;
        }
    }
    EXPECT_TRUE(ui.shownBoxes.isEmpty()); // every state was one the undo can leave
}

TEST_F(StagedSet, ACommitWhoseBasisChangedWritesNothing) {
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
    folder.write(QStringLiteral("Menus/BMENU001.BTN"), "single");
    const struct {
        const char *what;
        void (*change)(const kvtest::ProgramFolder &);
        const char *named;
    } cases[] = {
        {"unchanged", [](const kvtest::ProgramFolder &) {}, nullptr},
        {"a file rewritten",
         [](const kvtest::ProgramFolder &f) { f.write(QStringLiteral("Menus/BMENU001.MNU"), "moved in"); },
         "BMENU001.MNU"},
        {"a file added",
         [](const kvtest::ProgramFolder &f) { f.write(QStringLiteral("Menus/BMENU002.BTN"), "dropped"); },
         "BMENU002.BTN"},
        {"a file removed",
         [](const kvtest::ProgramFolder &f) { QFile::remove(f.path(QStringLiteral("Menus/BMENU001.BTN"))); },
         "BMENU001.BTN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        staged::Plan plan;
        plan.basis =
            staged::ReadSet{{"*.mnu", "*.btn"}, {{"BMENU001.MNU", "one"}, {"BMENU001.BTN", "single"}}};
        plan.files << staged::NewFile{"BMENU001.MNU", "written"};
        c.change(folder);
        const QStringList before = menuFolder();
        staged::Failure failure;
        const bool done = staged::commit(menus(), plan, &failure);
        EXPECT_EQ(done, c.named == nullptr);
        if (c.named) {
            EXPECT_TRUE(failure.changed);
            EXPECT_EQ(failure.file, folder.path(QStringLiteral("Menus/")) + QString::fromLatin1(c.named));
            EXPECT_EQ(menuFolder(), before);
        } else {
            EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("written"));
        }
        folder.write(QStringLiteral("Menus/BMENU001.MNU"), "one");
        folder.write(QStringLiteral("Menus/BMENU001.BTN"), "single");
        QFile::remove(folder.path(QStringLiteral("Menus/BMENU002.BTN")));
    }
}

TEST_F(StagedSet, TheStartRemovesOnlyTemporariesNoWriteHolds) {
    folder.write(QStringLiteral(".kvtmp-AbC123"), "killed");
    folder.write(QStringLiteral("Menus/.kvtmp-x1y2z3"), "killed");
    folder.write(QStringLiteral("Icons/.kvtmp-qqqqqq"), "killed");
    folder.write(QStringLiteral("Menus/.kvtmp-held00"), "in progress");
    folder.write(QStringLiteral("Menus/.kvtmp-toolong"), "not ours");
    folder.write(QStringLiteral("Menus/kvtmp-abcdef"), "not ours");
    QDir().mkpath(folder.path(QStringLiteral("Menus/.kvtmp-folder")));
    // Another copy's write in progress holds its temporary.
    const int held = ::open(QFile::encodeName(folder.path(QStringLiteral("Menus/.kvtmp-held00"))).constData(),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    staged::recoverAtStart(kv::G().AppDir, menus());
    ::close(held);
    EXPECT_FALSE(folder.exists(QStringLiteral(".kvtmp-AbC123")));
    EXPECT_FALSE(folder.exists(QStringLiteral("Menus/.kvtmp-x1y2z3")));
    EXPECT_FALSE(folder.exists(QStringLiteral("Icons/.kvtmp-qqqqqq")));
    EXPECT_TRUE(folder.exists(QStringLiteral("Menus/.kvtmp-held00")));
    EXPECT_TRUE(folder.exists(QStringLiteral("Menus/.kvtmp-toolong")));
    EXPECT_TRUE(folder.exists(QStringLiteral("Menus/kvtmp-abcdef")));
    EXPECT_TRUE(fs::isFolder(folder.path(QStringLiteral("Menus/.kvtmp-folder"))));
}

TEST_F(StagedSet, TheStartRemovesKilledWritesTemporariesWhereverAWriteLeavesThem) {
    // A kill between a safe write's temporary and its rename left it for
    // good in the config home's folders and beside a set-up file that a
    // link leads elsewhere: the start looked only in the program's folders.
    QTemporaryDir outside;
    // A config home of this test's own, given back at its end.
    struct ConfigHome {
        QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        ~ConfigHome() { qputenv("XDG_CONFIG_HOME", saved); }
    } restored;
    const QString config = outside.filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString store = config + QStringLiteral("/korvane");
    const QString autostart = config + QStringLiteral("/autostart");
    const auto at = [&](const QString &name) { return outside.filePath(name); };
    for (const QString &f :
         {store, autostart, at("options"), at("menu"), at("chain/end"), at("entry"), at("store"), at("own")})
        ASSERT_TRUE(QDir().mkpath(f));
    // Set-up files written through their links, and a file of Korvane's
    // own, whose link leads a write nowhere.
    const struct {
        QString link, target;
    } links[] = {
        {folder.path(QStringLiteral("kvane300.dat")), at("options/kvane300.dat")},
        {folder.path(QStringLiteral("Menus/BMENU001.MNU")), at("menu/BMENU001.MNU")},
        {folder.path(QStringLiteral("mainmenu.dat")), at("chain/hop")},
        {at("chain/hop"), at("chain/end/mainmenu.dat")},
        {store + QStringLiteral("/servers.conf"), at("store/servers.conf")},
        {autostart + QStringLiteral("/Korvane.desktop"), at("entry/Korvane.desktop")},
        {folder.path(QStringLiteral("tempurl.url")), at("own/tempurl.url")},
    };
    for (const auto &l : links)
        ASSERT_EQ(::symlink(QFile::encodeName(l.target).constData(), QFile::encodeName(l.link).constData()),
                  0);
    const QStringList cleaned{folder.path(QString()),
                              folder.path(QStringLiteral("Menus")),
                              store,
                              autostart,
                              at("options"),
                              at("menu"),
                              at("chain/end"),
                              at("store"),
                              at("entry")};
    const QStringList expected = [&] {
        QStringList out;
        for (const QString &f : cleaned)
            out << fs::withSlash(f);
        return out;
    }();
    const QStringList folders = staged::temporaryFolders(kv::G().AppDir, menus());
    for (const QString &f : expected)
        EXPECT_TRUE(folders.contains(f)) << f.toStdString();
    EXPECT_FALSE(folders.contains(fs::withSlash(at("own"))));
    EXPECT_FALSE(folders.contains(fs::withSlash(at("chain"))));

    enum class Kind { Killed, Held, OthersFile, Folder, Pipe, Link };
    const struct {
        const char *name;
        Kind kind;
        bool removed;
    } plants[] = {
        {".kvtmp-AbC123", Kind::Killed, true},      {".kvtmp-held00", Kind::Held, false},
        {".kvtmp-theirs", Kind::OthersFile, false}, {".kvtmp-folder", Kind::Folder, false},
        {".kvtmp-pipe00", Kind::Pipe, false},       {".kvtmp-link00", Kind::Link, false},
        {".kvtmp-toolong", Kind::Killed, false},    {".kvtmp-ab_c12", Kind::Killed, false},
        {".KVTMP-abcdef", Kind::Killed, false},     {"kvtmp-abcdef", Kind::Killed, false},
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> held;
        for (const QString &f : cleaned + QStringList{at("own")})
            for (const auto &p : plants) {
                const QByteArray path = QFile::encodeName(f + u'/' + QLatin1String(p.name));
                struct stat seen {};
                if (p.kind != Kind::Held && ::lstat(path.constData(), &seen) == 0)
                    continue; // kept from the round before
                switch (p.kind) {
                case Kind::Killed:
                case Kind::Held:
                case Kind::OthersFile: {
                    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                    ASSERT_GE(fd, 0);
                    if (p.kind == Kind::OthersFile) {
                        ASSERT_EQ(::fchown(fd, getuid() + 1, getgid()), 0);
                    }
                    // Another copy's write in progress holds its temporary.
                    if (p.kind == Kind::Held) {
                        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
                        held.push_back(fd);
                    } else {
                        ::close(fd);
                    }
                    break;
                }
                case Kind::Folder:
                    ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
                    break;
                case Kind::Pipe:
                    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
                    break;
                case Kind::Link:
                    ASSERT_EQ(
                        ::symlink(QFile::encodeName(at("own/tempurl.url")).constData(), path.constData()), 0);
                    break;
                }
            }
        staged::recoverAtStart(kv::G().AppDir, menus());
        for (int fd : held)
            ::close(fd);
        for (const QString &f : cleaned + QStringList{at("own")})
            for (const auto &p : plants) {
                SCOPED_TRACE(f.toStdString() + '/' + p.name);
                struct stat st {};
                const bool there =
                    ::lstat(QFile::encodeName(f + u'/' + QLatin1String(p.name)).constData(), &st) == 0;
                EXPECT_EQ(there, !(p.removed && f != at("own")));
            }
        // The links stay, and so do the files they lead to.
        for (const auto &l : links)
            EXPECT_TRUE(QFileInfo(l.link).isSymLink()) << l.link.toStdString();
    }
}

TEST_F(StagedSet, ASafeWriteLeavesNoTemporaryBehind) {
    ASSERT_TRUE(fs::writeSafely(folder.path(QStringLiteral("Menus/BMENU001.MNU")), "bytes"));
    EXPECT_EQ(files(QStringLiteral("Menus")), QStringList{"BMENU001.MNU"});
    // A write whose rename fails removes its temporary too.
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Rename; });
    EXPECT_FALSE(fs::writeSafely(folder.path(QStringLiteral("Menus/BMENU001.MNU")), "other"));
    fs::clearFailureHook();
    EXPECT_EQ(files(QStringLiteral("Menus")), QStringList{"BMENU001.MNU"});
    EXPECT_EQ(folder.read(QStringLiteral("Menus/BMENU001.MNU")), QByteArray("bytes"));
}

} // namespace
