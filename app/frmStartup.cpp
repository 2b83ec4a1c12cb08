#include "app/frmStartup.h"

#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Options.h"
#include "app/ProgramIcon.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/OwnedFolder.h"
#include "platform/Twips.h"
#include "platform/X11Windows.h"
#include "platform/XdgDirs.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QPainter>
#include <cstring>
#include <qdrawutil.h>

using platform::pxToTwipsX;
using platform::pxToTwipsY;
using platform::twipsToPxX;
using platform::twipsToPxY;

namespace {
constexpr int SplashWidth = 5000; // twips
constexpr int ImageSize = 480;    // twips: 32 px at normal fonts
constexpr int Gap = 120;          // twips between the parts
// The icon's top and left edge, twips.
int imageEdge(const platform::ScreenMetrics &m) {
    return m.twipsPerPixelY >= 14 ? 140 : (ImageSize + 360 - ImageSize) / 2 - 2 * m.twipsPerPixelY;
}

// Part of the cached picture's name: raise it whenever the splash's drawing
// changes, so that no start shows a picture of an older look.
constexpr int LookVersion = 1;
// A cached picture is some 100 KB; anything much larger is not one of ours.
constexpr qint64 MaxLookBytes = 8 << 20;

// A checksum of the pixels (FNV-1a over 64-bit words): it tells a damaged
// picture, where nobody forges one, and costs the start a few microseconds.
// A cryptographic hash of its some 75 KB cost more than the rest of the
// splash. One word changed anywhere always changes the sum: each step (an
// exclusive or, a product with an odd number) maps sums one to one.
quint64 pixelSum(QByteArrayView pixels) {
    constexpr quint64 Prime = 0x100000001b3ULL;
    quint64 sum = 0xcbf29ce484222325ULL;
    const char *p = pixels.data();
    qsizetype left = pixels.size();
    for (; left >= 8; p += 8, left -= 8) {
        quint64 word;
        memcpy(&word, p, 8);
        sum = (sum ^ word) * Prime;
    }
    for (; left > 0; ++p, --left)
        sum = (sum ^ uchar(*p)) * Prime;
    return sum;
}

// The picture is kept raw (a header line, then the 32-bit pixels row by
// row): reading it needs neither an image plugin nor a decoder. The header
// names the size and the pixels' checksum, so that a damaged picture of
// the right length is drawn afresh instead of shown.
QByteArray lookHeader(const QSize &size, QByteArrayView pixels) {
    return QStringLiteral("KVSPLASH 3 %1 %2 %3\n")
        .arg(size.width())
        .arg(size.height())
        .arg(pixelSum(pixels), 16, 16, QLatin1Char('0'))
        .toLatin1();
}

// Read and written through the file seam: a pipe or a device put where
// the picture is kept is left alone, never waited on. The cache folder is
// Korvane's own (platform/OwnedFolder.h): a picture is taken only from a
// real folder there and a file at the picture's name itself, never through
// a link.
QImage readLook(const QString &path, const QSize &expected) {
    if (expected.isEmpty() || !platform::fs::isOwnFolder(QFileInfo(path).absolutePath()))
        return {};
    const std::optional<QByteArray> bytes = platform::fs::readOwn(path, MaxLookBytes);
    const qsizetype pixels = qsizetype(expected.width()) * expected.height() * 4;
    if (!bytes || bytes->size() < pixels)
        return {};
    const QByteArrayView body = QByteArrayView(*bytes).last(pixels);
    const QByteArray header = lookHeader(expected, body);
    if (bytes->size() != header.size() + pixels || !bytes->startsWith(header))
        return {};
    QImage image(expected, QImage::Format_ARGB32);
    for (int y = 0; y < expected.height(); ++y)
        memcpy(image.scanLine(y), body.constData() + qsizetype(y) * expected.width() * 4,
               size_t(expected.width()) * 4);
    return image;
}

// A cache is rebuilt when lost, so the picture is written without a sync:
// into a temporary file beside it, then renamed over it. The name is the
// program's own: a link put there is replaced, never written through, so
// the picture can land nowhere but in the cache.
void writeLook(const QString &path, const QImage &look) {
    const QImage image = look.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull() || qint64(image.width()) * image.height() * 4 > MaxLookBytes)
        return;
    QByteArray pixels;
    pixels.reserve(qsizetype(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    const QString folder = QFileInfo(path).absolutePath();
    platform::fs::SetAside aside;
    const bool ready = platform::fs::ownFolder(folder, &aside);
    if (!aside.keptAs.isEmpty())
        kv::reportSetAside(aside);
    if (!ready)
        return;
    platform::fs::removeStaleTemporaries(folder); // of a write killed at an earlier exit
    platform::fs::writeSafely(path, lookHeader(image.size(), pixels) + pixels, platform::fs::Sync::No);
}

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
    if (!m_look.isNull()) {
        QPainter(this).drawImage(rect(), m_look);
        return;
    }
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

    const int edge = imageEdge(m);
    Image1->setGeometry(twipsToPxX(edge), twipsToPxY(edge), twipsToPxX(ImageSize), twipsToPxY(ImageSize));
    // The icon is drawn and the labels laid out when first needed
    // (layOutLabels): a start that shows the kept picture needs neither.
}

void frmStartup::layOutLabels() {
    if (m_laidOut)
        return;
    m_laidOut = true;
    Image1->setPixmap(Korvane2::ProgramPixmap(twipsToPxX(ImageSize)));
    const int width = SplashWidth;
    const int imageTop = imageEdge(platform::screenMetrics());
    const int imageLeft = imageTop;
    Label1->setText(QStringLiteral("Initializing "));
    Label1->adjustSize();
    const int labelH = pxToTwipsY(Label1->height());
    const int label1Left = imageLeft + ImageSize + Gap;
    const int labelTop = imageTop + ImageSize - labelH;
    Label1->move(twipsToPxX(label1Left), twipsToPxY(labelTop));

    const int label2Left = label1Left + pxToTwipsX(Label1->width());
    Label2->setGeometry(twipsToPxX(label2Left), twipsToPxY(labelTop), twipsToPxX(width - label2Left - Gap),
                        Label1->height());
}

QString frmStartup::LookCachePath() const {
    // Everything the first look depends on besides the drawing code itself.
    const platform::ScreenMetrics &m = platform::screenMetrics();
    const QPalette &p = palette();
    QStringList key{QString::number(LookVersion),
                    QString::fromLatin1(qVersion()),
                    QString::number(m.twipsPerPixelX),
                    QString::number(m.twipsPerPixelY),
                    QString::number(width()),
                    QString::number(height()),
                    QString::number(devicePixelRatioF()),
                    Label1->font().toString(),
                    Label2->font().toString()};
    for (QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Light, QPalette::Midlight, QPalette::Mid,
          QPalette::Dark, QPalette::Shadow, QPalette::Base})
        key << p.color(QPalette::Active, role).name(QColor::HexArgb);
    const QByteArray hash =
        QCryptographicHash::hash(key.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return platform::xdg::programCacheDir() + QStringLiteral("/splash-") + QString::fromLatin1(hash) +
           QStringLiteral(".raw");
}

QImage frmStartup::renderFirstLook() {
    // Drawn by the widgets themselves, never from the picture.
    goLive();
    layOutLabels();
    Label2->setText(QStringLiteral("."));
    const QImage image = grab().toImage();
    Label2->setText(QString(m_dots, u'.'));
    return image;
}

void frmStartup::goLive() {
    if (m_look.isNull())
        return;
    layOutLabels();
    Label2->setText(QString(m_dots, u'.'));
    m_look = QImage();
    for (QWidget *w :
         {static_cast<QWidget *>(Image1), static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2)})
        w->show();
}

void frmStartup::ShowFirstLook() {
    const QSize expected = (QSizeF(size()) * devicePixelRatioF()).toSize();
    QImage look = readLook(LookCachePath(), expected);
    if (look.isNull()) {
        layOutLabels();
        Label2->setText(QString(m_dots, u'.'));
        look = grab().toImage();
    } else {
        // The picture stands for the widgets until a dot after the toolbar.
        m_look = look;
        m_holdDots = true;
        Image1->hide();
        Label1->hide();
        Label2->hide();
    }
    // The start keeps the event loop busy, so the splash could not paint
    // itself before the start is nearly over: the X server fills it with
    // its look from the moment it maps it.
    platform::setServerBackground(this, look);
    // A task list or pager would show the splash as an entry of its own
    // for the moment the start lasts.
    platform::keepOutOfTaskLists(*this);
    show();
}

void frmStartup::AddDot() {
    ++m_dots;
    if (!m_look.isNull()) {
        if (m_holdDots)
            return;
        goLive();
        repaint();
        return;
    }
    Label2->setText(QString(m_dots, u'.'));
    if (isVisible())
        Label2->repaint();
}

void frmStartup::LetDotsShow() {
    m_holdDots = false;
    if (!m_look.isNull() && m_dots > 1 && isVisible()) {
        goLive();
        repaint();
    }
}

void frmStartup::Form_Unload(int &) {
    // The fonts are loaded by now: the first look is drawn once more and
    // kept for the next start when it differs from the picture there.
    if (!isVisible())
        return;
    platform::skipOnError([&] {
        const QString path = LookCachePath();
        const QImage look = renderFirstLook();
        const QSize expected = (QSizeF(size()) * devicePixelRatioF()).toSize();
        if (look.isNull() || readLook(path, expected).convertToFormat(QImage::Format_ARGB32) ==
                                 look.convertToFormat(QImage::Format_ARGB32))
            return;
        writeLook(path, look);
    });
}

namespace ShowForms {

void ShowStartupProgress() {
    if (Korvane2::OptionOn(9) || kv::G().StartingUp == 0)
        return;
    frmStartup &splash = platform::form<frmStartup>();
    if (!splash.isVisible()) {
        splash.CountFirstDot();
        splash.ShowFirstLook();
        return;
    }
    splash.AddDot();
}

void ToolbarShownAtStart() {
    if (platform::isLoaded<frmStartup>())
        platform::form<frmStartup>().LetDotsShow();
}

} // namespace ShowForms
