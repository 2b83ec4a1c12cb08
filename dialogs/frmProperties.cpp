// The Properties dialog as a whole: its controls and layout, OK, Cancel,
// Apply, the keys and its life.
#include "dialogs/frmProperties.h"

#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "platform/DoEvents.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using platform::twipsToPxX;
using platform::twipsToPxY;

namespace {

constexpr int DialogWidth = 5800, DialogHeight = 5650;

void place(QWidget *w, double left, double top, double width, double height) {
    w->setGeometry(twipsToPxX(left), twipsToPxY(top), std::max(1, twipsToPxX(width)),
                   std::max(1, twipsToPxY(height)));
}

} // namespace

frmProperties::frmProperties() {
    // A fixed dialog frame with a close button only, kept out of the taskbar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Frame = new platform::OuterFrame(this, platform::OuterFrame::FixedDialog);
    buildControls();
}

frmProperties::~frmProperties() { kv::withdrawIconAsker(this); }

void frmProperties::buildControls() {
    TabStrip1 = new QTabBar(this);
    TabStrip1->addTab(QStringLiteral("Selected Item"));
    TabStrip1->setTabData(0, QStringLiteral("item"));
    TabStrip1->addTab(QStringLiteral("Menu Buttons"));
    TabStrip1->setTabData(1, QStringLiteral("buttons"));
    TabPane = new QFrame(this);
    TabPane->setFrameShape(QFrame::StyledPanel);
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });

    Picture1 = new QWidget(this);
    Pix = new QLabel(Picture1);
    Label1 = new QLabel(Picture1);
    Label1->setTextFormat(Qt::PlainText);
    Line1 = new QFrame(Picture1);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    lblTitle = new QLabel(QStringLiteral("Title"), Picture1);
    lblIcon = new QLabel(QStringLiteral("Icon"), Picture1);
    lblFile = new QLabel(QStringLiteral("File"), Picture1);
    txtTitle = new QLineEdit(Picture1);
    txtIcon = new QLineEdit(Picture1);
    txtCommand = new QLineEdit(Picture1);
    txtTitle->setMaxLength(kv::TitleWidth);
    // The Icon and File boxes hold a path whole, however it comes (a
    // picker, the Library, a paste): a limit in letters would cut it
    // silently, and the record's fields count bytes. Apply refuses, with a
    // box naming it, a path its field would cut short.
    for (QLineEdit *box : {txtTitle, txtIcon, txtCommand})
        box->setAcceptDrops(false);
    const auto labelButton = [this](const QString &caption, const QString &tip) {
        auto *b = new kvcust::LabelButton(caption, LabelButtons, Picture1);
        b->setToolTip(tip);
        return b;
    };
    cmdAllFiles = labelButton(QStringLiteral("File"), QStringLiteral("Select Icon From File"));
    cmdLibrary = labelButton(QStringLiteral("Library"), QStringLiteral("Select Icon from Library"));
    cmdSelectFile = labelButton(QStringLiteral("File"), QStringLiteral("Select File"));
    cmdSelectFolder = labelButton(QStringLiteral("Folder"), QStringLiteral("Select Folder"));
    // A click acts only after a press with the left button.
    connect(cmdAllFiles, &kvcust::LabelButton::clicked, this, [this] { cmdAllFiles_Click(); });
    connect(cmdLibrary, &kvcust::LabelButton::clicked, this, [this] { cmdLibrary_Click(); });
    connect(cmdSelectFile, &kvcust::LabelButton::clicked, this, [this] { cmdSelectFile_Click(); });
    connect(cmdSelectFolder, &kvcust::LabelButton::clicked, this, [this] { cmdSelectFolder_Click(); });

    Frame1 = new QGroupBox(QStringLiteral("Change Item"), this);
    cmdFile = new QPushButton(QStringLiteral("File"), Frame1);
    cmdFolder = new QPushButton(QStringLiteral("Folder"), Frame1);
    connect(cmdFile, &QPushButton::clicked, this, [this] { cmdFile_Click(); });
    connect(cmdFolder, &QPushButton::clicked, this, [this] { cmdFolder_Click(); });

    TreeView1 = new kvdialogs::ButtonTree(this, this);
    // A tick or a title changed in any way (the space bar, the mouse, an
    // edit in place) is a change the next Apply must write.
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this] { CheckNodes(); });
    cmdUp = new QToolButton(this);
    cmdUp->setArrowType(Qt::UpArrow);
    cmdDown = new QToolButton(this);
    cmdDown->setArrowType(Qt::DownArrow);
    connect(cmdUp, &QToolButton::clicked, this, [this] { cmdUp_Click(); });
    connect(cmdDown, &QToolButton::clicked, this, [this] { cmdDown_Click(); });

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdApply = new QPushButton(QStringLiteral("Apply"), this);
    // No button is the default: Enter never presses OK.
    for (QPushButton *b : {cmdOK, cmdCancel, cmdApply, cmdFile, cmdFolder}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });

    // The dialog sees every key before its controls do.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    installEventFilter(this);
}

void frmProperties::Form_Load() {
    kv::G().PropertiesOpen = kv::True;
    const platform::ScreenMetrics &m = platform::screenMetrics();
    setWindowTitle(QStringLiteral("Properties"));
    Frame->setOuterSize(QSize(twipsToPxX(DialogWidth), twipsToPxY(DialogHeight)));
    const QSize outer = Frame->outerSize();
    move((m.screenWidthPx - outer.width()) / 2, (m.screenHeightPx - outer.height()) / 2 - twipsToPxY(100));

    const double px = platform::pxToTwipsX(1);
    const double tabW = DialogWidth - 2 * 120 - 85, tabH = DialogHeight - 1050;
    place(TabStrip1, 120, 120, tabW, 330);
    place(TabPane, 120, 120 + 300, tabW, tabH - 300);
    TabPane->lower();
    const double row = 120 + tabH + 100;
    place(cmdUp, 120, row, 400, 345);
    place(cmdDown, 570, row, 400, 345);
    const double applyLeft = 120 + tabW - 1200;
    place(cmdApply, applyLeft, row, 1200, 345);
    place(cmdCancel, applyLeft - 1250, row, 1200, 345);
    place(cmdOK, applyLeft - 2500, row, 1200, 345);
    place(Picture1, 140, 650, 5400, 2900);
    place(Pix, 210, 120, platform::pxToTwipsX(32), platform::pxToTwipsY(32));
    // The boxes and their captions.
    const double boxTops[] = {1200, 1860, 2520};
    QLineEdit *boxes[] = {txtTitle, txtIcon, txtCommand};
    QLabel *captions[] = {lblTitle, lblIcon, lblFile};
    for (int i = 0; i < 3; ++i) {
        place(boxes[i], 210, boxTops[i], 5000, 315);
        place(captions[i], 210, boxTops[i] - 180, 1500, 180);
    }
    place(Line1, 210, 1200 - 350, 5000, 2 * px);
    const double libraryLeft = 210 + 5000 - 855 + (px > 14 ? -px : px);
    place(cmdLibrary, libraryLeft, 1860 - 225 - px, 855, 225);
    place(cmdSelectFolder, libraryLeft, 2520 - 225 - px, 855, 225);
    place(cmdSelectFile, libraryLeft - 855 - 4 * px, 2520 - 225 - px, 855, 225);
    place(cmdAllFiles, libraryLeft - 855 - 4 * px, 1860 - 225 - px, 855, 225);
    place(Frame1, 140 + 210, 650 + 2520 + 315 + 150, 5000, 765);
    place(cmdFile, 2520, 270, 1100, 345);
    place(cmdFolder, 3720, 270, 1100, 345);
    place(TreeView1, 350 + 15, 650 + 50, 5000 - 15, 765 + 2900 + 100);
    cmdUp->setEnabled(false);
    cmdDown->setEnabled(false);
    TreeView1->hide();
    txtTitle->clear();
    txtIcon->clear();
    txtCommand->clear();
    PixImage = QImage(32, 32, QImage::Format_ARGB32);
    PixImage.fill(QApplication::palette().color(QPalette::Active, QPalette::Button));
    Pix->setPixmap(QPixmap::fromImage(PixImage));
}

void frmProperties::Form_Unload(int &) {
    kv::withdrawIconAsker(this);
    kv::closeIconLibrary();
    kv::G().PropertiesOpen = kv::False;
}

bool frmProperties::cmdApply_Click() {
    if (MenuButtonsPage) {
        if (MenuButtonsApplied)
            return true;
        if (!ApplyMenuButtons())
            return false;
        MenuButtonsApplied = true;
        return true;
    }
    setLabel1(txtTitle->text());
    DrawIcon(txtIcon->text());
    return UpdateFileItem();
}

void frmProperties::cmdOK_Click() {
    hide();
    if (!yieldOnce())
        return;
    if (cmdApply_Click()) {
        platform::unload<frmProperties>();
        return;
    }
    // Refused: the dialog comes back with the user's edits.
    comeBack();
}

void frmProperties::cmdCancel_Click() {
    hide();
    if (!yieldOnce())
        return;
    if (!MenuButtonsPage && WrittenSinceOpening && !CancelFileItem()) {
        // Not undone: the dialog comes back with the applied values.
        comeBack();
        return;
    }
    platform::unload<frmProperties>();
}

void frmProperties::comeBack() {
    show();
    raise();
    activateWindow();
}

void frmProperties::boxOverDialog(const QString &prompt, int style) {
    if (!isVisible())
        comeBack();
    platform::ui().msgBox(prompt, style);
}

void frmProperties::reportWriteFailure(const QString &text) {
    boxOverDialog(text, platform::mb::Information);
}

bool frmProperties::yieldOnce() {
    // Pending events run before the write; one of them may close the
    // dialog (the Customize window's load does), which ends the command.
    const QPointer<frmProperties> self(this);
    platform::DoEvents();
    // A menu the change opens again takes the focus: only once the window
    // manager has handed the focus on from this dialog.
    if (self)
        platform::waitForFocusHandedOn(this);
    return self && platform::isLoaded<frmProperties>() && &platform::form<frmProperties>() == self.data();
}

void frmProperties::Form_KeyDown(int keyCode) {
    if (keyCode == Qt::Key_Escape) {
        platform::unload<frmProperties>();
    } else if (keyCode == Qt::Key_Return || keyCode == Qt::Key_Enter) {
        setLabel1(txtTitle->text());
        DrawIcon(txtIcon->text());
    }
}

bool frmProperties::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // (An in-place rename's editor is made later and is not
            // watched: it keeps its own Enter and Esc.)
            Form_KeyDown(key);
            return true; // Enter is swallowed, never pressing a button
        }
    }
    return platform::Form::eventFilter(watched, event);
}

void frmProperties::closeEvent(QCloseEvent *event) {
    event->ignore();
    platform::unload<frmProperties>();
}

void frmProperties::setLabel1(const QString &text) {
    // A plain-text label shows an ampersand as typed, with no access key.
    Label1->setText(text);
    Label1->adjustSize();
    const int pixLeft = Pix->x(), pixTop = Pix->y();
    Label1->move(pixLeft + 2 * Pix->width(), pixTop + Pix->height() / 2 - Label1->height() / 4);
}
