/*
 * Supplies the menus' item icons. A replaceable MenuIconSource by default asks the platform for a
 * file's image-list number and rasterises that number's picture. IconCache copies each picture
 * onto an opaque 16 x 16 cell of one strip, and the program's own keys get hand-painted pictures.
 * The source is one function-local static shared by menuIconSource, setMenuIconSource and
 * resetMenuIconSource, so an installed source serves every later call until a reset. store files a
 * cell under both its icon key and its image-list number, so a later key with a known number
 * reuses the cell without drawing again.
 */
#include "menus/MenuIcons.h"

#include "app/sFolder.h"
#include "platform/FileSeam.h"
#include "platform/SystemImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kvmenus {
namespace {

MenuIconSource defaultSource() {
    MenuIconSource s;
    s.indexForPath = [](const QString &path) {
        // The shell answers only for what exists.
        if (path.isEmpty() || !platform::fs::exists(path))
            return -1;
        return platform::iconIndexForPath(path);
    };
    // Each icon is rasterised once per run, kept by its identity: the
    // number that stands for it depends on the program folder's table.
    s.image = [](int index) {
        // One table for this lambda, so rasterised pictures outlive resetMenuIconSource.
        static QHash<QString, QImage> made;
        const QString identity = platform::iconindex::identityAt(index);
        // A number without an identity yields a null image and is not cached.
        if (identity.isEmpty())
            return QImage();
        if (auto it = made.constFind(identity); it != made.cend())
            return *it;
        const QPixmap p = platform::systemImage(index, IconPx);
        // A failed rasterisation is cached as a null image too, so it is not tried again.
        const QImage image = p.isNull() ? QImage() : p.toImage();
        made.insert(identity, image);
        return image;
    };
    s.specialFolderIndex = [](const QString &spec) { return sFolder::SpecialFolderIcon(spec); };
    return s;
}

MenuIconSource &current() {
    // Built from defaultSource on the first call only.
    static MenuIconSource source = defaultSource();
    return source;
}

QImage blank() {
    QImage img(IconPx, IconPx, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A triangle 9 px wide and 5 px high, centred in the cell.
QImage arrow(bool up, bool enabled) {
    QImage img = blank();
    QPainter p(&img);
    auto draw = [&](int dx, int dy, const QColor &c) {
        for (int row = 0; row < 5; ++row) {
            // For the up arrow, row 0 has half 0 and is one pixel at x 7, y 5. Row 4 has half 4
            // and is 9 pixels from x 3 at y 9.
            const int half = up ? row : 4 - row; // widest row at the base
            p.fillRect(QRect(3 + 4 - half + dx, 5 + row + dy, 2 * half + 1, 1), c);
        }
    };
    if (enabled) {
        draw(0, 0, Qt::black);
    } else {
        // The disabled arrow is a white copy one pixel right and down, overlaid by a grey one: an
        // etched look.
        draw(1, 1, Qt::white);
        draw(0, 0, QColor(128, 128, 128));
    }
    return img;
}

QImage newItem() {
    QImage img = blank();
    QPainter p(&img);
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(12.5, 4.5);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.fillPath(page, Qt::white);
    p.setPen(Qt::black);
    p.drawPath(page);
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
    // Green plus sign: a bar from x 11 to 15 at y 9, crossed by a column at x 13 from y 7 to 11.
    p.fillRect(QRect(11, 9, 5, 1), QColor(0, 128, 0));
    p.fillRect(QRect(13, 7, 1, 5), QColor(0, 128, 0));
    return img;
}

QImage help() {
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 0, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    return img;
}

// A toolbar strip with a pencil over it.
QImage customize() {
    QImage img = blank();
    QPainter p(&img);
    p.fillRect(QRect(1, 3, 14, 6), QColor(192, 192, 192));
    p.setPen(Qt::black);
    p.drawRect(QRect(1, 3, 13, 5));
    p.fillRect(QRect(3, 5, 2, 2), QColor(0, 0, 160));
    p.fillRect(QRect(7, 5, 2, 2), QColor(0, 128, 0));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(160, 80, 0), 2));
    p.drawLine(QPointF(6, 15), QPointF(14, 9));
    return img;
}

} // namespace

MenuIconSource &menuIconSource() { return current(); }
void setMenuIconSource(const MenuIconSource &source) { current() = source; }
void resetMenuIconSource() { current() = defaultSource(); }

bool IconCache::store(const QString &key, int index, const QImage &picture, const QColor &ground) {
    // For example, number 42 gives the key "i42".
    const QString ikey = QStringLiteral("i") + QString::number(index);
    if (auto it = IconIndexCache.constFind(ikey); it != IconIndexCache.cend()) {
        // A number already in the strip only points the new key at its cell; picture and ground
        // are ignored, even a null picture.
        IconFileCache.insert(key, *it);
        return true;
    }
    if (picture.isNull())
        return false;
    // The cell holds the icon over the menu's ground, so a copy is opaque.
    QImage cell(IconPx, IconPx, QImage::Format_ARGB32_Premultiplied);
    cell.fill(ground);
    {
        QPainter p(&cell);
        p.drawImage(QRect(0, 0, IconPx, IconPx), picture);
    }
    // Read before the append, so with 3 cells x is 48 and the new cell becomes cells[3], which
    // cellAt(48) returns.
    const int x = stripWidth();
    cells << cell;
    IconFileCache.insert(key, x);
    IconIndexCache.insert(ikey, x);
    return true;
}

QImage ProgramPicture(const QString &key) {
    // Keys match trimmed and case-insensitively, so " Up " gives the enabled up arrow.
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String("up"))
        return arrow(true, true);
    if (k == QLatin1String("up2"))
        return arrow(true, false);
    if (k == QLatin1String("down"))
        return arrow(false, true);
    if (k == QLatin1String("down2"))
        return arrow(false, false);
    if (k == QLatin1String("new"))
        return newItem();
    if (k == QLatin1String("help"))
        return help();
    if (k == QLatin1String("cust"))
        return customize();
    return {};
}

} // namespace kvmenus
