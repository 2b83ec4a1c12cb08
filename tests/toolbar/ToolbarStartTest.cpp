// The first start, the no-entries question, the right-edge reserve and the
// position rules.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/Options.h"
#include "platform/KvError.h"
#include "platform/SystemImageList.h"
#include "tests/support/KillSwitch.h"
#include "tests/support/MenusLockWatch.h"
#include "tests/support/OddFiles.h"
#include "tests/support/StartUpSequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using kvtest::ToolbarFixture;
namespace fs = platform::fs;

namespace {

const QString NoEntriesQuestion = QStringLiteral(
    "Korvane doesn't contain any entries. Would you like to add the default entries to Korvane?");

// icon.lib holding one file: a 20-byte name, its length L, then L + 1 bytes.
QByteArray iconLibrary(const QByteArray &name, const QByteArray &contents) {
    QByteArray entry = name.leftJustified(20, ' ');
    QByteArray length(4, '\0');
    qToLittleEndian<qint32>(qint32(contents.size() - 1), length.data());
    return entry + length + contents;
}

} // namespace

class ToolbarStart : public ToolbarFixture {};

TEST_F(ToolbarStart, FirstStartWritesSamplesWithoutAskingAndPlacesTheStripLeftOfTheReserve) {
    option(2, false);
    option(4, false);
    option(14, true);
    folder.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
    frmToolbar::sampleEntriesWriter() = [this] {
        ++samplesWritten;
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Mail"), QStringLiteral("mail"));
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("Apps"), QString());
    };
    frmToolbar &tb = toolbar();

    EXPECT_EQ(samplesWritten, 1);
    EXPECT_TRUE(ui.shownBoxes.isEmpty());
    EXPECT_TRUE(folder.exists(QStringLiteral("Icons/W95MBX02.ICO")));
    EXPECT_TRUE(Korvane2::OptionOn(2));
    EXPECT_TRUE(Korvane2::OptionOn(4));
    EXPECT_FALSE(Korvane2::OptionOn(14));
    EXPECT_EQ(kv::G().FullScreen, kv::False);
    EXPECT_EQ(kv::G().ToolbarMovable, kv::True);
    EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), kv::G().OptionString.toLatin1());
    // Saved left = the screen width, so the reserve puts the right end
    // three caption buttons and 6 px from the screen's right edge.
    EXPECT_EQ(tb.MenuButtonCount, 2);
    EXPECT_EQ(kv::G().SingleButtonCount, 1);
    EXPECT_DOUBLE_EQ(tb.Left(), screenWidth() - tb.Width() - 900);
    EXPECT_EQ(tb.SavedLeft, tb.Left());
}

TEST_F(ToolbarStart, SettingsThatCannotBeReadDoNoFirstStartWorkAndKeepThePlace) {
    // Options that could not be read all read "0", option 2 (the first
    // start's work is done) among them, and option 4 (movable): neither
    // makes this run a first start, nor is the place found for them kept.
    const struct {
        const char *what;
        bool loop; // else a read that fails (a folder the user cannot search)
    } cases[] = {{"a loop of links", true}, {"a file that cannot be read", false}};
    const QString settings = folder.path(QStringLiteral("kvane300.dat"));
    QByteArray position(4, '\0');
    qToLittleEndian<float>(3000.0f, position.data());
    const QByteArray stored = QByteArray("1111").leftJustified(32, '1');
    folder.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Mail"), QStringLiteral("mail"));
    menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("Apps"), QString());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settings);
        if (c.loop)
            ASSERT_EQ(::symlink("kvane300.dat", QFile::encodeName(settings).constData()), 0);
        else
            folder.write(QStringLiteral("kvane300.dat"), stored);
        folder.write(QStringLiteral("toolbarp.dat"), position);
        folder.write(QStringLiteral("Icons/W95MBX02.ICO"), "mine");
        platform::fs::setFailureHook([&](fs::Op op, const QString &path) {
            return !c.loop && op == fs::Op::Read && path == settings;
        });
        // The start reads them once; a user who goes on starts it again.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            ui.expectMsgBox(QStringLiteral("Korvane could not read its settings file \"%1\": %2.\r\n"
                                           "It is left as it is and will not be changed in this run.")
                                .arg(settings, QString::fromLocal8Bit(std::strerror(c.loop ? ELOOP : EIO))));
            Korvane2::ReadOptions();
            ASSERT_TRUE(kv::G().SettingsUnreadable);
            frmToolbar &tb = toolbar();
            EXPECT_EQ(tb.MenuButtonCount, 2);
            EXPECT_TRUE(platform::unload<frmToolbar>()); // the exit saves what it may

            EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), position);
            EXPECT_EQ(folder.read(QStringLiteral("Icons/W95MBX02.ICO")), "mine");
            EXPECT_EQ(samplesWritten, 0);
            EXPECT_EQ(fs::list(kv::G().MenusDir, QStringLiteral("*"), fs::Kind::Both),
                      (QStringList{QStringLiteral("BMENU001.BTN"), QStringLiteral("BMENU001.MNU")}));
            if (c.loop) {
                char target[64] = {};
                EXPECT_GT(::readlink(QFile::encodeName(settings).constData(), target, sizeof target - 1), 0);
                EXPECT_STREQ(target, "kvane300.dat");
            } else {
                platform::fs::clearFailureHook();
                EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), stored);
                platform::fs::setFailureHook(
                    [&](fs::Op op, const QString &path) { return op == fs::Op::Read && path == settings; });
            }
        }
        platform::fs::clearFailureHook();
    }
    kv::G().SettingsUnreadable = false;
}

TEST_F(ToolbarStart, NoEntriesQuestionAtEveryBuild) {
    frmToolbar::sampleEntriesWriter() = [this] {
        ++samplesWritten;
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("Apps"), QString());
    };
    ui.expectMsgBox(NoEntriesQuestion, platform::mb::No);
    frmToolbar &tb = toolbar();
    EXPECT_EQ(ui.shownBoxes.value(0).style, platform::mb::YesNo | platform::mb::Question);
    EXPECT_EQ(ui.shownBoxes.value(0).title, "Korvane");
    EXPECT_EQ(samplesWritten, 0);
    EXPECT_EQ(tb.MenuButtonCount, 1);
    EXPECT_DOUBLE_EQ(tb.picToolbar->Width(), 345 + 15);

    // A rebuild asks again; Yes writes the samples and builds from them.
    ui.expectMsgBox(NoEntriesQuestion, platform::mb::Yes);
    tb.InitNewButtons();
    EXPECT_EQ(samplesWritten, 1);
    EXPECT_EQ(tb.MenuButtonCount, 2);
}

TEST_F(ToolbarStart, CaptionButtonReserve) {
    struct Case {
        int twipsPerPixel, buttonWidthPx, reserve;
    };
    const Case cases[] = {{15, 18, 900}, {15, 20, 990}, {12, 18, 720}, {15, 0, 900}, {12, 0, 900}};
    for (const Case &c : cases) {
        platform::ScreenMetrics m;
        m.twipsPerPixelX = m.twipsPerPixelY = c.twipsPerPixel;
        m.titleButtonWidthPx = c.buttonWidthPx;
        platform::setScreenMetrics(m);
        EXPECT_EQ(frmToolbar::CaptionButtonReserve(), c.reserve) << c.twipsPerPixel << " " << c.buttonWidthPx;
    }
}

TEST_F(ToolbarStart, NegativeSavedLeftBecomesZero) {
    option(27, true); // the rules would leave it off the screen
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("A"), QString());
    QByteArray bytes(4, '\0');
    qToLittleEndian<float>(-600.0f, bytes.data());
    folder.write(QStringLiteral("toolbarp.dat"), bytes);
    frmToolbar &tb = toolbar();
    EXPECT_DOUBLE_EQ(tb.Left(), 0);
    EXPECT_EQ(tb.SavedLeft, 0);
}

TEST_F(ToolbarStart, PositionRules) {
    struct Case {
        bool singles, rightFree, fixed, leftFree, fullScreen;
        double left;
        double expected; // < -1e8: the width-based place computed below
    };
    constexpr double AtReserve = -1e9;
    const Case cases[] = {
        {true, false, false, false, false, 3000, 3000},        // inside: stays
        {true, false, false, false, false, 14000, AtReserve},  // right end in the reserve
        {true, true, false, false, false, 14000, 14000},       // right end not adjusted
        {true, true, true, false, false, 300, AtReserve},      // fixed place wins over option 13
        {true, false, false, false, false, -300, 0},           // left end adjusted
        {true, false, false, true, false, -300, -300},         // left end not adjusted
        {false, false, false, false, false, 14500, AtReserve}, // no single buttons: 1750 from the strip
        {true, false, false, false, true, 14000, 14000},       // full screen: left alone
    };
    for (const Case &c : cases) {
        clearMenus();
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
        if (c.singles)
            single(QStringLiteral("BMENU001.BTN"), QStringLiteral("A"), QString());
        frmToolbar &tb = toolbar();
        option(13, c.rightFree);
        option(4, !c.fixed);
        option(27, c.leftFree);
        kv::G().FullScreen = c.fullScreen ? kv::True : kv::False;
        tb.setLeft(c.left);
        tb.AdjustToolbarPosition();
        const double w = c.singles ? tb.Width() : tb.picToolbar->Width();
        const double expected = c.expected < -1e8 ? screenWidth() - w - (c.singles ? 900 : 1750) : c.expected;
        EXPECT_NEAR(tb.Left(), expected, 7.5) << c.left << " singles " << c.singles;
        if (!c.fullScreen) {
            EXPECT_EQ(tb.SavedLeft, tb.Left());
        }
        EXPECT_TRUE(tb.Timer1.Enabled());
        platform::unloadAllForms();
        kv::G().FullScreen = kv::False;
    }
}

TEST_F(ToolbarStart, PressThatClosedAMenuOnlyEndsThatState) {
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("A"), QString());
    frmToolbar &tb = toolbar();
    tb.setLeft(-600);
    tb.PressClosedMenu = kv::True;
    tb.AdjustToolbarPosition();
    EXPECT_DOUBLE_EQ(tb.Left(), -600);
    EXPECT_EQ(tb.PressClosedMenu, kv::False);
}

TEST_F(ToolbarStart, TheSampleSetComesInWholeOrNotAtAll) {
    // What an earlier first start, ended while writing, may have left.
    struct Case {
        const char *what;
        QStringList leftInStaging; // ".samples-complete" marks a set written whole
        bool writerFails;
        QStringList menus; // Menus/ afterwards
        bool firstStartDone;
        int writerRuns;
    } cases[] = {
        {"nothing left", {}, false, {"BMENU001.BTN", "BMENU001.MNU", "BMENU002.MNU"}, true, 1},
        {"a part of a set",
         {"BMENU001.BTN", "BMENU001.MNU"},
         false,
         {"BMENU001.BTN", "BMENU001.MNU", "BMENU002.MNU"},
         true,
         1},
        {"a whole set not yet moved in",
         {"BMENU001.BTN", "BMENU001.MNU", ".samples-complete"},
         false,
         {"BMENU001.BTN", "BMENU001.MNU"},
         true,
         0},
        {"the writer fails half-way", {}, true, {}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::ProgramFolder pf;
        kv::G().OptionString = QString(32, u'0');
        option(4, true);
        for (const QString &name : c.leftInStaging)
            pf.write(QStringLiteral(".menus-samples/") + name, "left");
        pf.write(QStringLiteral("Menus/readme.txt"), "mine");
        pf.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
        int calls = 0;
        frmToolbar::sampleEntriesWriter() = [&] {
            ++calls;
            const QString menus = kv::G().MenusDir;
            ASSERT_TRUE(
                kv::writeRecords(menus + QStringLiteral("BMENU001.BTN"), {{QStringLiteral("A"), {}, {}}}));
            ASSERT_TRUE(
                kv::writeRecords(menus + QStringLiteral("BMENU001.MNU"), {{QStringLiteral("B"), {}, {}}}));
            if (c.writerFails)
                throw platform::KvError(platform::err::PathFileAccessError, QStringLiteral("disk full"));
            ASSERT_TRUE(
                kv::writeRecords(menus + QStringLiteral("BMENU002.MNU"), {{QStringLiteral("C"), {}, {}}}));
        };
        toolbar();
        platform::unloadAllForms();
        EXPECT_EQ(fs::list(pf.path(QStringLiteral("Menus")), QStringLiteral("BMENU*")), c.menus);
        EXPECT_EQ(pf.read(QStringLiteral("Menus/readme.txt")), "mine");
        EXPECT_FALSE(pf.exists(QStringLiteral(".menus-samples")));
        EXPECT_FALSE(pf.exists(QStringLiteral("Menus/.samples-complete")));
        EXPECT_EQ(Korvane2::OptionOn(2), c.firstStartDone);
        EXPECT_EQ(calls, c.writerRuns);
        EXPECT_EQ(kv::G().MenusDir, pf.path(QStringLiteral("Menus")) + u'/');
    }
}

namespace {

// The sample writer as the About window runs it: two menu files into the
// folder it is given, failing (reported, then thrown) where a write fails.
void writeTwoSamples() {
    const QString menus = kv::G().MenusDir;
    for (const char *name : {"BMENU001.BTN", "BMENU001.MNU"})
        if (!kv::writeRecords(menus + QLatin1String(name), {{QStringLiteral("A"), {}, {}}}))
            throw platform::lastFileFailure(platform::err::PathFileAccessError);
}

QString setAsideText(const QString &path, const char *what) {
    return QStringLiteral(
               "\"%1\" is a folder of Korvane's own, but %2 stood there. It was left untouched and is "
               "kept as \"%1.untrusted\".")
        .arg(path, QLatin1String(what));
}

mode_t kindAt(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

/// A folder of the user's that a link may lead to: it must stay as it is.
void writeUsersFolder(const kvtest::ProgramFolder &pf) {
    pf.write(QStringLiteral("users/letter.txt"), "dear");
    pf.write(QStringLiteral("users/BMENU001.MNU"), "the user's");
    pf.write(QStringLiteral("users/sub/photo.jpg"), "jpeg");
    pf.write(QStringLiteral("users-file"), "keep");
}
void expectUsersFolderUntouched(const kvtest::ProgramFolder &pf) {
    EXPECT_EQ(QDir(pf.path(QStringLiteral("users"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"BMENU001.MNU", "letter.txt", "sub"}));
    EXPECT_EQ(pf.read(QStringLiteral("users/letter.txt")), "dear");
    EXPECT_EQ(pf.read(QStringLiteral("users/BMENU001.MNU")), "the user's");
    EXPECT_EQ(pf.read(QStringLiteral("users/sub/photo.jpg")), "jpeg");
    EXPECT_EQ(pf.read(QStringLiteral("users-file")), "keep");
}

} // namespace

TEST_F(ToolbarStart, ACompleteSetWhoseMoveFailsKeepsTheMenuFoldersFiles) {
    // The move puts Menus/'s other files into the staging folder first;
    // when the rename then fails, they wait there with the set for the
    // next start (before, the set was dropped at once, and they with it).
    kv::G().OptionString = QString(32, u'0');
    option(4, true);
    folder.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
    for (const char *name : {"BMENU001.BTN", "BMENU001.MNU", ".samples-complete"})
        folder.write(QStringLiteral(".menus-samples/") + QLatin1String(name), "sample");
    folder.write(QStringLiteral("Menus/readme.txt"), "mine");
    folder.write(QStringLiteral("Menus/Temp/BMENU009.MNU"), "backup");
    const QString staging = folder.path(QStringLiteral(".menus-samples/"));
    fs::setFailureHook(
        [staging](fs::Op op, const QString &path) { return op == fs::Op::Rename && path == staging; });
    ui.expectMsgBox(
        QStringLiteral("Korvane could not write \"%1\": Input/output error.\r\nChanges to it will not be "
                       "kept in this run.")
            .arg(folder.path(QStringLiteral("Menus/"))));
    toolbar();
    platform::unloadAllForms();
    fs::clearFailureHook();
    EXPECT_FALSE(Korvane2::OptionOn(2));
    EXPECT_EQ(samplesWritten, 0);
    toolbar();
    platform::unloadAllForms();
    EXPECT_EQ(fs::list(folder.path(QStringLiteral("Menus")), QStringLiteral("*"), fs::Kind::Both),
              (QStringList{"BMENU001.BTN", "BMENU001.MNU", "readme.txt", "Temp"}));
    EXPECT_EQ(folder.read(QStringLiteral("Menus/readme.txt")), "mine");
    EXPECT_EQ(folder.read(QStringLiteral("Menus/Temp/BMENU009.MNU")), "backup");
    EXPECT_TRUE(Korvane2::OptionOn(2));
}

TEST_F(ToolbarStart, TheSampleStagingFolderIsUsedOnlyAsARealFolder) {
    // The first start (and Yes to "no entries") empties and fills the
    // staging folder: through a link it would delete the files of the
    // folder the link leads to and write the set there.
    enum class At { LinkToFolder, LinkToFile, LinkToNothing, Pipe, HalfWrittenWithLinks };
    const struct {
        const char *what;
        At at;
        const char *told; // nullptr: nothing set aside
    } cases[] = {
        {"a link to a folder with files", At::LinkToFolder, "a link to a folder"},
        {"a link to a file", At::LinkToFile, "a link to a file"},
        {"a link that leads nowhere", At::LinkToNothing, "a link that leads nowhere"},
        {"a named pipe", At::Pipe, "a named pipe"},
        {"a real half-written folder holding links", At::HalfWrittenWithLinks, nullptr},
    };
    for (const auto &c : cases)
        for (const bool firstStart : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (firstStart ? ", first start" : ", Yes to no entries"));
            kvtest::ProgramFolder pf;
            kv::G().OptionString = QString(32, u'0');
            option(2, !firstStart);
            option(4, true);
            writeUsersFolder(pf);
            pf.write(QStringLiteral("Menus/readme.txt"), "mine");
            pf.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
            const QString staging = pf.path(QStringLiteral(".menus-samples"));
            switch (c.at) {
            case At::LinkToFolder:
                ASSERT_TRUE(QFile::link(pf.path(QStringLiteral("users")), staging));
                break;
            case At::LinkToFile:
                ASSERT_TRUE(QFile::link(pf.path(QStringLiteral("users-file")), staging));
                break;
            case At::LinkToNothing:
                ASSERT_TRUE(QFile::link(pf.path(QStringLiteral("gone")), staging));
                break;
            case At::Pipe:
                ASSERT_EQ(::mkfifo(QFile::encodeName(staging).constData(), 0644), 0);
                break;
            case At::HalfWrittenWithLinks:
                pf.write(QStringLiteral(".menus-samples/BMENU001.BTN"), "part");
                ASSERT_TRUE(
                    QFile::link(pf.path(QStringLiteral("users")), staging + QStringLiteral("/to-folder")));
                ASSERT_TRUE(
                    QFile::link(pf.path(QStringLiteral("users-file")), staging + QStringLiteral("/to-file")));
                break;
            }
            const mode_t kind = kindAt(staging);
            if (!firstStart)
                ui.expectMsgBox(NoEntriesQuestion, platform::mb::Yes);
            if (c.told)
                ui.expectMsgBox(setAsideText(staging, c.told));
            frmToolbar::sampleEntriesWriter() = writeTwoSamples;
            toolbar();
            platform::unloadAllForms();
            EXPECT_EQ(fs::list(pf.path(QStringLiteral("Menus")), QStringLiteral("BMENU*")),
                      (QStringList{"BMENU001.BTN", "BMENU001.MNU"}));
            EXPECT_EQ(pf.read(QStringLiteral("Menus/readme.txt")), "mine");
            EXPECT_EQ(kindAt(staging), mode_t(0));
            EXPECT_EQ(kindAt(staging + QStringLiteral(".untrusted")), c.told ? kind : mode_t(0));
            EXPECT_TRUE(Korvane2::OptionOn(2));
            expectUsersFolderUntouched(pf);
            EXPECT_EQ(ui.shownBoxes.size(), (firstStart ? 0 : 1) + (c.told ? 1 : 0));
            ui.shownBoxes.clear();
        }
}

TEST_F(ToolbarStart, AMenuFolderThatIsALinkGetsTheSampleSetWhereItLeads) {
    // A Menus/ kept elsewhere through a link is the user's set-up: the link
    // stays and the set goes into the folder it leads to, with the files
    // already there. Before, the rename over the link failed after the
    // folder's files had gone into the staging folder, and the next start
    // deleted them with it.
    const auto setUp = [](const kvtest::ProgramFolder &pf) {
        QDir(pf.path(QStringLiteral("Menus"))).removeRecursively();
        pf.write(QStringLiteral("elsewhere/menus/readme.txt"), "mine");
        pf.write(QStringLiteral("elsewhere/menus/Temp/BMENU009.MNU"), "backup");
        pf.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
        return QFile::link(pf.path(QStringLiteral("elsewhere/menus")), pf.path(QStringLiteral("Menus")));
    };
    const auto expectSamplesWhereTheLinkLeads = [](const kvtest::ProgramFolder &pf) {
        EXPECT_EQ(kindAt(pf.path(QStringLiteral("Menus"))), mode_t(S_IFLNK));
        EXPECT_EQ(fs::list(pf.path(QStringLiteral("elsewhere/menus")), QStringLiteral("*"), fs::Kind::Both),
                  (QStringList{"BMENU001.BTN", "BMENU001.MNU", "readme.txt", "Temp"}));
        EXPECT_EQ(pf.read(QStringLiteral("elsewhere/menus/readme.txt")), "mine");
        EXPECT_EQ(pf.read(QStringLiteral("elsewhere/menus/Temp/BMENU009.MNU")), "backup");
        EXPECT_EQ(kindAt(pf.path(QStringLiteral(".menus-samples"))), mode_t(0));
    };
    frmToolbar::sampleEntriesWriter() = writeTwoSamples;
    {
        kvtest::ProgramFolder pf;
        ASSERT_TRUE(setUp(pf));
        kv::G().OptionString = QString(32, u'0');
        option(4, true);
        toolbar();
        platform::unloadAllForms();
        expectSamplesWhereTheLinkLeads(pf);
        EXPECT_TRUE(Korvane2::OptionOn(2));
        // Another start finds them; the user removes them and says Yes.
        toolbar();
        platform::unloadAllForms();
        expectSamplesWhereTheLinkLeads(pf);
        for (const char *name : {"elsewhere/menus/BMENU001.BTN", "elsewhere/menus/BMENU001.MNU"})
            QFile::remove(pf.path(QLatin1String(name)));
        ui.expectMsgBox(NoEntriesQuestion, platform::mb::Yes);
        toolbar();
        platform::unloadAllForms();
        expectSamplesWhereTheLinkLeads(pf);
    }
    // Stopped at every step in turn, the next start has the whole set, and
    // says nothing: every state a kill left is one it finishes.
    ui.shownBoxes.clear();
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        kvtest::ProgramFolder pf;
        ASSERT_TRUE(setUp(pf));
        kv::G().OptionString = QString(32, u'0');
        option(4, true);
        bool fired = false;
        {
            kvtest::KillSwitch kill(k, &ui);
            toolbar();
            platform::unloadAllForms();
            fired = kill.fired();
        }
        kv::G().OptionString = QString(32, u'0');
        option(4, true);
        toolbar();
        platform::unloadAllForms();
        expectSamplesWhereTheLinkLeads(pf);
        EXPECT_TRUE(ui.shownBoxes.isEmpty());
        if (!fired)
            break;
    }
}

TEST_F(ToolbarStart, TheMenuAndIconFoldersAreLinkedWhereTheUserChoseButNeverReplaced) {
    // Menus/, Icons/ and ShellLink/ hold what the menu files name: a link
    // there to a real folder is the user's set-up and is used as that
    // folder. Anything else standing there is left exactly as it is; the
    // start goes on without it.
    enum class At { LinkToFolder, LinkToFile, Pipe };
    const struct {
        const char *what;
        At at;
    } cases[] = {
        {"a link to a folder", At::LinkToFolder}, {"a link to a file", At::LinkToFile}, {"a pipe", At::Pipe}};
    for (const char *sub : {"Menus", "Icons", "ShellLink"})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(sub) + ": " + c.what);
            kvtest::ProgramFolder pf;
            writeUsersFolder(pf);
            pf.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
            const auto button = [&](const QString &file, const QString &title) {
                return kv::writeRecords(pf.path(file), {{title, {}, {}}});
            };
            ASSERT_TRUE(button(QStringLiteral("Menus/BMENU001.BTN"), QStringLiteral("Mine")));
            const QString at = pf.path(QLatin1String(sub));
            ASSERT_TRUE(QDir(at).removeRecursively());
            switch (c.at) {
            case At::LinkToFolder:
                if (QLatin1String(sub) == QLatin1String("Menus")) {
                    ASSERT_TRUE(button(QStringLiteral("users/BMENU001.BTN"), QStringLiteral("Theirs")));
                }
                ASSERT_TRUE(QFile::link(pf.path(QStringLiteral("users")), at));
                break;
            case At::LinkToFile:
                ASSERT_TRUE(QFile::link(pf.path(QStringLiteral("users-file")), at));
                break;
            case At::Pipe:
                ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0644), 0);
                break;
            }
            const kvtest::Standing before = kvtest::standing(at);
            const bool menusGone = QLatin1String(sub) == QLatin1String("Menus") && c.at != At::LinkToFolder;
            if (menusGone)
                ui.expectMsgBox(NoEntriesQuestion, platform::mb::No);
            frmToolbar &tb = toolbar();
            if (QLatin1String(sub) == QLatin1String("Menus")) {
                EXPECT_EQ(kv::G().SingleButtonCount, menusGone ? 0 : 1);
                EXPECT_EQ(tb.SingleButtonTitle.mid(1), menusGone ? QStringList() : QStringList{"Theirs"});
            }
            platform::unloadAllForms();
            EXPECT_TRUE(kvtest::standing(at) == before) << "the very thing that stood there";
            EXPECT_FALSE(pf.exists(QLatin1String(sub) + QStringLiteral(".untrusted")));
            EXPECT_EQ(pf.read(QStringLiteral("users-file")), "keep");
            EXPECT_EQ(pf.read(QStringLiteral("users/letter.txt")), "dear");
            EXPECT_EQ(pf.read(QStringLiteral("users/sub/photo.jpg")), "jpeg");
            EXPECT_EQ(pf.read(QStringLiteral("users/BMENU001.MNU")), "the user's");
            ui.shownBoxes.clear();
        }
}

TEST_F(ToolbarStart, AReadOnlyFirstStartNamesEverythingItCouldNotSaveInOneBox) {
    // Every change of the program folder fails, as on a read-only disk.
    option(2, false);
    folder.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
    frmToolbar::sampleEntriesWriter() = writeTwoSamples;
    const QString app = kv::G().AppDir;
    fs::setFailureHook([app](fs::Op op, const QString &path) {
        return op != fs::Op::Read && op != fs::Op::List && path.startsWith(app);
    });
    kv::G().StartingUp = kv::True;
    toolbar();
    EXPECT_TRUE(ui.shownBoxes.isEmpty()); // the start shows its one box once its windows are loaded
    const QString failed = QStringLiteral("Korvane could not write \"%1\": Input/output error.");
    ui.expectMsgBox(QStringList{failed.arg(app + QStringLiteral("toolbarp.dat")),
                                failed.arg(app + QStringLiteral("Menus/")),
                                failed.arg(app + QStringLiteral("kvane300.dat"))}
                        .join(QStringLiteral("\r\n")) +
                    QStringLiteral("\r\nChanges to them will not be kept in this run."));
    kv::showStartWriteFailures();
    fs::clearFailureHook();
    EXPECT_FALSE(Korvane2::OptionOn(2)); // the next start is a first start again
    EXPECT_FALSE(folder.exists(QStringLiteral(".menus-samples")));
}

TEST_F(ToolbarStart, TheToolbarLandsOnThePrimaryScreenWhereverItLies) {
    // A primary screen right of and below another: the layout's place is
    // counted from the primary screen's corner.
    struct Case {
        int left, top;
    } cases[] = {{0, 0}, {1920, 0}, {1280, 200}, {-1024, 0}};
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("A"), QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left);
        platform::ScreenMetrics m;
        m.screenLeftPx = c.left;
        m.screenTopPx = c.top;
        platform::setScreenMetrics(m);
        frmToolbar &tb = toolbar();
        const QRect placed = tb.geometry();
        EXPECT_EQ(placed.x(), c.left + platform::twipsToPxX(tb.Left()));
        EXPECT_EQ(placed.y(), c.top + platform::twipsToPxY(tb.Top()));
        EXPECT_LE(placed.right(), c.left + m.screenWidthPx - 1);
        EXPECT_GE(placed.x(), c.left);
        platform::unloadAllForms();
    }
    platform::resetScreenMetrics();
}

namespace {

// Another copy of the program making its first start on the same folder:
// this test program run again for the one test, which reads the folder
// from this variable.
constexpr char OtherCopyFolder[] = "KV_TEST_OTHER_COPY_FOLDER";
const QString TwoCopiesTest =
    QStringLiteral("ToolbarStart.TwoCopiesMakingTheirFirstStartAtOnceEndWithTheFirstOnesSet");
const char *const CopySetNames[] = {"BMENU001.BTN", "BMENU001.MNU", "BMENU002.MNU"};

// A copy's sample writer: the same names for both copies, titles of its
// own, written one by one; like the About window's, it writes nothing
// where Menus/ holds entries already.
void writeCopysSet(const QString &copy) {
    const QString menus = kv::G().MenusDir;
    if (!fs::list(menus, QStringLiteral("BMENU*")).isEmpty())
        return;
    for (const char *name : CopySetNames)
        if (!kv::writeRecords(menus + QLatin1String(name), {{copy + u' ' + QLatin1String(name), {}, {}}}))
            throw platform::lastFileFailure(platform::err::PathFileAccessError);
}

// Each file of Menus/ as "NAME: its first title" (whole records only),
// one a line.
std::string menuSet(const QString &menus) {
    QStringList set;
    const QMap<QString, QByteArray> files = kvtest::folderFiles(menus);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        set << it.key() + QStringLiteral(": ") +
                   (it->size() == kv::RecordSize ? kv::decodeRecord(*it).FileTitle.trimmed()
                                                 : QStringLiteral("?"));
    return set.join(u'\n').toStdString();
}

std::string copysSet(const QString &copy) {
    QStringList set;
    for (const char *name : CopySetNames)
        set << QLatin1String(name) + QStringLiteral(": ") + copy + u' ' + QLatin1String(name);
    return set.join(u'\n').toStdString();
}

} // namespace

TEST_F(ToolbarStart, TwoCopiesMakingTheirFirstStartAtOnceEndWithTheFirstOnesSet) {
    // Two copies on two displays share one fresh program folder. The
    // second starts while the first writes its sample set, at each step of
    // that write in turn: it must wait, then find the first one's set and
    // write nothing. Before, it took the staging folder the first was still
    // filling for a killed start's, dropped it and wrote its own, and the
    // set left was partial or had menus under each other's names.
    if (const QByteArray other = qgetenv(OtherCopyFolder); !other.isEmpty()) {
        kv::Globals &g = kv::G();
        g.AppDir = QFile::decodeName(other) + u'/';
        g.MenusDir = g.AppDir + QStringLiteral("Menus/");
        g.IconsDir = g.AppDir + QStringLiteral("Icons/");
        g.ShellLinkDir = g.AppDir + QStringLiteral("ShellLink/");
        platform::useIconTableOf(g.AppDir);
        g.OptionString = QString(32, u'0');
        option(4, true);
        frmToolbar::sampleEntriesWriter() = [] { writeCopysSet(QStringLiteral("second")); };
        toolbar();
        platform::unloadAllForms();
        EXPECT_TRUE(Korvane2::OptionOn(2));
        return;
    }
    const QString program = QCoreApplication::applicationFilePath();
    const auto firstStart = [this](const kvtest::ProgramFolder &pf) {
        kv::G().OptionString = QString(32, u'0');
        option(4, true);
        frmToolbar::sampleEntriesWriter() = [] { writeCopysSet(QStringLiteral("first")); };
        toolbar();
        platform::unloadAllForms();
        return menuSet(pf.path(QStringLiteral("Menus")));
    };
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        kvtest::ProgramFolder pf;
        pf.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
        const QString staging = pf.path(QStringLiteral(".menus-samples"));
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(OtherCopyFolder), pf.path());
        second.setProcessEnvironment(env);
        int steps = 0;
        bool started = false;
        // The k-th step of the first copy's write in its staging folder:
        // the folder made, each file written, the folder moved in.
        fs::setFailureHook([&](fs::Op op, const QString &path) {
            const bool step =
                path.startsWith(staging) && (op != fs::Op::Rename || fs::withoutSlash(path) == staging);
            if (started || !step || ++steps < k)
                return false;
            started = true;
            second.start(program, {QStringLiteral("--gtest_filter=") + TwoCopiesTest});
            EXPECT_TRUE(second.waitForStarted());
            // It runs until it ends or waits for the folder's lock.
            bool settled = false;
            for (int polls = 0; polls < 3000 && !settled; ++polls)
                settled = second.waitForFinished(20) || kvtest::waitsForLock(second.processId());
            EXPECT_TRUE(settled) << "the second copy neither ended nor waited";
            return false;
        });
        const std::string menus = firstStart(pf);
        fs::clearFailureHook();
        if (!started)
            break; // the write has no k-th step
        if (second.state() != QProcess::NotRunning) {
            ASSERT_TRUE(second.waitForFinished(60000));
        }
        const QByteArray told = second.readAll();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << told.toStdString();
        EXPECT_EQ(menus, copysSet(QStringLiteral("first")));
        EXPECT_FALSE(pf.exists(QStringLiteral(".menus-samples")));
        EXPECT_TRUE(Korvane2::OptionOn(2));
        if (k == 1) {
            // A first start again (its settings lost): the set stays.
            EXPECT_EQ(firstStart(pf), copysSet(QStringLiteral("first")));
            EXPECT_TRUE(Korvane2::OptionOn(2));
        }
    }
}

TEST_F(ToolbarStart, TheSampleWriteHoldsTheMenuFoldersLockAndTellsOnlyOnceItIsLeft) {
    option(2, false);
    folder.write(QStringLiteral("icon.lib"), iconLibrary("W95MBX02.ICO", "icon"));
    const QString menus = kv::G().MenusDir;
    const QString told = QStringLiteral("A sample entry could not be written.");
    bool lockedWhileWriting = false;
    frmToolbar::sampleEntriesWriter() = [&] {
        lockedWhileWriting = kvtest::lockedForOthers(menus);
        writeTwoSamples();
        platform::ui().msgBox(told, platform::mb::Information);
    };
    bool lockedWhileShown = true;
    ui.expectMsgBox(told).whileShown([&] { lockedWhileShown = kvtest::lockedForOthers(menus); });
    toolbar();
    EXPECT_TRUE(lockedWhileWriting);
    EXPECT_FALSE(lockedWhileShown);
    EXPECT_EQ(fs::list(menus, QStringLiteral("BMENU*")), (QStringList{"BMENU001.BTN", "BMENU001.MNU"}));
}

TEST_F(ToolbarStart, WhatKilledCopiesLeftGoesAtTheNextStartWhatALiveCopyHoldsStays) {
    // A kill during a first start could leave its probe file in the program
    // folder, and one during a listing the listing's folder in the private
    // runtime folder; no later start removed them.
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const std::optional<QByteArray> savedRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                                                       ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
                                                       : std::nullopt;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    folder.write(QStringLiteral("xyztemp.txt"), QByteArray());
    folder.write(QStringLiteral("xyztemp.htm"), "Korvane\r\n");
    folder.write(QStringLiteral("xyztemp.doc"), "a letter"); // the user's own
    ASSERT_TRUE(QDir().mkpath(runtime.filePath(QStringLiteral("korvane-listing-k1lled"))));
    ASSERT_TRUE(QDir().mkpath(runtime.filePath(QStringLiteral("korvane-listing-al1ve0"))));
    const int live =
        ::open(QFile::encodeName(runtime.filePath(QStringLiteral("korvane-listing-al1ve0"))).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("A"), QString());
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        toolbar();
        platform::unloadAllForms();
        EXPECT_FALSE(folder.exists(QStringLiteral("xyztemp.txt")));
        EXPECT_FALSE(folder.exists(QStringLiteral("xyztemp.htm")));
        EXPECT_EQ(folder.read(QStringLiteral("xyztemp.doc")), "a letter");
        EXPECT_EQ(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("korvane-listing-al1ve0")});
    }
    ::close(live); // that copy ends
    toolbar();
    platform::unloadAllForms();
    EXPECT_TRUE(QDir(runtime.path()).isEmpty());
    savedRuntime ? qputenv("XDG_RUNTIME_DIR", *savedRuntime) : qunsetenv("XDG_RUNTIME_DIR");
}
