// The date label: its formats from an injected clock and locale, its place
// at the strip's right end, its pop-up and the settings tools it opens.
#include "tests/toolbar/PlacementFixture.h"

#include "app/Options.h"
#include "platform/ControlPanel.h"

using kvtest::PlacementFixture;

namespace {
const QDateTime Afternoon(QDate(2026, 3, 7), QTime(14, 5, 9));
const QLocale UnitedStates(QLocale::English, QLocale::UnitedStates);
const QLocale Germany(QLocale::German, QLocale::Germany);
} // namespace

// Each test here runs against a clock and locale set by this fixture, so the label's text is the
// same on any machine; tests move the clock by assigning the member now.
class DateLabel : public PlacementFixture {
  protected:
    DateLabel() {
        // The lambda captures this and reads now on every call, so a later assignment to now is
        // seen by the next refresh without rebinding the source.
        kvtoolbar::dateSource().now = [this] { return now; };
        kvtoolbar::dateSource().locale = UnitedStates;
    }
    // formats holds one '0' or '1' per option position from 22 to 25; anything but '1' clears that
    // position, and the default "0000" sets none of the four.
    frmToolbar &buildWithDate(const char *formats = "0000") {
        option(14, true);
        option(21, true);
        for (int i = 0; i < 4; ++i)
            option(22 + i, formats[i] == '1');
        return buildWithSingle();
    }
    // mid is zero-based, so index 21 starts the four positions 22 to 25 that buildWithDate writes.
    static QString formats() { return kv::G().OptionString.mid(21, 4); }
    QDateTime now = Afternoon;
};

TEST_F(DateLabel, TimeWithoutSecondsOrZone) {
    const struct {
        QLocale locale;
        QTime time;
        QString expected;
    } cases[] = {
        {UnitedStates, QTime(14, 5, 9), "2:05 PM"},
        {UnitedStates, QTime(9, 30, 0), "9:30 AM"},
        {Germany, QTime(14, 5, 9), "14:05 "},
        {Germany, QTime(9, 30, 0), "09:30 "},
    };
    // The German cases keep a trailing space after the minutes; the expected strings are compared
    // exactly, so that space is part of the result.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.time.toString().toStdString());
        EXPECT_EQ(frmToolbar::GetTimeFormat(c.time, c.locale), c.expected);
    }
    // The rule on the text alone.
    EXPECT_EQ(frmToolbar::TimeWithoutSeconds(QStringLiteral("2:05:09 PM")), QStringLiteral("2:05 PM"));
    // The leading space is dropped and the trailing one kept, matching the German results above.
    EXPECT_EQ(frmToolbar::TimeWithoutSeconds(QStringLiteral(" 14:05:09 ")), QStringLiteral("14:05 "));
}

// The table shows the precedence: with no format set the short date is shown and position 24
// becomes marked; with 22 and 25 set, 22 wins; with all four set, 23 wins. In every case the
// stored marks reduce to a single '1'.
TEST_F(DateLabel, TheFirstChosenFormatIsShownAndTheOnlyOneMarked) {
    const struct {
        const char *options; // positions 22 to 25
        QString text;
        const char *marked;
    } cases[] = {
        {"0000", "3/7/26", "0010"},
        {"0010", "3/7/26", "0010"},
        {"0001", "3/7/26 - 2:05 PM", "0001"},
        {"1000", "Saturday, March 7, 2026", "1000"},
        {"0100", "Saturday, March 7, 2026 - 2:05 PM", "0100"},
        {"1001", "Saturday, March 7, 2026", "1000"},
        {"1111", "Saturday, March 7, 2026 - 2:05 PM", "0100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // Each case unloads the forms and clears the menus first, so the toolbar is rebuilt and
        // reads this case's options rather than the previous case's.
        platform::unloadAllForms();
        clearMenus();
        frmToolbar &tb = buildWithDate(c.options);
        EXPECT_EQ(tb.lblDate->text(), c.text);
        EXPECT_EQ(formats(), QLatin1String(c.marked));
        EXPECT_FALSE(tb.lblDate->isHidden());
    }
}

TEST_F(DateLabel, TheTimeFollowsTheClockAtEachMinutesTurn) {
    frmToolbar &tb = buildWithDate("0001");
    ASSERT_EQ(tb.lblDate->text(), QStringLiteral("3/7/26 - 2:05 PM"));
    // A zone tick refreshes the text too; with the pointer away the zone
    // timer then sleeps, and the minute clock waits for 14:06:00.
    now = now.addSecs(60);
    // The clock moved from 14:05:09 to 14:06:09, so the next minute turn is 14:07:00, 51 seconds
    // away; the expected interval adds 20 ms to that.
    ASSERT_TRUE(tb.Timer1.fire());
    EXPECT_EQ(tb.lblDate->text(), QStringLiteral("3/7/26 - 2:06 PM"));
    EXPECT_TRUE(tb.Timer1.isSleeping());
    ASSERT_TRUE(tb.MinuteTimer.isTicking());
    EXPECT_EQ(tb.MinuteTimer.Interval(), 51000 + 20);
    // Firing 20 ms after the turn should give a full 60000 ms wait, because the next turn is then
    // exactly one minute off less nothing further.
    now = QDateTime(now.date(), QTime(14, 7, 0, 20));
    ASSERT_TRUE(tb.MinuteTimer.fire());
    EXPECT_EQ(tb.lblDate->text(), QStringLiteral("3/7/26 - 2:07 PM"));
    EXPECT_EQ(tb.MinuteTimer.Interval(), 60000);
    // Outside full-screen mode the label is not refreshed, and the clock stops.
    kv::G().FullScreen = kv::False;
    now = now.addSecs(60);
    tb.MinuteTimer.fire();
    EXPECT_EQ(tb.lblDate->text(), QStringLiteral("3/7/26 - 2:07 PM"));
    EXPECT_FALSE(tb.MinuteTimer.isTicking());
}

TEST_F(DateLabel, TheMinuteClockRunsOnlyWhileTheLabelShows) {
    frmToolbar &tb = buildWithDate();
    // A zone tick is what starts the minute clock; DoLabelDate then starts or stops it from
    // ShowDate alone.
    tb.Timer1.fire();
    EXPECT_TRUE(tb.MinuteTimer.isTicking());
    kv::G().ShowDate = kv::False;
    tb.DoLabelDate();
    EXPECT_FALSE(tb.MinuteTimer.isTicking());
    kv::G().ShowDate = kv::True;
    tb.DoLabelDate();
    EXPECT_TRUE(tb.MinuteTimer.isTicking());
}

TEST_F(DateLabel, PlacedLeftOfTheStripsEndClearOfTheButtonsOrHidden) {
    // The screen width where the label just fits right of the menu-button
    // strip, from the label's and the strip's measured widths.
    int fitPx = 0;
    {
        frmToolbar &tb = buildWithDate("1000");
        // The width needed is the label's width plus a 250-twip gap plus the strip's width;
        // dividing by twips per pixel and rounding up gives fitPx, so one pixel above fits and one
        // below does not.
        const double needed = platform::pxToTwipsX(tb.lblDate->width()) + 250 + tb.picToolbar->Width();
        fitPx = int(std::ceil(needed / platform::screenMetrics().twipsPerPixelX));
    }
    const struct {
        const char *what;
        int screenPx;
        bool largeIcons, visible, besideButton;
    } cases[] = {
        {"wide screen", 1024, false, true, false},
        {"bold with large icons", 1024, true, true, false},
        {"would overlap the last single button", fitPx + 1, false, true, true},
        {"too narrow", fitPx - 1, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        platform::unloadAllForms();
        clearMenus();
        platform::ScreenMetrics m;
        m.screenWidthPx = c.screenPx;
        platform::setScreenMetrics(m);
        option(26, c.largeIcons);
        frmToolbar &tb = buildWithDate("1000");
        EXPECT_EQ(!tb.lblDate->isHidden(), c.visible);
        EXPECT_EQ(tb.Line1[0].Visible, c.visible);
        EXPECT_EQ(tb.Line2[0].Visible, c.visible);
        EXPECT_EQ(tb.lblDate->font().bold(), c.largeIcons);
        if (!c.visible)
            continue;
        const double left = platform::pxToTwipsX(tb.lblDate->x());
        const double labelW = platform::pxToTwipsX(tb.lblDate->width());
        const double lastRight = tb.SingleButtonRight[kv::G().SingleButtonCount];
        // Where the strip's end would overlap the last single button, the label sits 200 twips
        // right of that button; otherwise it sits 150 twips in from the strip's right end.
        if (c.besideButton)
            EXPECT_NEAR(left, lastRight + 200, 15);
        else
            EXPECT_NEAR(left, tb.picSingleButton->Width() - labelW - 150, 15);
        EXPECT_GT(left, lastRight + 120);
        // The first line goes 100 twips left of the label and the second 15 twips left of the
        // first; the 15-twip tolerances absorb pixel rounding.
        EXPECT_NEAR(tb.Line1[0].X, left - 100, 15);
        EXPECT_EQ(tb.Line2[0].X, tb.Line1[0].X - 15);
    }
}

TEST_F(DateLabel, ThePopupOffersSevenEntriesAndChangesTheFormat) {
    frmToolbar &tb = buildWithDate("0001");
    // The popup is scripted to choose "Long Date", so after the right-button release below the
    // label shows the long date and only position 22 is marked.
    ui.expectPopup(QStringLiteral("Long Date"));
    tb.lblDate_MouseUp(2, 0, 10, 10);
    ASSERT_EQ(ui.shownPopups.size(), 1);
    const QList<platform::PopupItem> &items = ui.shownPopups[0];
    QStringList captions, ticked;
    for (const platform::PopupItem &item : items) {
        captions << item.caption;
        if (item.checked)
            ticked << item.caption;
    }
    EXPECT_EQ(captions, (QStringList{"Adjust Date/Time", "Regional Settings", "-", "Short Date",
                                     "Short Date and Time", "Long Date", "Long Date and Time"}));
    // The tick shows the format in force before the choice, here "0001" from buildWithDate.
    EXPECT_EQ(ticked, QStringList{"Short Date and Time"});
    EXPECT_EQ(tb.lblDate->text(), QStringLiteral("Saturday, March 7, 2026"));
    EXPECT_EQ(formats(), QStringLiteral("1000"));
    // A left release shows nothing.
    tb.lblDate_MouseUp(1, 0, 10, 10);
    EXPECT_EQ(ui.shownPopups.size(), 1);
}

TEST_F(DateLabel, TheSettingsCommandsReachTheDesktopsTools) {
    frmToolbar &tb = buildWithDate();
    platform::ControlPanelDouble panel;
    // A double-click opens the date and time tool, so it is the first of the three entries counted
    // below.
    tb.lblDate_DblClick();
    EXPECT_TRUE(tb.DateMenuCommand(QStringLiteral("RegionalSettings")));
    // The lowercase name is accepted, so command matching ignores case; "Paste" is refused and
    // opens nothing, keeping the count at three.
    EXPECT_TRUE(tb.DateMenuCommand(QStringLiteral("adjustdatetime")));
    EXPECT_FALSE(tb.DateMenuCommand(QStringLiteral("Paste")));
    ASSERT_EQ(panel.opened.size(), 3);
    EXPECT_TRUE(panel.opened[0].startsWith(QStringLiteral("timedate.cpl"), Qt::CaseInsensitive));
    EXPECT_TRUE(panel.opened[1].startsWith(QStringLiteral("intl.cpl"), Qt::CaseInsensitive));
    EXPECT_TRUE(panel.opened[2].startsWith(QStringLiteral("timedate.cpl"), Qt::CaseInsensitive));
}
