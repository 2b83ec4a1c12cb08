#include "tools/iconpack/IconLibrary.h"

#include <QLinearGradient>
#include <QPainter>

namespace iconpack {

QImage drawFallbackIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);

    // Whole pixels only: at 16x16 a blended edge reads as a blur.
    const int k = qMax(1, size / 16);
    const QRect frame(0, k, size, size - 2 * k);
    const QRect titleBar(frame.x(), frame.y(), frame.width(), 4 * k);

    QPainter p(&img);
    p.fillRect(frame, QColor(0xff, 0xff, 0xff));
    QLinearGradient title(titleBar.topLeft(), titleBar.topRight());
    title.setColorAt(0, QColor(0x20, 0x4a, 0x87));
    title.setColorAt(1, QColor(0x72, 0x9f, 0xcf));
    p.fillRect(titleBar, title);
    // The close box at the right end of the title bar.
    p.fillRect(QRect(frame.right() - 3 * k, frame.y() + k, 2 * k, 2 * k), QColor(0xee, 0xee, 0xec));
    // Three lines of "content" in the client area, each shorter than the last.
    for (int i = 0; i < 3; ++i) {
        const int y = titleBar.bottom() + 2 * k + i * 2 * k;
        p.fillRect(QRect(2 * k, y, size - 4 * k - i * 3 * k, k), QColor(0xba, 0xbd, 0xb6));
    }
    p.setPen(QColor(0x2e, 0x34, 0x36));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.end();
    return img;
}

} // namespace iconpack
