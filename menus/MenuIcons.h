#pragma once
// Item icons of the menus. The icons come from the system image list (a
// number per icon identity, platform/SystemImageList.h); the menu window
// keeps the icons it fetched as 16 x 16 cells of one strip, found by icon
// key (Korvane2::GetIconKey: all documents of one type share a key) and by
// image-list number, so that a type's icon is fetched once and then copied.
// Every toolbar build empties and refills the strip from the menu files.

#include <QHash>
#include <QImage>
#include <QString>
#include <QVector>
#include <functional>

namespace kvmenus {

constexpr int IconPx = 16;

/// Where the menus get icons: the image-list number of a file (-1 when
/// the shell has none, as for a missing file), the 16 x 16 picture of a
/// number (null when it has none), and the number of a special-folder
/// item "CSIDL_NAME\item". Tests install their own.
struct MenuIconSource {
    std::function<int(const QString &path)> indexForPath;
    std::function<QImage(int index)> image;
    std::function<int(const QString &spec)> specialFolderIndex;
};
MenuIconSource &menuIconSource();
void setMenuIconSource(const MenuIconSource &source);
void resetMenuIconSource();

/// The strip and its two look-up tables.
struct IconCache {
    QVector<QImage> cells;              // cell k stands at x = 16 k
    QHash<QString, int> IconFileCache;  // icon key -> x of its cell
    QHash<QString, int> IconIndexCache; // "i" + image-list number -> x of its cell
    int stripWidth() const { return int(cells.size()) * IconPx; }
    void clear() {
        cells.clear();
        IconFileCache.clear();
        IconIndexCache.clear();
    }
    /// The cell at x, or null.
    QImage cellAt(int x) const {
        const int k = x / IconPx;
        return x % IconPx == 0 && k >= 0 && k < cells.size() ? cells[k] : QImage();
    }
    /// Files `picture` (of image-list number `index`) under `key`; a number
    /// already in the strip shares its cell. False when nothing was stored.
    bool store(const QString &key, int index, const QImage &picture, const QColor &ground);
};

/// The program's own pictures by key: "new", "up", "up2", "down",
/// "down2", "help", "cust". Null for another key.
QImage ProgramPicture(const QString &key);

} // namespace kvmenus
