#pragma once
// The hover tip: one line of text in a small box below the pointer, shown
// without taking the focus. Loaded on first use, then hidden between tips.
// Moving the pointer onto it hides it. Every rule about the tip lives
// here: showing, hiding, whether it is up, whether a window is the tip.
//
// The tip takes no pointer input: a press where it stands goes to the
// window under it (a menu item the tip covers takes the click even when
// the pointer jumped there and pressed at once). While it stands, a move
// over it in any window of the program hides it; over another program's
// window the toolbar's zone timer hides it as the pointer is off the
// toolbar.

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
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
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
