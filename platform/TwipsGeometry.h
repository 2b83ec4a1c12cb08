#pragma once
// Geometry in twips for a widget that Korvane's layout code places: the
// four values are kept as set (a window that must keep whole pixels snaps
// them) and the widget is put at the nearest whole pixels.

#include "platform/Twips.h"

#include <QRect>
#include <algorithm>

namespace platform {

class TwipsGeometry {
  public:
    virtual ~TwipsGeometry() = default;

    double Left() const { return m_left; }
    double Top() const { return m_top; }
    double Width() const { return m_width; }
    double Height() const { return m_height; }
    void setLeft(double twips) {
        m_left = snapX(twips);
        applyGeometry();
    }
    void setTop(double twips) {
        m_top = snapY(twips);
        applyGeometry();
    }
    void setWidth(double twips) {
        m_width = snapX(twips);
        applyGeometry();
    }
    void setHeight(double twips) {
        m_height = snapY(twips);
        applyGeometry();
    }
    /// Moves to (left, top), keeping the size.
    void Move(double left, double top) {
        m_left = snapX(left);
        m_top = snapY(top);
        applyGeometry();
    }

  protected:
    /// Places the widget after a value changed.
    virtual void applyGeometry() = 0;
    /// How a horizontal or vertical value is kept: as given, unless the
    /// window keeps whole pixels.
    virtual double snapX(double twips) const { return twips; }
    virtual double snapY(double twips) const { return twips; }

    /// The pixel rectangle, each side at least `minSize` pixels.
    QRect pixelRect(int minSize = 0) const {
        return QRect(twipsToPxX(m_left), twipsToPxY(m_top), std::max(minSize, twipsToPxX(m_width)),
                     std::max(minSize, twipsToPxY(m_height)));
    }

    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
};

} // namespace platform
