// Full-screen layout and the date label at the strip's right end.
#include "tests/toolbar/ToolbarFixture.h"

#include "app/Options.h"

#include <QRegularExpression>

using kvtest::ToolbarFixture;

// The layout depends on the options and the folder, so every test sets its options before it
// builds.
class ToolbarModes : public ToolbarFixture {
  protected:
    // One menu button and one single button are the least a strip needs for a date label and its
    // lines to have something to follow.
    frmToolbar &build() {
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("S"), QStringLiteral("icon"));
        return toolbar();
    }
};

TEST_F(ToolbarModes, DateLabelStandsAtTheRightEndInFullScreen) {
    // Options 14, 21 and 23 switch on full screen, the date label and the long date-and-time
    // format.
    option(14, true);
    option(21, true);
    option(23, true); // long date and time
    frmToolbar &tb = build();
    ASSERT_FALSE(tb.lblDate->isHidden());
    const double labelW = platform::pxToTwipsX(tb.lblDate->width());
    const double left = platform::pxToTwipsX(tb.lblDate->x());
    // The label ends 150 twips short of the single-button strip's right edge. The 15-twip
    // tolerance is one pixel at 15 twips per pixel.
    EXPECT_NEAR(left, tb.picSingleButton->Width() - labelW - 150, 15);
    EXPECT_TRUE(tb.Line1[0].Visible);
    // The two divider lines stand 100 and 115 twips left of the label.
    EXPECT_NEAR(tb.Line1[0].X, left - 100, 15);
    EXPECT_DOUBLE_EQ(tb.Line2[0].X, tb.Line1[0].X - 15);
    // The shown format is the only one marked.
    EXPECT_EQ(kv::G().OptionString.mid(20, 5), "10100");
    EXPECT_TRUE(tb.lblDate->text().contains(" - "));
}

// Option 21 is left off here. The build must hide the label and its line, and also write option 21
// back as off.
TEST_F(ToolbarModes, DateLabelOffWritesItsOptionAndHides) {
    option(14, true);
    frmToolbar &tb = build();
    EXPECT_TRUE(tb.lblDate->isHidden());
    EXPECT_FALSE(tb.Line1[0].Visible);
    EXPECT_FALSE(Korvane2::OptionOn(21));
}

// The format is checked by its shape only, since hours, separator and designator depend on the
// locale.
TEST_F(ToolbarModes, TimeWithoutSeconds) {
    // Hours and minutes, a blank, then the designator when the locale has one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}\\D\\d{2} \\S*$"))
                    .match(frmToolbar::GetTimeFormat())
                    .hasMatch())
        << frmToolbar::GetTimeFormat().toStdString();
}

// In full screen the window is as wide as the screen. Once back, it shrinks to its content and
// goes back to the saved left edge and the home top.
TEST_F(ToolbarModes, BackToNormalModeTakesTheSavedPlaceAndContentWidth) {
    option(14, true);
    frmToolbar &tb = build();
    ASSERT_DOUBLE_EQ(tb.Width(), screenWidth());
    kv::G().FullScreen = kv::False;
    option(14, false);
    tb.SavedLeft = 3000;
    tb.RestoreToolbar();
    EXPECT_DOUBLE_EQ(tb.Left(), 3000);
    EXPECT_DOUBLE_EQ(tb.Width(), tb.picSingleButton->Left() + tb.picSingleButton->Width());
    // The single-button strip ends 60 twips past button 1's right edge.
    EXPECT_DOUBLE_EQ(tb.picSingleButton->Width(), tb.SingleButtonRight[1] + 60);
    EXPECT_EQ(tb.Top(), tb.ToolbarHomeTop);
    EXPECT_TRUE(tb.Visible());
    EXPECT_TRUE(tb.Timer1.Enabled());

    // And into full screen again: left edge, screen-wide.
    kv::G().FullScreen = kv::True;
    tb.MaximizeToolbar();
    EXPECT_DOUBLE_EQ(tb.Left(), 0);
    EXPECT_DOUBLE_EQ(tb.Width(), screenWidth());
}
