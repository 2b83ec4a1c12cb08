#include "dialogs/frmURL.h"

#include "app/DropData.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/SingleButtonSet.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "platform/WindowFrame.h"
#include "platform/X11Windows.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace fs = platform::fs;
using platform::skipOnError;
using platform::twipsToPxX;
using platform::twipsToPxY;
using Target = kv::WebLinkRequest::Target;

namespace {

const QString BadAddressMessage =
    QStringLiteral("This is not a web address. Enter an address that begins with http:// or https://.");

void place(QWidget *w, int left, int top, int width, int height) {
    w->setGeometry(twipsToPxX(left), twipsToPxY(top), twipsToPxX(width), twipsToPxY(height));
}

void fillClipboard(const QString &title, const QString &address) {
    kv::Globals &g = kv::G();
    g.ClipTitle = title;
    g.ClipFileName = QStringLiteral("http");
    g.ClipFileExe = address;
}

void emptyClipboard() {
    kv::Globals &g = kv::G();
    g.ClipTitle.clear();
    g.ClipFileName.clear();
    g.ClipFileExe.clear();
}

enum class Appended { Written, Full, Failed };

// Appends after the file's last record, read and written under the menu
// folder's lock. A menu that already holds as many records as a menu can
// number takes none more: the numbers past them stand for items listed
// from folders.
Appended appendRecord(const QString &path, const kv::MenuRecord &record) {
    bool full = false;
    const kv::Rewrite done = kv::rewriteMenuFile(path, [&](QVector<QByteArray> &records) {
        full = Korvane2::MenuRoom(records.size()) < 1;
        if (!full)
            records << kv::encodeRecord(record);
        return !full;
    });
    return done == kv::Rewrite::Written ? Appended::Written : full ? Appended::Full : Appended::Failed;
}

} // namespace

frmURL::frmURL(const kv::WebLinkRequest &request, QWidget *parent) : QDialog(parent), m_request(request) {
    // A fixed dialog frame with a close button only, kept out of the taskbar.
    // Its controls fill the size given, so that is its client size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    new platform::OuterFrame(this, platform::OuterFrame::FixedDialog);
    setWindowTitle(QStringLiteral("Create Web Link"));
    // The layout's twips were made for a small dialog font; the desktop's
    // usual font would cut "Address:" and the tick box's text.
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
    setFixedSize(twipsToPxX(5475), twipsToPxY(1635));
    const platform::ScreenMetrics &m = platform::screenMetrics();
    move((m.screenWidthPx - width()) / 2, (m.screenHeightPx - height()) / 2 - twipsToPxY(1000));
    Label2 = new QLabel(QStringLiteral("Title:"), this);
    Label3 = new QLabel(QStringLiteral("Address:"), this);
    txtTitle = new QLineEdit(request.title.trimmed(), this);
    txtAddress = new QLineEdit(request.address, this);
    txtTitle->setMaxLength(kv::TitleWidth);
    Check1 = new QCheckBox(QStringLiteral("Don't show this dialog box again"), this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(Label2, 150, 210, 675, 225);
    place(txtTitle, 840, 180, 4485, 285);
    place(Label3, 150, 720, 675, 225);
    place(txtAddress, 840, 690, 4485, 285);
    place(Check1, 210, 1200, 2805, 225);
    place(cmdOK, 3240, 1140, 1000, 345);
    place(cmdCancel, 4350, 1140, 1000, 345);
    for (QWidget *w :
         {static_cast<QWidget *>(Label2), static_cast<QWidget *>(Label3), static_cast<QWidget *>(Check1)})
        w->resize(std::max(w->width(), w->sizeHint().width()), w->height());
    // Enter acts as OK from any box, Esc as Cancel.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
}

QString frmURL::validAddress(const QString &text) {
    const QString first = text.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0).trimmed();
    const QUrl url(first, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty())
        return {};
    return first;
}

void frmURL::Check1_Click() { kv::G().OptionString[17] = Check1->isChecked() ? u'1' : u'0'; }

void frmURL::cmdOK_Click() {
    if (validAddress(txtAddress->text()).isEmpty()) {
        platform::ui().msgBox(BadAddressMessage, platform::mb::Information);
        return; // the dialog stays for the user to mend the address
    }
    hide();
    // The menu the link lands in opens again and takes the focus: only
    // once the window manager has handed the focus on from this dialog.
    platform::waitForFocusHandedOn(this);
    // A link that was not stored has been told by a box; the dialog comes
    // back with what the user typed, to try again or to cancel, unless no
    // other try can store it.
    m_comesBack = !UpdateToolbar() && !m_targetGone && targetHasRoom();
    if (!m_comesBack)
        accept();
}

bool frmURL::targetHasRoom() const {
    switch (m_request.target) {
    case Target::SingleButton:
    case Target::NewSingleButton:
        return Korvane2::SingleButtonRoom() > 0;
    case Target::MenuItem:
    case Target::MenuButton:
        return Korvane2::MenuRoom(kv::recordCount(m_request.file)) > 0;
    }
    return true;
}

bool frmURL::takeComesBack() { return std::exchange(m_comesBack, false); }

void frmURL::cmdCancel_Click() {
    emptyClipboard();
    QDialog::reject();
}

void frmURL::reject() { cmdCancel_Click(); }

bool frmURL::UpdateToolbar() {
    const QString address = validAddress(txtAddress->text());
    if (address.isEmpty()) {
        platform::ui().msgBox(BadAddressMessage, platform::mb::Information);
        return false;
    }
    if (!kv::fitsField(address, kv::ExeWidth)) {
        platform::ui().msgBox(Korvane2::LongAddressMessage, platform::mb::Information);
        return false;
    }
    const QString title = txtTitle->text();
    const kv::MenuRecord record{title, QStringLiteral("http"), address};
    Korvane2::EditHost *host = nullptr;
    skipOnError([&] { host = &Korvane2::editHost(); });
    if (host)
        skipOnError([&] { host->ShowToolbar(); });
    kv::Globals &g = kv::G();
    const kv::WebLinkRequest &r = m_request;
    bool stored = false;
    switch (r.target) {
    case Target::MenuItem:
    case Target::SingleButton:
        // The paste works on the target the drop captured.
        g.ContextKey = r.target == Target::MenuItem ? r.contextKey : Korvane2::SingleButtonsKey;
        g.ContextFile = r.file;
        g.ContextRecord = r.record;
        g.ContextEntry = r.entry;
        fillClipboard(title, address);
        {
            // A paste that stored nothing has told why in its own box. One
            // refused because the strip's files had changed built the strip
            // again: the strip it was dropped on is gone.
            const std::optional<kv::staged::ReadSet> strip = g.SingleButtonsRead;
            skipOnError([&] { stored = Korvane2::PasteItem(); });
            m_targetGone = r.target == Target::SingleButton && !stored && g.SingleButtonsRead != strip;
        }
        break;
    case Target::NewSingleButton:
        // After the last button, as every addition there is made; refused
        // or failed, its box has said why.
        skipOnError([&] { stored = Korvane2::AddSingleButtons({record}); });
        break;
    case Target::MenuButton: {
        const QString path =
            fs::resolve(fs::withSlash(QFileInfo(r.file).path()), QFileInfo(r.file).fileName());
        if (!path.endsWith(QStringLiteral("mnu"), Qt::CaseInsensitive))
            return false;
        // Refused or failed, the drop path's box says so: the menu file gone,
        // or the file and the system's reason.
        QString failure;
        Appended appended = Appended::Failed;
        {
            kv::MenusLock lock(kv::menusLockFolder(path));
            if (!fs::exists(path)) {
                failure = kv::dropTargetGoneMessage();
            } else {
                appended = appendRecord(path, record);
                if (appended == Appended::Failed)
                    failure = kv::dropWriteFailureMessage(path);
            }
        }
        if (appended == Appended::Full)
            failure = Korvane2::FullMenuMessage(path);
        if (!failure.isEmpty()) {
            platform::ui().msgBox(failure, platform::mb::OKOnly | platform::mb::Exclamation);
            return false;
        }
        stored = true;
        if (host)
            skipOnError([&] { host->RefreshMenu(QStringLiteral("F") + QString::number(r.buttonNumber)); });
        break;
    }
    }
    if (stored && (r.target == Target::SingleButton || r.target == Target::NewSingleButton))
        Tag = QStringLiteral("SingleButtons");
    return stored;
}

namespace kvdialogs {

QString runWebLink(bool showDialog) {
    const std::optional<kv::WebLinkRequest> request = kv::takePendingWebLink();
    if (!request)
        return {};
    frmURL dialog(*request);
    if (!showDialog) {
        dialog.UpdateToolbar();
        return dialog.Tag;
    }
    do
        dialog.exec();
    while (dialog.takeComesBack());
    return dialog.Tag;
}

void finishWebLink() {
    // A tick never shows a modal box itself: the link is finished from the
    // event loop right after it.
    QTimer::singleShot(0, [] {
        const QString tag = runWebLink(kv::G().OptionString.at(17) != u'1');
        if (tag != QStringLiteral("SingleButtons"))
            return;
        skipOnError([] {
            Korvane2::EditHost &host = Korvane2::editHost();
            host.DoSingleButtons();
            host.AdjustSingleButtons();
            host.AdjustToolbarPosition();
        });
        emptyClipboard();
    });
}

} // namespace kvdialogs
