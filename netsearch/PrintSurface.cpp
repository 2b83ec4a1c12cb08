#include "netsearch/PrintSurface.h"

#include <QPainter>

namespace kvnetsearch {

PrintSurface::PrintSurface(QWidget *parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void PrintSurface::Cls() {
    m_lines.clear();
    m_firstY = 0;
    update();
}

void PrintSurface::setCurrentY(int px) {
    // Only a fresh surface takes a new start; printing goes on below the
    // last line otherwise.
    if (m_lines.isEmpty())
        m_firstY = px;
}

void PrintSurface::Print(const QString &line) {
    m_lines.append(line);
    update();
}

void PrintSurface::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    int y = m_firstY;
    for (const QString &line : m_lines) {
        // Blanks inside the labels line the colons up only roughly, as in
        // any proportional font.
        p.drawText(QPoint(frameWidth(), y + fm.ascent()), line);
        y += fm.height();
    }
}

} // namespace kvnetsearch
