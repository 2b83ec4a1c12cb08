#include "app/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace Korvane2 {

QPixmap ProgramPixmap(int sizePx) {
    // A toolbar strip across the top of a desktop, with three buttons: what
    // the program puts on the screen.
    QPixmap pixmap(sizePx, sizePx);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = sizePx / 32.0;
    p.setPen(QPen(QColor(0x20, 0x30, 0x60), 1.5 * s));
    p.setBrush(QColor(0xe8, 0xee, 0xf8));
    p.drawRoundedRect(QRectF(2 * s, 4 * s, 28 * s, 24 * s), 3 * s, 3 * s);
    p.setBrush(QColor(0x2a, 0x5c, 0xb8));
    p.drawRect(QRectF(2 * s, 4 * s, 28 * s, 8 * s));
    p.setPen(Qt::NoPen);
    const QColor buttons[] = {QColor(0xf2, 0xc1, 0x2e), QColor(0x4c, 0xc3, 0x5a), QColor(0xe8, 0x5a, 0x4f)};
    for (int i = 0; i < 3; ++i)
        p.setBrush(buttons[i]), p.drawEllipse(QRectF((5 + 6 * i) * s, 6 * s, 4 * s, 4 * s));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64})
        icon.addPixmap(ProgramPixmap(size));
    return icon;
}

} // namespace Korvane2
