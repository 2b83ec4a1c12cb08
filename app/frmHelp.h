#pragma once
// The hover tip: one line of text in a small box below the pointer, shown
// without taking the focus. Loaded on first use, then hidden between tips.
// Moving the pointer onto it hides it.

#include "platform/FormRegistry.h"

#include <QLabel>
#include <QPoint>
#include <optional>

class frmHelp : public platform::Form {
    Q_OBJECT
  public:
    frmHelp();
    void Form_Load() override;
    QLabel *Label1 = nullptr;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
};

namespace Korvane2 {

/// Shows the hover tip with `text` below the pointer; an empty text hides it.
void ShowToolTip(const QString &text);

/// Where the pointer is, in screen pixels. The desktop's pointer unless a
/// test set a position.
QPoint CursorPos();
void setCursorPosForTest(const std::optional<QPoint> &pos);
/// Puts the pointer at a screen point (pixels); under a test's position,
/// moves that position.
void SetCursorPos(const QPoint &pos);

} // namespace Korvane2
