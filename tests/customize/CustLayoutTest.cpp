// The window's layout in twips at both screen scales, and the Options
// menu's ticks.
#include "tests/customize/CustFixture.h"

#include "platform/Twips.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

using kvtest::CustFixture;

class CustLayout : public CustFixture {};

// Each edge is converted on its own axis, so an expected rectangle can be written in twips and
// compared with the pixel geometry the window reports.
QRect twips(double left, double top, double width, double height) {
    return QRect(platform::twipsToPxX(left), platform::twipsToPxY(top), platform::twipsToPxX(width),
                 platform::twipsToPxY(height));
}

TEST_F(CustLayout, ControlsTakeTheirPlacesAtTheLoadSize) {
    // The same window is laid out at 15 and at 12 twips per pixel, so a placement that holds at
    // only one scale fails under the trace of that scale.
    for (int tpp : {15, 12}) {
        SCOPED_TRACE(tpp);
        platform::ScreenMetrics m;
        m.twipsPerPixelX = m.twipsPerPixelY = tpp;
        platform::setScreenMetrics(m);
        frmCust &w = open();
        // The tolerance is one pixel's worth of twips at the current scale, because the outer size
        // is whole pixels.
        ASSERT_NEAR(w.OuterWidth(), 8050, tpp);
        ASSERT_NEAR(w.OuterHeight(), 6300, tpp);
        // The layout counts from the outer size the window really has.
        const double W = w.OuterWidth(), H = w.OuterHeight();
        EXPECT_EQ(w.cmdCancel->geometry(), twips(W - 1605, H - 1095, 1305, 345));
        EXPECT_EQ(w.cmdSave->geometry(), twips(W - 3010, H - 1095, 1305, 345));
        EXPECT_EQ(w.picProperties->geometry(), twips(W - 3795, 335, 3495, H - 1095 - 435));
        EXPECT_EQ(w.TreeView1->geometry(), twips(160, 335, W - 4095, H - 1095 - 435));
        // The vertical space left in the properties panel, after four fixed heights, is shared out
        // as four equal gaps. At the load size of 6300 twips high: 6300 - 1095 - 435 = 4770, less
        // 1095, 855, 1935 and 345 leaves 540, so each gap is 135.
        const double g = (H - 1095 - 435 - 1095 - 855 - 1935 - 345) / 4;
        EXPECT_EQ(w.fraSelect->y(), platform::twipsToPxY(g));
        // With the 135-twip gap above, the file panel starts at 3 × 135 + 1095 + 855 = 2355 twips.
        EXPECT_EQ(w.picFiles->y(), platform::twipsToPxY(3 * g + 1095 + 855));
        EXPECT_EQ(w.cmdAllFiles->y(), platform::twipsToPxY(tpp > 14 ? 632 : 622));
        EXPECT_EQ(w.cmdLibrary->y(), w.cmdAllFiles->y());
        EXPECT_EQ(w.txtCommand->geometry(), twips(0, 1530, 3315, 315));
        // All forms are unloaded so the next open() builds a new window under the next scale's
        // metrics.
        platform::unloadAllForms();
    }
    // The worked example at 15 twips per pixel.
    platform::setScreenMetrics(platform::ScreenMetrics{});
    frmCust &w = open();
    // With the window at 8050 by 6300 twips, W - 1605 = 6445 and H - 1095 = 5205.
    EXPECT_EQ(w.cmdCancel->geometry(), twips(6445, 5205, 1305, 345));
    EXPECT_EQ(w.TreeView1->geometry(), twips(160, 335, 3955, 4770));
    EXPECT_EQ(w.fraSelect->y(), platform::twipsToPxY(135));
}

TEST_F(CustLayout, TheOptionsMenuIsTickedFromTheOptionsAndTheBrowserFile) {
    kv::Globals &g = kv::G();
    // The indexes are zero-based, while option positions count from one.
    g.OptionString[8] = u'1';  // position 9: no start-up screen
    g.OptionString[10] = u'1'; // position 11: single click
    g.ToolbarMovable = kv::True;
    // The mere presence of the browser file ticks "Use Alternative Internet Browser".
    folder.write(QStringLiteral("openurl.ini"), "x");
    frmCust &w = open();
    QStringList ticked;
    for (QAction *entry : w.OptionEntries)
        if (entry->isChecked())
            ticked << entry->text();
    // Joined, so that a failure reads as text.
    EXPECT_EQ(ticked.join(u';').toStdString(),
              QStringList({"Use Alternative Internet Browser", "Toolbar Movable",
                           "Auto Adjust Toolbar Right Position", "Auto Adjust Toolbar Left Position",
                           "Adjust Toolbar Height to Icon Height",
                           "Activate Single Buttons with Single Click", "Use Default HTML Icon for Websites",
                           "Ctrl + Right Click Activates Korvane Popup", "Show Web Link Dialog"})
                  .join(u';')
                  .toStdString());
    EXPECT_EQ(w.OptionEntries.size(), 33);
    // With 33 entries, the entry at the index OptionsColumnBreak returns is "Show Startup Screen".
    // With 32 entries it returns 16.
    EXPECT_EQ(w.OptionEntries[frmCust::OptionsColumnBreak(33)]->text(),
              QStringLiteral("Show Startup Screen"));
    EXPECT_EQ(frmCust::OptionsColumnBreak(32), 16);
}

TEST_F(CustLayout, TheEditToolbarHasItsButtonsInOrder) {
    frmCust &w = open();
    QStringList tips;
    for (QAction *a : w.Toolbar1->actions())
        tips << (a->isSeparator() ? QStringLiteral("|") : a->toolTip());
    EXPECT_EQ(tips, (QStringList{"Move Selection Up", "Move Selection down", "|", "Add New Button",
                                 "Add New Menu Item", "Insert Separator", "|", "Cut Item", "Copy Item",
                                 "Paste", "|", "Delete", "Undo Delete"}));
    // The drawn pictures: the button's black outline, the separator's bar.
    const QImage button = w.ImgIcons.value(QStringLiteral("button")).toImage();
    // Opposite corners are black: the button picture's outline reaches the edge of the 16-pixel
    // square.
    EXPECT_EQ(button.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(button.pixelColor(15, 15), QColor(Qt::black));
    const QImage sep = w.ImgIcons.value(QStringLiteral("sep")).toImage();
    // The separator bar covers rows 7 to 9 from column 0 to column 14. Row 6 and column 15 stay
    // transparent.
    EXPECT_EQ(sep.pixelColor(0, 7), QColor(Qt::black));
    EXPECT_EQ(sep.pixelColor(14, 9), QColor(Qt::black));
    EXPECT_EQ(sep.pixelColor(0, 6).alpha(), 0);
    EXPECT_EQ(sep.pixelColor(15, 8).alpha(), 0);
}

} // namespace
