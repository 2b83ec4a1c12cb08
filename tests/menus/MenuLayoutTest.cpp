// The layout of a menu as a pure function: pages, separators, sizes and
// tags, at 15 and 12 twips per pixel.
#include "menus/MenuLayout.h"

#include <gtest/gtest.h>

using kv::MenuRecord;
using kvmenus::layoutMenu;
using kvmenus::LayoutMetrics;

namespace {

LayoutMetrics metrics(int tpp, double labelHeight, double windowTop = 420) {
    LayoutMetrics m;
    m.tppx = m.tppy = tpp;
    m.labelHeight = labelHeight;
    m.screenWidth = 1024.0 * tpp;
    m.areaBottom = 768.0 * tpp;
    m.windowTop = windowTop;
    m.captionWidth = [](const QString &caption) { return 100.0 * caption.size(); };
    return m;
}

MenuRecord item(const QString &title, const QString &icon = {}, const QString &exe = {}) {
    return {title, icon, exe};
}
MenuRecord separator() { return {{}, QStringLiteral("MenuLineSeparator"), {}}; }

QVector<MenuRecord> items(int n) {
    QVector<MenuRecord> r{item(QStringLiteral("button"))};
    for (int i = 1; i <= n; ++i)
        r << item(QStringLiteral("I%1").arg(i));
    return r;
}

} // namespace

TEST(MenuLayout, PagesSplitWhereAnItemReachesThePageEnd) {
    struct Case {
        int count;
        int tpp;
        double labelHeight;
        QVector<std::pair<int, int>> pages;
        double pageHeight, windowHeight;
    };
    // Screen 11520 twips high at 15 tw/px, window top 420: limit 11050.
    // Items 300 twips apart from top 100, so item k's bottom is 295 + 300 (k - 1).
    const Case cases[] = {
        {40, 15, 195, {{1, 34}, {35, 40}}, 10500, 11050},
        {20, 15, 195, {{1, 20}}, 11050, 6195},
        {0, 15, 195, {{1, 0}}, 11050, 495},
        // 12 tw/px: screen 9216, limit 8746; gap 60, pitch 252; estimate
        // 40 x 252 exceeds it, page height 8196; bottom 292 + 252 (k - 1)
        // reaches 8146 first at k = 33.
        {40, 12, 192, {{1, 32}, {33, 40}}, 8196, 8746},
    };
    for (const Case &c : cases) {
        const auto layout = layoutMenu(items(c.count), false, metrics(c.tpp, c.labelHeight));
        ASSERT_EQ(layout.pages.size(), c.pages.size()) << c.count << "@" << c.tpp;
        for (int p = 0; p < layout.pages.size(); ++p) {
            EXPECT_EQ(layout.pages[p].first, c.pages[p].first) << c.count << " page " << p;
            EXPECT_EQ(layout.pages[p].last, c.pages[p].second) << c.count << " page " << p;
        }
        EXPECT_DOUBLE_EQ(layout.pageHeight, c.pageHeight) << c.count;
        EXPECT_DOUBLE_EQ(layout.height, c.windowHeight) << c.count;
        if (layout.pages.size() > 1) {
            EXPECT_DOUBLE_EQ(layout.items[layout.pages[1].first - 1].top, 100);
            EXPECT_DOUBLE_EQ(layout.pageLineY(), c.pageHeight + 50);
        }
    }
}

TEST(MenuLayout, SeparatorsAddAGapAndDrawOnePairOfLines) {
    const MenuRecord sep = separator();
    const MenuRecord breaker{{}, QStringLiteral("MenuBreaker"), {}};
    struct Case {
        QVector<MenuRecord> records;
        double fourthTop;
        QVector<double> lines;
        bool fourthFlag;
    };
    const MenuRecord b = item(QStringLiteral("b"));
    const auto i = [](int n) { return item(QStringLiteral("I%1").arg(n)); };
    const Case cases[] = {
        {{b, i(1), i(2), i(3), i(4)}, 1000, {}, false},
        {{b, i(1), i(2), i(3), sep, i(4)}, 1180, {1030}, true},
        {{b, i(1), i(2), i(3), sep, sep, sep, i(4)}, 1180, {1030}, true},
        {{b, i(1), i(2), i(3), breaker, i(4)}, 1180, {1030}, true},
    };
    for (const Case &c : cases) {
        const auto layout = layoutMenu(c.records, false, metrics(15, 195));
        ASSERT_EQ(layout.items.size(), 4);
        EXPECT_DOUBLE_EQ(layout.items[3].top, c.fourthTop);
        EXPECT_EQ(layout.pages[0].separators, c.lines);
        EXPECT_EQ(layout.items[3].tag.startsWith(u's'), c.fourthFlag);
    }
    // Large fonts: the line runs 4 px below the gap instead of 2.
    const auto large = layoutMenu({b, i(1), sep, i(2)}, false, metrics(12, 192));
    EXPECT_EQ(large.pages[0].separators, QVector<double>{100 + 192 + 60 + 48});
    // A leading separator draws nothing but marks the first item.
    const auto leading = layoutMenu({b, sep, i(1)}, false, metrics(15, 195));
    EXPECT_TRUE(leading.pages[0].separators.isEmpty());
    EXPECT_TRUE(leading.items[0].tag.startsWith(u's'));
    EXPECT_DOUBLE_EQ(leading.items[0].top, 100);
}

TEST(MenuLayout, EstimateCountsBreakersAsItemsAndSeparatorRunsOnce) {
    // Window top 8000: limit 3470. 11 item records at 300 twips: 3300,
    // under the limit less 50; a run of separators adds 180 and pages it.
    QVector<MenuRecord> r = items(11);
    EXPECT_DOUBLE_EQ(layoutMenu(r, false, metrics(15, 195, 8000)).pageHeight, 3470);
    r.insert(5, separator());
    r.insert(5, separator());
    EXPECT_DOUBLE_EQ(layoutMenu(r, false, metrics(15, 195, 8000)).pageHeight, 2920);
    r = items(11);
    r.insert(5, MenuRecord{{}, QStringLiteral("MenuBreaker"), {}});
    EXPECT_DOUBLE_EQ(layoutMenu(r, false, metrics(15, 195, 8000)).pageHeight, 2920);
}

TEST(MenuLayout, SeparatorBeforeAPageBreakIsDrawnOnNeitherPage) {
    QVector<MenuRecord> r = items(40);
    r.insert(35, separator()); // between items 34 and 35
    const auto layout = layoutMenu(r, false, metrics(15, 195));
    ASSERT_EQ(layout.pages.size(), 2);
    EXPECT_EQ(layout.pages[0].last, 34);
    EXPECT_TRUE(layout.pages[0].separators.isEmpty());
    EXPECT_TRUE(layout.pages[1].separators.isEmpty());
    EXPECT_DOUBLE_EQ(layout.items[34].top, 100);
    EXPECT_TRUE(layout.items[34].tag.startsWith(u's'));
}

TEST(MenuLayout, WidthTagsAndLetters) {
    QVector<MenuRecord> r = items(40);
    r[35] = item(QStringLiteral("Notepad"), QStringLiteral("/usr/share/x.png"),
                 QStringLiteral(" /usr/bin/gedit "));
    r[2] = item(QStringLiteral("Tom & Jerry"));
    r[3] = item(QStringLiteral(" "));
    const auto layout = layoutMenu(r, false, metrics(15, 195));
    // Item 35 stands on page 1.
    EXPECT_EQ(layout.charArray[35], QStringLiteral("n1"));
    EXPECT_EQ(layout.charArray[2], QStringLiteral("t0"));
    EXPECT_EQ(layout.charArray[3], QString(QChar(0)) + u'0');
    EXPECT_EQ(layout.items[1].caption, QStringLiteral("Tom && Jerry"));
    EXPECT_EQ(layout.items[34].tag, QStringLiteral("n/usr/bin/gedit") + QChar(0) +
                                        QStringLiteral("/usr/share/x.png") + QChar(0) + QStringLiteral("36"));
    // The widest caption (12 characters, 1200 twips) + 360 + 200.
    EXPECT_DOUBLE_EQ(layout.width, 1200 + 360 + 200);
    EXPECT_DOUBLE_EQ(layoutMenu(items(3), false, metrics(15, 195)).width, 1750);
}

TEST(MenuLayout, ExpandedTitlesCarryTheirRecordNumbers) {
    const QChar nul(0);
    const QVector<MenuRecord> r = {
        item(QStringLiteral("b") + nul + u'1'),
        item(QStringLiteral("a.txt") + nul + QStringLiteral("5005"), QStringLiteral("/d/a.txt"),
             QStringLiteral("/d/a.txt")),
        item(QStringLiteral("Korvane") + nul + QStringLiteral("5005")),
        item(QStringLiteral("Korvane") + nul + QStringLiteral("6")),
        item(QStringLiteral("plain")),
    };
    const auto layout = layoutMenu(r, true, metrics(15, 195));
    ASSERT_EQ(layout.items.size(), 3);
    EXPECT_EQ(layout.items[0].tag,
              QStringLiteral("n/d/a.txt") + nul + QStringLiteral("/d/a.txt") + nul + QStringLiteral("5005"));
    EXPECT_EQ(layout.items[0].caption, QStringLiteral("a.txt"));
    // The user's own entry of that title stays; only the listed one goes.
    EXPECT_EQ(layout.items[1].caption, QStringLiteral("Korvane"));
    EXPECT_TRUE(layout.items[1].tag.endsWith(nul + QStringLiteral("6")));
    // A title without a number keeps its position in the file.
    EXPECT_TRUE(layout.items[2].tag.endsWith(nul + QStringLiteral("5")));
}

TEST(MenuLayout, TheWidestCaptionsAreMeasuredExactly) {
    // Estimates a little short of the exact widths: the window still gets
    // the exact width of the widest caption.
    LayoutMetrics m = metrics(15, 195);
    m.captionWidth = [](const QString &c) { return 90.0 * c.size(); };
    m.exactCaptionWidth = [](const QString &c) { return 100.0 * c.size() + (c.startsWith(u'W') ? 37 : 0); };
    QVector<MenuRecord> r = items(3);
    r << item(QStringLiteral("Wide caption here")) << item(QStringLiteral("Wide caption her"));
    const auto layout = layoutMenu(r, false, m);
    EXPECT_DOUBLE_EQ(layout.widest, 1700 + 37);
    EXPECT_DOUBLE_EQ(layout.width, 1737 + 360 + 200);
    EXPECT_DOUBLE_EQ(layout.items[0].width, 90 * 2); // "I1": the estimate stays
}
