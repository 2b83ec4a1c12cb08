// The About window itself: its layout, its three pages and its closing.
#include "netsearch/frmAbout.h"

#include "app/ProgramIcon.h"
#include "netsearch/AboutText.h"
#include "netsearch/FormFont.h"
#include "netsearch/NetSearchPictures.h"
#include "netsearch/PrintSurface.h"
#include "platform/KvError.h"
#include "platform/SystemInfo.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

using kvnetsearch::PrintSurface;
using platform::pxToTwipsX;
using platform::pxToTwipsY;
using platform::skipOnError;
using platform::twipsToPxX;
using platform::twipsToPxY;

namespace {

// Escape's key code, which is what Form_KeyDown compares against. keyPressEvent and eventFilter
// both turn Qt::Key_Escape into this value before calling it.
constexpr int KeyEscape = 27;
const QColor LogoBackground(255, 255, 192);

// Converts each of the four twip values to pixels separately, so the layout code can stay in
// twips. The widget itself only ever holds pixel geometry.
void place(QWidget *control, double left, double top, double width, double height) {
    control->setGeometry(twipsToPxX(left), twipsToPxY(top), twipsToPxX(width), twipsToPxY(height));
}
// These read a widget's pixel geometry back as twips, so later layout steps can build on earlier
// placements. The values pass through whole pixels, so they can differ slightly from the twips
// that were given to place.
double leftOf(const QWidget *c) { return pxToTwipsX(c->x()); }
double topOf(const QWidget *c) { return pxToTwipsY(c->y()); }
double widthOf(const QWidget *c) { return pxToTwipsX(c->width()); }
double heightOf(const QWidget *c) { return pxToTwipsY(c->height()); }

void fillBackground(QWidget *w, const QColor &color) {
    // Without auto-fill the palette's Window colour is not painted, and the logo box would show
    // its parent's background.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
}

void setShown(std::initializer_list<QWidget *> widgets, bool shown) {
    for (QWidget *w : widgets)
        w->setVisible(shown);
}

// The volume that holds `folder`: the longest mount point it lies under.
int volumeHolding(const QStringList &volumes, const QString &folder) {
    // Returns -1 only for an empty list. If no mount point matches, it falls back to the first
    // volume. Example: with volumes {"/", "/home"} and folder "/home/u", "/" matches at length 1
    // (best 0) and then "/home" matches at length 5 (best 1). "/homework" would not match "/home",
    // because a '/' is appended before the prefix test.
    int best = volumes.isEmpty() ? -1 : 0;
    qsizetype bestLength = -1;
    for (int i = 0; i < volumes.size(); ++i) {
        const QString &mount = volumes[i];
        const bool under =
            folder == mount || mount == QLatin1String("/") || folder.startsWith(mount + QLatin1Char('/'));
        // The strict comparison means that of two equally long matches, the earlier one wins.
        if (under && mount.size() > bestLength) {
            best = i;
            bestLength = mount.size();
        }
    }
    return best;
}

} // namespace

void frmAbout::makeControls() {
    // The guard makes this idempotent: InitAbout calls it on every initialisation, but the
    // controls are built only once.
    if (TabStrip1)
        return;
    // A fixed dialog frame with a close button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    OuterSize = new platform::OuterFrame(this, platform::OuterFrame::FixedDialog);
    setWindowIcon(Korvane2::ProgramIcon());
    setFont(kvnetsearch::FormFont(font()));

    TabStrip1 = new QTabBar(this);
    TabStrip1->setDrawBase(true);
    TabStrip1->setExpanding(false);
    // TabStrip1_Click chooses the page by these keys, not by the captions or tab positions.
    for (auto [caption, key] :
         {std::pair{"Korvane", "korvane"}, std::pair{"System", "system"}, std::pair{"Drives", "drives"}}) {
        const int index = TabStrip1->addTab(QLatin1String(caption));
        TabStrip1->setTabData(index, QLatin1String(key));
    }
    // The page below the tabs: the strip's own panel.
    auto *tabPage = new QFrame(this);
    // No member holds the page, so InitAbout finds it again by this name.
    tabPage->setObjectName(QStringLiteral("tabPage"));
    tabPage->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);

    Frame1 = new QFrame(this);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    pnlKorvane = new QFrame(Frame1);
    PicKorvane = new PrintSurface(pnlKorvane);
    picLogo = new QFrame(PicKorvane);
    picLogo->setFrameStyle(QFrame::Box | QFrame::Plain);
    fillBackground(picLogo, LogoBackground);
    picLogo->setEnabled(false);
    picArrow = new QLabel(picLogo);
    picArrow->setPixmap(Korvane2::ProgramPixmap(32));
    picArrow->setEnabled(false);
    picTitle = new QLabel(PicKorvane);
    picTitle->setPixmap(kvnetsearch::TitlePicture());
    lblVersion = new QLabel(PicKorvane);
    QFont versionFont(QStringLiteral("Times New Roman"));
    versionFont.setStyleHint(QFont::Serif);
    versionFont.setPointSizeF(11.25);
    versionFont.setBold(true);
    lblVersion->setFont(versionFont);
    // Lets the label draw over PicKorvane without covering it with its own background.
    lblVersion->setAttribute(Qt::WA_TranslucentBackground);

    pnlInfo = new QFrame(Frame1);
    Drive1 = new QComboBox(pnlInfo);
    picInfo = new PrintSurface(pnlInfo);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);

    QObject::connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
    QObject::connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
    QObject::connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    // Keyboard preview: the window sees every key before its controls.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

void frmAbout::InitAbout() {
    // Must come first, because every step below positions or fills these widgets.
    makeControls();
    const platform::ScreenMetrics &m = platform::screenMetrics();
    skipOnError([&] {
        setWindowTitle(QStringLiteral("  About"));
        OuterSize->setOuterSize(QSize(twipsToPxX(FormWidth), twipsToPxY(FormHeight)));
        const double screenW = pxToTwipsX(m.screenWidthPx), screenH = pxToTwipsY(m.screenHeightPx);
        // Centres the window on the screen in twips. Example: with a 15360-twip-wide screen and a
        // FormWidth of 6210, the left edge is (15360 - 6210) / 2 = 4575.
        move(twipsToPxX((screenW - FormWidth) / 2), twipsToPxY((screenH - FormHeight) / 2));
    });
    skipOnError([&] {
        place(TabStrip1, 90, 120, 5925, pxToTwipsY(TabStrip1->sizeHint().height()));
        if (auto *page = findChild<QFrame *>(QStringLiteral("tabPage"))) {
            // The page starts 15 twips above the bottom of the strip, so its border runs under the
            // tabs. Its height keeps its bottom at 120 + 4780 = 4900 twips whatever the strip's
            // height is.
            const double pageTop = 120 + heightOf(TabStrip1) - 15;
            place(page, 90, pageTop, 5925, 4780 - (pageTop - 120));
            // Sends the page behind its siblings so it does not cover Frame1 or the tabs.
            page->lower();
        }
    });
    skipOnError([&] { place(Frame1, 300, 620, 5505, 2700); });
    skipOnError([&] {
        // Insets the panel by 50 twips left, right and bottom and 150 at the top. A 5505 by 2700
        // Frame1 gives 5405 by 2500.
        place(pnlInfo, 50, 150, widthOf(Frame1) - 100, heightOf(Frame1) - 200);
        pnlInfo->hide();
        // Both pages share one rectangle, so switching tabs swaps them in place.
        place(pnlKorvane, leftOf(pnlInfo), topOf(pnlInfo), widthOf(pnlInfo), heightOf(pnlInfo));
    });
    skipOnError([&] {
        // The box is centred with equal side margins, and the same margin is used as its top.
        // Example: a width of 5405 gives 5185 wide at left 110 and top 110.
        const double driveWidth = widthOf(pnlInfo) - 220;
        const double driveLeft = (widthOf(pnlInfo) - driveWidth) / 2;
        place(Drive1, driveLeft, driveLeft, driveWidth, pxToTwipsY(Drive1->sizeHint().height()));
        // Leaves the same gap below the box as above it. picInfo then ends one side margin above
        // the panel's bottom.
        const double infoTop = 2 * topOf(Drive1) + heightOf(Drive1);
        place(picInfo, leftOf(Drive1), infoTop, widthOf(Drive1),
              heightOf(pnlInfo) - infoTop - leftOf(Drive1));
    });
    skipOnError([&] {
        // Matches Drive1's left, top and width, with equal top and bottom margins plus one pixel.
        place(PicKorvane, leftOf(Drive1), topOf(Drive1), widthOf(Drive1),
              heightOf(pnlKorvane) - 2 * topOf(Drive1) + m.twipsPerPixelY);
    });
    skipOnError([&] {
        // Centres the 2115-twip logo vertically, less one pixel. The same value serves as its
        // left, so the logo sits as far from the left edge as from the top.
        const double logoTop = (heightOf(PicKorvane) - 2115) / 2 - m.twipsPerPixelY;
        place(picLogo, logoTop, logoTop, 1140, 2115);
        // Sized in pixels, not twips, to match the 32-pixel program picture.
        picArrow->setGeometry(twipsToPxX(330), twipsToPxY(270), 32, 32);
    });
    skipOnError([&] {
        picTitle->adjustSize();
        // Places the title 150 twips right of the logo's edge and 150 twips below the logo's top.
        picTitle->move(twipsToPxX(leftOf(picLogo) + widthOf(picLogo) + 150),
                       twipsToPxY(topOf(picLogo) + 150));
    });
    skipOnError([&] {
        lblVersion->setText(kvnetsearch::VersionText(KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_PATCH));
        lblVersion->adjustSize();
        // Puts the version 10 twips under the title, with its right edge 50 twips inside the
        // title's right edge.
        const double top = topOf(picTitle) + heightOf(picTitle) + 10;
        const double left = leftOf(picTitle) + widthOf(picTitle) - widthOf(lblVersion) - 50;
        lblVersion->move(twipsToPxX(left), twipsToPxY(top));
    });
    skipOnError([&] { place(cmdOK, 4470, 5040, 1528, 375); });
    skipOnError([&] {
        // The volumes, starting at the one that holds the current folder.
        Drive1->clear();
        const QStringList volumes = platform::systemInfo().volumes();
        Drive1->addItems(volumes);
        // An empty volume list gives -1, which leaves the box with no selection.
        Drive1->setCurrentIndex(volumeHolding(volumes, QDir::currentPath()));
    });
    // The product page shows first.
    skipOnError([&] {
        // The blocker stops the index change from running TabStrip1_Click, so this block sets the
        // product page's visibility itself.
        const QSignalBlocker quiet(TabStrip1);
        TabStrip1->setCurrentIndex(0);
        PicKorvane->Cls();
        pnlInfo->hide();
        setShown({pnlKorvane, PicKorvane, picLogo, picTitle, lblVersion}, true);
    });
}

// ---- pages ------------------------------------------------------------------------

void frmAbout::TabStrip1_Click() {
    // With no current tab, the data is empty and no branch matches, so the pages stay as they are.
    const QString key = TabStrip1->tabData(TabStrip1->currentIndex()).toString().toLower();
    if (key == QLatin1String("korvane")) {
        setShown({pnlKorvane, lblVersion, picLogo, picTitle, PicKorvane}, true);
        PicKorvane->Cls();
        pnlInfo->hide();
    } else if (key == QLatin1String("system")) {
        // The system page reuses PicKorvane as its text surface and hides the logo, title and
        // version that share it.
        ShowSystemInfo();
        pnlKorvane->show();
        PicKorvane->show();
        // Raised so it covers pnlInfo, which stays in the same rectangle.
        pnlKorvane->raise();
        setShown({pnlInfo, lblVersion, picLogo, picTitle}, false);
    } else if (key == QLatin1String("drives")) {
        ShowDriveInfo();
        pnlInfo->show();
        pnlInfo->raise();
        pnlKorvane->hide();
    }
}

void frmAbout::ShowSystemInfo() {
    const std::optional<QStringList> lines = kvnetsearch::SystemLines(platform::systemInfo(), QLocale());
    if (!lines) {
        platform::ui().msgBox(QStringLiteral("Error Getting Version Information"), platform::mb::Information,
                              platform::appTitle());
        return;
    }
    PicKorvane->Cls();
    PicKorvane->setCurrentY(2);
    for (const QString &line : *lines)
        PicKorvane->Print(line);
}

void frmAbout::ShowDriveInfo() {
    kvnetsearch::DiskFigures figures;
    skipOnError([&] { kvnetsearch::GetDiskSpace(platform::systemInfo(), Drive1->currentText(), figures); });
    picInfo->Cls();
    // Here setCurrentY takes pixels, so 100 twips are converted first.
    picInfo->setCurrentY(twipsToPxY(100));
    for (const QString &line : kvnetsearch::DriveLines(figures, QLocale()))
        picInfo->Print(line);
}

void frmAbout::Drive1_Change() {
    ShowDriveInfo();
    picInfo->setFocus();
}

// ---- closing ------------------------------------------------------------------------

void frmAbout::cmdOK_Click() { unloadSelf(); }

void frmAbout::Form_KeyDown(int keyCode, int shift) {
    (void)shift;
    if (keyCode == KeyEscape)
        unloadSelf();
}

// The form is unloaded only when the registered instance is this window. Any other frmAbout is
// just hidden.
void frmAbout::unloadSelf() {
    // Unloading releases the instance: the next opening lays out a new one.
    if (platform::isLoaded<frmAbout>() && &platform::form<frmAbout>() == this)
        platform::unload<frmAbout>();
    else
        hide();
}

void frmAbout::closeEvent(QCloseEvent *event) {
    // Accepting lets Qt close the window. unloadSelf then releases or hides it.
    event->accept();
    unloadSelf();
}

void frmAbout::keyPressEvent(QKeyEvent *event) {
    // Covers Escape when the window itself has the key focus. Keys that reach its children go
    // through eventFilter instead.
    if (event->key() == Qt::Key_Escape) {
        Form_KeyDown(KeyEscape, 0);
        return;
    }
    platform::Form::keyPressEvent(event);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event) {
    // Returning true consumes the key, so a child (the drive list, for instance) does not also act
    // on Escape. The filter is on only the children that makeControls found.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        Form_KeyDown(KeyEscape, 0);
        return true;
    }
    return platform::Form::eventFilter(watched, event);
}
