// The Selected Item page: one entry's title, icon spec and command, written
// in place into its record when the user applies.
#include "dialogs/frmProperties.h"

#include "app/AppPaths.h"
#include "app/BrowseFolder.h"
#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/Korvane2_text.h"
#include "app/MenusLock.h"
#include "app/SingleButtonSet.h"
#include "app/WindowEntries.h"
#include "platform/FileSeam.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "toolbar/frmToolbar.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <cmath>

namespace fs = platform::fs;
using platform::skipOnError;

namespace {

const QString FallbackIconName = QStringLiteral("W95MBX02.ICO");
const QString &MismatchMessage = Korvane2::ModifyMismatchMessage;
const QString FolderItemMessage = QStringLiteral("Cannot modify a folder item.");

// The record could not be written: the error's description in a plain
// box, as every failure of the page's Apply and Cancel, then its file and
// the system's reason.
QString recordWriteFailure(const QString &file) {
    const platform::KvError e = platform::writeFailure(file);
    return platform::withFileAndReason(e.Description, e);
}

std::optional<int> specIndex(const QString &spec) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(spec).hasMatch())
        return std::nullopt;
    return spec.toInt();
}

// A folder's path less its trailing '/', and its last component.
QString folderName(const QString &path) {
    QString bare = path;
    while (bare.size() > 1 && bare.endsWith(u'/'))
        bare.chop(1);
    const QString name = QFileInfo(bare).fileName();
    return name.isEmpty() ? bare : name;
}

} // namespace

void frmProperties::InitRetFile() {
    RetTitle.clear();
    RetFile.clear();
}

void frmProperties::DrawIcon(const QString &FIcon) {
    PixImage.fill(QApplication::palette().color(QPalette::Active, QPalette::Button));
    // The Icon box shows the library's icons by their paths.
    QString spec = kv::storedIconSpec(FIcon.trimmed());
    const auto finish = [this] { Pix->setPixmap(QPixmap::fromImage(PixImage)); };
    if (spec.isEmpty())
        return finish();
    if (spec.compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0)
        spec = kv::G().WebIconFile;
    else if (spec.startsWith(QStringLiteral("\\icons\\"), Qt::CaseInsensitive))
        spec = kv::programFolderPath(spec);
    else if (kv::parseSpecialItem(spec).hasItem) {
        int index = 0;
        const auto &lookup = kvtoolbar::iconSource().specialFolderIndex;
        if (lookup && !skipOnError([&] { index = lookup(spec); }))
            index = 0;
        spec = QString::number(index);
    }
    if (spec.compare(QStringLiteral("button"), Qt::CaseInsensitive) == 0) {
        // The placeholder of a new button: a raised frame, no icon.
        QPainter p(&PixImage);
        p.setPen(QApplication::palette().color(QPalette::Active, QPalette::Light));
        p.drawLine(0, 0, 31, 0);
        p.drawLine(0, 0, 0, 31);
        p.setPen(QApplication::palette().color(QPalette::Active, QPalette::Dark));
        p.drawLine(31, 0, 31, 31);
        p.drawLine(0, 31, 31, 31);
        return finish();
    }
    const kvtoolbar::IconSource &source = kvtoolbar::iconSource();
    QImage icon;
    skipOnError([&] {
        if (const auto index = specIndex(spec)) {
            if (source.forIndex)
                icon = source.forIndex(*index, 32);
        } else if (source.forPath) {
            icon = source.forPath(spec, 32);
        }
    });
    if (icon.isNull() && source.forPath)
        skipOnError([&] { icon = source.forPath(fs::resolve(kv::G().IconsDir, FallbackIconName), 32); });
    if (!icon.isNull()) {
        QPainter p(&PixImage);
        p.drawImage(0, 0, icon); // a larger icon is clipped by the box
    }
    finish();
}

void frmProperties::ShowOpenFile() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (LastFileFolder.isEmpty())
        skipOnError([&] { LastFileFolder = fs::withSlash(BrowseFolder::StartMenuFolder()); });
    QApplication::restoreOverrideCursor();
    const QString path = Korvane2::TrimAtNull(
        BrowseFolder::ChooseFiles(LastFileFolder, QStringLiteral("Select one file."), 0));
    if (path.isEmpty())
        return;
    const int slash = int(path.lastIndexOf(u'/'));
    LastFileFolder = path.left(slash + 1);
    RetTitle = Korvane2::TitleFromPath(path.mid(slash + 1));
    RetFile = path;
}

void frmProperties::BrowseForFolder() {
    // Linux folders are all file-system folders: the picker hands back a path.
    const QString path = BrowseFolder::BrowseForFolder(
        QStringLiteral("To select a folder, highlight it and click OK."), LastBrowseFolder);
    if (path.trimmed().isEmpty())
        return;
    LastBrowseFolder = path;
    RetTitle = folderName(path).trimmed();
    RetFile = path.trimmed();
}

void frmProperties::SetFileItem() {
    const kv::Globals &g = kv::G();
    ItemKey = g.ContextKey;
    ItemFile = g.ContextFile;
    ItemRecord = g.ContextRecord;
    InitialTitle = StoredTitle = g.ContextTitle;
    InitialFileName = StoredFileName = g.ContextFileName;
    InitialFileExe = StoredFileExe = g.ContextFileExe;
    WrittenSinceOpening = false;
    // A toolbar menu button's record 1 carries no command.
    const bool button = ItemKey.startsWith(u'B');
    txtCommand->setEnabled(!button);
    QPalette pal = txtCommand->palette();
    pal.setColor(QPalette::Base, button ? QColor(0xE0, 0xE0, 0xE0) : palette().color(QPalette::Base));
    txtCommand->setPalette(pal);
    cmdSelectFile->setEnabled(!button);
    cmdSelectFolder->setEnabled(!button);
}

bool frmProperties::recordHoldsStored() {
    // A missing file or record counts as a mismatch; nothing is created.
    if (!fs::exists(ItemFile))
        return false;
    const auto record = kv::readRecord(ItemFile, ItemRecord);
    return record && record->FileTitle == StoredTitle.trimmed() &&
           record->FileName == StoredFileName.trimmed() && record->FileExe == StoredFileExe.trimmed();
}

bool frmProperties::singleButtonsAsBuilt(kv::MenusLock &lock) {
    // A single button was opened from the strip: its files must still be
    // those the strip was built from, or the edit is refused (told, and the
    // strip built again) as every other write of them is.
    return !Korvane2::IsSingleButtonKey(ItemKey) || Korvane2::SingleButtonsAsBuilt(lock);
}

bool frmProperties::UpdateFileItem() {
    // Every refusal keeps the dialog open: its boxes stand over it.
    if (ItemRecord > kv::ListedItemBase) {
        boxOverDialog(FolderItemMessage, platform::mb::Information);
        return false;
    }
    for (QLineEdit *box : {txtTitle, txtIcon, txtCommand})
        box->setText(box->text().trimmed());
    const kv::MenuRecord edited{txtTitle->text(), kv::storedIconSpec(txtIcon->text()), txtCommand->text()};
    // The test and the write follow each other with no event processing
    // in between, under the folder's lock: nothing else, this copy or
    // another, can change the record meanwhile.
    kv::MenusLock lock(kv::menusLockFolder(ItemFile));
    if (!singleButtonsAsBuilt(lock))
        return false;
    if (!recordHoldsStored()) {
        lock.unlock();
        boxOverDialog(MismatchMessage, platform::mb::Information);
        return false;
    }
    if (edited.FileTitle == StoredTitle && edited.FileName == StoredFileName &&
        edited.FileExe == StoredFileExe)
        return true;
    if (const QString tooLong =
            Korvane2::PathTooLongMessage(edited.FileName, edited.FileExe, Korvane2::ItemNotChanged);
        !tooLong.isEmpty()) {
        lock.unlock();
        boxOverDialog(tooLong, platform::mb::Information);
        return false;
    }
    if (!kv::writeRecord(ItemFile, ItemRecord, edited)) {
        const QString failure = recordWriteFailure(ItemFile);
        lock.unlock();
        boxOverDialog(failure, platform::mb::OKOnly);
        return false;
    }
    lock.unlock();
    // What the record holds now (a long title is cut to its field).
    const kv::MenuRecord stored = kv::decodeRecord(kv::encodeRecord(edited));
    StoredTitle = stored.FileTitle;
    StoredFileName = stored.FileName;
    StoredFileExe = stored.FileExe;
    WrittenSinceOpening = true;
    skipOnError([] {
        Korvane2::EditHost &host = Korvane2::editHost();
        host.RestoreFromTaskbar();
        host.ShowToolbar();
    });
    refreshByKey();
    return true;
}

bool frmProperties::CancelFileItem() {
    if (!WrittenSinceOpening)
        return true;
    // Cancel restores only the record this dialog wrote: one that moved or
    // changed since is left alone.
    kv::MenusLock lock(kv::menusLockFolder(ItemFile));
    if (!singleButtonsAsBuilt(lock))
        return true;
    if (!recordHoldsStored()) {
        lock.unlock();
        platform::ui().msgBox(MismatchMessage, platform::mb::Information);
        return true;
    }
    if (!kv::writeRecord(ItemFile, ItemRecord, {InitialTitle, InitialFileName, InitialFileExe})) {
        const QString failure = recordWriteFailure(ItemFile);
        lock.unlock();
        // The applied values stay in the record: the user must know.
        boxOverDialog(failure, platform::mb::OKOnly);
        return false;
    }
    lock.unlock();
    StoredTitle = InitialTitle.trimmed();
    StoredFileName = InitialFileName.trimmed();
    StoredFileExe = InitialFileExe.trimmed();
    WrittenSinceOpening = false;
    refreshByKey();
    return true;
}

void frmProperties::refreshByKey() {
    skipOnError([&] {
        Korvane2::EditHost &host = Korvane2::editHost();
        if (ItemKey.startsWith(u'B')) {
            // The rebuild gives the toolbar the focus; after Apply the
            // keys typed next belong to this dialog.
            const platform::FocusKeeper keepFocus(this);
            host.InitNewButtons();
        } else if (Korvane2::IsSingleButtonKey(ItemKey)) {
            host.SetPicture1();
            host.DoSingleButtons();
            host.ResetPicture1();
        } else {
            host.RefreshMenu(ItemKey);
        }
    });
}

// ---- the pickers -------------------------------------------------------------

bool frmProperties::pathsFit(const QString &iconSpec, const QString &command) {
    const QString tooLong = Korvane2::PathTooLongMessage(iconSpec, command, Korvane2::ItemNotChanged);
    if (tooLong.isEmpty())
        return true;
    platform::ui().msgBox(tooLong, platform::mb::Information);
    return false;
}

void frmProperties::cmdAllFiles_Click() {
    InitRetFile();
    ShowOpenFile();
    if (RetFile.isEmpty() || !pathsFit(kv::storedIconSpec(RetFile), QString()))
        return;
    txtIcon->setText(RetFile);
    DrawIcon(RetFile);
}

void frmProperties::cmdLibrary_Click() {
    kv::openWindow(QStringLiteral("frmLibrary"));
    kv::setIconAsker(this);
}

void frmProperties::cmdSelectFile_Click() {
    InitRetFile();
    ShowOpenFile();
    if (!RetFile.isEmpty() && pathsFit(QString(), RetFile))
        txtCommand->setText(RetFile);
}

void frmProperties::cmdSelectFolder_Click() {
    InitRetFile();
    BrowseForFolder();
    if (!RetFile.isEmpty() && pathsFit(QString(), RetFile))
        txtCommand->setText(RetFile);
}

void frmProperties::cmdFile_Click() {
    InitRetFile();
    ShowOpenFile();
    takePicked();
}

void frmProperties::cmdFolder_Click() {
    InitRetFile();
    BrowseForFolder();
    takePicked();
}

// A picked file or folder becomes the item's title, icon and (for an item,
// not a button) its command; nothing changes when the picker was cancelled.
void frmProperties::takePicked() {
    // A menu button's record carries no command.
    const bool button = ItemKey.startsWith(u'B');
    if (RetFile.isEmpty() || !pathsFit(kv::storedIconSpec(RetFile), button ? QString() : RetFile))
        return;
    txtTitle->setText(RetTitle);
    txtIcon->setText(RetFile);
    if (!button)
        txtCommand->setText(RetFile);
    setLabel1(RetTitle);
    DrawIcon(RetFile);
}

void frmProperties::TakeLibraryIcon(const QString &spec) {
    // An icon whose name makes a spec too long for its record is refused.
    if (pathsFit(spec, QString())) {
        txtIcon->setText(kv::shownIconSpec(spec));
        DrawIcon(spec);
    }
    show();
    raise();
    activateWindow();
}
