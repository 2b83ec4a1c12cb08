// Icon specs on menu buttons and single buttons: what is asked of the
// desktop, and where the icon or its fallback lands.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/Kvshell2Binding.h"
#include "platform/SystemImageList.h"
#include "tests/kvshell2/TempDesktop.h"

#include <QDir>
#include <QFile>

using kvtest::ToolbarFixture;
namespace fs = platform::fs;

class ToolbarIcons : public ToolbarFixture {
  protected:
    void SetUp() override {
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
        folder.write(QStringLiteral("Icons/A.ICO"), "icon");
        folder.write(QStringLiteral("Icons/W95MBX02.ICO"), "icon");
        folder.write(QStringLiteral("other/b.ico"), "icon");
        folder.write(QStringLiteral("web.htm"), "<html/>");
        kv::G().WebIconFile = folder.path(QStringLiteral("web.htm"));
    }
    QString fallback() const { return folder.path(QStringLiteral("Icons/W95MBX02.ICO")); }
    static bool drawnAt(const QImage &canvas, int x, int y) {
        return canvas.pixelColor(x, y).alpha() != 0 && canvas.pixelColor(x - 1, y).alpha() == 0 &&
               canvas.pixelColor(x, y - 1).alpha() == 0;
    }
};

TEST_F(ToolbarIcons, MenuButtonSpecs) {
    struct Case {
        QString spec;
        QStringList paths; // asked of the desktop, in order
        QList<int> indexes;
        bool drawn;
    };
    const QString fb = fallback();
    const Case cases[] = {
        {"", {}, {}, false},
        {"BUTTON", {}, {}, false},
        {"\\ICONS\\a.ico", {folder.path("Icons/A.ICO")}, {}, true},
        // Only the Icons folder is taken from the program folder here.
        {"\\other\\b.ico", {"\\other\\b.ico", fb}, {}, true},
        {"HTTP", {folder.path("web.htm")}, {}, true},
        {"CSIDL_PRINTERS", {"CSIDL_PRINTERS", fb}, {}, true},
        {"CSIDL_DESKTOP\\Notes", {}, {7}, true},
        {"3", {}, {3}, true},
        {"99", {fb}, {99}, true},
        {"New", {"New", fb}, {}, true},
    };
    frmToolbar &tb = toolbar();
    for (const Case &c : cases) {
        askedPaths.clear();
        askedIndexes.clear();
        tb.picToolbar->Cls();
        tb.DrawButtonIcon(c.spec, tb.lblButton[1], *tb.picToolbar);
        EXPECT_EQ(askedPaths, c.paths) << c.spec.toStdString();
        EXPECT_EQ(askedIndexes, c.indexes) << c.spec.toStdString();
        // Centred in a 23 x 22 px cell of a 26 px strip: (3.5, 5) rounds to (4, 5).
        EXPECT_EQ(drawnAt(tb.picToolbar->canvas(), 4, 5), c.drawn) << c.spec.toStdString();
    }
}

TEST_F(ToolbarIcons, SingleButtonsTakeAnyBackslashPathFromTheProgramFolder) {
    single(QStringLiteral("BMENU001.BTN"), QStringLiteral("B"), QStringLiteral("\\other\\b.ico"));
    single(QStringLiteral("BMENU002.BTN"), QStringLiteral("W"), QStringLiteral("http"));
    frmToolbar &tb = toolbar();
    EXPECT_TRUE(askedPaths.contains(folder.path("other/b.ico")));
    EXPECT_TRUE(askedPaths.contains(folder.path("web.htm")));
    EXPECT_FALSE(askedPaths.contains("\\other\\b.ico"));
    // Icons at the cells' left edges, centred in the strip's height.
    EXPECT_TRUE(drawnAt(tb.picSingleButton->canvas(), 4, 5));
    EXPECT_TRUE(drawnAt(tb.picSingleButton->canvas(), 22, 5));
    // The stored spec stays as it was written.
    EXPECT_EQ(tb.SingleButtonIcon[1], "\\other\\b.ico");
}

TEST_F(ToolbarIcons, WithoutTheFallbackFileTheCellStaysEmpty) {
    fs::remove(fallback());
    frmToolbar &tb = toolbar();
    tb.picToolbar->Cls();
    tb.DrawButtonIcon(QStringLiteral("New"), tb.lblButton[1], *tb.picToolbar);
    EXPECT_FALSE(drawnAt(tb.picToolbar->canvas(), 4, 5));
}

TEST_F(ToolbarIcons, LargeIconsAreCentredAs32PixelSquares) {
    option(26, true);
    frmToolbar &tb = toolbar();
    ASSERT_EQ(tb.IconSize, 32);
    tb.picToolbar->Cls();
    tb.DrawButtonIcon(QStringLiteral("3"), tb.lblButton[1], *tb.picToolbar);
    // Cell 39 x 38 px: x = (39 - 32) / 2 = 3.5 -> 4, y = 2 + 19 - 16 = 5.
    EXPECT_TRUE(drawnAt(tb.picToolbar->canvas(), 4, 5));
    EXPECT_NE(tb.picToolbar->canvas().pixelColor(35, 36).alpha(), 0);
    EXPECT_EQ(tb.picToolbar->canvas().pixelColor(36, 37).alpha(), 0);
}

// The program folder's icon table refused (a folder stands at its name): a
// button whose icon number cannot be drawn shows the fallback icon, which
// gets a number for the run like every other icon.
TEST_F(ToolbarIcons, ARefusedIconTableStillDrawsTheFallbackIcon) {
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(fallback(), "ICO"));
    ASSERT_TRUE(QDir().mkpath(folder.path(platform::iconindex::TableName)));
    kvtoolbar::resetIconSource(); // the real system image list
    frmToolbar &tb = toolbar();
    for (const char *spec : {"5", "5"}) {
        tb.picToolbar->Cls();
        tb.DrawButtonIcon(QLatin1String(spec), tb.lblButton[1], *tb.picToolbar);
        EXPECT_EQ(tb.picToolbar->canvas().pixelColor(4 + 8, 5 + 8), QColor(Qt::red));
    }
}

TEST(ToolbarIconSource, SpecialFolderItemsTakeTheIndexTheShellLibraryGives) {
    kvtest::TempDesktop home;
    kvtest::ProgramFolder dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVSHELL2_FILE), dir.path("libKVSHELL2.so")));
    kv::shell2::resetFunctions();
    home.write("Desktop/term.desktop",
               "[Desktop Entry]\nType=Application\nName=Terminal\nIcon=utilities-terminal\n");
    kvtoolbar::resetIconSource();
    const auto &lookup = kvtoolbar::iconSource().specialFolderIndex;
    ASSERT_TRUE(lookup);
    const int terminal = platform::iconindex::lookupOrAdd("icon:utilities-terminal");
    ASSERT_NE(terminal, 0);
    EXPECT_EQ(lookup(QStringLiteral("CSIDL_DESKTOP\\Terminal")), terminal);
    EXPECT_EQ(frmToolbar::ResolveSingleSpec(QStringLiteral("csidl_desktop\\Terminal")),
              QString::number(terminal));
}

TEST_F(ToolbarIcons, ABuildOpensAndSyncsTheImageTableOnceAndShowsNoHourglass) {
    kvtest::TempDesktop home;
    kvtoolbar::resetIconSource(); // the real system image list
    const char *kinds[] = {"a.txt", "b.html", "c.png", "d.pdf", "e.csv", "f.xml", "g.svg", "h.json"};
    int n = 1;
    for (const char *kind : kinds) {
        const QString file = folder.path(QStringLiteral("docs/") + QLatin1String(kind));
        folder.write(QStringLiteral("docs/") + QLatin1String(kind), "x");
        menu(kv::menuFileName(n++, kv::MnuExt), QString::fromLatin1(kind), file);
    }
    bool hourglass = false;
    frmToolbar::sampleEntriesWriter() = [&] { hourglass = QGuiApplication::overrideCursor() != nullptr; };
    option(2, false); // the writer runs inside the build, which unpacks icon.lib then
    folder.write(QStringLiteral("icon.lib"),
                 QByteArray("W95MBX02.ICO").leftJustified(20, ' ') + QByteArray("\x03\0\0\0", 4) + "icon");
    const platform::iconindex::detail::Counters before = platform::iconindex::detail::counters();
    frmToolbar &tb = toolbar();
    const platform::iconindex::detail::Counters after = platform::iconindex::detail::counters();
    ASSERT_GE(tb.MenuButtonCount, 8);
    EXPECT_EQ(after.opens - before.opens, 1);
    EXPECT_LE(after.reads - before.reads, 1);
    EXPECT_LE(after.syncs - before.syncs, 2) << "the new table's header, then the batch";
    EXPECT_FALSE(hourglass);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
