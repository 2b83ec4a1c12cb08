// The toolbar's build: menu-button cells, renumbering, single-button
// cells, the window's size and place, toolbarp.dat, the first start and
// the no-entries question.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/Options.h"
#include "platform/KvError.h"
#include "tests/support/KillSwitch.h"
#include "tests/support/StartUpSequence.h"

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using kvtest::ToolbarFixture;
using kvtoolbar::SysColor;
namespace fs = platform::fs;

namespace {
const QString NoEntries = QStringLiteral(
    "Korvane doesn't contain any entries. Would you like to add the default entries to Korvane?");
}

class ToolbarBuild : public ToolbarFixture {};

TEST_F(ToolbarBuild, MenuButtonCellsSeparatorsAndHiddenButtons) {
    menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("Apps"), QStringLiteral("\\icons\\a.ico"));
    menu(QStringLiteral("BMENU003.MNU"), QStringLiteral("sep"), QStringLiteral("MenuLineSeparator"));
    menu(QStringLiteral("BMENU004.MNU"), QStringLiteral("sep2"), QStringLiteral("menulineseparator"));
    menu(QStringLiteral("BMENU005.MNU"), QStringLiteral("Docs"), QString());
    menu(QStringLiteral("BMENU007.MNU"), QStringLiteral("Hidden"), QStringLiteral("x"),
         QStringLiteral("  / H "));
    menu(QStringLiteral("BMENU008.MNU"), QStringLiteral("HiddenSep"), QStringLiteral("MenuLineSeparator"),
         QStringLiteral("/h"));
    menu(QStringLiteral("BMENU009.MNU"), QStringLiteral("Web"), QStringLiteral("http"));
    frmToolbar &tb = toolbar();

    // 22 px template: cells 23 px wide every 24 px, an 8 px gap for a run
    // of separators, nothing for hidden buttons.
    ASSERT_EQ(tb.MenuButtonCount, 4);
    EXPECT_EQ(tb.ToolbarSepCount, 2);
    const double lefts[] = {0, 0, 360, 840, 1200};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_DOUBLE_EQ(tb.lblButton[n].Left, lefts[n]) << n;
        EXPECT_DOUBLE_EQ(tb.lblButton[n].Width, 345) << n;
        EXPECT_DOUBLE_EQ(tb.LinTB1[n].X, lefts[n]);
        EXPECT_DOUBLE_EQ(tb.LinTB2[n].X, lefts[n] + 345);
        EXPECT_EQ(tb.LinTB1[n].Color, SysColor::Highlight3D);
        EXPECT_EQ(tb.LinTB2[n].Color, SysColor::ButtonShadow);
    }
    EXPECT_DOUBLE_EQ(tb.lblSep[1].Left, 720);
    EXPECT_DOUBLE_EQ(tb.lblSep[1].Width, 120);
    EXPECT_EQ(tb.ButtonTitles.mid(1), (QStringList{"Korvane", "Apps", "Docs", "Web"}));
    EXPECT_EQ(tb.lblButton[1].Tag, "QMenu");
    EXPECT_EQ(tb.lblButton[4].Tag, fs::join(kv::G().MenusDir, "BMENU007.MNU"));
    EXPECT_DOUBLE_EQ(tb.picToolbar->Width(), 1200 + 345 + 15);
    EXPECT_DOUBLE_EQ(tb.picToolbar->Height(), 390);
    EXPECT_DOUBLE_EQ(tb.Height(), 360);
    EXPECT_DOUBLE_EQ(tb.Top(), -90);
    EXPECT_EQ(tb.ToolbarHomeTop, -90);
    EXPECT_EQ(tb.ToolbarHomeHeight, 360);
    EXPECT_EQ(tb.ButtonAt(1250), 4);
    // The two pixels right of a button still count as it (the pointer's
    // rule for the tips, the menus and the drops); a separator gap is none.
    EXPECT_EQ(tb.ButtonAt(350), 1);
    EXPECT_EQ(tb.ButtonAt(800), 0);
    EXPECT_EQ(tb.SeparatorAt(800), 1);
    // Every file took its consecutive number, the hidden ones too.
    EXPECT_EQ(files("*.MNU"), (QStringList{"BMENU001.MNU", "BMENU002.MNU", "BMENU003.MNU", "BMENU004.MNU",
                                           "BMENU005.MNU", "BMENU006.MNU", "BMENU007.MNU"}));
    EXPECT_TRUE(tb.Visible());
    EXPECT_TRUE(tb.Timer1.Enabled());
    EXPECT_EQ(tb.Timer1.Interval(), 1000);
    EXPECT_TRUE(tb.Timer2.Enabled());
    EXPECT_EQ(tb.Timer2.Interval(), frmToolbar::TrackingIntervalMs);
    EXPECT_EQ(kv::G().ToolbarLoaded, kv::True);
}

TEST_F(ToolbarBuild, RenumberingTakesOnlyFreeNames) {
    struct Case {
        QStringList before;
        QStringList after;         // after one build
        QStringList titlesInOrder; // button titles after the main button
    };
    const Case cases[] = {
        {{"BMENU001.MNU", "BMENU003.MNU"}, {"BMENU001.MNU", "BMENU002.MNU"}, {"BMENU001", "BMENU003"}},
        // BMENU001 is taken by a later file: A keeps its name this time.
        {{"A.MNU", "BMENU001.MNU"}, {"A.MNU", "BMENU002.MNU"}, {"A", "BMENU001"}},
        // A lower-case name that already has its number keeps it.
        {{"bmenu001.mnu", "x.mnu"}, {"bmenu001.mnu", "BMENU002.MNU"}, {"bmenu001", "x"}},
    };
    for (const Case &c : cases) {
        clearMenus();
        for (const QString &name : c.before)
            single(name, QFileInfo(name).baseName(), QString());
        frmToolbar &tb = toolbar();
        EXPECT_EQ(files("*.mnu"), c.after) << c.before.join(',').toStdString();
        EXPECT_EQ(tb.ButtonTitles.mid(2), c.titlesInOrder);
        platform::unloadAllForms();
    }
}

TEST_F(ToolbarBuild, SecondBuildFinishesRenumbering) {
    single(QStringLiteral("A.MNU"), QStringLiteral("A"), QString());
    single(QStringLiteral("BMENU001.MNU"), QStringLiteral("B"), QString());
    frmToolbar &tb = toolbar();
    tb.DoToolbarButtons();
    EXPECT_EQ(files("*.MNU"), (QStringList{"BMENU001.MNU", "BMENU002.MNU"}));
    EXPECT_EQ(record1("BMENU001.MNU").FileTitle, "A");
    EXPECT_EQ(record1("BMENU002.MNU").FileTitle, "B");
}

TEST_F(ToolbarBuild, ABuildKilledWhileRenumberingLosesNoMenuAndKeepsTheOrder) {
    const QStringList before{"A.MNU", "BMENU002.MNU", "BMENU005.MNU", "bmenu007.mnu"};
    const QStringList titles{"A", "BMENU002", "BMENU005", "bmenu007"};
    int k = 1;
    for (bool fired = true; fired; ++k) {
        SCOPED_TRACE(k);
        platform::unloadAllForms();
        clearMenus();
        for (const QString &name : before)
            single(name, QFileInfo(name).baseName(), QString());
        {
            kvtest::KillSwitch kill(k, &ui);
            toolbar();
            fired = kill.fired();
        }
        const kvtest::StartedSet seen = kvtest::startToolbar();
        EXPECT_EQ(seen.menuButtons, titles);
        EXPECT_EQ(seen.menus.size(), before.size());
    }
    EXPECT_EQ(files("*.mnu"), (QStringList{"BMENU001.MNU", "BMENU002.MNU", "BMENU003.MNU", "BMENU004.MNU"}));
}

TEST_F(ToolbarBuild, NothingIsRenumberedWhileAnUnfinishedSwapNamesItsFiles) {
    // The start could not finish a swap that puts a new BMENU001.MNU in
    // place: A.MNU must not take that name meanwhile.
    single(QStringLiteral("A.MNU"), QStringLiteral("A"), QString());
    single(QStringLiteral("BMENU001.MNU.new"), QStringLiteral("New"), QString());
    folder.write(QStringLiteral("Menus/.menu-set-swap"), "staged-set 1\nnew BMENU001.MNU\n");
    fs::setFailureHook([](fs::Op op, const QString &path) {
        return op == fs::Op::Rename && path.endsWith(QLatin1String("BMENU001.MNU.new"));
    });
    toolbar();
    fs::clearFailureHook();
    EXPECT_EQ(files("*.mnu"), QStringList{"A.MNU"});
    platform::unloadAllForms();
    const kvtest::StartedSet next = kvtest::startToolbar(); // the next start finishes it
    EXPECT_EQ(next.menuButtons, (QStringList{"A", "New"}));
}

TEST_F(ToolbarBuild, FailedRenameKeepsTheNameAndTheButton) {
    single(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
    single(QStringLiteral("BMENU004.MNU"), QStringLiteral("B"), QString());
    fs::setFailureHook([](fs::Op op, const QString &path) {
        return op == fs::Op::Rename && path.endsWith(QLatin1String("BMENU002.MNU"));
    });
    frmToolbar &tb = toolbar();
    EXPECT_EQ(files("*.MNU"), (QStringList{"BMENU001.MNU", "BMENU004.MNU"}));
    ASSERT_EQ(tb.MenuButtonCount, 3);
    EXPECT_EQ(tb.lblButton[3].Tag, fs::join(kv::G().MenusDir, "BMENU004.MNU"));
}

TEST_F(ToolbarBuild, AButtonOnlyForAFileThatWasRead) {
    // Between two readable files of each kind, one that is no menu file,
    // or one that cannot be read; an empty file is read and holds nothing.
    const char *kinds[] = {"a named pipe", "a socket",      "a device", "a loop of links",
                           "too large",    "no permission", "empty"};
    for (const char *kind : kinds) {
        SCOPED_TRACE(kind);
        clearMenus();
        QStringList told;
        fs::setSkipHook([&](const QString &path, const QString &) { told << path; });
        const QString menus = kv::G().MenusDir;
        for (const QString &ext : {kv::MnuExt, kv::BtnExt}) {
            single(kv::menuFileName(1, ext), QStringLiteral("A"), QString());
            single(kv::menuFileName(3, ext), QStringLiteral("B"), QString());
            const QString odd = fs::join(menus, kv::menuFileName(2, ext));
            const QByteArray name = QFile::encodeName(odd);
            const QByteArray k(kind);
            if (k == "a named pipe") {
                ASSERT_EQ(::mkfifo(name.constData(), 0644), 0);
            } else if (k == "a socket") {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
                std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
                ::close(fd);
            } else if (k == "a device") {
                ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), odd));
            } else if (k == "a loop of links") {
                ASSERT_TRUE(QFile::link(odd, odd));
            } else if (k == "too large") {
                QFile large(odd);
                ASSERT_TRUE(large.open(QIODevice::WriteOnly));
                ASSERT_TRUE(large.resize(kv::MenuFileLimit + 1)); // sparse
            } else {
                folder.write(QStringLiteral("Menus/") + kv::menuFileName(2, ext),
                             k == "empty" ? QByteArray() : kv::encodeRecord({QStringLiteral("C"), {}, {}}));
            }
        }
        // No read permission, as tests run as root: an injected read failure.
        fs::setFailureHook([&](fs::Op op, const QString &path) {
            return QByteArray(kind) == "no permission" && op == fs::Op::Read &&
                   path.contains(QLatin1String("BMENU002"));
        });
        frmToolbar &tb = toolbar();
        fs::clearFailureHook();
        fs::setSkipHook(nullptr);
        const bool read = QByteArray(kind) == "empty";
        // The main button, A, (the empty one,) B.
        EXPECT_EQ(tb.MenuButtonCount, read ? 4 : 3);
        EXPECT_EQ(tb.ButtonTitles.mid(2), read ? QStringList({"A", "", "B"}) : QStringList({"A", "B"}));
        EXPECT_EQ(tb.lblButton.value(read ? 4 : 3).Tag, fs::join(menus, QStringLiteral("BMENU003.MNU")));
        EXPECT_EQ(kv::G().SingleButtonCount, read ? 3 : 2);
        EXPECT_EQ(tb.SingleButtonTitle.mid(1), read ? QStringList({"A", "", "B"}) : QStringList({"A", "B"}));
        EXPECT_EQ(tb.SingleButtonFile.mid(1).contains(fs::join(menus, QStringLiteral("BMENU002.BTN"))), read);
        for (const QString &ext :
             {kv::MnuExt, kv::BtnExt}) // named on standard error (the program's skip hook)
            EXPECT_EQ(told.contains(fs::join(menus, kv::menuFileName(2, ext))), !read)
                << told.join(u' ').toStdString();
        platform::unloadAllForms();
    }
}

TEST_F(ToolbarBuild, SingleButtonCellsAndStrip) {
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("One"), QStringLiteral("x.txt"),
           QStringLiteral("x"));
    single(QStringLiteral("BMENU002.BTN"), QStringLiteral("Sep"), QStringLiteral("MenuLineSeparator"));
    single(QStringLiteral("BMENU003.BTN"), QStringLiteral("Two"), QString());
    single(QStringLiteral("BMENU004.BTN"), QStringLiteral("New"), QStringLiteral("BUTTON"));
    frmToolbar &tb = toolbar();
    const kv::Globals &g = kv::G();

    ASSERT_EQ(g.SingleButtonCount, 4);
    EXPECT_EQ(tb.SingleButtonLeft.mid(1), (QVector<int32_t>{60, 330, 480, 750}));
    EXPECT_EQ(tb.SingleButtonRight.mid(1), (QVector<int32_t>{300, 450, 720, 990}));
    EXPECT_EQ(tb.SingleButtonTitle.mid(1), (QStringList{"One", "Sep", "Two", "New"}));
    EXPECT_EQ(tb.SingleButtonExe[1], "x");
    EXPECT_EQ(tb.SingleButtonFile[3], fs::join(g.MenusDir, "BMENU003.BTN"));
    ASSERT_EQ(tb.SepLineCount, 1);
    EXPECT_DOUBLE_EQ(tb.Line1[1].X, 390);
    EXPECT_DOUBLE_EQ(tb.Line2[1].X, 375);
    EXPECT_EQ(tb.Line1[1].Color, SysColor::Highlight3D);
    EXPECT_EQ(tb.Line2[1].Color, SysColor::ButtonShadow);

    const double stripLeft = tb.picToolbar->Width() + 120;
    EXPECT_DOUBLE_EQ(tb.picSingleButton->Left(), stripLeft);
    EXPECT_DOUBLE_EQ(tb.picSingleButton->Width(), 1050);
    EXPECT_DOUBLE_EQ(tb.Width(), stripLeft + 1050);
    EXPECT_TRUE(tb.picSingleButton->Visible());
    EXPECT_DOUBLE_EQ(tb.LineLeft.X, 5);
    EXPECT_DOUBLE_EQ(tb.LineLeft.Y2, 390 - 60);
    EXPECT_DOUBLE_EQ(tb.LineRight.X, 1050 - 30);
    EXPECT_EQ(tb.LineRight.Color, SysColor::DarkShadow3D);
    // The hit test: a cell and one pixel either side; where two such
    // bands meet, the button of the last hit test when it is one of the
    // two, else the later.
    const double y = tb.picSingleButton->Height() / 2;
    EXPECT_EQ(tb.SingleButtonAt(500, y), 3);
    EXPECT_EQ(tb.SingleButtonAt(310, y), 1);
    for (const auto &[last, at] : {std::pair{0, 2}, {1, 1}, {2, 2}, {3, 2}}) {
        tb.CurSingleButton = int16_t(last);
        EXPECT_EQ(tb.SingleButtonAt(315, y), at) << "the last hit test on " << last;
    }
    EXPECT_EQ(tb.SingleButtonAt(500, -1), 0);

    // The placeholder square: a 16 px raised frame at the cell's left,
    // vertically where a 16 px icon stands; the empty spec draws nothing.
    const QImage &canvas = tb.picSingleButton->canvas();
    const int top = platform::roundHalfEven((390 / 2.0 - 240 / 2.0) / 15);
    EXPECT_EQ(canvas.pixelColor(50, top).rgb(), kvtoolbar::sysColor(SysColor::Highlight3D).rgb());
    EXPECT_EQ(canvas.pixelColor(66, top + 8).rgb(), kvtoolbar::sysColor(SysColor::ButtonShadow).rgb());
    // Sixteen rows high: the bottom edge is the last row, nothing below it.
    EXPECT_EQ(canvas.pixelColor(58, top + 15).rgb(), kvtoolbar::sysColor(SysColor::ButtonShadow).rgb());
    for (const int x : {50, 58, 66})
        EXPECT_EQ(canvas.pixelColor(x, top + 16).alpha(), 0) << x;
    for (int x = 32; x < 48; ++x)
        EXPECT_EQ(canvas.pixelColor(x, top + 4).alpha(), 0) << x;
}

TEST_F(ToolbarBuild, LayoutFollowsTheTwipsPerPixel) {
    menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
    menu(QStringLiteral("BMENU002.MNU"), QStringLiteral("-"), QStringLiteral("MenuLineSeparator"));
    menu(QStringLiteral("BMENU003.MNU"), QStringLiteral("B"), QString());
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("C"), QString());
    single(QStringLiteral("BMENU002.BTN"), QStringLiteral("-"), QStringLiteral("MenuLineSeparator"));
    single(QStringLiteral("BMENU003.BTN"), QStringLiteral("D"), QString());
    for (const int t : {15, 12}) {
        platform::ScreenMetrics m;
        m.twipsPerPixelX = m.twipsPerPixelY = t;
        platform::setScreenMetrics(m);
        frmToolbar &tb = toolbar();
        // Menu buttons every 24 px, 23 px wide; the separator gap 8 px.
        ASSERT_EQ(tb.MenuButtonCount, 3) << t;
        EXPECT_DOUBLE_EQ(tb.lblButton[2].Left, 24 * t) << t;
        EXPECT_DOUBLE_EQ(tb.lblSep[1].Left, 48 * t) << t;
        EXPECT_DOUBLE_EQ(tb.lblButton[3].Left, 56 * t) << t;
        EXPECT_DOUBLE_EQ(tb.lblButton[3].Width, 23 * t) << t;
        EXPECT_DOUBLE_EQ(tb.picToolbar->Width(), 80 * t) << t;
        EXPECT_DOUBLE_EQ(tb.picToolbar->Height(), 26 * t) << t;
        // Single-button cells keep their fixed twips; only the icon is in pixels.
        const int icon = 16 * t;
        const QVector<int32_t> lefts{60, 60 + icon + 30, 60 + icon + 180};
        EXPECT_EQ(tb.SingleButtonLeft.mid(1), lefts) << t;
        EXPECT_EQ(tb.SingleButtonRight.mid(1), (QVector<int32_t>{60 + icon, lefts[1] + 120, lefts[2] + icon}))
            << t;
        EXPECT_DOUBLE_EQ(tb.Line1[1].X, lefts[1] + 60) << t;
        EXPECT_DOUBLE_EQ(tb.Line2[1].X, lefts[1] + 60 - t) << t;
        EXPECT_DOUBLE_EQ(tb.picSingleButton->Left(), 88 * t) << t;
        EXPECT_DOUBLE_EQ(tb.picSingleButton->Width(), lefts[2] + icon + 60) << t;
        EXPECT_DOUBLE_EQ(tb.LineRight.X, lefts[2] + icon + 60 - 2 * t) << t;
        // The window: whole pixels, 24 px high, its top 6 px above the screen.
        EXPECT_DOUBLE_EQ(tb.Width(), 88 * t + lefts[2] + icon + 60) << t;
        EXPECT_DOUBLE_EQ(tb.Height(), 24 * t) << t;
        EXPECT_DOUBLE_EQ(tb.Top(), -6 * t) << t;
        EXPECT_EQ(tb.geometry().top(), -6) << t;
        EXPECT_EQ(tb.geometry().height(), 24) << t;
        platform::unloadAllForms();
    }
}

TEST_F(ToolbarBuild, SeparatorFirstAndLargeIconPlaceholder) {
    option(26, true);
    platform::ScreenMetrics m;
    m.largeIconSizePx = 0; // the desktop reports no size: 32 px icons
    platform::setScreenMetrics(m);
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Sep"), QStringLiteral("MenuLineSeparator"));
    single(QStringLiteral("BMENU002.BTN"), QStringLiteral("New"), QStringLiteral("button"));
    frmToolbar &tb = toolbar();
    EXPECT_EQ(tb.IconSize, 32);
    EXPECT_DOUBLE_EQ(tb.lblButton[1].Width, 39 * 15);
    EXPECT_DOUBLE_EQ(tb.lblButton[1].Height, 38 * 15);
    EXPECT_EQ(tb.SingleButtonLeft[1], 60);
    EXPECT_EQ(tb.SingleButtonRight[1], 180);
    EXPECT_DOUBLE_EQ(tb.Line1[1].X, 120);
    EXPECT_DOUBLE_EQ(tb.Line2[1].X, 105);
    EXPECT_EQ(tb.SingleButtonRight[2] - tb.SingleButtonLeft[2], 480);
    // 16 px square whose top is where a 32 px icon's top would be.
    const int top = platform::roundHalfEven((tb.picSingleButton->Height() / 2.0 - 480 / 2.0) / 15);
    const int x = 210 / 15;
    EXPECT_EQ(tb.picSingleButton->canvas().pixelColor(x + 1, top).rgb(),
              kvtoolbar::sysColor(SysColor::Highlight3D).rgb());
    EXPECT_EQ(tb.picSingleButton->canvas().pixelColor(x + 1, top + 15).rgb(),
              kvtoolbar::sysColor(SysColor::ButtonShadow).rgb());
}

TEST_F(ToolbarBuild, WithoutSingleButtonsTheWindowIsTheMenuStrip) {
    for (const bool movable : {false, true}) {
        clearMenus();
        option(4, movable);
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
        frmToolbar &tb = toolbar();
        EXPECT_FALSE(tb.picSingleButton->Visible());
        // A window's width is whole pixels: 100 twips more snap to 7 px.
        EXPECT_DOUBLE_EQ(tb.Width(), tb.picToolbar->Width() + (movable ? 105 : 0));
        platform::unloadAllForms();
    }
}

TEST_F(ToolbarBuild, FullScreenStretchesAnEmptyFramedStrip) {
    option(14, true);
    menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
    frmToolbar &tb = toolbar();
    EXPECT_DOUBLE_EQ(tb.Left(), 0);
    EXPECT_DOUBLE_EQ(tb.Width(), screenWidth());
    EXPECT_TRUE(tb.picSingleButton->Visible());
    EXPECT_DOUBLE_EQ(tb.picSingleButton->Left(), tb.picToolbar->Width() + 120);
    EXPECT_DOUBLE_EQ(tb.picSingleButton->Left() + tb.picSingleButton->Width(), tb.Width() + 50);
    EXPECT_TRUE(tb.LineRight.Visible);
}

TEST_F(ToolbarBuild, PositionFileRoundTrip) {
    struct Case {
        QByteArray bytes;
        bool present;
        float expected;
    };
    QByteArray saved(4, '\0');
    qToLittleEndian<float>(4321.5f, saved.data());
    QByteArray nan(4, '\0');
    qToLittleEndian<float>(std::nanf(""), nan.data());
    const Case cases[] = {
        {{}, false, 0}, {{}, true, 0}, {saved, true, 4321.5f}, {saved + "tail", true, 4321.5f},
        {nan, true, 0},
    };
    for (const Case &c : cases) {
        fs::remove(folder.path(QStringLiteral("toolbarp.dat")));
        if (c.present)
            folder.write(QStringLiteral("toolbarp.dat"), c.bytes);
        EXPECT_EQ(frmToolbar::ReadToolbarPosition(kv::G().AppDir), c.expected);
    }

    // The build creates a missing file; a save writes exactly four bytes at
    // offset 0 and keeps a longer file's tail.
    fs::remove(folder.path(QStringLiteral("toolbarp.dat")));
    ui.expectMsgBox(NoEntries, platform::mb::No);
    frmToolbar &tb = toolbar();
    EXPECT_TRUE(folder.exists(QStringLiteral("toolbarp.dat")));
    tb.SavedLeft = 4321.5f;
    tb.UpdateToolbarPosition();
    EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), saved);
    folder.write(QStringLiteral("toolbarp.dat"), QByteArray(8, 'x'));
    tb.UpdateToolbarPosition();
    EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), saved + "xxxx");

    // A file that holds the bytes already is not written. A failed write
    // of a new place throws where it loses one: a place the user chose, or
    // any where the file holds none that can be read; a place the position
    // rules found is found again by the next start.
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Write; });
    EXPECT_NO_THROW(tb.UpdateToolbarPosition());
    tb.SavedLeft = 1234.0f;
    EXPECT_NO_THROW(tb.UpdateToolbarPosition());
    EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), saved + "xxxx");
    tb.MovedByUser = true;
    EXPECT_THROW(tb.UpdateToolbarPosition(), platform::KvError);
    EXPECT_EQ(folder.read(QStringLiteral("toolbarp.dat")), saved + "xxxx");
    tb.MovedByUser = false;
    fs::setFailureHook([](fs::Op op, const QString &) { return op == fs::Op::Write || op == fs::Op::Read; });
    EXPECT_THROW(tb.UpdateToolbarPosition(), platform::KvError);
}

TEST_F(ToolbarBuild, ASavedPositionBeyondTheScreenKeepsTheToolbarOnIt) {
    // A damaged toolbarp.dat may hold any float: the toolbar stands where
    // the nearer edge of the screen would put it.
    const auto placedFrom = [&](float saved) {
        platform::unloadAllForms();
        QByteArray bytes(4, '\0');
        qToLittleEndian<float>(saved, bytes.data());
        folder.write(QStringLiteral("toolbarp.dat"), bytes);
        return toolbar().Left();
    };
    menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
    const double atRight = placedFrom(float(screenWidth()));
    ASSERT_GT(atRight, screenWidth() / 2);
    const struct {
        float saved;
        double left;
    } cases[] = {{1e12f, atRight}, {3e38f, atRight}, {-1e12f, 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(placedFrom(c.saved), c.left) << c.saved;
}

TEST_F(ToolbarBuild, WindowIsAnUnmanagedTopmostStrip) {
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("A"), QString());
    const Qt::WindowFlags flags = toolbar().windowFlags();
    for (const Qt::WindowType flag :
         {Qt::X11BypassWindowManagerHint, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::Tool})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(qmenu().windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_FALSE(qmenu().Timer1.Enabled()); // the build switches the menu's focus timer off
}

TEST_F(ToolbarBuild, AFailingStepIsReportedAndTheBuildGoesOn) {
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("A"), QString());
    fs::setFailureHook([](fs::Op op, const QString &path) {
        return op == fs::Op::Write && path.endsWith(QLatin1String("toolbarp.dat"));
    });
    // The box names the file and the system's reason.
    ui.expectMsgBox(
        QStringLiteral("Korvane could not write \"%1\": %2.\r\nChanges to it will not be kept in this run.")
            .arg(fs::join(kv::G().AppDir, QStringLiteral("toolbarp.dat")),
                 QString::fromLocal8Bit(strerror(EIO))));
    frmToolbar &tb = toolbar();
    EXPECT_EQ(ui.shownBoxes.value(0).style, platform::mb::Exclamation);
    EXPECT_EQ(tb.SavedLeft, 0);
    EXPECT_EQ(kv::G().SingleButtonCount, 1);
    EXPECT_TRUE(tb.Visible());
    EXPECT_EQ(tb.FirstBuild, kv::False);
}

TEST_F(ToolbarBuild, TheSingleBorderFramesTheWindowAndTheIconsSitInsideIt) {
    menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("Apps"), QStringLiteral("\\icons\\a.ico"));
    folder.write(QStringLiteral("Icons/a.ico"), "x"); // the fixture draws a red square for it
    frmToolbar &tb = toolbar();
    const QImage window = tb.grab().toImage();
    const QImage strip = tb.picToolbar->canvas();
    ASSERT_FALSE(window.isNull());
    const QRgb border = tb.palette().color(QPalette::Shadow).rgb();
    for (int x = 0; x < window.width(); ++x) {
        ASSERT_EQ(window.pixel(x, 0), border) << "top, x " << x;
        ASSERT_EQ(window.pixel(x, window.height() - 1), border) << "bottom, x " << x;
    }
    for (int y = 0; y < window.height(); ++y) {
        ASSERT_EQ(window.pixel(0, y), border) << "left, y " << y;
        ASSERT_EQ(window.pixel(window.width() - 1, y), border) << "right, y " << y;
    }
    // The icon's first row in the strip is its first row in the window,
    // one pixel in from the border; nothing of it lies above.
    int iconX = -1, iconY = -1;
    for (int y = 0; y < strip.height() && iconY < 0; ++y)
        for (int x = 0; x < strip.width(); ++x)
            if (strip.pixel(x, y) == QColor(Qt::red).rgb()) {
                iconX = x;
                iconY = y;
                break;
            }
    ASSERT_GE(iconY, 0) << "no icon drawn";
    const QPoint at =
        tb.picToolbar->geometry().topLeft() + QPoint(frmToolbar::BorderPx, frmToolbar::BorderPx);
    EXPECT_EQ(at, QPoint(1, 1));
    EXPECT_EQ(window.pixel(at.x() + iconX, at.y() + iconY), QColor(Qt::red).rgb());
    EXPECT_NE(window.pixel(at.x() + iconX, at.y() + iconY - 1), QColor(Qt::red).rgb());
}
