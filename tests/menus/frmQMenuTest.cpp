// The menu window: building, the caches, pages and arrow buttons, the
// highlight, the main menu's states, item icons.
#include "tests/menus/MenuFixture.h"

#include "app/Kvshell2Binding.h"
#include "app/ShowForms_mainmenu.h"
#include "platform/SystemImageList.h"

#include <QFile>

using kv::MenuRecord;
using kvtest::MenuFixture;
namespace fs = platform::fs;

class MenuWindow : public MenuFixture {};

TEST_F(MenuWindow, BuildsOnceAndReopensFromTheCaches) {
    const QString file = menu(QStringLiteral("BMENU002.MNU"), numbered(5));
    frmQMenu &m = open(QStringLiteral("F2"), file);
    EXPECT_EQ(m.ItemCount, 5);
    EXPECT_EQ(m.BuildCount, 1);
    EXPECT_EQ(m.Lbl[5].Caption, QStringLiteral("Item 5"));
    EXPECT_DOUBLE_EQ(m.Lbl[5].Top, 100 + 4 * 300);
    EXPECT_DOUBLE_EQ(m.Height(), 1300 + 195 + 200);
    EXPECT_DOUBLE_EQ(m.Width(), 1750);
    EXPECT_TRUE(m.Visible());

    // Gone from the disk, the menu still opens from the caches, whatever
    // the key's case.
    fs::remove(file);
    for (const QString &key : {QStringLiteral("F2"), QStringLiteral("f2")}) {
        open(key, file);
        EXPECT_EQ(m.BuildCount, 1);
        EXPECT_EQ(m.ItemCount, 5);
        EXPECT_TRUE(m.Lbl[5].Visible);
        EXPECT_EQ(m.Lbl[3].Caption, QStringLiteral("Item 3"));
    }
    // A smaller menu leaves the higher labels hidden.
    open(QStringLiteral("F3"), menu(QStringLiteral("BMENU003.MNU"), numbered(2)));
    EXPECT_EQ(m.ItemCount, 2);
    EXPECT_FALSE(m.Lbl[3].Visible);
    EXPECT_GE(m.LoadedLabels, 5);
}

TEST_F(MenuWindow, NothingToShow) {
    frmQMenu &m = qmenu();
    const QString missing = folder.path(QStringLiteral("Menus/BMENU009.MNU"));
    struct Case {
        QString key, file;
        bool builds;
    };
    const Case cases[] = {{QStringLiteral("F0"), missing, false},
                          {QStringLiteral("F3"), QString(), false},
                          {QStringLiteral("F9"), missing, true}};
    for (const Case &c : cases) {
        m.ResetQMenu();
        m.ShowMenu(c.key, c.file);
        EXPECT_EQ(m.ItemCount, 0);
        EXPECT_EQ(m.Caches.find(c.key) != nullptr, c.builds) << c.key.toStdString();
    }
    // A menu file that does not exist is an empty menu and is not created.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_DOUBLE_EQ(m.Width(), 1750);
    EXPECT_DOUBLE_EQ(m.Height(), 195 + 300);
}

TEST_F(MenuWindow, NothingChangesDuringTheIconPreload) {
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), numbered(3)));
    m.IconPreloadBusy = true;
    m.ResetQMenu();
    m.ShowMenu(QStringLiteral("F4"), menu(QStringLiteral("BMENU004.MNU"), numbered(6)));
    EXPECT_TRUE(m.Visible());
    EXPECT_EQ(m.ItemCount, 3);
    EXPECT_EQ(m.Caches.size(), 1);
}

TEST_F(MenuWindow, PagesArrowsAndTheRememberedPage) {
    const QString file =
        menu(QStringLiteral("BMENU002.MNU"), numbered(80, folder.path(QStringLiteral("a.txt"))));
    folder.write(QStringLiteral("a.txt"), "t");
    frmQMenu &m = open(QStringLiteral("F2"), file);
    ASSERT_EQ(m.SlideCount, 2);
    EXPECT_DOUBLE_EQ(m.PageHeight, 10500);
    EXPECT_DOUBLE_EQ(m.LblButton[0].Top, 10500 + 125);
    EXPECT_DOUBLE_EQ(m.LblButton[1].Left, 50 + m.LblButton[0].Width + 15);
    EXPECT_TRUE(m.Line1.Visible);
    EXPECT_DOUBLE_EQ(m.Line1.Y1, 10550);

    struct Step {
        int button, index; // mouse button, arrow
        double x;          // release point in the arrow
        int page;
        bool upEnabled, downEnabled;
    };
    const Step steps[] = {
        {1, 0, 10, 0, false, true},                            // up on the first page: no step
        {1, 1, 10, 1, true, true},  {2, 1, 10, 1, true, true}, // the right button pages nowhere
        {1, 1, -5, 1, true, true},                             // released beside the button
        {1, 1, 10, 2, true, false}, {1, 0, 10, 1, true, true},
    };
    for (const Step &s : steps) {
        m.LblButton_MouseUp(s.index, int16_t(s.button), 0, float(s.x), 10);
        EXPECT_EQ(m.CurrentPage, s.page);
        EXPECT_EQ(m.LblButton[0].Enabled, s.upEnabled);
        EXPECT_EQ(m.LblButton[1].Enabled, s.downEnabled);
        EXPECT_EQ(m.Caches.find(QStringLiteral("F2"))->info->CurMenu, s.page);
        EXPECT_EQ(m.imgButton[0].Picture, kvmenus::ProgramPicture(s.upEnabled ? "up" : "up2"));
        EXPECT_EQ(m.imgButton[1].Picture, kvmenus::ProgramPicture(s.downEnabled ? "down" : "down2"));
    }
    EXPECT_TRUE(m.Lbl[m.PageFirstItem].Visible);
    EXPECT_FALSE(m.Lbl[1].Visible);

    // Each page draws its icons once: the first showing, not the second.
    const int drawn = m.IconsDrawn;
    m.LblButton_MouseUp(1, 1, 0, 10, 10);
    m.LblButton_MouseUp(0, 1, 0, 10, 10);
    EXPECT_EQ(m.IconsDrawn, drawn);

    // Reopened from the caches on the page it was left on.
    open(QStringLiteral("F2"), file);
    EXPECT_EQ(m.CurrentPage, 1);
    EXPECT_TRUE(m.LblButton[0].Enabled);
    EXPECT_TRUE(m.Lbl[m.PageFirstItem].Visible);
    // Built again, it opens on its first page.
    m.Caches.clearPart(kvmenus::CachePart::Info, QStringLiteral("F2"));
    open(QStringLiteral("F2"), file);
    EXPECT_EQ(m.CurrentPage, 0);
    EXPECT_FALSE(m.LblButton[0].Enabled);
}

TEST_F(MenuWindow, DoubleClickOnAnArrowMovesTwoPages) {
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), numbered(80)));
    m.LblButton_MouseMove(1, 0, 0, 10, 10); // the raised frame
    EXPECT_TRUE(m.LineLeft.Visible);
    EXPECT_EQ(m.LineLeft.BorderColor, QPalette::Light);
    m.LblButton_MouseDown(1, 1, 0, 10, 10);
    m.LblButton_MouseUp(1, 1, 0, 10, 10);
    m.LblButton_DblClick(1);
    EXPECT_EQ(m.LineLeft.BorderColor, QPalette::Dark); // pressed
    EXPECT_TRUE(m.LineLeft.Visible);
    m.LblButton_MouseUp(1, 1, 0, 10, 10);
    EXPECT_EQ(m.CurrentPage, 2);
    // The button under the pointer became disabled: its frame goes.
    EXPECT_FALSE(m.LineLeft.Visible);
}

TEST_F(MenuWindow, SeparatorsArePaintedFromTheGaps) {
    const MenuRecord sep{{}, QStringLiteral("MenuLineSeparator"), {}};
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"),
                                                  {{"A", {}, {}}, sep, {"B", {}, {}}, {"C", {}, {}}}));
    const QImage img = shot();
    // Below A (bottom 295) + gap 105 + 2 px: shadow, then light.
    const int y = frmQMenu::FramePx + platform::twipsToPxY(295 + 105 + 30);
    const int x = frmQMenu::FramePx + 40;
    EXPECT_EQ(img.pixelColor(x, y).rgb(), m.color(QPalette::Dark).rgb());
    EXPECT_EQ(img.pixelColor(x, y + 1).rgb(), m.color(QPalette::Light).rgb());
    // No line between B and C.
    const int between = frmQMenu::FramePx + platform::twipsToPxY(m.Lbl[2].Top + 195 + 60);
    EXPECT_EQ(img.pixelColor(x, between).rgb(), face().rgb());
}

TEST_F(MenuWindow, ItemIconsAndTheirCache) {
    for (const char *name : {"one.txt", "two.txt", "prog"})
        folder.write(QLatin1String(name), "x");
    const QString missing = folder.path(QStringLiteral("gone.doc"));
    const QVector<MenuRecord> items = {
        {"One", folder.path("one.txt"), {}},
        {"Two", folder.path("two.txt"), {}},
        {"Prog", folder.path("prog"), {}},
        {"Gone", missing, {}},
        {"Pic", "IMGICONS zzz", {}},
        {"Bullet", "XCIRCLE", {}},
        {"None", {}, {}},
        {"New", "NEW", {}},
        {"Number", "12", {}},
    };
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), items));
    // Two documents of one type: the second is a copy of the first's cell.
    EXPECT_EQ(askedImages.count(1), 1);
    EXPECT_EQ(m.Icons.stripWidth(), 16);
    EXPECT_EQ(m.Icons.IconFileCache.value(QStringLiteral("txt"), -1), 0);
    EXPECT_EQ(iconPixel(1).rgb(), colorOf(1).rgb());
    EXPECT_EQ(iconPixel(2).rgb(), colorOf(1).rgb());
    // A file's own icon is drawn, not kept; a missing file draws the
    // fallback, never kept either; a number draws that image, not kept.
    EXPECT_EQ(iconPixel(3).rgb(), colorOf(10).rgb());
    EXPECT_EQ(iconPixel(4).rgb(), colorOf(50).rgb());
    EXPECT_EQ(iconPixel(9).rgb(), colorOf(12).rgb());
    EXPECT_EQ(m.Icons.IconFileCache.size(), 1);
    // An unknown program picture draws nothing, not the fallback.
    EXPECT_EQ(iconPixel(5).rgb(), face().rgb());
    EXPECT_EQ(iconPixel(7).rgb(), face().rgb());
    EXPECT_NE(iconPixel(8).rgb(), face().rgb());
    // The bullet is a shape beside the caption, 5 x 5 px.
    EXPECT_TRUE(m.shpCircle.Visible);
    EXPECT_DOUBLE_EQ(m.shpCircle.Width, 75);
    EXPECT_DOUBLE_EQ(m.shpCircle.Top, m.Lbl[6].Top + 195 / 2.0 - 75 / 2.0);
}

// The program folder's icon table refused (a folder stands at its name): an
// item whose icon number cannot be drawn shows the fallback icon, which gets
// a number for the run like every other icon.
TEST_F(MenuWindow, ARefusedIconTableStillDrawsTheFallbackIcon) {
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder.path(QStringLiteral("Icons/W95MBX02.ICO")), "ICO"));
    ASSERT_TRUE(fs::makeFolder(folder.path(platform::iconindex::TableName)));
    kvmenus::resetMenuIconSource(); // the real system image list
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), numbered(2, "5")));
    ASSERT_EQ(m.ItemCount, 2);
    EXPECT_EQ(iconPixel(1).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(iconPixel(2).rgb(), QColor(Qt::red).rgb());
}

TEST_F(MenuWindow, HighlightBarAndIconFrame) {
    folder.write(QStringLiteral("one.txt"), "x");
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"),
                                                  {{"Plain", {}, {}}, {"Icon", folder.path("one.txt"), {}}}));
    m.DrawBox(1);
    EXPECT_TRUE(m.Shape1.Visible);
    EXPECT_DOUBLE_EQ(m.Shape1.Left, 0);
    EXPECT_DOUBLE_EQ(m.Shape1.Top, 100 - 45);
    EXPECT_FALSE(m.mLineLeft.Visible);
    m.DrawBox(2);
    EXPECT_DOUBLE_EQ(m.Shape1.Left, 315);
    EXPECT_DOUBLE_EQ(m.Shape1.Top, 400 - 45);
    EXPECT_TRUE(m.mLineLeft.Visible && m.mLineDown.Visible);
    EXPECT_DOUBLE_EQ(m.mLineRight.X1, 5 + 285);
    EXPECT_DOUBLE_EQ(m.mLineDown.Y1, 355 + 315 - 30);
    m.HideBox();
    EXPECT_FALSE(m.mLineTop.Visible);
}

TEST_F(MenuWindow, MainMenuStatesFollowTheModes) {
    ShowForms::WriteMainMenu(kv::G().AppDir);
    const QString file = fs::join(kv::G().AppDir, ShowForms::MainMenuFileName);
    struct Case {
        int16_t autoHide, fullScreen;
        QList<int> disabled;
    };
    const Case cases[] = {{0, 0, {6}}, {-1, 0, {6, 8}}, {0, -1, {7, 8}}, {-1, -1, {7, 8}}, {0, 0, {6}}};
    frmQMenu &m = qmenu();
    for (const Case &c : cases) {
        kv::G().AutoHide = c.autoHide;
        kv::G().FullScreen = c.fullScreen;
        open(QStringLiteral("Q1"), file);
        QList<int> disabled;
        for (int i = 1; i <= m.ItemCount; ++i)
            if (!m.Lbl[i].Enabled)
                disabled << i;
        EXPECT_EQ(disabled, c.disabled) << c.autoHide << c.fullScreen;
        // One etched copy per disabled item, none left from before.
        int copies = 0;
        for (int i = m.ItemCount + 1; i < m.Lbl.size(); ++i)
            if (m.Lbl[i].Visible) {
                ++copies;
                EXPECT_EQ(m.Lbl[i].ForeColor, QPalette::Light);
            }
        EXPECT_EQ(copies, c.disabled.size());
        EXPECT_EQ(m.shpCircle.Visible, c.autoHide == -1);
        EXPECT_EQ(m.GetIconName(3), c.autoHide == -1 ? QStringLiteral("xCircle") : QString());
    }
    EXPECT_EQ(m.BuildCount, 1);
    const kvmenus::VLabel &copy = m.Lbl[m.ItemCount + 1];
    EXPECT_DOUBLE_EQ(copy.Left, m.Lbl[6].Left + 15);
    EXPECT_EQ(copy.Caption, QStringLiteral("Normal"));
}

TEST_F(MenuWindow, TheMainMenuHasItsEntriesWithoutItsFile) {
    // A program folder where mainmenu.dat could not be written leaves no
    // file, an empty one, or one that cannot be read.
    const QString file = fs::join(kv::G().AppDir, ShowForms::MainMenuFileName);
    for (const char *state : {"missing", "empty", "unreadable"}) {
        SCOPED_TRACE(state);
        fs::remove(file);
        if (QByteArray(state) != "missing")
            folder.write(ShowForms::MainMenuFileName, QByteArray());
        if (QByteArray(state) == "unreadable") {
            ShowForms::WriteMainMenu(kv::G().AppDir);
            fs::setFailureHook([&](fs::Op op, const QString &p) { return op == fs::Op::Read && p == file; });
        }
        platform::unloadAllForms();
        frmQMenu &m = open(QStringLiteral("Q1"), file);
        fs::clearFailureHook();
        ASSERT_EQ(m.ItemCount, 9);
        EXPECT_EQ(m.Lbl[1].Caption, QStringLiteral("Customize..."));
        EXPECT_EQ(m.Lbl[8].Caption, QStringLiteral("Minimize"));
        EXPECT_EQ(m.Lbl[9].Caption, QStringLiteral("Exit"));
    }
    // Another menu without its file stays empty.
    platform::unloadAllForms();
    open(QStringLiteral("F2"), fs::join(kv::G().MenusDir, QStringLiteral("BMENU002.MNU")));
    EXPECT_EQ(qmenu().ItemCount, 0);
}

TEST_F(MenuWindow, TagReaders) {
    frmQMenu &m = qmenu();
    const QChar nul(0);
    m.Lbl.resize(5);
    m.Lbl[1].Tag = QStringLiteral("S/bin/x") + nul + QStringLiteral("icon") + nul + QStringLiteral("4");
    m.Lbl[2].Tag = QStringLiteral("ncmd") + nul + QStringLiteral("icon") + nul;
    m.Lbl[3].Tag = QStringLiteral("ncmd") + nul + QStringLiteral("icon");
    m.Lbl[4].Tag = QStringLiteral("ncmd") + nul + nul + QStringLiteral("70000");
    EXPECT_EQ(m.GetExeName(1), QStringLiteral("/bin/x"));
    EXPECT_EQ(kv::G().SeparatorAbove, kv::True);
    EXPECT_EQ(m.GetExeName(2), QStringLiteral("cmd"));
    EXPECT_EQ(kv::G().SeparatorAbove, kv::False);
    EXPECT_EQ(m.GetRecordNum(1), 4);
    EXPECT_EQ(m.GetRecordNum(2), 0);
    EXPECT_EQ(m.GetRecordNum(4), 0);
    EXPECT_EQ(m.GetIconName(1), QStringLiteral("icon"));
    EXPECT_EQ(m.GetIconName(3), QString());
}

TEST_F(MenuWindow, FolderEntriesAndTheirWatch) {
    fs::makeFolder(folder.path(QStringLiteral("w")));
    fs::makeFolder(folder.path(QStringLiteral("u")));
    for (const char *name : {"w/a.txt", "w/b.txt", "u/c.txt"})
        folder.write(QLatin1String(name), "x");
    const QString file =
        menu(QStringLiteral("BMENU002.MNU"), {{"Before", {}, {}},
                                              {"Watched", {}, folder.path("w") + QStringLiteral("/*.txt/U")},
                                              {"Unwatched", {}, folder.path("u") + QStringLiteral("/*.txt")},
                                              {"Kept", {}, folder.path("u") + QStringLiteral("/*.txt/x")},
                                              {"After", {}, {}}});
    frmQMenu &m = open(QStringLiteral("F2"), file);
    QStringList captions;
    for (int i = 1; i <= m.ItemCount; ++i)
        captions << m.Lbl[i].Caption;
    EXPECT_EQ(captions, (QStringList{"Before", "a.txt", "b.txt", "c.txt", "Kept", "After"}));
    EXPECT_EQ(m.GetRecordNum(2), 5003);
    EXPECT_EQ(m.GetRecordNum(4), 5004);
    EXPECT_EQ(m.GetRecordNum(5), 5);
    ASSERT_EQ(m.CurFolders->size(), 2);
    EXPECT_EQ(m.CurFolders->at(0).UpdateFolder, kv::True);
    EXPECT_EQ(m.CurFolders->at(1).UpdateFolder, kv::False);

    // Unchanged: restored. An unwatched folder's new file shows nothing.
    folder.write(QStringLiteral("u/d.txt"), "x");
    open(QStringLiteral("F2"), file);
    EXPECT_EQ(m.BuildCount, 1);
    // The watched folder gains a file: built again, on its first page.
    folder.write(QStringLiteral("w/e.txt"), "x");
    open(QStringLiteral("F2"), file);
    EXPECT_EQ(m.BuildCount, 2);
    EXPECT_EQ(m.ItemCount, 8);
    EXPECT_EQ(m.Tag, QStringLiteral("2"));
}

TEST_F(MenuWindow, AMenuPastTheListingLimitShowsItsFolderEntriesAsTheyStand) {
    fs::makeFolder(folder.path(QStringLiteral("w")));
    folder.write(QStringLiteral("w/a.txt"), "x");
    QVector<MenuRecord> items = numbered(kv::MaxRecords);
    items[1].FileExe = folder.path("w") + QStringLiteral("/*.txt");
    const QString file = menu(QStringLiteral("BMENU002.MNU"), items);
    ui.expectMsgBox(
        QStringLiteral("This menu holds more than 5000 entries, so its folder entries are shown as they "
                       "stand instead of as lists of files."));
    frmQMenu &m = open(QStringLiteral("F2"), file);
    EXPECT_EQ(m.ItemCount, kv::MaxRecords);
    EXPECT_EQ(m.GetRecordNum(kv::MaxRecords), kv::MaxRecords + 1);
    EXPECT_FALSE(fs::exists(folder.path(QStringLiteral("Menus/BMENU002.mfd"))));
}

TEST_F(MenuWindow, SwitchingMenusKeepsTheWindowUp) {
    struct HideCounter : QObject {
        int hides = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            hides += e->type() == QEvent::Hide;
            return false;
        }
    } counter;
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), numbered(2)));
    ASSERT_TRUE(m.isVisible());
    m.installEventFilter(&counter);
    // Closed and shown again before the event loop turns: never unmapped,
    // so the focus stays with it.
    open(QStringLiteral("F3"), menu(QStringLiteral("BMENU003.MNU"), numbered(3)));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(m.isVisible());
    EXPECT_TRUE(m.Visible());
    // Closed for good, it leaves the screen at the next turn.
    m.Hide();
    EXPECT_FALSE(m.Visible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(counter.hides, 1);
    m.removeEventFilter(&counter);
}

TEST_F(MenuWindow, GeometryFollowsTheTwipsPerPixel) {
    struct Case {
        int tpp;
        double barAbove;   // the highlight bar's top above the caption's
        double arrowBelow; // the arrow buttons' top below the page
        double barHeight;
    };
    const Case cases[] = {{15, 45, 125, 315}, {12, 12, 134, 252}};
    for (const Case &c : cases) {
        platform::unloadAllForms();
        platform::ScreenMetrics sm;
        sm.twipsPerPixelX = sm.twipsPerPixelY = c.tpp;
        platform::setScreenMetrics(sm);
        frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), numbered(80)));
        ASSERT_GT(m.SlideCount, 0) << c.tpp;
        EXPECT_DOUBLE_EQ(m.LblButton[0].Top - m.PageHeight, c.arrowBelow) << c.tpp;
        m.DrawBox(2);
        EXPECT_DOUBLE_EQ(m.Lbl[2].Top - m.Shape1.Top, c.barAbove) << c.tpp;
        EXPECT_DOUBLE_EQ(m.Shape1.Height, c.barHeight) << c.tpp;
        EXPECT_DOUBLE_EQ(m.Lbl[1].Left, 16.0 * c.tpp + 120) << c.tpp;
    }
}

TEST_F(MenuWindow, AWideMenuStaysInsideTheWorkArea) {
    // Captions are 100 twips per character: 50 characters (a full title)
    // make a menu some 5500 twips wide.
    const QRect screen(0, 0, 1024, 768), dock(0, 0, 960, 768), narrow(100, 0, 200, 768);
    struct Case {
        const char *name;
        QRect area;
        double left; // where the toolbar puts it, twips
        int captionChars;
        const char *placed; // "asked", "right" (its right edge on the area's), "left" (the area's left)
    };
    const Case cases[] = {
        {"room enough", dock, 1500, 5, "asked"},
        {"under the rightmost button", dock, 14400 - 600, 5, "right"},
        {"long names", dock, 9000, 50, "right"},
        {"long names, no dock", screen, 11000, 50, "right"},
        {"an area narrower than the menu", narrow, 1500, 50, "left"},
    };
    int n = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::setWorkAreaForTest(c.area);
        const double areaLeft = platform::pxToTwipsX(c.area.left());
        const double areaRight = platform::pxToTwipsX(c.area.left() + c.area.width());
        frmQMenu &m = qmenu();
        m.ResetQMenu();
        m.Move(c.left, 420);
        ++n; // a menu of its own per case: the window keeps what it built
        m.ShowMenu(QStringLiteral("F%1").arg(n),
                   menu(QStringLiteral("BMENU%1.MNU").arg(n, 3, 10, QLatin1Char('0')),
                        {{QString(c.captionChars, u'W'), {}, {}}}));
        m.ShowNoActivate();
        const QString placed = QString::fromLatin1(c.placed);
        const double expected = placed == u"asked"   ? c.left
                                : placed == u"right" ? areaRight - m.Width()
                                                     : areaLeft;
        EXPECT_DOUBLE_EQ(m.placedLeft(), expected);
        EXPECT_EQ(m.geometry().x(), platform::twipsToPxX(expected));
        if (placed != u"left") {
            EXPECT_LE(m.geometry().x() + m.geometry().width(), c.area.left() + c.area.width());
        }
        // The toolbar's own request stays as it was made.
        EXPECT_DOUBLE_EQ(m.Left(), c.left);
    }
    platform::setWorkAreaForTest(std::nullopt);
}

TEST_F(MenuWindow, PagesEndAboveADockAtTheFootOfTheScreen) {
    // A dock 60 px high at the foot of the 768-px screen.
    struct WorkArea {
        WorkArea() { platform::setWorkAreaForTest(QRect(0, 0, 1024, 708)); }
        ~WorkArea() { platform::setWorkAreaForTest(std::nullopt); }
    } dock;
    const double areaBottom = 708.0 * 15;
    frmQMenu &m = open(QStringLiteral("F2"), menu(QStringLiteral("BMENU002.MNU"), numbered(120)), 420);
    ASSERT_GT(m.SlideCount, 0);
    EXPECT_DOUBLE_EQ(m.Height(), areaBottom - 420 - 50);
    EXPECT_DOUBLE_EQ(m.PageHeight, m.Height() - 550);
    // The page's last item and both arrow buttons stand above the dock.
    EXPECT_LE(m.Lbl[m.PageLastItem].Top + m.Lbl[m.PageLastItem].Height, m.PageHeight);
    for (const kvmenus::VLabel &arrow : m.LblButton) {
        EXPECT_TRUE(arrow.Visible);
        EXPECT_LE(m.Top() + arrow.Top + arrow.Height, areaBottom);
    }
    EXPECT_LE(m.geometry().bottom() + 1, 708);
}

TEST_F(MenuWindow, AMenuBuiltBeforeADockCameEndsAboveItWhenShownAgain) {
    // The work area changes under built menus: a dock comes at the screen's
    // foot, or goes. A menu laid out for another foot is built again at its
    // next showing; a change elsewhere keeps the built menus.
    struct WorkArea {
        WorkArea() { platform::setWorkAreaForTest(QRect(0, 0, 1024, 768)); }
        ~WorkArea() { platform::setWorkAreaForTest(std::nullopt); }
    } screen;
    const QString file = menu(QStringLiteral("BMENU002.MNU"), numbered(120));
    frmQMenu &m = open(QStringLiteral("F2"), file, 420);
    ASSERT_DOUBLE_EQ(m.Height(), 768.0 * 15 - 420 - 50);
    const struct {
        const char *change;
        QRect area;
        int builds;
        int foot; // px
    } cases[] = {
        {"a panel at the top", QRect(0, 40, 1024, 728), 0, 768},
        {"a dock at the foot", QRect(0, 40, 1024, 668), 1, 708},
        {"a panel at the left", QRect(30, 40, 994, 668), 0, 708},
        {"the dock gone", QRect(30, 40, 994, 728), 1, 768},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        const double before = m.Height();
        const int builds = m.BuildCount;
        platform::setWorkAreaForTest(c.area);
        EXPECT_DOUBLE_EQ(m.Height(), before) << "the menu on the screen stays as it is";
        open(QStringLiteral("F2"), file, 420);
        EXPECT_EQ(m.BuildCount - builds, c.builds);
        EXPECT_DOUBLE_EQ(m.Height(), c.foot * 15.0 - 420 - 50);
        EXPECT_LE(m.geometry().bottom() + 1, c.foot);
    }
}

TEST_F(MenuWindow, AMoveWhileItsBuildRunsHighlightsTheItemOnceTheBuildHasEnded) {
    // The build lets events run (its boxes, the icons' rendering): a move
    // that comes meanwhile, a real one or a drag's hover, is taken once the
    // build has ended, so the item under a pointer that has stood still
    // since is highlighted (a right-button drop there opens with it).
    fs::makeFolder(folder.path(QStringLiteral("w")));
    QVector<MenuRecord> items = numbered(kv::MaxRecords);
    items[1].FileExe = folder.path("w") + QStringLiteral("/*.txt");
    const QString file = menu(QStringLiteral("BMENU002.MNU"), items);
    frmQMenu &m = qmenu();
    const float overSecond = 450; // twips: item 2 runs from 310 to 595
    ui.expectMsgBox(
          QStringLiteral("This menu holds more than 5000 entries, so its folder entries are shown as "
                         "they stand instead of as lists of files."))
        .whileShown([&] {
            ASSERT_TRUE(m.MenuBuilding);
            m.Form_MouseMove(1, 0, 50, overSecond);
        });
    open(QStringLiteral("F2"), file);
    ASSERT_FALSE(m.MenuBuilding);
    EXPECT_EQ(m.HighlightedItem, 2);
    EXPECT_TRUE(m.Shape1.Visible);
    EXPECT_LE(m.Lbl[2].Top, overSecond);
    EXPECT_GE(m.Lbl[2].Top + m.Lbl[2].Height, overSecond);
}

TEST_F(MenuWindow, AMenuAskedForWhileABoxOfItsBuildStandsIsBuiltAfterIt) {
    // The box of a build lets events run: an item dropped meanwhile on the
    // menu's button adds a record, drops the menu from the caches and asks
    // for it again, as the toolbar does. The build is not entered again;
    // the request is carried out once it has ended, from the file as it
    // then stands.
    fs::makeFolder(folder.path(QStringLiteral("w")));
    QVector<MenuRecord> items = numbered(kv::MaxRecords);
    items[1].FileExe = folder.path("w") + QStringLiteral("/*.txt");
    const QString file = menu(QStringLiteral("BMENU002.MNU"), items);
    const QString limitBox =
        QStringLiteral("This menu holds more than 5000 entries, so its folder entries are shown as they "
                       "stand instead of as lists of files.");
    frmQMenu &m = qmenu();
    const QString key = QStringLiteral("F2");
    bool firstBoxStands = false;
    ui.expectMsgBox(limitBox).whileShown([&] {
        firstBoxStands = true;
        menu(QStringLiteral("BMENU002.MNU"),
             items + QVector<MenuRecord>{{QStringLiteral("Dropped"), {}, {}}});
        m.MenuPageCache.remove(key);
        m.MenuItemCache.remove(key);
        m.MenuInfoCache.remove(key);
        m.MenuFolderCache.remove(key);
        m.ResetQMenu();
        m.ShowMenu(key, file);
        m.ShowNoActivate();
        firstBoxStands = false;
    });
    ui.expectMsgBox(limitBox).whileShown(
        [&] { EXPECT_FALSE(firstBoxStands) << "a build began inside the box of another"; });
    open(key, file);
    EXPECT_EQ(m.BuildCount, 2);
    EXPECT_FALSE(m.MenuBuilding);
    ASSERT_EQ(m.ItemCount, kv::MaxRecords + 1);
    EXPECT_EQ(m.Lbl[kv::MaxRecords + 1].Caption, QStringLiteral("Dropped"));
    EXPECT_EQ(m.Lbl[1].Caption, QStringLiteral("Item 1"));
    EXPECT_TRUE(m.Lbl[1].Visible);
    EXPECT_TRUE(m.Visible());
    // What the caches keep is the menu as its file now stands.
    open(key, file);
    EXPECT_EQ(m.BuildCount, 2);
    EXPECT_EQ(m.ItemCount, kv::MaxRecords + 1);
}

namespace {

// The shell library's listing of every special folder, written where the
// program asks, except into a folder that cannot be written.
QByteArray g_listing;
QString g_readOnlyFolder;

int32_t listingOf(int32_t, int32_t, int32_t mode, int32_t, int32_t, char *text, char *, int32_t *value) {
    if (mode == 3 && value)
        *value = 0;
    if (mode != 0)
        return mode == 3;
    const QString file = QString::fromUtf8(text);
    if (!g_readOnlyFolder.isEmpty() && file.startsWith(g_readOnlyFolder))
        return 0;
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(g_listing) == g_listing.size() ? 1 : 0;
}

} // namespace

// One program folder, used first by another person, then by this one, who
// cannot write it: the stored listings there (the listing file, the
// desktop's snapshot, the expanded menu file) are the other person's. The
// menu shows this person's desktop as it is when the menu is built, opens
// again from its caches while nothing changed, and is built again when this
// person's desktop changes.
TEST_F(MenuWindow, AProgramFolderThatCannotBeWrittenShowsThisPersonsListings) {
    fs::makeFolder(folder.path(QStringLiteral("w")));
    folder.write(QStringLiteral("w/a.txt"), "x");
    const QString file = menu(QStringLiteral("BMENU002.MNU"),
                              {{"Desktop Items", {}, "CSIDL_DESKTOP/u"},
                               {"Watched", {}, folder.path("w") + QStringLiteral("/*.txt/U")}});
    folder.write(QStringLiteral("sfdata.dat"), "*Their Notes|1\r\n*Their Photos|1\r\n");
    folder.write(QStringLiteral("Menus/BMENU002.DESKTOP"),
                 "*THEIR NOTES|1\x01*Their Notes|1\r\n*THEIR PHOTOS|1\x01*Their Photos|1\r\n");
    ASSERT_TRUE(writeRaw(folder.path(QStringLiteral("Menus/BMENU002.mfd")),
                         {{"Button", {}, {}},
                          {QStringLiteral("Their Notes") + QChar(0) + "5002", "1", "CSIDL_DESKTOP"},
                          {QStringLiteral("Their Photos") + QChar(0) + "5002", "1", "CSIDL_DESKTOP"},
                          {QStringLiteral("gone.txt") + QChar(0) + "5003", folder.path("w/gone.txt"),
                           folder.path("w/gone.txt")}}));
    const QStringList stored = {"sfdata.dat", "Menus/BMENU002.DESKTOP", "Menus/BMENU002.mfd"};
    QList<QByteArray> theirs;
    for (const QString &name : stored)
        theirs << folder.read(name);
    const QString root = folder.path();
    fs::setFailureHook([root](fs::Op op, const QString &path) {
        return op != fs::Op::Read && op != fs::Op::List && path.startsWith(root);
    });
    g_readOnlyFolder = root;
    g_listing = "*Home|3\r\n*My Notes|1\r\n";
    kv::shell2::setFunctions({nullptr, listingOf});

    const auto captions = [&] {
        QStringList out;
        for (int i = 1; i <= qmenu().ItemCount; ++i)
            out << qmenu().Lbl[i].Caption;
        return out;
    };
    frmQMenu &m = open(QStringLiteral("F2"), file);
    EXPECT_EQ(captions(), (QStringList{"Home", "My Notes", "a.txt"}));
    for (int again = 1; again <= 2; ++again) {
        open(QStringLiteral("F2"), file);
        EXPECT_EQ(m.BuildCount, 1) << again;
    }
    g_listing += "*Plan|1\r\n";
    open(QStringLiteral("F2"), file);
    EXPECT_EQ(m.BuildCount, 2);
    EXPECT_EQ(captions(), (QStringList{"Home", "My Notes", "Plan", "a.txt"}));
    for (int i = 0; i < stored.size(); ++i)
        EXPECT_EQ(folder.read(stored[i]), theirs[i]) << stored[i].toStdString();

    fs::clearFailureHook();
    kv::shell2::resetFunctions();
    g_readOnlyFolder.clear();
}
