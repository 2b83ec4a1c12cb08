/*
 * Turns a plain label into a flat button whose pressed frame it paints itself. Labels sharing a
 * LabelButtonGroup also share its Framed pointer: DrawLabelBorder and ResetLabelBorder move that
 * pointer and repaint the label that gains or loses it, and paintEvent draws the frame only while
 * it points here. Mouse presses record their button in the group, and the release checks it before
 * emitting clicked. A second label, a sibling in the same parent, carries the engraved caption;
 * move, resize and enable changes keep it placed and shown.
 */
#include "customize/LabelButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace kvcust {

namespace {
// Any button other than left or right, the middle one included, maps to 4.
int buttonNumber(Qt::MouseButton b) { return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : 4; }
} // namespace

LabelButton::LabelButton(const QString &caption, LabelButtonGroup &group, QWidget *parent)
    : QLabel(caption, parent), m_group(group) {
    setFrameShape(QFrame::Box);
    setAlignment(Qt::AlignCenter);
    // The copy is a child of the parent, not of this label, so it can be stacked behind the label
    // and peek out at the offset.
    m_engraved = new QLabel(caption, parent);
    m_engraved->setAlignment(Qt::AlignCenter);
    QPalette p = m_engraved->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Light));
    m_engraved->setPalette(p);
    // Because it takes no mouse events, the pixels of the copy that stick out past the label never
    // catch a press.
    m_engraved->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_engraved->hide();
    placeEngraved();
}

bool LabelButton::engravedShown() const { return !m_engraved->isHidden(); }

void LabelButton::DrawLabelBorder(int button) {
    // A repeated left press on the framed label does nothing. Framing one label first clears the
    // frame of any other, so a group shows at most one frame.
    if (button != 1 || m_group.Framed == this)
        return;
    if (m_group.Framed)
        m_group.Framed->ResetLabelBorder();
    m_group.Framed = this;
    update();
}

// This clears whichever label of the group is framed, not necessarily this one, and repaints that
// label.
void LabelButton::ResetLabelBorder() {
    if (!m_group.Framed)
        return;
    LabelButton *framed = m_group.Framed;
    m_group.Framed = nullptr;
    framed->update();
}

void LabelButton::mousePressEvent(QMouseEvent *event) {
    // The button is recorded before drawing. A right press therefore draws no frame, and the
    // release that follows emits nothing.
    m_group.LastButton = buttonNumber(event->button());
    DrawLabelBorder(m_group.LastButton);
}

void LabelButton::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    // A pointer exactly on the edge neither clears nor draws, so the frame keeps its state. With
    // width 80, x = 80 changes nothing and x = 81 clears.
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        ResetLabelBorder();
    else if (p.x() > 0 && p.x() < width() && p.y() > 0 && p.y() < height())
        DrawLabelBorder(1);
}

void LabelButton::mouseReleaseEvent(QMouseEvent *event) {
    ResetLabelBorder();
    // The release always clears the frame. clicked also needs the release point inside the label
    // and the group's last press to be the left button.
    if (rect().contains(event->position().toPoint()) && m_group.LastButton == 1)
        emit clicked();
}

void LabelButton::paintEvent(QPaintEvent *event) {
    QLabel::paintEvent(event);
    if (!frameShown())
        return;
    // Just inside the single border: dark left and top, shadow right and bottom.
    QPainter p(this);
    const int w = width(), h = height();
    p.setPen(palette().color(QPalette::Shadow));
    // The lines at 1 and w - 2 sit just inside the one-pixel box that QLabel draws.
    p.drawLine(1, 1, 1, h - 2);
    p.drawLine(1, 1, w - 2, 1);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(w - 2, 1, w - 2, h - 2);
    p.drawLine(1, h - 2, w - 2, h - 2);
}

void LabelButton::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled label loses its frame. lower() puts the copy under the label in the parent's
        // stacking order.
        if (!isEnabled())
            ResetLabelBorder();
        m_engraved->setVisible(!isEnabled());
        m_engraved->lower();
    }
}

void LabelButton::moveEvent(QMoveEvent *event) {
    QLabel::moveEvent(event);
    placeEngraved();
}

void LabelButton::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    placeEngraved();
}

// Both labels share a parent, so geometry() is already in the copy's coordinates: one pixel right
// and two pixels down.
void LabelButton::placeEngraved() { m_engraved->setGeometry(geometry().translated(1, 2)); }

} // namespace kvcust
