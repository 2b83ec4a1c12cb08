#include "app/frmHelp.h"

#include "platform/DoEvents.h"
#include "platform/Twips.h"

#include <QEvent>

using platform::pxToTwipsX;
using platform::pxToTwipsY;
using platform::twipsToPxX;
using platform::twipsToPxY;

frmHelp::frmHelp() {
    // A tool tip window: no title bar, no taskbar entry, above the others,
    // never takes the focus, placed exactly where it is put.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("frmHelp"));
    Label1 = new QLabel(this);
    // Titles come from menu files and drops: shown as text, never as markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->installEventFilter(this);
    Label1->setMouseTracking(true);
    setMouseTracking(true);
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

bool frmHelp::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Label1 && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove))
        hide();
    return platform::Form::eventFilter(watched, event);
}

void frmHelp::enterEvent(QEnterEvent *) { hide(); }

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
