#include "app/frmStartup.h"

#include "app/Globals.h"
#include "app/Options.h"
#include "app/ProgramIcon.h"
#include "platform/Twips.h"

#include "platform/X11Windows.h"

#include <QPainter>
#include <qdrawutil.h>

using platform::pxToTwipsX;
using platform::pxToTwipsY;
using platform::twipsToPxX;
using platform::twipsToPxY;

namespace {
constexpr int SplashWidth = 5000; // twips
constexpr int ImageSize = 480;    // twips: 32 px at normal fonts
constexpr int Gap = 120;          // twips between the parts
} // namespace

frmStartup::frmStartup() {
    // A frameless box of its own: no title bar, no taskbar entry. Its
    // edge is painted by hand: a style sheet would cost the start more
    // than the whole splash.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("frmStartup"));
    setAutoFillBackground(true);
    Image1 = new QLabel(this);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label2->setAttribute(Qt::WA_TranslucentBackground);
    QFont dots = Label2->font();
    dots.setPointSizeF(9.75);
    dots.setBold(true);
    Label2->setFont(dots);
}

void frmStartup::paintEvent(QPaintEvent *event) {
    platform::Form::paintEvent(event);
    // A raised 2-pixel edge: light above and left, dark below and right.
    QPainter p(this);
    qDrawShadePanel(&p, rect(), palette(), false, 2);
}

void frmStartup::Form_Load() {
    const platform::ScreenMetrics &m = platform::screenMetrics();
    setWindowTitle(QString());
    const int width = SplashWidth;
    const int height = ImageSize + 360;
    const int screenW = pxToTwipsX(m.screenWidthPx);
    const int screenH = pxToTwipsY(m.screenHeightPx);
    // Centred across, one window height above the vertical centre.
    const int left = (screenW - width) / 2;
    const int top = (screenH - height) / 2 - height;
    setGeometry(
        platform::onDesktop(QRect(twipsToPxX(left), twipsToPxY(top), twipsToPxX(width), twipsToPxY(height))));

    const int imagePx = twipsToPxX(ImageSize);
    Image1->setPixmap(Korvane2::ProgramPixmap(imagePx));
    const int imageTop = m.twipsPerPixelY >= 14 ? 140 : (height - ImageSize) / 2 - 2 * m.twipsPerPixelY;
    const int imageLeft = imageTop;
    Image1->setGeometry(twipsToPxX(imageLeft), twipsToPxY(imageTop), imagePx, twipsToPxY(ImageSize));

    Label1->setText(QStringLiteral("Initializing "));
    Label1->adjustSize();
    const int labelH = pxToTwipsY(Label1->height());
    const int label1Left = imageLeft + ImageSize + Gap;
    const int labelTop = imageTop + ImageSize - labelH;
    Label1->move(twipsToPxX(label1Left), twipsToPxY(labelTop));

    const int label2Left = label1Left + pxToTwipsX(Label1->width());
    Label2->setText(QString());
    Label2->setGeometry(twipsToPxX(label2Left), twipsToPxY(labelTop), twipsToPxX(width - label2Left - Gap),
                        Label1->height());
}

namespace ShowForms {

void ShowStartupProgress() {
    if (Korvane2::OptionOn(9) || kv::G().StartingUp == 0)
        return;
    frmStartup &splash = platform::form<frmStartup>();
    splash.Label2->setText(splash.Label2->text() + u'.');
    if (!splash.isVisible()) {
        // The start keeps the event loop busy, so the splash could not
        // paint itself before the start is nearly over: the X server
        // fills it with its look from the moment it maps it.
        platform::setServerBackground(&splash, splash.grab().toImage());
        splash.show();
        return;
    }
    splash.Label2->repaint();
}

} // namespace ShowForms
