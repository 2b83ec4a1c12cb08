// The first start, the no-entries question, the right-edge reserve and the
// position rules.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/Options.h"
#include "platform/KvError.h"

#include <QtEndian>
#include <cerrno>
#include <cstring>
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
