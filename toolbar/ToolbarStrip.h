#pragma once
// One strip of the toolbar: the menu-button strip or the single-button
// strip. A strip is one widget that paints every cell, separator and frame
// line it holds; cells are plain records, not widgets, so a toolbar of fifty
// buttons costs two windows rather than a hundred and fifty.
//
// Geometry is kept in twips, as the rest of the toolbar's layout. Drawing
// done through the strip (icons, placeholder squares) lands on a persistent
// canvas that lasts until Cls(); frame lines are records painted over it at
// every paint, so pressing a button only recolours two line records.

#include "platform/InputCodes.h"
#include "platform/TwipsGeometry.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QVector>
#include <QWidget>
#include <functional>

namespace kvtoolbar {

/// The desktop colours the toolbar draws its raised and etched looks with.
enum class SysColor { ButtonFace, Highlight3D, ButtonShadow, DarkShadow3D };
QColor sysColor(SysColor c);

/// A cell of a strip: a menu button or a separator gap (twips, in the strip).
struct StripCell {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    QString Tag;
    bool Visible = false;
    bool Pressed = false; // a menu button drawn pressed
};

/// A vertical frame or etched line (twips, in the strip).
struct StripLine {
    double X = 0, Y1 = 0, Y2 = 0;
    SysColor Color = SysColor::Highlight3D;
    bool Visible = false;
};

class ToolbarStrip : public QWidget, public platform::TwipsGeometry {
    Q_OBJECT
  public:
    explicit ToolbarStrip(QWidget *parent = nullptr);

    // Position and size within the toolbar window, in twips.

    bool Visible() const { return m_visible; }
    void setVisible(bool visible) override;

    /// Clears the persistent drawing.
    void Cls();
    /// The persistent drawing, one pixel per screen pixel.
    const QImage &canvas() const { return m_canvas; }
    /// Draws a line from (x1, y1) up to, not including, (x2, y2), twips,
    /// onto the canvas.
    void drawLine(double x1, double y1, double x2, double y2, SysColor color);
    /// Draws `image` with its top-left corner at (xPx, yPx) onto the canvas.
    void drawImage(int xPx, int yPx, const QImage &image);

    /// Line arrays painted over the canvas, each from element `first` on
    /// (owned by the caller, who keeps them alive as long as the strip).
    void addLineSet(const QVector<StripLine> *lines, int first = 1) { m_lineSets.append({lines, first}); }
    /// A single line painted over the canvas (owned by the caller).
    void addLine(const StripLine *line) { m_singleLines.append(line); }

    /// Mouse events in twips within the strip: button (1 left, 2 right,
    /// 4 middle), shift state (1 Shift, 2 Ctrl, 4 Alt), x, y.
    std::function<void(int, int, double, double)> onMouseDown, onMouseMove, onMouseUp;
    /// The pointer coming onto the strip: the buttons held, the shift state
    /// and the place it came to. The display reports no motion when the
    /// pointer comes back to the place it was last seen at (from another
    /// program's window, or a window over it going away), only this.
    std::function<void(int, int, double, double)> onEnter;
    /// The second press of a double click, with the left button. It comes
    /// instead of a press, never as one too (press, release, double click,
    /// release).
    std::function<void(int, int, double, double)> onDoubleClick;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    void applyGeometry() override;
    void ensureCanvas();
    void paintLine(QPainter &p, const StripLine &line) const;

    bool m_visible = false;
    QImage m_canvas;
    QVector<QPair<const QVector<StripLine> *, int>> m_lineSets;
    QVector<const StripLine *> m_singleLines;
};

/// Mouse button and shift state of a Qt event in the toolkit's numbers.
using platform::buttonOf;
using platform::buttonsOf;
using platform::shiftOf;

} // namespace kvtoolbar
