#include "app/Globals.h"
#include "app/IconAsker.h"
#include "app/WindowEntries.h"
#include "dialogs/IconLibraryFiles.h"
#include "dialogs/frmLibrary.h"
#include "platform/Twips.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/ScriptedUi.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lib = kvdialogs::library;
using kvtest::ProgramFolder;

namespace {

struct RecordingAsker : kv::IconAsker {
    QStringList specs;
    void TakeLibraryIcon(const QString &spec) override { specs << spec; }
};

const QString ResetMessage = QStringLiteral("The library initialization files have been reset.");
const QString MissingMessage = QStringLiteral(
    "Icon Library cannot be found in your system. You need to reinstall the program to fix this error.");

// ---- the files ---------------------------------------------------------------

TEST(IconLibraryFiles, CaptionIsTheCapitalisedBaseCutPastElevenCharacters) {
    const struct {
        const char *file, *caption;
    } cases[] = {
        {"ARROW.ICO", "Arrow"},
        {"abcdefghijk.ico", "Abcdefghijk"},
        {"abcdefghijkl.ico", "Abcdefghi .."},
        {"mixedCase.ico", "Mixedcase"},
        // Control characters are no part of a caption.
        {"\t\tARROW.ICO", "Arrow"},
        {"two\nlines.ico", "Twolines"},
        {"\t\t\x7f.ico", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lib::captionText(QString::fromLatin1(c.file)), QString::fromLatin1(c.caption)) << c.file;
}

TEST(IconLibraryFiles, ACaptionTooWideForItsCellIsShortenedFurtherByTheSameRule) {
    QFont font;
    font.setPixelSize(10);
    const QFontMetrics fm(font);
    const QString name = QStringLiteral("bookmark-folder.ico");
    // Room enough: the rule's own caption.
    EXPECT_EQ(lib::fittedCaption(name, fm, 1000), QStringLiteral("Bookmark- .."));
    EXPECT_EQ(lib::fullCaption(name), QStringLiteral("Bookmark-folder"));
    // Narrower cells: fewer first characters and " ..", never wider than the cell.
    int previous = 12;
    for (const int width : {fm.horizontalAdvance(QStringLiteral("Bookmark- ..")) - 1, 45, 30}) {
        SCOPED_TRACE(width);
        const QString shown = lib::fittedCaption(name, fm, width);
        EXPECT_LE(fm.horizontalAdvance(shown), width);
        ASSERT_TRUE(shown.endsWith(QStringLiteral(" ..")));
        EXPECT_TRUE(QStringLiteral("Bookmark-folder").startsWith(shown.chopped(3)));
        EXPECT_LT(shown.size(), previous);
        previous = int(shown.size());
    }
    // A short name that does not fit is shortened too.
    const QString wide = lib::fittedCaption(QStringLiteral("WWWWWWW.ico"), fm, 30);
    EXPECT_LE(fm.horizontalAdvance(wide), 30);
    EXPECT_TRUE(wide.startsWith(u'W') && wide.endsWith(QStringLiteral(" ..")));
    // Where not even one character fits with the mark, the mark stands alone,
    // also for a one-character name.
    EXPECT_EQ(lib::fittedCaption(QStringLiteral("WWWW.ico"), fm, 1), QStringLiteral(" .."));
    EXPECT_EQ(lib::fittedCaption(QStringLiteral("W.ico"), fm, 1), QStringLiteral(" .."));
    // A character outside the basic plane is never cut in half.
    const QString emoji = lib::fittedCaption(QStringLiteral("a\U0001F600\U0001F600\U0001F600.ico"), fm,
                                             fm.horizontalAdvance(QStringLiteral("A\U0001F600 ..")));
    ASSERT_GT(emoji.size(), 3);
    EXPECT_FALSE(emoji.chopped(3).back().isHighSurrogate());
}

TEST(IconLibraryFiles, CellsFillRowsOfFiveAndTheCanvasGrows) {
    // Canvas 5620 wide and 4400 high with cells of 880 x 480 (15 twips per pixel).
    lib::CellPlacer placer(5620, 4400, 880, 480);
    const int lefts[] = {200, 1280, 2360, 3440, 4520, 200};
    const int tops[] = {100, 100, 100, 100, 100, 980};
    for (int i = 0; i < 6; ++i) {
        const auto p = placer.next();
        EXPECT_EQ(p.left, lefts[i]) << i;
        EXPECT_EQ(p.top, tops[i]) << i;
    }
    EXPECT_EQ(placer.canvasHeight(), 4400);
    // Row 5 starts at top 3620: 3620 + 480 passes 4400 - 500.
    for (int i = 6; i < 21; ++i)
        placer.next();
    EXPECT_EQ(placer.canvasHeight(), 4400 + 480 + 1000);
}

TEST(IconLibraryFiles, CategoryLinesNamingPathsOutsideIconsAreRefused) {
    ProgramFolder folder;
    folder.write(QStringLiteral("Icons/Arrows.ini"),
                 "b.ico\r\n\r\n   \r\n../../secret.ico\r\n..\\x.ico\r\nsub/c.ico\r\n..\r\na.ico  \r\n");
    EXPECT_EQ(lib::readCategoryFile(folder.path(QStringLiteral("Icons/Arrows.ini"))),
              (QStringList{QStringLiteral("b.ico"), QStringLiteral("a.ico  ")}));
}

TEST(IconLibraryFiles, CategoriesAreSortedAndNeverShareTheAllCategoriesCache) {
    ProgramFolder folder;
    for (const char *name : {"zeta.ini", "Alpha.ini", "CAT.ini", "cat-.ini", "notes.txt"})
        folder.write(QStringLiteral("Icons/") + QString::fromLatin1(name), "a.ico\r\n");
    const QStringList names = lib::categoryNames(kv::G().IconsDir);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("cat-"), QStringLiteral("CAT"),
                                  QStringLiteral("zeta")}));
    QStringList bases{lib::cacheBase(0, {})};
    for (int i = 0; i < names.size(); ++i)
        bases << lib::cacheBase(i + 1, names[i]);
    EXPECT_EQ(bases, (QStringList{QStringLiteral("CAT"), QStringLiteral("Alpha"), QStringLiteral("cat--"),
                                  QStringLiteral("CAT-"), QStringLiteral("zeta")}));
}

TEST(IconLibraryFiles, AllCategoriesLeavesOutHiddenAndReadOnlyIcons) {
    ProgramFolder folder;
    for (const char *name : {"a.ico", "B.ICO", ".hidden.ico", "locked.ico", "c.png"})
        folder.write(QStringLiteral("Icons/") + QString::fromLatin1(name), kvtest::iconBytes(Qt::red));
    QFile(folder.path(QStringLiteral("Icons/locked.ico"))).setPermissions(QFile::ReadOwner);
    EXPECT_EQ(lib::allIconNames(kv::G().IconsDir),
              (QStringList{QStringLiteral("a.ico"), QStringLiteral("B.ICO")}));
}

// ---- the window -----------------------------------------------------------------

class LibraryWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *name : {"a.ico", "b.ico", "c.ico"})
            folder.write(QStringLiteral("Icons/") + QString::fromLatin1(name), kvtest::iconBytes(Qt::red));
        folder.write(QStringLiteral("Icons/Arrows.ini"), "c.ico\r\n\r\nmissing.ico\r\na.ico\r\n");
        folder.write(QStringLiteral("Icons/Empty.ini"), "gone.ico\r\n");
        folder.write(QStringLiteral("Icons/Pairs.ini"), "b.ico\r\n");
    }
    void TearDown() override { kv::setIconAsker(nullptr); }
    frmLibrary &open() { return platform::form<frmLibrary>(); }
    static int row(frmLibrary &w, const QString &category) { return int(w.categories.indexOf(category)) + 1; }
    static void show(frmLibrary &w, const QString &category) {
        w.List1->setCurrentRow(row(w, category)); // the list's click
    }
    static QStringList specs(frmLibrary &w, int view) {
        QStringList out;
        const frmLibrary::View &v = w.views[view];
        for (int i = v.firstCell; i <= v.lastCell; ++i)
            out << w.cells[i].spec;
        return out;
    }
    ProgramFolder folder;
};

TEST_F(LibraryWindow, ACategoryListsItsExistingIconsSortedAndCachesThem) {
    frmLibrary &w = open();
    EXPECT_EQ(kv::G().LibraryOpen, kv::True);
    EXPECT_EQ(specs(w, 0).size(), 3);
    EXPECT_TRUE(w.isVisible() && w.views[0].canvas->isVisible()); // All Categories shows at once
    show(w, QStringLiteral("Arrows"));
    EXPECT_EQ(w.CurrentView, row(w, QStringLiteral("Arrows")));
    EXPECT_EQ(specs(w, w.CurrentView),
              (QStringList{QStringLiteral("\\icons\\a.ico"), QStringLiteral("\\icons\\c.ico")}));
    EXPECT_EQ(folder.read(QStringLiteral("Icons/Arrows15.ics")), QByteArray("a.ico\r\nc.ico\r\n"));
    EXPECT_FALSE(QImage(folder.path(QStringLiteral("Icons/Arrows15.dat")), "BMP").isNull());
    EXPECT_FALSE(w.views[w.CurrentView].bar->isEnabled()); // the canvas never grew

    // A new window instance builds the view from its cache files alone.
    platform::unload<frmLibrary>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile::remove(folder.path(QStringLiteral("Icons/Arrows.ini")));
    folder.write(QStringLiteral("Icons/Arrows.ini"), "b.ico\r\n");
    frmLibrary &again = open();
    show(again, QStringLiteral("Arrows"));
    EXPECT_TRUE(again.FromCache);
    EXPECT_EQ(specs(again, again.CurrentView),
              (QStringList{QStringLiteral("\\icons\\a.ico"), QStringLiteral("\\icons\\c.ico")}));
}

TEST_F(LibraryWindow, ACacheFileThatIsALinkIsReplacedNeverWrittenThrough) {
    // The caches are the Library's own files: a link put at a cache's name
    // never leads a view's names or picture into a file of the user's.
    {
        frmLibrary &w = open(); // the All Categories cache, valid from now on
        (void)w;
        platform::unload<frmLibrary>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    folder.write(QStringLiteral("users/list.txt"), "the user's list");
    folder.write(QStringLiteral("users/picture.bmp"), "the user's picture");
    for (const char *name : {"Arrows15.ics", "Arrows15.dat"})
        QFile::remove(folder.path(QStringLiteral("Icons/") + QLatin1String(name)));
    ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("users/list.txt")),
                            folder.path(QStringLiteral("Icons/Arrows15.ics"))));
    ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("users/picture.bmp")),
                            folder.path(QStringLiteral("Icons/Arrows15.dat"))));
    frmLibrary &w = open();
    show(w, QStringLiteral("Arrows"));
    EXPECT_EQ(specs(w, w.CurrentView),
              (QStringList{QStringLiteral("\\icons\\a.ico"), QStringLiteral("\\icons\\c.ico")}));
    EXPECT_EQ(folder.read(QStringLiteral("users/list.txt")), QByteArray("the user's list"));
    EXPECT_EQ(folder.read(QStringLiteral("users/picture.bmp")), QByteArray("the user's picture"));
    EXPECT_FALSE(QFileInfo(folder.path(QStringLiteral("Icons/Arrows15.ics"))).isSymLink());
    EXPECT_EQ(folder.read(QStringLiteral("Icons/Arrows15.ics")), QByteArray("a.ico\r\nc.ico\r\n"));
    EXPECT_FALSE(QImage(folder.path(QStringLiteral("Icons/Arrows15.dat")), "BMP").isNull());
}

TEST_F(LibraryWindow, APipeOrADeviceAmongTheIconsIsNeverOpened) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path(QStringLiteral("Icons/pipe.ico"))).constData(), 0644),
              0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.path(QStringLiteral("Icons/zero.ico"))));
    folder.write(QStringLiteral("Icons/Odd.ini"), "pipe.ico\r\nzero.ico\r\na.ico\r\n");
    frmLibrary &w = open(); // would wait on the pipe for ever
    show(w, QStringLiteral("Odd"));
    // Each keeps its cell, without a picture; the real icon beside them is drawn.
    EXPECT_EQ(specs(w, w.CurrentView),
              (QStringList{QStringLiteral("\\icons\\a.ico"), QStringLiteral("\\icons\\pipe.ico"),
                           QStringLiteral("\\icons\\zero.ico")}));
    const QImage painted(folder.path(QStringLiteral("Icons/Odd15.dat")), "BMP");
    bool red = false;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            red = red || painted.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_TRUE(red);
}

TEST_F(LibraryWindow, EveryCaptionFitsItsCellAndTheTipNamesTheIconInFull) {
    for (const char *name : {"applications-system.ico", "bookmark-folder.ico", "mmmmmmmmmmm.ico", "go.ico"})
        folder.write(QStringLiteral("Icons/") + QString::fromLatin1(name), kvtest::iconBytes(Qt::blue));
    frmLibrary &w = open();
    const frmLibrary::View &v = w.views[0];
    const QFontMetrics fm = v.canvas->fontMetrics();
    QStringList tips;
    for (int i = v.firstCell; i <= v.lastCell; ++i) {
        SCOPED_TRACE(w.cells[i].spec.toStdString());
        const QRect caption = w.captionRect(i);
        EXPECT_EQ(caption.width(), platform::twipsToPxX(w.cellWidth()));      // as wide as its cell
        EXPECT_LT(fm.horizontalAdvance(w.cells[i].caption), caption.width()); // with a pixel to spare
        tips << w.cells[i].fullName;
    }
    tips.sort();
    EXPECT_EQ(tips,
              (QStringList{"A", "Applications-system", "B", "Bookmark-folder", "C", "Go", "Mmmmmmmmmmm"}));
}

TEST_F(LibraryWindow, AnEmptyViewBlocksNoOtherCategory) {
    frmLibrary &w = open();
    show(w, QStringLiteral("Empty"));
    EXPECT_TRUE(specs(w, w.CurrentView).isEmpty());
    show(w, QStringLiteral("Pairs"));
    EXPECT_EQ(w.CurrentView, row(w, QStringLiteral("Pairs")));
    EXPECT_EQ(specs(w, w.CurrentView), QStringList{QStringLiteral("\\icons\\b.ico")});
}

TEST_F(LibraryWindow, OkHandsTheSelectedCellOfTheShownViewToTheAsker) {
    frmLibrary &w = open();
    RecordingAsker asker;
    kv::setIconAsker(&asker);
    w.cmdOK_Click(); // nothing selected: nothing sent
    EXPECT_TRUE(asker.specs.isEmpty());
    EXPECT_TRUE(w.isVisible());

    show(w, QStringLiteral("Arrows"));
    const int arrowsView = w.CurrentView;
    w.Lbl_MouseDown(w.views[arrowsView].lastCell); // c.ico
    show(w, QStringLiteral("Pairs"));
    w.cmdOK_Click(); // the selection belongs to its view
    EXPECT_TRUE(asker.specs.isEmpty());
    show(w, QStringLiteral("Arrows"));
    const int chosen = w.views[arrowsView].selected;
    w.cmdOK_Click();
    // OK changes nothing of the Library: it stays shown with its view and
    // selection, so a second OK sends the same icon again.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.CurrentView, arrowsView);
    EXPECT_EQ(w.views[arrowsView].selected, chosen);
    w.cmdOK_Click();
    EXPECT_EQ(asker.specs, (QStringList{QStringLiteral("\\icons\\c.ico"), QStringLiteral("\\icons\\c.ico")}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(kv::G().LibraryOpen, kv::True);

    // A left press on the empty canvas clears the selection; other buttons keep it.
    w.Pic2_MouseDown(arrowsView, Qt::RightButton);
    EXPECT_NE(w.views[arrowsView].selected, 0);
    w.Pic2_MouseDown(arrowsView, Qt::LeftButton);
    EXPECT_EQ(w.views[arrowsView].selected, 0);

    // An asker that has gone takes nothing.
    w.Lbl_DblClick(w.views[arrowsView].firstCell);
    EXPECT_EQ(asker.specs.size(), 3);
    kv::withdrawIconAsker(&asker);
    w.cmdOK_Click();
    EXPECT_EQ(asker.specs.size(), 3);
}

TEST_F(LibraryWindow, CancelHidesAndTheNextOpeningFindsTheSameViewAndSelection) {
    frmLibrary &w = open();
    show(w, QStringLiteral("Arrows"));
    const int view = w.CurrentView;
    w.Lbl_MouseDown(w.views[view].firstCell);
    w.cmdCancel_Click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(kv::G().LibraryOpen, kv::True);
    kvdialogs::installLibraryEntry();
    kv::openWindow(QStringLiteral("frmLibrary"));
    EXPECT_EQ(&open(), &w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.CurrentView, view);
    EXPECT_EQ(w.views[view].selected, w.views[view].firstCell);
}

TEST_F(LibraryWindow, RefreshReportsOnlyTheErrorWhenTheArchiveIsMissing) {
    frmLibrary &w = open();
    show(w, QStringLiteral("Arrows"));
    ASSERT_TRUE(folder.exists(QStringLiteral("Icons/CAT15.dat")));
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(MissingMessage);
    w.cmdRefresh_Click();
    EXPECT_EQ(ui.shownBoxes.size(), 1);
    EXPECT_FALSE(platform::isLoaded<frmLibrary>());
    EXPECT_EQ(kv::G().LibraryOpen, kv::False);
    for (const char *cache :
         {"Icons/CAT15.dat", "Icons/CAT15.ics", "Icons/Arrows15.dat", "Icons/Arrows15.ics"})
        EXPECT_FALSE(folder.exists(QString::fromLatin1(cache))) << cache;
}

TEST_F(LibraryWindow, RefreshUnpacksTheArchiveAndSaysSo) {
    // One entry: a 20-byte name, a 4-byte length L, L + 1 bytes.
    QByteArray archive = QByteArray("new.ico").leftJustified(20, ' ');
    const QByteArray icon = kvtest::iconBytes(Qt::blue);
    const qint32 length = qint32(icon.size() - 1);
    archive += QByteArray(reinterpret_cast<const char *>(&length), 4) + icon;
    folder.write(QStringLiteral("icon.lib"), archive);
    frmLibrary &w = open();
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(ResetMessage);
    w.cmdRefresh_Click();
    EXPECT_TRUE(folder.exists(QStringLiteral("Icons/new.ico")));
    EXPECT_FALSE(folder.exists(QStringLiteral("Icons/CAT15.ics")));
    EXPECT_FALSE(platform::isLoaded<frmLibrary>());
}

TEST_F(LibraryWindow, AGrownCanvasScrollsByHundredTwipsPerUnit) {
    for (int i = 0; i < 30; ++i)
        folder.write(QStringLiteral("Icons/n%1.ico").arg(i, 2, 10, QLatin1Char('0')),
                     kvtest::iconBytes(Qt::green));
    frmLibrary &w = open();
    frmLibrary::View &v = w.views[0];
    EXPECT_GT(v.canvasHeight, w.frameHeight());
    EXPECT_EQ(v.bar->maximum(), platform::roundHalfEven((v.canvasHeight - w.frameHeight()) / 100.0));
    v.bar->setValue(3);
    EXPECT_EQ(v.canvas->y(), platform::twipsToPxY(-300));
}

} // namespace
