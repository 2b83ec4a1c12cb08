#pragma once
// The layout of a menu as a pure function of its records and the screen:
// where each item stands, which page holds it, where the separator lines
// run, how high a page may be and how large the window gets. The menu
// window draws what this computes; tests check it against hand-worked
// figures without a window.
//
// All lengths are twips relative to the window's client area.

#include "app/MenuRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace kvmenus {

struct LayoutMetrics {
    int tppx = 15, tppy = 15; // twips per pixel
    double labelHeight = 195; // one line of the window's font
    double screenWidth = 15360;
    /// Where the room for the menu ends below: the bottom edge of the work
    /// area (the screen less the panels and docks at its foot).
    double areaBottom = 11520;
    double windowTop = 0;
    /// The width of a caption as a label shows it (ampersands doubled).
    std::function<double(const QString &caption)> captionWidth;
    /// When set, captionWidth may be a quick estimate: the captions that
    /// may be the widest are measured again with this one, which sizes the
    /// window.
    std::function<double(const QString &caption)> exactCaptionWidth;

    double px(int n) const { return double(n) * tppy; }
    double pxX(int n) const { return double(n) * tppx; }
    double itemGap() const { return tppy >= 14 ? px(7) : px(5); }
    /// Below an item's bottom plus the gap, where a separator's first line runs.
    double separatorOffset() const { return tppy > 14 ? px(2) : px(4); }
    double labelLeft() const { return pxX(16) + 120; }
};

constexpr double FirstTop = 100;
constexpr double MinWindowWidth = 1750;

struct LaidItem {
    QString caption; // ampersands doubled
    QString tag;     // flag letter, command, NUL, icon spec, NUL, record number
    double top = 0, width = 0;
    int page = 0;
};

struct LaidPage {
    int first = 1, last = 0;    // items
    QVector<double> separators; // y of each separator's first line
};

struct MenuLayout {
    QVector<LaidItem> items; // element 0 is item 1
    QVector<LaidPage> pages; // page 0 first
    QStringList charArray;   // element 0 empty
    double pageHeight = 0, windowHeightLimit = 0;
    double width = 0, height = 0, widest = 0;
    int slideCount() const { return int(pages.size()) - 1; }
    /// The etched line above the arrow buttons of a paged menu.
    double pageLineY() const { return pageHeight + 50; }
};

/// The tag of an item.
QString makeItemTag(bool separatorAbove, const QString &command, const QString &iconSpec, int record);

/// Lays out `records` (record 1 first; items come from record 2 on).
/// `expanded`: the records come from an expanded menu file, whose titles
/// carry a NUL and the record number the item stands for.
MenuLayout layoutMenu(const QVector<kv::MenuRecord> &records, bool expanded, const LayoutMetrics &m);

} // namespace kvmenus
