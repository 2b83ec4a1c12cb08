/*
 * Implements the strip widget, which paints in three layers: a ButtonFace fill, then the
 * persistent canvas, then the caller's line records. Drawing calls write into the canvas and
 * schedule a repaint. applyGeometry turns the twips geometry into pixels and grows the canvas to
 * match. Mouse events go out through the std::function callbacks in twips, with button and shift
 * codes from the platform helpers, and each callback is called only when it is set.
 */
#include "toolbar/ToolbarStrip.h"

#include "platform/Twips.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace kvtoolbar {

// Maps each colour to a role of the application palette; the return after the switch covers a
// value outside the four enumerators.
QColor sysColor(SysColor c) {
    const QPalette pal = QApplication::palette();
    switch (c) {
    case SysColor::ButtonFace:
        return pal.color(QPalette::Button);
    case SysColor::Highlight3D:
        return pal.color(QPalette::Light);
    case SysColor::ButtonShadow:
        return pal.color(QPalette::Dark);
    case SysColor::DarkShadow3D:
        return pal.color(QPalette::Shadow);
    }
    return pal.color(QPalette::Button);
}

ToolbarStrip::ToolbarStrip(QWidget *parent) : QWidget(parent) {
    // paintEvent fills the whole rect itself, so Qt need not clear the background first; mouse
    // tracking lets moves with no button held reach onMouseMove.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The base class is called directly, so m_visible keeps its false default.
    QWidget::setVisible(false);
}

// The canvas is checked after each geometry change, so drawing always has room for the new size.
void ToolbarStrip::applyGeometry() {
    setGeometry(pixelRect());
    ensureCanvas();
    update();
}

void ToolbarStrip::setVisible(bool visible) {
    // m_visible keeps the state that was asked for, which can differ from isVisible() while a
    // parent is hidden.
    m_visible = visible;
    QWidget::setVisible(visible);
}

// The canvas only ever grows: a strip that narrows and widens again within
// one build keeps what was drawn on it.
void ToolbarStrip::ensureCanvas() {
    // At least 1 px each way, so a strip of zero width or height still gets a valid image.
    const int w = std::max(1, platform::twipsToPxX(m_width));
    const int h = std::max(1, platform::twipsToPxY(m_height));
    if (!m_canvas.isNull() && m_canvas.width() >= w && m_canvas.height() >= h)
        return;
    // Each side takes the larger of the old and needed sizes: a 100 x 20 canvas that needs 80 x 30
    // becomes 100 x 30.
    QImage grown(std::max(w, m_canvas.width()), std::max(h, m_canvas.height()),
                 QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    if (!m_canvas.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, m_canvas);
    }
    m_canvas = grown;
}

void ToolbarStrip::Cls() {
    ensureCanvas();
    // Transparent, so the ButtonFace fill shows through where nothing is drawn.
    m_canvas.fill(Qt::transparent);
    update();
}

// The end point itself stays unpainted, so that lines meeting at a corner
// do not overdraw each other and a square drawn from four lines of 16 px
// covers exactly 16 rows.
void ToolbarStrip::drawLine(double x1, double y1, double x2, double y2, SysColor color) {
    ensureCanvas();
    // The ends are converted to pixels first, so two twip points that fall on one pixel draw
    // nothing.
    int x = platform::twipsToPxX(x1), y = platform::twipsToPxY(y1);
    const int xEnd = platform::twipsToPxX(x2), yEnd = platform::twipsToPxY(y2);
    const int dx = std::abs(xEnd - x), dy = -std::abs(yEnd - y);
    const int sx = x < xEnd ? 1 : -1, sy = y < yEnd ? 1 : -1;
    const QRgb rgb = sysColor(color).rgba();
    // Bresenham's error term, with dy kept negative. For (0,0) to (3,0): dx 3, dy 0, so x steps
    // each pass and pixels 0, 1 and 2 are set, then the loop ends at 3.
    int err = dx + dy;
    while (x != xEnd || y != yEnd) {
        // Pixels off the canvas are skipped rather than written.
        if (m_canvas.valid(x, y))
            m_canvas.setPixel(x, y, rgb);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    update();
}

// Position is in pixels, unlike the twips of drawLine.
void ToolbarStrip::drawImage(int xPx, int yPx, const QImage &image) {
    ensureCanvas();
    QPainter p(&m_canvas);
    p.drawImage(xPx, yPx, image);
    update();
}

void ToolbarStrip::paintLine(QPainter &p, const StripLine &line) const {
    // Records are only ever drawn as vertical lines at X, from Y1 to Y2; hidden ones are skipped.
    if (!line.Visible)
        return;
    p.setPen(sysColor(line.Color));
    const int x = platform::twipsToPxX(line.X);
    p.drawLine(x, platform::twipsToPxY(line.Y1), x, platform::twipsToPxY(line.Y2));
}

void ToolbarStrip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), sysColor(SysColor::ButtonFace));
    p.drawImage(0, 0, m_canvas);
    // Each set starts at its `first` element, 1 by default, so element 0 is skipped; single lines
    // are painted last, over everything.
    for (const auto &[set, first] : m_lineSets)
        for (qsizetype i = first; i < set->size(); ++i)
            paintLine(p, (*set)[i]);
    for (const StripLine *line : m_singleLines)
        paintLine(p, *line);
}

// Where the strip stands now: it moves with the toolbar under a drag.
static double twipsX(const QWidget *w, const QMouseEvent *e) {
    return platform::pxToTwipsX(platform::placeNow(w, e).x());
}
static double twipsY(const QWidget *w, const QMouseEvent *e) {
    return platform::pxToTwipsY(platform::placeNow(w, e).y());
}

void ToolbarStrip::mousePressEvent(QMouseEvent *e) {
    if (onMouseDown)
        onMouseDown(buttonOf(e->button()), shiftOf(e->modifiers()), twipsX(this, e), twipsY(this, e));
}

void ToolbarStrip::mouseMoveEvent(QMouseEvent *e) {
    if (onMouseMove)
        onMouseMove(buttonsOf(e->buttons()), shiftOf(e->modifiers()), twipsX(this, e), twipsY(this, e));
}

void ToolbarStrip::enterEvent(QEnterEvent *e) {
    QWidget::enterEvent(e);
    // Buttons and modifiers come from the application's current state, and the place is the
    // event's local position rather than placeNow.
    if (onEnter)
        onEnter(buttonsOf(QGuiApplication::mouseButtons()), shiftOf(QGuiApplication::keyboardModifiers()),
                platform::pxToTwipsX(e->position().x()), platform::pxToTwipsY(e->position().y()));
}

void ToolbarStrip::mouseReleaseEvent(QMouseEvent *e) {
    if (onMouseUp)
        onMouseUp(buttonOf(e->button()), shiftOf(e->modifiers()), twipsX(this, e), twipsY(this, e));
}

void ToolbarStrip::mouseDoubleClickEvent(QMouseEvent *e) {
    // Only left-button double clicks are passed on; with any other button no callback runs.
    if (onDoubleClick && e->button() == Qt::LeftButton)
        onDoubleClick(buttonOf(e->button()), shiftOf(e->modifiers()), twipsX(this, e), twipsY(this, e));
}

} // namespace kvtoolbar
