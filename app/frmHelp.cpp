#include "app/frmHelp.h"

#include "platform/DoEvents.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>

using platform::pxToTwipsX;
using platform::pxToTwipsY;
using platform::twipsToPxX;
using platform::twipsToPxY;

frmHelp::frmHelp() {
    // A tool tip window: no title bar, no taskbar entry, above the others,
    // never takes the focus, placed exactly where it is put, and no target
    // of the pointer: what is pressed where it stands is the window below.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("frmHelp"));
    Label1 = new QLabel(this);
    // Titles come from menu files and drops: shown as text, never as markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
}

void frmHelp::Form_Load() {
    setWindowTitle(QString());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#frmHelp { border: 1px solid palette(shadow); }"));
    Label1->move(1, twipsToPxY(10));
}

// The program's pointer moves are watched only while the tip stands.
void frmHelp::showEvent(QShowEvent *event) {
    platform::Form::showEvent(event);
    qApp->installEventFilter(this);
}

void frmHelp::hideEvent(QHideEvent *event) {
    qApp->removeEventFilter(this);
    platform::Form::hideEvent(event);
}

bool frmHelp::eventFilter(QObject *watched, QEvent *event) {
    // A move, or the pointer coming into a window of ours, where the tip
    // stands.
    const bool pointerEvent = event->type() == QEvent::MouseMove || event->type() == QEvent::Enter;
    if (const auto *e = pointerEvent ? dynamic_cast<const QSinglePointEvent *>(event) : nullptr;
        e && isVisible() && frameGeometry().contains(e->globalPosition().toPoint()))
        hide();
    return platform::Form::eventFilter(watched, event);
}

namespace Korvane2 {

frmHelp *loadedTip() { return platform::isLoaded<frmHelp>() ? &platform::form<frmHelp>() : nullptr; }

bool tipShown() {
    const frmHelp *tip = loadedTip();
    return tip && tip->isVisible();
}

bool isTipWindow(const QWidget *w) { return w && w == loadedTip(); }

void hideTip() {
    if (frmHelp *tip = loadedTip(); tip && tip->isVisible())
        tip->hide();
}

void ShowToolTip(const QString &text) {
    if (text.isEmpty()) {
        hideTip();
        return;
    }
    frmHelp &tip = platform::form<frmHelp>();
    tip.hide();
    platform::DoEvents();

    tip.resize(twipsToPxX(10), tip.height());
    tip.Label1->clear();
    tip.Label1->setText(u' ' + text + u' ');
    tip.Label1->adjustSize();

    const QPoint pointer = CursorPos();
    int top = pxToTwipsY(pointer.y() + 18);
    int left = pxToTwipsX(pointer.x() - 2);
    const int width = pxToTwipsX(4) + pxToTwipsX(tip.Label1->width());
    const int height = pxToTwipsY(6) + pxToTwipsY(tip.Label1->height());
    const int labelTop = (height - pxToTwipsY(tip.Label1->height())) / 2 - 20;
    tip.Label1->move(1, twipsToPxY(labelTop));
    // Only the right edge is kept in view: a tip ends 50 twips inside it.
    const int screenWidth = platform::screenWidthTwips();
    if (left + width > screenWidth)
        left = screenWidth - width - 50;
    tip.setGeometry(twipsToPxX(left), twipsToPxY(top), twipsToPxX(width), twipsToPxY(height));
    tip.raise();
    tip.show();
}

} // namespace Korvane2
