#pragma once
// A label with a single border that acts as a flat push button: pressed
// with the left button it shows a sunken frame of four lines just inside
// its border (dark on the left and top, shadow on the right and bottom),
// the frame follows the pointer out of and back into the label while the
// button is held, and a release inside acts. One frame per window: the
// labels of a window share a group, which also remembers the mouse button
// of the last press on any of them; a click acts only when that was the
// left button. Disabled, the label shows an engraved copy of its caption
// one pixel right and two pixels down in the highlight colour behind it.

#include <QLabel>

namespace kvcust {

class LabelButtonGroup {
  public:
    /// Mouse button of the last press on a label of the group: 1 left,
    /// 2 right, 4 middle.
    int LastButton = 0;
    /// The label whose frame is shown, or nullptr.
    class LabelButton *Framed = nullptr;
};

class LabelButton : public QLabel {
    Q_OBJECT
  public:
    LabelButton(const QString &caption, LabelButtonGroup &group, QWidget *parent);

    bool frameShown() const { return m_group.Framed == this; }
    bool engravedShown() const;
    /// The frame for `button` (only the left button, 1, draws it).
    void DrawLabelBorder(int button);
    /// Hides the group's frame.
    void ResetLabelBorder();

  signals:
    /// A press and release inside; emitted only when the group's last
    /// press was made with the left button.
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void placeEngraved();
    LabelButtonGroup &m_group;
    QLabel *m_engraved = nullptr;
};

} // namespace kvcust
