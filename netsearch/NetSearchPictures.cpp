/*
 * Draws the Net Search and About pictures with QPainter at run time instead of loading them.
 * drawGlobe draws a 32-unit design scaled to any square box. GlobePixmap and NetSearchIcon draw it
 * at full size, and buttonPicture puts it, or another mark, in a small square beside a word on a
 * transparent 72 x 18 pixmap. TitlePicture builds the name as a text path and fills it twice,
 * first as a shadow and then as the face.
 */
#include "netsearch/NetSearchPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace kvnetsearch {
namespace {

constexpr int ButtonPictureWidth = 72, ButtonPictureHeight = 18;

void drawGlobe(QPainter &p, const QRectF &box) {
    // Every coordinate below is in units of s, a 32nd of the box width; a 16-pixel box gives s =
    // 0.5, so the 22-unit globe is 11 pixels wide and the handle ends at 15.5.
    const double s = box.width() / 32.0;
    const QRectF globe(box.left() + 1 * s, box.top() + 1 * s, 22 * s, 22 * s);
    p.setPen(QPen(QColor(0x1d, 0x4f, 0x91), 1.2 * s));
    p.setBrush(QColor(0x6f, 0xb1, 0xe8));
    p.drawEllipse(globe);
    // Meridians and parallels.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1d, 0x4f, 0x91), 0.8 * s));
    // An ellipse 6 units in from each side of the globe draws two curved meridians.
    p.drawEllipse(globe.adjusted(6 * s, 0, -6 * s, 0));
    p.drawLine(QPointF(globe.center().x(), globe.top()), QPointF(globe.center().x(), globe.bottom()));
    p.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    p.drawLine(QPointF(globe.left() + 2.5 * s, globe.top() + 6 * s),
               QPointF(globe.right() - 2.5 * s, globe.top() + 6 * s));
    p.drawLine(QPointF(globe.left() + 2.5 * s, globe.bottom() - 6 * s),
               QPointF(globe.right() - 2.5 * s, globe.bottom() - 6 * s));
    // The magnifying glass over its lower right.
    const QRectF lens(box.left() + 13 * s, box.top() + 13 * s, 12 * s, 12 * s);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2 * s));
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(lens);
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x1a), 3.5 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(lens.right() - 1.5 * s, lens.bottom() - 1.5 * s),
               QPointF(box.left() + 31 * s, box.top() + 31 * s));
}

QPixmap buttonPicture(const QString &word, const std::function<void(QPainter &, const QRectF &)> &mark) {
    QPixmap pixmap(ButtonPictureWidth, ButtonPictureHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The 14-pixel mark at y = 2 leaves 2 pixels above and below it in the 18-pixel height, so it
    // sits centred; the word starts at x = 17.
    mark(p, QRectF(1, 2, 14, 14));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    // A word wider than its place is narrowed rather than cut.
    const QRectF place(17, 0, ButtonPictureWidth - 17, ButtonPictureHeight);
    const double wide = QFontMetricsF(font).horizontalAdvance(word);
    // Only the x axis shrinks. For a 110-pixel word in the 55-pixel place, the scale is 0.5 and
    // the translation is 17 × (2 − 1) = 17 logical units, which maps the place's left edge back to
    // x = 17, so the word still starts beside the mark.
    if (wide > place.width()) {
        p.scale(place.width() / wide, 1.0);
        p.translate(place.left() * (wide / place.width() - 1), 0);
    }
    p.setPen(Qt::black);
    p.drawText(place, Qt::AlignVCenter | Qt::AlignLeft, word);
    return pixmap;
}

} // namespace

QPixmap GlobePixmap(int sizePx) {
    QPixmap pixmap(sizePx, sizePx);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawGlobe(p, QRectF(0, 0, sizePx, sizePx));
    return pixmap;
}

QIcon NetSearchIcon() {
    QIcon icon;
    // Several sizes let QIcon pick the closest drawn one for each use instead of scaling a single
    // pixmap.
    for (int size : {16, 22, 32, 48})
        icon.addPixmap(GlobePixmap(size));
    return icon;
}

QPixmap FindPicture() {
    return buttonPicture(QStringLiteral("Find"), [](QPainter &p, const QRectF &box) { drawGlobe(p, box); });
}

QPixmap ClearPicture() {
    return buttonPicture(QStringLiteral("Clear All"), [](QPainter &p, const QRectF &box) {
        p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft() + QPointF(3, 3), box.bottomRight() - QPointF(3, 3));
        p.drawLine(QPointF(box.right() - 3, box.top() + 3), QPointF(box.left() + 3, box.bottom() - 3));
    });
}

QPixmap TitlePicture() {
    QPixmap pixmap(241, 48);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Serif"));
    font.setPixelSize(38);
    font.setBold(true);
    font.setItalic(true);
    QPainterPath path;
    // The path's baseline is at y = 0, so most of the glyphs lie above it; the bounding-box
    // centring below moves them into view.
    path.addText(0, 0, font, QStringLiteral("Korvane"));
    // Centre the word, with a soft shadow under a blue face.
    const QRectF bounds = path.boundingRect();
    const QPointF offset(QRectF(pixmap.rect()).center() - bounds.center());
    // The shadow is filled first, 2 pixels down and right, so the face drawn over it leaves only a
    // 2-pixel shadow edge.
    p.translate(offset + QPointF(2, 2));
    p.fillPath(path, QColor(0xb8, 0xc4, 0xd8));
    p.translate(-2, -2);
    p.fillPath(path, QColor(0x1c, 0x3f, 0x8c));
    return pixmap;
}

} // namespace kvnetsearch
