// Building the Customize tree from the menu files and giving its nodes
// their pictures.
#include "customize/frmCust.h"

#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "app/sFolder.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/SystemImageList.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QKeyEvent>
#include <QTimer>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>
#include <array>

namespace fs = platform::fs;
using platform::skipOnError;
using Relation = kvcust::CustTreeModel::Relation;

namespace {

// Added to the file name of a node whose file could not be read; LoadMenuItems uses it as well
// when a button's items cannot be had.
const QString UnreadableSuffix = QStringLiteral(" - cannot be read");

// The records of a menu file's bytes, or nothing when it could not be
// read. A file that is there but cannot be read is not an empty menu: its
// node must not be written back as one.
std::optional<QVector<kv::MenuRecord>> menuRecords(const std::optional<QByteArray> &bytes) {
    // A failed read gives nullopt, while a file with no bytes gives an empty vector, so callers
    // can tell an unreadable file from an empty menu.
    if (!bytes)
        return std::nullopt;
    QVector<kv::MenuRecord> records;
    // A trailing part-record counts as a record once it is past half; for example, with a record
    // size of 100, 250 bytes gives 2 records and 350 gives 4, the last decoded from the 50 bytes
    // that mid(300, 100) returns.
    const int count = platform::roundHalfEven(double(bytes->size()) / kv::RecordSize);
    for (int i = 0; i < count; ++i)
        records << kv::decodeRecord(bytes->mid(qsizetype(i) * kv::RecordSize, kv::RecordSize));
    return records;
}

bool isNumeric(const QString &text) {
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

// The picture of a hidden button: the icon half blended with the
// highlight colour.
QPixmap blended(const QPixmap &icon) {
    // SourceAtop paints only where the icon already has pixels, so its transparent parts stay
    // transparent; at opacity 0.5 the highlight covers half.
    QPixmap out = icon;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.setOpacity(0.5);
    p.fillRect(out.rect(), QApplication::palette().color(QPalette::Highlight));
    return out;
}

} // namespace

// Node pictures come from ImageList1, so the pictures drawn for the toolbar are copied in first;
// "kv" is copied unconditionally for the two roots.
void frmCust::BuildMenuTree() {
    const kv::Globals &g = kv::G();
    for (const QString &key :
         {QStringLiteral("unknown"), QStringLiteral("new"), QStringLiteral("sep"), QStringLiteral("button")})
        if (ImgIcons.contains(key))
            ImageList1.insert(key, ImgIcons.value(key));
    ImageList1.insert(QStringLiteral("kv"), ImgIcons.value(QStringLiteral("kv")));

    // A non-empty Tag tells TreeView1_Expand that this node's first expansion still has work to
    // do.
    Node *qm = Tree.Add(nullptr, Relation::Last, QStringLiteral("QM"), QStringLiteral("Menu Buttons"),
                        QStringLiteral("kv"));
    qm->Tag = QStringLiteral("main");
    setNodeFile(QStringLiteral("QM"), {});
    // Each file read below is recorded with its bytes, or nullopt when unreadable. SaveTree hands
    // this record to the writer as the set's Basis, and LoadMenuItems reads items from it rather
    // than from disk.
    MenuFilesRead = {{QStringLiteral("*.mnu"), QStringLiteral("*.btn")}, {}};
    auto readMenuFile = [&](const QString &name) {
        const std::optional<QByteArray> bytes = fs::read(fs::join(g.MenusDir, name), kv::MenuFileLimit);
        MenuFilesRead.files.insert(name, bytes);
        return menuRecords(bytes);
    };
    for (const QString &name : kv::menuFiles(g.MenusDir, kv::MnuExt)) {
        const QString path = fs::join(g.MenusDir, name);
        const auto records = readMenuFile(name);
        // A key is taken even for an unreadable file, so every file found gets a node.
        const QString key = nextButtonKey();
        Node *button = nullptr;
        // An unreadable file's node has no Tag and no file details. UnreadableFiles lets SaveTree
        // skip the node and keep the file as it is.
        if (!records) {
            button = Tree.Add(qm, Relation::Last, key, name + UnreadableSuffix, QStringLiteral("unknown"));
            button->Unreadable = true;
            UnreadableFiles.insert(key, name);
            setNodeFile(key, {});
            continue;
        }
        // The first record is the button itself (its title and file); an empty file falls back to
        // a default record.
        const kv::MenuRecord first = records->isEmpty() ? kv::MenuRecord{} : records->first();
        setNodeFile(key, {first.FileName, first.FileExe});
        button = Tree.Add(qm, Relation::Last, key, first.FileTitle, QStringLiteral("unknown"));
        // The path in the Tag is what the QM root's first expansion passes to LoadMenuItems.
        button->Tag = path;
        // A keyless placeholder child makes the button expandable without loading its items;
        // LoadMenuItems removes it and adds the real ones.
        if (records->size() > 1)
            Tree.Add(button, Relation::Last, {}, first.FileTitle, QStringLiteral("unknown"));
    }

    Node *qm2 = Tree.Add(nullptr, Relation::Last, QStringLiteral("QM2"), QStringLiteral("Single Buttons"),
                         QStringLiteral("kv"));
    // The non-empty Tag makes this root's first expansion give its children their icons.
    qm2->Tag = g.AppDir + QStringLiteral("KORVANE.EXE");
    setNodeFile(QStringLiteral("QM2"), {});
    // Only the first record of each single-button file is used.
    for (const QString &name : kv::menuFiles(g.MenusDir, kv::BtnExt)) {
        const QString path = fs::join(g.MenusDir, name);
        const auto records = readMenuFile(name);
        const QString key = nextItemKey();
        if (!records) {
            Node *single =
                Tree.Add(qm2, Relation::Last, key, name + UnreadableSuffix, QStringLiteral("unknown"));
            single->Unreadable = true;
            UnreadableFiles.insert(key, name);
            single->Tag = path;
            setNodeFile(key, {});
            continue;
        }
        const kv::MenuRecord first = records->isEmpty() ? kv::MenuRecord{} : records->first();
        setNodeFile(key, {first.FileName, first.FileExe});
        Node *single = Tree.Add(qm2, Relation::Last, key, first.FileTitle, QStringLiteral("unknown"));
        single->Tag = path;
    }
}

// The button's first child is assumed to be the placeholder from BuildMenuTree; a button with no
// children is left alone.
void frmCust::LoadMenuItems(const QString &MenuFile, const QString &ButtonKey) {
    Node *button = Tree.Find(ButtonKey);
    if (!button || button->Children.empty())
        return;
    Tree.Remove(kvcust::CustTreeModel::FirstChild(button));
    // The items as the button was read, not as the file may be by now.
    const auto records = menuRecords(MenuFilesRead.files.value(MenuFile.section(u'/', -1)));
    if (!records) {
        // Its items cannot be had now: the node stands for the file, which
        // a save then leaves as it is.
        button->Unreadable = true;
        UnreadableFiles.insert(ButtonKey, MenuFile.section(u'/', -1));
        Tree.SetText(button, MenuFile.section(u'/', -1) + UnreadableSuffix);
        return;
    }
    // Starts at 1 because record 0 is the button itself, which BuildMenuTree already used.
    for (int i = 1; i < records->size(); ++i) {
        const kv::MenuRecord &r = (*records)[i];
        const QString key = nextItemKey();
        setNodeFile(key, {r.FileName, r.FileExe});
        Tree.Add(button, Relation::Last, key, r.FileTitle, QStringLiteral("unknown"));
    }
}

void frmCust::SetNodeIcon(QString &IconSpec, const QString &NodeKey, int16_t Hidden) {
    const kv::Globals &g = kv::G();
    IconSpec = IconSpec.trimmed();
    Node *node = Tree.Find(NodeKey);
    if (!node)
        return;
    QString s = IconSpec.toLower();
    if (s.isEmpty()) {
        Tree.SetImage(node, QStringLiteral("unknown"));
        return;
    }
    QString path = IconSpec;
    if (s.startsWith(QStringLiteral("csidl_")) && s.contains(u'\\')) {
        int index = 0;
        // If the lookup fails, index stays 0 and the spec becomes "0", so it is treated as image
        // index 0.
        skipOnError([&] { index = sFolder::SpecialFolderIcon(IconSpec); });
        s = path = QString::number(index);
    }
    if (s.startsWith(QStringLiteral("\\icons\\")))
        path = fs::resolve(g.IconsDir, IconSpec.mid(7));
    if (s == QStringLiteral("http"))
        path = g.WebIconFile;
    // These names map to the pictures drawn for the edit toolbar.
    static const QHash<QString, QString> fixed = {
        {QStringLiteral("menulineseparator"), QStringLiteral("sep")},
        {QStringLiteral("new"), QStringLiteral("new")},
        {QStringLiteral("button"), QStringLiteral("button")},
        {QStringLiteral("unknown"), QStringLiteral("unknown")}};
    if (fixed.contains(s)) {
        Tree.SetImage(node, fixed.value(s));
        return;
    }

    NodeImageKey.clear();
    int index = -1;
    if (isNumeric(s))
        index = s.toInt();
    else if (!path.isEmpty() && fs::exists(path))
        index = platform::iconIndexForPath(path);
    // Hidden icons get their own key; for example, index 12 gives "i12" when shown and "i12h" when
    // hidden, so both forms can be cached side by side.
    if (index >= 0)
        NodeImageKey = QStringLiteral("i%1%2").arg(index).arg(Hidden == -1 ? QStringLiteral("h") : QString());
    // An image already made for this key is reused instead of being fetched again.
    if (!NodeImageKey.isEmpty() && ImageList1.contains(NodeImageKey)) {
        Tree.SetImage(node, NodeImageKey);
        return;
    }
    if (!NodeImageKey.isEmpty()) {
        // Fetched once and cached under its key; a hidden button gets the blended copy.
        const QPixmap icon = platform::systemImage(index, 16);
        if (!icon.isNull()) {
            ImageList1.insert(NodeImageKey, Hidden == -1 ? blended(icon) : icon);
            Tree.SetImage(node, NodeImageKey);
            return;
        }
    }
    // The fallback, drawn once per window.
    NodeImageKey = QStringLiteral("qmark");
    if (!ImageList1.contains(NodeImageKey)) {
        // The mark comes from the icon file in IconsDir if it exists and yields an image;
        // otherwise a "?" is drawn on a transparent square.
        const QString mark = fs::resolve(g.IconsDir, QStringLiteral("W95MBX02.ICO"));
        QPixmap icon =
            fs::exists(mark) ? platform::systemImage(platform::iconIndexForPath(mark), 16) : QPixmap();
        if (icon.isNull()) {
            icon = QPixmap(16, 16);
            icon.fill(Qt::transparent);
            QPainter p(&icon);
            p.drawText(icon.rect(), Qt::AlignCenter, QStringLiteral("?"));
        }
        ImageList1.insert(NodeImageKey, icon);
    }
    Tree.SetImage(node, NodeImageKey);
}

// Skipped while PickerShown is 1. The Tag works as a "not yet done" flag: the work runs on the
// first expansion and the Tag is then cleared.
void frmCust::TreeView1_Expand(Node *node) {
    if (PickerShown == 1)
        return;
    skipOnError([&] {
        if (node->Tag.trimmed().isEmpty())
            return;
        if (!node->Children.empty()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            for (const auto &child : node->Children) {
                if (child->Key.isEmpty())
                    continue; // a placeholder keeps "unknown"
                CurNode = child.get();
                const kvcust::clsFile file = nodeFile(child->Key);
                QString spec = file.FileName;
                SetNodeIcon(
                    spec, child->Key,
                    file.FileExe.trimmed().compare(QStringLiteral("/h"), Qt::CaseInsensitive) == 0 ? -1 : 0);
            }
            if (node->Key.compare(QStringLiteral("QM"), Qt::CaseInsensitive) == 0) {
                platform::DoEvents();
                // The (file, key) pairs are copied out first; LoadMenuItems then changes the tree
                // under each button while they are loaded.
                std::vector<std::pair<QString, QString>> buttons;
                for (const auto &child : node->Children)
                    buttons.emplace_back(child->Tag, child->Key);
                for (const auto &[file, key] : buttons)
                    LoadMenuItems(file, key);
            }
            QApplication::restoreOverrideCursor();
        }
        node->Tag.clear();
    });
    CurNode = node;
    // Arms the one-second timer, which reselects the saved position and clears the picker and drag
    // flags when it fires.
    StartGuard();
    NodeDragActive = 0;
}

void frmCust::StartGuard() {
    Timer1.setInterval(1000);
    Timer1.setEnabled(true);
    // Reset at each start, so presses before this expansion are not counted.
    TreePressSinceGuard = false;
}

void frmCust::Timer1_Timer() {
    if (Timer1.Tag.compare(QStringLiteral("MSG"), Qt::CaseInsensitive) == 0) {
        // The tag is cleared first, so each "MSG" request shows its message once.
        Timer1.Tag.clear();
        // A tick never shows a box itself: the message follows from the loop.
        QTimer::singleShot(0, this, [] {
            platform::ui().msgBox(
                QStringLiteral("You have to select an item other Korvane main icons before dragging "
                               "files onto the Customize window."),
                platform::mb::Information);
        });
    }
    // Reselects the node at the position saved by the last toolbar command. The timer then stops,
    // so each StartGuard gives one tick.
    skipOnError([&] { SelectNode(Tree.At(SelIndex)); });
    Timer1.setEnabled(false);
    PickerShown = 0;
    NodeDragActive = 0;
}

frmCust::Node *frmCust::SelectedItem() const { return Tree.nodeFor(TreeView1->currentIndex()); }

void frmCust::SelectNode(Node *node) {
    if (!node)
        return;
    const QModelIndex index = Tree.indexFor(node);
    TreeView1->setCurrentIndex(index);
    TreeView1->scrollTo(index);
}

bool frmCust::TreeView1_AfterLabelEdit(Node *node, const QString &newText) {
    // Separators, the two roots and unreadable nodes refuse the edit by returning false. An
    // accepted title is copied into txtTitle.
    if (kv::isSeparator(nodeFile(node->Key).FileName) || isRoot(node) || node->Unreadable)
        return false;
    txtTitle->setText(newText);
    // A changed title is a change to save: closing must ask about it.
    if (newText != node->Text)
        Dirty = 1;
    return true;
}

bool frmCust::TreeView1_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Only Shift, Control and Alt are kept, so other modifiers neither set ModifierDown nor spoil
    // the exact matches below.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    ModifierDown = mods ? 1 : 0;
    bool taken = false;
    Node *sel = SelectedItem();
    if (key == Qt::Key_Delete) {
        if (!sel || isRoot(sel))
            platform::ui().msgBox(QStringLiteral("Korvane icon cannot be deleted."),
                                  platform::mb::Information);
        else
            mnuPopupRemove_Click();
        taken = true;
    }
    // The match is exact: Ctrl+Shift+Z, for example, runs no command.
    if (mods == Qt::ControlModifier) {
        static const QHash<int, void (frmCust::*)()> commands = {
            {Qt::Key_B, &frmCust::mnuPopupAddButton_Click},   {Qt::Key_Z, &frmCust::UndoDelete},
            {Qt::Key_M, &frmCust::mnuPopupAddMenuItem_Click}, {Qt::Key_X, &frmCust::mnuPopupCut_Click},
            {Qt::Key_C, &frmCust::mnuPopupCopy_Click},        {Qt::Key_V, &frmCust::mnuPopupPaste_Click},
        };
        if (commands.contains(key)) {
            (this->*commands.value(key))();
            taken = true;
        }
    }
    // Read again, since a Ctrl command above may have changed the selection.
    sel = SelectedItem();
    if (sel && !isRoot(sel) &&
        ((key == Qt::Key_Insert && mods == Qt::ShiftModifier) ||
         (key == Qt::Key_S && mods == Qt::ControlModifier))) {
        mnuPopupSeparator_Click();
        taken = true;
    }
    // Return and Enter are reported as handled without running any command.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        taken = true;
    // Runs after every key, handled or not, so the properties shown follow the selection.
    ShowNodeProperties();
    return taken;
}

void frmCust::TreeView1_MouseUp(int button) {
    if (PickerShown == 1 || GuardHoldsRelease())
        return;
    // The popup's enabled and checked states are refreshed on every release, even when no menu is
    // shown; only button 2 opens it.
    SetPopupMenuState();
    if (button != 2)
        return;
    QList<platform::PopupItem> items;
    QStringList names;
    // Hidden entries are left out, and names is filled in step with items, so the chosen index
    // maps back to the entry's name.
    for (const PopupEntry &entry : mnuPopup) {
        if (!entry.Visible)
            continue;
        items << platform::PopupItem{entry.Caption, entry.Enabled, entry.Checked, entry.SubMenu, entry.Depth};
        names << entry.Name;
    }
    const int chosen = platform::ui().popupMenu(items, QCursor::pos());
    // A cancelled choice (negative), an index out of range or a disabled entry runs nothing.
    if (chosen < 0 || chosen >= names.size() || !items[chosen].enabled)
        return;
    const QString name = names[chosen];
    static const QHash<QString, void (frmCust::*)()> handlers = {
        {QStringLiteral("mnuPopupAddButton"), &frmCust::mnuPopupAddButton_Click},
        {QStringLiteral("mnuPopupInsertButton"), &frmCust::mnuPopupInsertButton_Click},
        {QStringLiteral("mnuPopupHideButton"), &frmCust::mnuPopupHideButton_Click},
        {QStringLiteral("mnuPopupAddMenuItem"), &frmCust::mnuPopupAddMenuItem_Click},
        {QStringLiteral("mnuPopupInsertMenuItem"), &frmCust::mnuPopupInsertMenuItem_Click},
        {QStringLiteral("mnuPopupSeparator"), &frmCust::mnuPopupSeparator_Click},
        {QStringLiteral("mnuPopupCut"), &frmCust::mnuPopupCut_Click},
        {QStringLiteral("mnuPopupCopy"), &frmCust::mnuPopupCopy_Click},
        {QStringLiteral("mnuPopupPaste"), &frmCust::mnuPopupPaste_Click},
        {QStringLiteral("mnuPopupRemove"), &frmCust::mnuPopupRemove_Click},
        {QStringLiteral("mnuPopupUndo"), &frmCust::mnuPopupUndo_Click},
        {QStringLiteral("mnuPopupSort"), &frmCust::mnuPopupSort_Click},
        {QStringLiteral("mnuPopupRename"), &frmCust::mnuPopupRename_Click},
    };
    if (handlers.contains(name)) {
        (this->*handlers.value(name))();
        return;
    }
    // Each module has a title, an icon spec that SetNodeIcon resolves under IconsDir through its
    // "\icons\" prefix, and a third value that InsertModule receives.
    static const QHash<QString, std::array<QString, 3>> modules = {
        {QStringLiteral("mnuNetSearch"),
         {QStringLiteral("Net Search"), QStringLiteral("\\icons\\netsrch.ico"), QStringLiteral("NetSearch")}},
        {QStringLiteral("mnuFileFind"),
         {QStringLiteral("Find Files"), QStringLiteral("\\icons\\filefind.ico"), QStringLiteral("FileFind")}},
        {QStringLiteral("mnuFindComputer"),
         {QStringLiteral("Find Computer"), QStringLiteral("\\icons\\comp02.ico"),
          QStringLiteral("FindComputer")}},
        {QStringLiteral("mnuDesktopItems"),
         {QStringLiteral("Desktop Items"), QStringLiteral("\\icons\\desktop.ico"),
          QStringLiteral("CSIDL_DESKTOP")}},
        {QStringLiteral("mnuControlPanel"),
         {QStringLiteral("Settings"), QStringLiteral("\\icons\\ctrpanel.ico"),
          QStringLiteral("CSIDL_CONTROLS")}},
        {QStringLiteral("mnuPrinters"),
         {QStringLiteral("Printers Folder"), QStringLiteral("\\icons\\print01.ico"),
          QStringLiteral("CSIDL_PRINTERS")}},
        {QStringLiteral("mnuRunDialog"),
         {QStringLiteral("Run"), QStringLiteral("\\icons\\app02.ico"), QStringLiteral("RunDialog")}},
    };
    if (modules.contains(name)) {
        const auto &m = modules.value(name);
        InsertModule(m[0], m[1], m[2]);
    }
}
