// The Properties panel: applying the Title, Icon and File boxes to the
// selected entry, the pickers that fill them, and the label-buttons.
#include "customize/frmCust.h"

#include "app/AppPaths.h"
#include "app/BrowseFolder.h"
#include "app/DropData.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/Korvane2_links.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/Options.h"
#include "app/WindowEntries.h"
#include "app/frmTip.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeView>

namespace fs = platform::fs;
using platform::skipOnError;

namespace {

// Applies the Properties boxes (Title, File/icon, Command) to the selected tree node and fills
// those boxes from file and folder pickers. cmdOK_Click is the single apply step: it trims the
// boxes, refuses the root and separators, normalizes web addresses, checks path lengths, then
// writes the icon, the file record and the title. The Add buttons, the F2/F3 keys and the
// label-buttons open pickers that fill the boxes and then call cmdOK_Click. A multi-file pick
// inserts further entries through the popup insert handlers. Shared flags steer the flow:
// AddingFiles, PickForIcon, PickFolderForFile, PickerShown, InsertAfter and SelIndex, plus Timer1.
// They are set before a picker and cleared after it. eventFilter routes tree mouse, drag and key
// events, and the Enter, F2 and F3 keys in the boxes.
const QString RootMessage =
    QStringLiteral("This option is disabled if the selected item in the Menu Tree is the Korvane icon.");
constexpr int CsidlDesktop = 0;
constexpr int KeyF2 = 113;
constexpr int KeyF3 = 114;

bool sameIgnoringCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void showError(const platform::KvError &e) {
    platform::ui().msgBox(platform::formatError(e), platform::mb::Information);
}

// The name a virtual folder's shortcut takes.
QString virtualFolderName(const QString &location) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("trash:///"), QStringLiteral("Recycle Bin")},
        {QStringLiteral("computer:///"), QStringLiteral("My Computer")},
        {QStringLiteral("network:///"), QStringLiteral("Network")},
    };
    const QString name = names.value(location);
    if (!name.isEmpty())
        return name;
    QString scheme = location.section(u':', 0, 0);
    if (!scheme.isEmpty())
        scheme[0] = scheme[0].toUpper();
    return scheme;
}

} // namespace

// ---- apply -------------------------------------------------------------------

void frmCust::cmdOK_Click() {
    // The boxes are trimmed in place first, so every later read in this method sees the trimmed
    // text.
    skipOnError([&] {
        for (QLineEdit *box : {txtTitle, txtFile, txtCommand})
            SetBoxText(box, box->text().trimmed());
    });
    Node *sel = SelectedItem();
    // When SaveStarted is 1, a root or missing selection returns silently. Otherwise the boxes are
    // cleared and a warning is shown.
    if (!sel || isRoot(sel)) {
        if (SaveStarted == 1)
            return;
        txtTitle->clear();
        txtFile->clear();
        txtCommand->clear();
        platform::ui().msgBox(RootMessage, platform::mb::OKOnly | platform::mb::Exclamation);
        TreeView1->setFocus();
        return;
    }
    SelIndex = Tree.IndexOf(sel);
    const QString key = sel->Key;
    if (sel->Unreadable) {
        // The entry only stands for a file that could not be read.
        if (SaveStarted != 1)
            platform::ui().beep();
        return;
    }
    // The separator check is skipped while AddingFiles is 1, which BeginAdding sets for the browse
    // buttons. The Title box falls back to the node's text.
    if (AddingFiles == 0 && kv::isSeparator(nodeFile(key).FileName)) {
        if (SaveStarted == 1)
            return;
        txtTitle->setText(sel->Text);
        txtFile->clear();
        txtCommand->clear();
        platform::ui().msgBox(SeparatorMessage, platform::mb::OKOnly | platform::mb::Exclamation);
        return;
    }
    if (SaveStarted == 0)
        Dirty = 1;
    platform::DoEvents();

    QString command = txtCommand->text();
    if (command.left(4).compare(QStringLiteral("www."), Qt::CaseInsensitive) == 0)
        command = QStringLiteral("http://") + command;
    if (command.left(4).compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0)
        command.replace(u'\\', u'/');
    // A secure address is a web address as well.
    const bool web = command.left(7).compare(QStringLiteral("http://"), Qt::CaseInsensitive) == 0 ||
                     command.left(8).compare(QStringLiteral("https://"), Qt::CaseInsensitive) == 0;
    SetBoxText(txtCommand, command);
    // For a web command, the File box becomes "http" unless it starts with a backslash or names an
    // existing file. An empty box always becomes "http".
    if (web) {
        const QString icon = txtFile->text();
        if (icon.isEmpty() || (!icon.startsWith(u'\\') && !QFileInfo(icon).isFile()))
            SetBoxText(txtFile, QStringLiteral("http"));
    }

    // A path cut short by its record field would start the wrong thing:
    // the entry keeps what it had, and the box says so, at Update Toolbar
    // too (the rest of the tree is saved).
    if (const QString tooLong = Korvane2::PathTooLongMessage(kv::storedIconSpec(txtFile->text().trimmed()),
                                                             txtCommand->text().trimmed(), Korvane2::ItemNotChanged);
        !tooLong.isEmpty()) {
        platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
        return;
    }
    // The node is looked up again: events ran in between.
    Node *node = Tree.Find(key);
    if (!node)
        return;
    QString spec = kv::storedIconSpec(txtFile->text().trimmed());
    // Hidden is -1 only when the command is exactly "/h" in any case; otherwise it is 0.
    const int16_t hidden = sameIgnoringCase(txtCommand->text().trimmed(), QStringLiteral("/h")) ? -1 : 0;
    // The order is: icon, file record, title, then the node is reselected. The boxes are then
    // refilled from the node, so they show what was stored.
    CurNode = node;
    SetNodeIcon(spec, key, hidden);
    setNodeFile(key, {spec, txtCommand->text().trimmed()});
    Tree.SetText(node, txtTitle->text().trimmed());
    SelectNode(node);
    SelIndex = Tree.IndexOf(node);
    ShowNodeProperties();
}

// Shows the warning and returns false when either path is too long. Callers leave the boxes
// unchanged on false.
bool frmCust::pathsFit(const QString &iconSpec, const QString &command) {
    const QString tooLong = Korvane2::PathTooLongMessage(iconSpec, command);
    if (tooLong.isEmpty())
        return true;
    platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
    return false;
}

void frmCust::UpdateField() {
    StartGuard();
    cmdOK_Click();
}

// ---- Add File... and Folder ----------------------------------------------------

namespace {
// The first ticked box wins: chk[0] gives the Start Menu folder, chk[1] gives the Desktop. With
// neither ticked, the fallback is used.
QString startFolder(QCheckBox *const chk[2], const QString &fallback) {
    QString folder = fallback;
    skipOnError([&] {
        if (chk[0]->isChecked())
            folder = BrowseFolder::StartMenuFolder();
        else if (chk[1]->isChecked())
            folder = Korvane2::GetSpecialFolderPath(CsidlDesktop);
    });
    return folder;
}
} // namespace

// The browse buttons add below a button or item, never at the roots.
bool frmCust::BeginAdding() {
    // A key starting with Q in either case counts as a root here. On success AddingFiles is 1
    // until the caller clears it, and the timer is paused.
    Node *sel = SelectedItem();
    if (!sel || sel->Key.startsWith(u'Q', Qt::CaseInsensitive)) {
        platform::ui().msgBox(RootMessage, platform::mb::OKOnly | platform::mb::Exclamation);
        TreeView1->setFocus();
        return false;
    }
    AddingFiles = 1;
    SelIndex = Tree.IndexOf(sel);
    PauseForPicker(txtTitle);
    return true;
}

// The options timer rests while a file or folder picker shows.
void frmCust::PauseForPicker(QLineEdit *box) {
    Timer1.setEnabled(false);
    Timer1.setInterval(1000);
    PickerShown = 1;
    box->setFocus();
}

// After the add, the selection is restored from SelIndex, which AddFiles and cmdOK_Click keep
// updated.
void frmCust::cmdBrowseFiles_Click() {
    if (!BeginAdding())
        return;
    AddFiles();
    txtTitle->setFocus();
    AddingFiles = 0;
    ShowNodeProperties();
    SelectNode(Tree.At(SelIndex));
    StartGuard();
}

void frmCust::AddFiles() {
    try {
        Node *sel = SelectedItem();
        SelIndex = Tree.IndexOf(sel);
        // Under a parent keyed "QM" (trimmed, any case), the picker allows only one file (mode 0).
        // Elsewhere it allows several (mode 1).
        const bool oneFile =
            sel && sel->Parent && sameIgnoringCase(sel->Parent->Key.trimmed(), QStringLiteral("QM"));
        QString result = BrowseFolder::ChooseFiles(startFolder(chkSelect, FileDialogFolder),
                                                   oneFile ? QStringLiteral("Select one file.")
                                                           : QStringLiteral("Select one or more files."),
                                                   oneFile ? 0 : 1, quintptr(winId()));
        // Two nulls are appended so the token loop always ends on an empty piece. Example:
        // "/home/a\0b.txt\0c.txt\0\0" gives "/home/a", "b.txt" and "c.txt", then stops. A single
        // pick gives one full path.
        result += QString(2, QChar(0));
        QStringList pieces;
        while (true) {
            const QString piece = GetToken(result, QString(QChar(0)));
            if (piece.trimmed().isEmpty())
                break;
            pieces << piece;
        }
        if (pieces.isEmpty())
            return;
        // A single piece is a full path. Dirty is set only when SetFileFields accepts it.
        if (pieces.size() == 1) {
            if (!pieces.first().trimmed().isEmpty() && !SetFileFields(pieces.first()))
                return;
            Dirty = 1;
            return;
        }
        // The first piece names the folder, each further one a file. A path
        // too long for a record refuses them all, before any entry changes.
        const QString folder = pieces.first();
        QStringList paths;
        for (int i = 1; i < pieces.size(); ++i)
            paths << fs::join(folder, pieces[i]).trimmed();
        if (const QString tooLong = kv::pathTooLongMessage(paths); !tooLong.isEmpty()) {
            platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
            return;
        }
        // takesFiles decides for the number of files. False leaves the tree unchanged.
        if (!takesFiles(sel, pieces.size() - 1))
            return;
        // After each file except the last, a new entry is inserted: a button when the parent key
        // is QM2, otherwise a menu item. The next SetFileFields then fills that new selection.
        // Example with three files: fill, insert, fill, insert, fill.
        InsertAfter = 1;
        for (int i = 1; i < pieces.size(); ++i) {
            const QString &path = paths[i - 1];
            if (!path.isEmpty())
                SetFileFields(path);
            if (i + 1 < pieces.size()) {
                Node *current = SelectedItem();
                if (current && current->Parent &&
                    sameIgnoringCase(current->Parent->Key, QStringLiteral("QM2")))
                    mnuPopupInsertButton_Click();
                else
                    mnuPopupInsertMenuItem_Click();
            }
        }
        InsertAfter = 0;
        Dirty = 1;
    } catch (const platform::KvError &e) {
        showError(e);
        InsertAfter = 0;
    }
}

// Returns false and changes no box when the path is too long for the record.
bool frmCust::SetFileFields(const QString &Path) {
    // The path is the entry's icon spec and its command.
    if (!pathsFit(Path.trimmed(), Path.trimmed()))
        return false;
    txtFile->setText(Path.trimmed());
    const QString icon = txtFile->text();
    const int slash = icon.lastIndexOf(u'/');
    // Remembers the folder including its slash. Example: "/home/u/a.txt" gives "/home/u/", and a
    // path with no slash gives an empty folder.
    FileDialogFolder = slash >= 0 ? icon.left(slash + 1) : QString();
    skipOnError([&] { txtTitle->setText(Korvane2::TitleFromPath(Path)); });
    // Both start-folder boxes are unticked, so the next picker starts in FileDialogFolder.
    chkSelect[0]->setChecked(false);
    chkSelect[1]->setChecked(false);
    txtCommand->setText(txtFile->text().trimmed());
    cmdOK_Click();
    return true;
}

void frmCust::cmdBrowseFolders_Click() {
    if (!BeginAdding())
        return;
    BrowseForFolder();
    txtTitle->setFocus();
    StartGuard();
    AddingFiles = 0;
    ShowNodeProperties();
}

void frmCust::BrowseForFolder() {
    const QString chosen = BrowseFolder::BrowseForFolder(
        QStringLiteral("To select a folder, highlight it and click OK."), FolderDialogFolder);
    if (!chosen.isEmpty()) {
        // PickFolderForFile is 1 only for the Select Folder label-button. In that case only the
        // Command box is filled, and the icon spec is checked as empty.
        if (QFileInfo(chosen).isDir()) {
            FolderDialogFolder = chosen;
            // The folder is the File box's command, and but for the File
            // box's own picker the entry's icon spec too.
            if (!pathsFit(PickFolderForFile == 1 ? QString() : chosen.trimmed(), chosen.trimmed()))
                return endFolderPick();
            if (PickFolderForFile == 1) {
                txtCommand->setText(chosen.trimmed());
            } else {
                txtFile->setText(chosen);
                // The title is the last folder name: withSlash("/home/u/Music") gives
                // "/home/u/Music/", and section -2 gives "Music".
                txtTitle->setText(platform::fs::withSlash(chosen).section(u'/', -2, -2).trimmed());
                txtCommand->setText(txtFile->text().trimmed());
            }
            cmdOK_Click();
        } else {
            // A folder with no path of its own (the trash, the computer):
            // reached through a shortcut made for it.
            const QString name = Korvane2::TrimAtNull(virtualFolderName(chosen));
            const QString link = kv::G().ShellLinkDir + name + QStringLiteral(".lnk");
            // A program folder deep down the disk gives a long one: no
            // shortcut is made for an entry that could not keep its path.
            if (!pathsFit(PickFolderForFile == 1 ? QString() : link, link)) {
                FolderDialogFolder.clear();
                return endFolderPick();
            }
            if (Korvane2::CreateObjectShortcut(link, chosen) == kv::True) {
                // When the new shortcut can be read back, its bytes are kept in MadeShortcuts
                // under its path.
                if (const auto bytes = fs::read(link))
                    MadeShortcuts.insert(link, *bytes);
                if (PickFolderForFile == 1) {
                    txtCommand->setText(link);
                } else {
                    txtTitle->setText(name);
                    txtFile->setText(link);
                    txtCommand->setText(link);
                }
                cmdOK_Click();
            } else {
                platform::ui().msgBox(QStringLiteral("Unable to access the selected folder."),
                                      platform::mb::Information);
            }
            FolderDialogFolder.clear();
        }
        // Dirty is set for any chosen location that gets this far, including a shortcut that could
        // not be made.
        Dirty = 1;
    }
    endFolderPick();
}

// Every path out of BrowseForFolder passes through here, including early refusals.
void frmCust::endFolderPick() {
    PickForIcon = 0;
    PickerShown = 0;
    Timer1.setEnabled(false);
}

// With PickForIcon set to 1, the File box is filled and checked as an icon spec; with 0, the
// Command box is filled. Nothing is applied here, so callers compare the box with its earlier
// text.
void frmCust::BrowseForFile() {
    try {
        const QString path =
            Korvane2::TrimAtNull(BrowseFolder::ChooseFiles(startFolder(chkSelect, FileDialogFolder),
                                                           QStringLiteral("Select one file."), 0,
                                                           quintptr(winId())))
                .trimmed();
        // The box keeps the whole path or none of it: the key that ran the
        // picker applies a box that changed.
        if (!path.isEmpty() && pathsFit(PickForIcon == 1 ? kv::storedIconSpec(path) : QString(),
                                        PickForIcon == 1 ? QString() : path)) {
            (PickForIcon == 1 ? txtFile : txtCommand)->setText(path);
            FileDialogFolder = path.left(path.lastIndexOf(u'/') + 1);
            chkSelect[0]->setChecked(false);
            chkSelect[1]->setChecked(false);
        }
    } catch (const platform::KvError &e) {
        showError(e);
    }
    // PickForIcon is cleared even after an error, so the next picker defaults to the Command box.
    PickForIcon = 0;
}

// Takes the text before the first match and skips one character past it, which covers the whole of
// the one-character delimiter used here. Example: "a\0b" returns "a" and leaves "b". With no
// match, the whole text is returned and Text becomes empty.
QString frmCust::GetToken(QString &Text, const QString &Delim) {
    const int at = int(Text.indexOf(Delim, 0, Qt::CaseInsensitive));
    if (at < 0) {
        const QString all = Text;
        Text.clear();
        return all;
    }
    const QString token = Text.left(at);
    Text = Text.mid(at + 1);
    return token;
}

// Focusing either start-folder box unticks the other one, so at most one start folder applies.
void frmCust::chkSelect_GotFocus(int Index) { chkSelect[Index == 0 ? 1 : 0]->setChecked(false); }

// ---- keys of the boxes and the label-buttons -------------------------------------

// The one-time tips before the pickers, by the option position that
// remembers "Don't show this message again".
namespace {
constexpr int TipIconLibrary = 5;
constexpr int TipOtherFilesIcons = 6;
constexpr int TipSelectFile = 7;

const QString SameIconNote = QStringLiteral(
    "Most desktop applications have icons of their own. So, you don't need to specify a different icon for "
    "an application that already has one unless you want to do so.");

struct PickerTip {
    QString title, text;
};

PickerTip pickerTip(int position) {
    switch (position) {
    case TipIconLibrary:
        return {QStringLiteral("Icon Library"),
                QStringLiteral("Use icons from the library for the toolbar buttons and for applications "
                               "that do not have icons such as shell scripts and custom commands. \n\n") +
                    SameIconNote};
    case TipOtherFilesIcons:
        return {QStringLiteral("Other Files Icons"),
                QStringLiteral("You can select an icon from any file in your hard disk that has an icon in "
                               "the file manager. It doesn't have to be an actual icon file. Use icons "
                               "from other files for the toolbar buttons and for entries that do not have "
                               "icons such as shell scripts and custom commands.\n\n") +
                    SameIconNote};
    default:
        return {QStringLiteral("Select File/Folder"),
                QStringLiteral("This option is useful for custom entries where you have an icon file "
                               "different from the executable file. You can also use this field to enter "
                               "web site address such as www.example.com. See the Help file for more "
                               "information.\n\nThe returned result will be inserted in the File entry "
                               "box. It will not affect entries in the Title or Icon field.Entry in this "
                               "field is not required for Menu Buttons.")};
    }
}
} // namespace

// Shows the tip for `position` unless its box was ticked once; waits
// until it is closed.
void frmCust::ShowPickerTip(int position) {
    // Once a position is set the tip never shows. FieldNum carries the position to the tip form.
    if (Korvane2::OptionOn(position))
        return;
    const PickerTip texts = pickerTip(position);
    frmTip &tip = platform::form<frmTip>();
    tip.lblTitle->setText(texts.title);
    tip.lblTip->setText(texts.text);
    tip.FieldNum = int16_t(position);
    tip.ShowModal();
    platform::DoEvents();
}

// The picker keys work on a button or item that has a file; the root and the
// separators say why not. Then the picker's tip shows, unless dismissed.
bool frmCust::BeginPick(int tipPosition, QLineEdit *box) {
    // The checks run in order: root, then separator, then the tip, then the picker pause. A
    // refusal stops before any tip shows.
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel)) {
        platform::ui().msgBox(QStringLiteral("Korvane Icon cannot be changed."), platform::mb::Information);
        return false;
    }
    if (kv::isSeparator(nodeFile(sel->Key).FileName)) {
        txtTitle->setText(sel->Text);
        txtFile->clear();
        txtCommand->clear();
        platform::ui().msgBox(SeparatorMessage, platform::mb::Information);
        return false;
    }
    SelIndex = Tree.IndexOf(sel);
    ShowPickerTip(tipPosition);
    PauseForPicker(box);
    return true;
}

void frmCust::txtFile_KeyDown(int KeyCode, int) {
    if (KeyCode != KeyF2 && KeyCode != KeyF3)
        return;
    // F3 shows the Icon Library tip and F2 shows the Other Files Icons tip; both pick for the File
    // box.
    if (!BeginPick(KeyCode == KeyF3 ? TipIconLibrary : TipOtherFilesIcons, txtFile))
        return;
    const QString before = txtFile->text();
    if (KeyCode == KeyF2) {
        PickForIcon = 1;
        BrowseForFile();
        StartGuard();
        // A name differing only in case is another file here.
        if (txtFile->text() != before)
            cmdOK_Click();
        return;
    }
    // The Library shows without waiting; its OK comes back through
    // TakeLibraryIcon.
    kv::openWindow(QStringLiteral("frmLibrary"));
    kv::setIconAsker(this);
}

void frmCust::TakeLibraryIcon(const QString &spec) {
    // An icon whose name makes a spec too long for its record is refused.
    if (pathsFit(spec, QString())) {
        // The stored spec is converted to its box form and applied at once through UpdateField.
        txtFile->setText(kv::shownIconSpec(spec));
        UpdateField();
    }
    // The window comes back to the front whether or not the icon was accepted.
    raise();
    activateWindow();
}

void frmCust::txtCommand_KeyDown(int KeyCode, int) {
    if (KeyCode != KeyF2)
        return;
    if (!BeginPick(TipSelectFile, txtCommand))
        return;
    const QString before = txtCommand->text();
    PickForIcon = 0;
    // The Command box is applied only when its text changed. The comparison is case-sensitive,
    // like the one in txtFile_KeyDown.
    if (PickFolderForFile == 1)
        BrowseForFolder();
    else
        BrowseForFile();
    if (txtCommand->text() != before)
        cmdOK_Click();
    StartGuard();
    txtCommand->setFocus();
}

// The label-buttons act only when LabelButtons.LastButton is 1.
void frmCust::cmdAllFiles_Click() {
    if (LabelButtons.LastButton == 1)
        txtFile_KeyDown(KeyF2, 0);
}

void frmCust::cmdSelectFile_Click() {
    if (LabelButtons.LastButton == 1)
        txtCommand_KeyDown(KeyF2, 0);
}

void frmCust::cmdSelectFolder_Click() {
    if (LabelButtons.LastButton != 1)
        return;
    // PickFolderForFile is 1 only during this call, so BrowseForFolder fills the Command box
    // alone.
    PickFolderForFile = 1;
    txtCommand_KeyDown(KeyF2, 0);
    PickFolderForFile = 0;
}

void frmCust::cmdLibrary_Click() {
    if (LabelButtons.LastButton != 1)
        return;
    txtFile_KeyDown(KeyF3, 0);
    // The library answers later, so the picker state and the timer are reset as soon as it opens.
    PickerShown = 0;
    Timer1.setEnabled(false);
}

bool frmCust::eventFilter(QObject *watched, QEvent *event) {
    // TreePressSinceGuard is set on any press in the tree.
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress)
        TreePressSinceGuard = true;
    // Buttons map to 2 for right, 1 for left and 4 for anything else. The handler is queued, and
    // the release is not consumed, so the tree's own handling of the release runs first.
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int button = mouse->button() == Qt::RightButton ? 2 : mouse->button() == Qt::LeftButton ? 1 : 4;
        QTimer::singleShot(0, this, [this, button] { TreeView1_MouseUp(button); });
        return false;
    }
    if (watched == TreeView1->viewport() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop))
        return treeDragEvent(event);
    // Tree keys go to TreeView1_KeyDown, and its return value decides whether the key is consumed.
    if (event->type() == QEvent::KeyPress && watched == TreeView1) {
        const auto *key = static_cast<QKeyEvent *>(event);
        return TreeView1_KeyDown(key->key(), key->modifiers());
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter in any of the three boxes applies them, and the key is consumed.
        if ((watched == txtTitle || watched == txtFile || watched == txtCommand) && enter) {
            cmdOK_Click();
            return true;
        }
        // The File box takes both F2 and F3, the Command box only F2. Other keys fall through to
        // the base filter.
        const int code = key->key() == Qt::Key_F2 ? KeyF2 : key->key() == Qt::Key_F3 ? KeyF3 : 0;
        if (watched == txtFile && code) {
            txtFile_KeyDown(code, 0);
            return true;
        }
        if (watched == txtCommand && code == KeyF2) {
            txtCommand_KeyDown(code, 0);
            return true;
        }
    }
    return platform::Form::eventFilter(watched, event);
}
