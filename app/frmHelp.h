#pragma once
// The hover tip: one line of text in a small box below the pointer, shown
// without taking the focus. Loaded on first use, then hidden between tips.
// Moving the pointer onto it hides it. Every rule about the tip lives
// here: showing, hiding, whether it is up, whether a window is the tip.

#include "app/Pointer.h"
#include "platform/FormRegistry.h"

#include <QLabel>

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

/// Shows the hover tip with `text` below the pointer, as it stands (no
/// character has a meaning of its own); an empty text hides it.
void ShowToolTip(const QString &text);
/// Hides the tip when it is shown; never loads it.
void hideTip();
/// The tip's window when it is loaded, else nullptr (never loads it).
frmHelp *loadedTip();
/// The tip is on the screen.
bool tipShown();
/// `w` is the tip's window.
bool isTipWindow(const QWidget *w);

} // namespace Korvane2
