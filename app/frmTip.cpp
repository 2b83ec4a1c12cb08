#include "app/frmTip.h"

#include "app/Options.h"
#include "platform/Twips.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcutEvent>

#include <algorithm>

using platform::pxToTwipsX;
using platform::pxToTwipsY;
using platform::twipsToPxX;
using platform::twipsToPxY;

namespace {
constexpr int DialogWidth = 4590, DialogHeight = 3345; // twips

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPxX(left), twipsToPxY(top), twipsToPxX(width), twipsToPxY(height));
}
} // namespace

frmTip::frmTip() {
    // A fixed dialog with a title bar but no control box: only OK ends it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Frame = new platform::OuterFrame(this, platform::OuterFrame::FixedNoControlBox);
    Picture1 = new QWidget(this);
    lblTitle = new QLabel(Picture1);
    lblTip = new QLabel(Picture1);
    Check1 = new QCheckBox(QStringLiteral("&Don't show this message again"), this);
    Check1->installEventFilter(this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    QObject::connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

void frmTip::Form_Load() {
    setWindowTitle(QStringLiteral("   Tip"));
    // The layout's twips were made for a small dialog font; the texts fit
    // their places only in it.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    // The layout reaches down to the OK button's bottom edge at 3285 twips:
    // the dialog's size is its client's, with the frame around it.
    setFixedSize(twipsToPxX(DialogWidth), twipsToPxY(DialogHeight));
    Picture1->setGeometry(twipsRect(150, 120, 4275, 2685));
    Picture1->setAutoFillBackground(true);
    QPalette pal = Picture1->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    Picture1->setPalette(pal);
    QFont bold = lblTitle->font();
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblTitle->move(twipsToPxX(150), twipsToPxY(60));
    lblTip->setGeometry(twipsRect(150, 450, 3885, 2025));
    lblTip->setWordWrap(true);
    lblTip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Check1->setGeometry(twipsRect(150, 2940, 2595, 315));
    // A caption wider than its design width (another font) is not cut.
    Check1->resize(std::max(Check1->width(), Check1->sizeHint().width()), Check1->height());
    Check1->setChecked(false);
    cmdOK->setGeometry(twipsRect(3330, 2910, 1125, 375));
    const platform::ScreenMetrics &m = platform::screenMetrics();
    move(twipsToPxX((pxToTwipsX(m.screenWidthPx) - DialogWidth) / 2),
         twipsToPxY((pxToTwipsY(m.screenHeightPx) - DialogHeight) / 2));
}

void frmTip::FitText() {
    // The room kept between the text and the panel's bottom edge.
    constexpr int MarginBelowText = 150; // twips
    const int needed = lblTip->heightForWidth(lblTip->width());
    if (needed <= lblTip->height())
        return;
    lblTip->resize(lblTip->width(), needed);
    const int extra = lblTip->y() + needed + twipsToPxY(MarginBelowText) - Picture1->height();
    if (extra <= 0)
        return;
    Picture1->resize(Picture1->width(), Picture1->height() + extra);
    for (QWidget *below : {static_cast<QWidget *>(Check1), static_cast<QWidget *>(cmdOK)})
        below->move(below->x(), below->y() + extra);
    setFixedSize(width(), height() + extra);
    // Still centred on the screen, never above its top.
    move(x(), std::max(0, y() - extra / 2));
}

void frmTip::ShowModal() {
    lblTitle->adjustSize();
    FitText();
    setWindowModality(Qt::ApplicationModal);
    show();
    cmdOK->setFocus();
    if (m_done)
        return;
    QEventLoop loop;
    QObject::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    m_loop = &loop;
    // OK unloads the dialog, and the loop may release it before it returns.
    const QPointer<frmTip> self(this);
    loop.exec();
    if (self)
        m_loop = nullptr;
}

void frmTip::cmdOK_Click() {
    if (m_done)
        return;
    m_done = true;
    if (FieldNum > 0)
        Korvane2::SetOption(FieldNum, Check1->isChecked());
    if (m_loop)
        m_loop->quit();
    // Unloading releases the dialog, so the next use starts unticked.
    platform::unload<frmTip>();
}

// Alt+D ticks the box at once. The toolkit's own answer to the letter only
// shows the box pressed and ticks it a tenth of a second later: an Enter
// typed right behind it (handled in the same turn on a busy machine) ended
// the dialog first and stored the box unticked.
bool frmTip::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Check1 && event->type() == QEvent::Shortcut &&
        !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
        Check1->setFocus(Qt::ShortcutFocusReason);
        Check1->click();
        return true;
    }
    return platform::Form::eventFilter(watched, event);
}

void frmTip::keyPressEvent(QKeyEvent *event) {
    // Enter and Esc both press OK.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cmdOK_Click();
        return;
    }
    platform::Form::keyPressEvent(event);
}

void frmTip::closeEvent(QCloseEvent *event) {
    // The dialog has no close box; a close forced by the window manager
    // counts as OK so that the caller's wait ends.
    cmdOK_Click();
    event->accept();
}
