#include "app/frmStartup.h"

#include "app/Globals.h"
#include "app/Options.h"
#include "app/ProgramIcon.h"
#include "platform/Twips.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

using platform::pxToTwipsX;
using platform::pxToTwipsY;
using platform::twipsToPxX;
using platform::twipsToPxY;

namespace {
constexpr int SplashWidth = 5000; // twips
constexpr int ImageSize = 480;    // twips: 32 px at normal fonts
constexpr int Gap = 120;          // twips between the parts
// How long the splash waits for the X server to expose it before the start
// goes on; a local server answers in a few milliseconds.
constexpr qint64 MaxExposeWaitMs = 250;
} // namespace

frmStartup::frmStartup() {
    // A frameless box of its own: no title bar, no taskbar entry.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("frmStartup"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#frmStartup { border: 2px outset palette(mid); }"));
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
        splash.show();
        // The start keeps the event loop busy, and the X server shows a
        // mapped window black until it is painted: wait briefly for the
        // window to be exposed, then paint the whole of it at once.
        QElapsedTimer waited;
        waited.start();
        while (splash.windowHandle() && !splash.windowHandle()->isExposed() &&
               waited.elapsed() < MaxExposeWaitMs)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                                QEventLoop::WaitForMoreEvents,
                                            int(MaxExposeWaitMs - waited.elapsed()));
        splash.repaint();
        return;
    }
    splash.Label2->repaint();
}

} // namespace ShowForms
