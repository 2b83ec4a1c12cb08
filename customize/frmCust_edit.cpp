// The tree's commands: the pop-up menu's rules, adding, inserting, cutting,
// copying, pasting and deleting entries, undoing a delete, moving entries.
#include "customize/frmCust.h"

#include "app/AppPaths.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>

using platform::skipOnError;
using Relation = kvcust::CustTreeModel::Relation;
using Model = kvcust::CustTreeModel;

namespace {
// Case-insensitive prefix test. Because "QM2" also starts with "QM", a prefix test on "QM" matches
// both roots.
bool keyStarts(const QString &key, const QString &prefix) {
    return key.startsWith(prefix, Qt::CaseInsensitive);
}
// Whole-key, case-insensitive equality, for places where a prefix test on "QM" would also catch
// "QM2".
bool isKey(const QString &key, const QString &other) { return key.compare(other, Qt::CaseInsensitive) == 0; }
} // namespace

// ---- kinds and keys --------------------------------------------------------

QString frmCust::nextButtonKey() { return QStringLiteral("B%1").arg(++ButtonKeyCount); }
// The counter is raised before use, so it always holds the last number handed out; a count of 4
// yields "M5" and leaves 5.
QString frmCust::nextItemKey() { return QStringLiteral("M%1").arg(++ItemKeyCount); }

// Any key starting "QM" counts, so both "QM" and "QM2" are roots.
bool frmCust::isRoot(const Node *node) const { return node && keyStarts(node->Key, QStringLiteral("QM")); }
// Only menu buttons get "B" keys; a single button is made with an "M" key, so this test is false
// for it.
bool frmCust::isMenuButton(const Node *node) const {
    return node && keyStarts(node->Key, QStringLiteral("B"));
}
// A single button is recognised by its parent, "QM2", since its "M" key looks like a menu item's.
bool frmCust::isSingleButton(const Node *node) const {
    return node && node->Parent && isKey(node->Parent->Key, QStringLiteral("QM2"));
}

// Finds the button whose menu would grow: Last and First put the new entry under relative, Next
// and Previous beside it. For item M3 under B1 with Next this gives B1; for B1 with Last, B1; for
// B1 with Next, QM, which is not a button, so null and no limit applies.
frmCust::Node *frmCust::menuJoinedBy(Node *relative, Relation relation) const {
    if (!relative)
        return nullptr;
    const bool asChild = relation == Relation::Last || relation == Relation::First;
    Node *parent = asChild ? relative : relative->Parent;
    return isMenuButton(parent) ? parent : nullptr;
}

// Returns the box text refusing the entries being added, or empty when they fit. A null button
// means no menu is involved and nothing is refused.
QString frmCust::menuRefusal(const Node *button, qsizetype adding) const {
    if (!button)
        return {};
    // The button's own record comes first in its file, then one per item.
    const int room = Korvane2::MenuRoom(1 + qsizetype(button->Children.size()));
    // adding equal to room still fits; only more than room is refused.
    return adding <= room ? QString() : Korvane2::FullMenuText(button->Text.trimmed(), room);
}

// Same test as menuRefusal, but the refusal is shown to the user before false is returned.
bool frmCust::menuTakes(const Node *button, qsizetype adding) {
    const QString refusal = menuRefusal(button, adding);
    if (refusal.isEmpty())
        return true;
    platform::ui().msgBox(refusal, platform::mb::OKOnly | platform::mb::Exclamation);
    return false;
}

// A file drop fills sel with the first path and inserts the rest beside it, so only files - 1 new
// entries join sel's menu. None or one path is never checked; beside a menu button the relation
// leads to QM, so no limit applies.
bool frmCust::takesFiles(Node *sel, qsizetype files) {
    return files < 2 || menuTakes(menuJoinedBy(sel, Relation::Next), files - 1);
}

// Answers in advance what TreeView1_OLEDragDrop will do, using the silent menuRefusal instead of
// menuTakes, so the drag source hears a refusal that the later handler would make with a box or a
// beep.
bool frmCust::dropTaken(const QStringList &paths, const QString &text) const {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel) || sel->Unreadable)
        return false;
    const QString address = WebAddressOf(text);
    if (!dropTooLong(sel, paths, address).isEmpty())
        return false;
    // Counts the same files - 1 entries as takesFiles.
    if (!paths.isEmpty())
        return paths.size() < 2 || menuRefusal(menuJoinedBy(sel, Relation::Next), paths.size() - 1).isEmpty();
    // With no paths, only a web address can be taken.
    return !address.isEmpty();
}

// The key is drawn before Add, so the counter advances even when Add makes no node; the file
// record is stored only for a node that was made.
frmCust::Node *frmCust::newNode(Node *relative, Relation relation, bool buttonKey, const QString &text,
                                const QString &image, const kvcust::clsFile &file) {
    const QString key = buttonKey ? nextButtonKey() : nextItemKey();
    Node *node = Tree.Add(relative, relation, key, text, image);
    if (node)
        setNodeFile(key, file);
    return node;
}

// Selects node and fills the three boxes from it and its file record; a separator shows an empty
// icon box.
void frmCust::commonEnding(Node *node, bool showProperties) {
    SelectNode(node);
    TreeView1->setFocus();
    txtTitle->setText(node->Text);
    const kvcust::clsFile file = nodeFile(node->Key);
    // A separator's stored icon spec is not shown.
    txtFile->setText(kv::isSeparator(file.FileName) ? QString() : kv::shownIconSpec(file.FileName));
    txtCommand->setText(file.FileExe);
    // Kept in step with the selection for the handlers that read SelIndex.
    SelIndex = Tree.IndexOf(node);
    if (showProperties)
        ShowNodeProperties();
}

// ---- the pop-up menu's rules ------------------------------------------------

void frmCust::SetPopupMenuState() {
    Node *node = SelectedItem();
    SelIndex = Tree.IndexOf(node);
    // Names that popupEntry does not find are skipped.
    auto set = [&](std::initializer_list<const char *> names, bool on) {
        for (const char *name : names)
            if (PopupEntry *entry = popupEntry(QString::fromLatin1(name)))
                entry->Enabled = on;
    };
    // The module entries, switched as one group below.
    const std::initializer_list<const char *> modules = {"mnuNetSearch",    "mnuFileFind",
                                                         "mnuFindComputer", "mnuDesktopItems",
                                                         "mnuControlPanel", "mnuPrinters"};
    set({"mnuPopupUndo"}, !UndoList.isEmpty());
    // Cleared before the branches; only the menu-button branch sets it again.
    popupEntry(QStringLiteral("mnuPopupHideButton"))->Checked = false;
    // With no selection an empty record stands in, so the separator test below is false.
    const kvcust::clsFile file = node ? nodeFile(node->Key) : kvcust::clsFile{};
    // With nothing selected every test counts as met: the menu reads as
    // for "Single Buttons".
    if (!node || isRoot(node)) {
        set({"mnuPopupAddButton"}, true);
        set({"mnuPopupInsertButton", "mnuPopupHideButton", "mnuPopupAddMenuItem", "mnuPopupInsertMenuItem",
             "mnuPopupSeparator", "mnuPopupCut", "mnuPopupCopy", "mnuPopupRemove", "mnuPopupRename"},
            false);
        set(modules, false);
        // With nothing selected or "QM2" selected, the three search modules stay available.
        if (!node || isKey(node->Key, QStringLiteral("QM2")))
            set({"mnuNetSearch", "mnuFileFind", "mnuFindComputer"}, true);
    } else {
        if (isMenuButton(node)) {
            set({"mnuPopupAddButton", "mnuPopupInsertButton", "mnuPopupHideButton", "mnuPopupAddMenuItem",
                 "mnuPopupSeparator", "mnuPopupRemove", "mnuPopupRename"},
                true);
            set(modules, true);
            set({"mnuPopupInsertMenuItem", "mnuPopupCut", "mnuPopupCopy"}, false);
            // Checked when the command, trimmed, is "/h" in any case, the same test
            // mnuPopupHideButton_Click uses to toggle it.
            popupEntry(QStringLiteral("mnuPopupHideButton"))->Checked =
                isKey(file.FileExe.trimmed(), QStringLiteral("/h"));
        } else {
            set({"mnuPopupAddButton", "mnuPopupAddMenuItem", "mnuPopupInsertMenuItem", "mnuPopupSeparator",
                 "mnuPopupCut", "mnuPopupCopy", "mnuPopupRemove", "mnuPopupRename"},
                true);
            set(modules, true);
            set({"mnuPopupInsertButton", "mnuPopupHideButton"}, false);
        }
        // Separators cannot be renamed or hidden.
        if (kv::isSeparator(file.FileName))
            set({"mnuPopupRename", "mnuPopupHideButton"}, false);
        // Applied after the separator rule, so for a single button these choices win: Rename comes
        // back on even for a separator.
        if (isSingleButton(node)) {
            set({"mnuPopupAddMenuItem", "mnuPopupInsertMenuItem", "mnuDesktopItems", "mnuControlPanel",
                 "mnuPrinters"},
                false);
            set({"mnuPopupAddButton", "mnuPopupInsertButton", "mnuPopupRemove", "mnuPopupRename",
                 "mnuPopupCut", "mnuPopupCopy"},
                true);
        }
    }
    set({"mnuPopupPaste"}, !(node && isKey(node->Key, QStringLiteral("QM"))) && node);
    set({"mnuPopupSort"}, !node || node->Children.size() > 1);
    // With an empty tree clipboard, Paste is off whatever the selection.
    if (TreeClipTitle.isEmpty() && TreeClipFileName.isEmpty() && TreeClipFileExe.isEmpty())
        set({"mnuPopupPaste"}, false);
}

// ---- the panel shows the selection ------------------------------------------

void frmCust::setPanelEnabled(bool enabled) {
    // The two select boxes, every browse and pick button, OK and the three text boxes switch
    // together.
    for (QWidget *w : std::initializer_list<QWidget *>{
             chkSelect[0], chkSelect[1], cmdBrowseFiles, cmdBrowseFolders, cmdAllFiles, cmdLibrary,
             cmdSelectFile, cmdSelectFolder, cmdOK, txtTitle, txtFile, txtCommand})
        w->setEnabled(enabled);
}

// A box already holding the text is left untouched rather than set again.
void frmCust::SetBoxText(QLineEdit *box, const QString &text) {
    if (box->text() != text)
        box->setText(text);
}

void frmCust::ShowNodeProperties() {
    // While a picker is shown the tree is brought back to SelIndex; otherwise SelIndex follows the
    // tree.
    skipOnError([&] {
        if (PickerShown != 0)
            SelectNode(Tree.At(SelIndex));
        else
            SelIndex = Tree.IndexOf(SelectedItem());
    });
    Node *node = SelectedItem();
    if (!node)
        return;
    const kvcust::clsFile file = nodeFile(node->Key);
    SetBoxText(txtTitle, node->Text);
    SetBoxText(txtFile, kv::shownIconSpec(file.FileName));
    SetBoxText(txtCommand, file.FileExe);
    // A root's boxes are filled first and then cleared, so a root always shows empty, disabled
    // boxes.
    if (isRoot(node)) {
        txtTitle->clear();
        txtFile->clear();
        txtCommand->clear();
        setPanelEnabled(false);
        return;
    }
    // An unreadable entry is shown but cannot be edited.
    setPanelEnabled(!node->Unreadable);
    if (kv::isSeparator(file.FileName)) {
        txtFile->clear();
        txtCommand->clear();
    }
}

// ---- adding and inserting ---------------------------------------------------

// A new button is selected; one that opens a menu gets its first item at once.
void frmCust::finishNewButton(Node *node, bool single) {
    // Runs for both adding and inserting a button.
    Dirty = 1;
    SelectNode(node);
    SelIndex = Tree.IndexOf(node);
    // A menu button gets a default item at once; that call selects the item, so the button is
    // selected again just after.
    if (!single)
        mnuPopupAddMenuItem_Click();
    commonEnding(node, true);
}

void frmCust::mnuPopupAddButton_Click() {
    Node *sel = SelectedItem();
    Node *qm = Tree.Find(QStringLiteral("QM"));
    Node *qm2 = Tree.Find(QStringLiteral("QM2"));
    // Single when QM2 or a single button is selected; any other selection, or none, adds a menu
    // button at the end of QM. Only a menu button gets a "B" key.
    const bool single = sel && (isKey(sel->Key, QStringLiteral("QM2")) || isSingleButton(sel));
    Node *node = newNode(single ? qm2 : qm, Relation::Last, !single, QStringLiteral("New Button"),
                         QStringLiteral("button"), {QStringLiteral("Button"), QString()});
    if (!node)
        return;
    finishNewButton(node, single);
}

void frmCust::mnuPopupAddMenuItem_Click() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel) || isSingleButton(sel)) {
        platform::ui().beep();
        return;
    }
    // A menu item's parent is its menu button, so the new item always lands at the end of that
    // menu.
    Node *target = isMenuButton(sel) ? sel : sel->Parent;
    if (target->Unreadable) {
        platform::ui().beep();
        return;
    }
    // One new item must fit in the button's menu.
    if (!menuTakes(target, 1))
        return;
    Node *node = newNode(target, Relation::Last, false, QStringLiteral("New Menu Item"),
                         QStringLiteral("new"), {QStringLiteral("New"), QString()});
    Dirty = 1;
    commonEnding(node, false);
}

void frmCust::mnuPopupInsertButton_Click() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel))
        return;
    SelIndex = Tree.IndexOf(sel);
    const bool single = isSingleButton(sel);
    // Drops set InsertAfter to 1 so their files follow the selection in their sorted order;
    // otherwise the new entry goes before it.
    const Relation relation = InsertAfter == 1 ? Relation::Next : Relation::Previous;
    // Beside a menu button the relation leads to QM, so only inserts within a menu are counted.
    if (!menuTakes(menuJoinedBy(sel, relation), 1))
        return;
    Node *node = newNode(sel, relation, !single, QStringLiteral("New Button"), QStringLiteral("button"),
                         {QStringLiteral("Button"), QString()});
    finishNewButton(node, single);
}

void frmCust::mnuPopupInsertMenuItem_Click() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel))
        return;
    SelIndex = Tree.IndexOf(sel);
    const Relation relation = InsertAfter == 1 ? Relation::Next : Relation::Previous;
    if (!menuTakes(menuJoinedBy(sel, relation), 1))
        return;
    Node *node = newNode(sel, relation, false, QStringLiteral("New Menu Item"), QStringLiteral("new"),
                         {QStringLiteral("New"), QString()});
    Dirty = 1;
    commonEnding(node, true);
}

void frmCust::mnuPopupSeparator_Click() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel)) {
        platform::ui().beep();
        return;
    }
    // The separator always goes before the selection, so its menu is counted with Previous.
    if (!menuTakes(menuJoinedBy(sel, Relation::Previous), 1))
        return;
    // Beside a menu button it takes a "B" key, standing among the buttons.
    Node *node = newNode(sel, Relation::Previous, isMenuButton(sel), QStringLiteral("Separator"),
                         QStringLiteral("sep"), {QStringLiteral("MenuLineSeparator"), QString()});
    Dirty = 1;
    commonEnding(node, false);
}

void frmCust::InsertModule(const QString &title, const QString &iconSpec, const QString &command) {
    Node *sel = SelectedItem();
    if (!sel) {
        // The place of the new entry cannot be read without a selection:
        // the error is told, alone, and nothing changes.
        platform::ui().msgBox(platform::errorDescription(platform::err::ObjectVariableNotSet),
                              platform::mb::OKOnly);
        return;
    }
    // Adding under QM makes a menu button with its default item; that item is removed so the
    // module becomes the button's only content.
    if (isKey(sel->Key, QStringLiteral("QM"))) {
        // A new menu button without its default item.
        mnuPopupAddButton_Click();
        Node *button = SelectedItem();
        if (Node *item = Model::FirstChild(button)) {
            removeNodeFile(item->Key);
            Tree.Remove(item);
        }
    } else if (isKey(sel->Key, QStringLiteral("QM2"))) {
        // Under QM2 the module becomes a new single button.
        mnuPopupAddButton_Click();
    } else if (isSingleButton(sel)) {
        mnuPopupInsertButton_Click();
    } else if (isMenuButton(sel)) {
        mnuPopupAddMenuItem_Click();
    } else {
        mnuPopupInsertMenuItem_Click();
    }
    // A command that made no entry (a full menu, an unreadable one) leaves
    // the selection where it was: the module must not replace that entry.
    if (SelectedItem() == sel)
        return;
    // The boxes are filled only once the new entry is selected, then cmdOK_Click is called.
    txtTitle->setText(title);
    txtFile->setText(kv::shownIconSpec(iconSpec));
    txtCommand->setText(command);
    cmdOK_Click();
}

// ---- the tree's clipboard and delete ------------------------------------------

// Copy and Cut take a readable node other than a root or a menu button;
// anything else beeps.
frmCust::Node *frmCust::ClipSource() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel) || isMenuButton(sel) || sel->Unreadable) {
        platform::ui().beep();
        return nullptr;
    }
    return sel;
}

// Keeps copies of the text and file record, not the node; Paste builds a new node from them.
void frmCust::KeepInTreeClip(const Node *sel) {
    const kvcust::clsFile file = nodeFile(sel->Key);
    TreeClipTitle = sel->Text;
    TreeClipFileName = file.FileName;
    TreeClipFileExe = file.FileExe;
}

void frmCust::mnuPopupCopy_Click() {
    Node *sel = ClipSource();
    if (!sel)
        return;
    SelIndex = Tree.IndexOf(sel);
    KeepInTreeClip(sel);
    ShowNodeProperties();
}

void frmCust::mnuPopupCut_Click() {
    Node *sel = ClipSource();
    if (!sel)
        return;
    // Cut keeps nothing for Undo; only the clip fields hold the entry.
    Dirty = 1;
    SelIndex = Tree.IndexOf(sel);
    // The selection goes to the entry before the cut one, or to its
    // parent when it was the first.
    Node *before = Model::PreviousSibling(sel);
    // A first child falls back to its parent; a root is never cut, so there is always a parent.
    if (!before)
        before = sel->Parent;
    KeepInTreeClip(sel);
    // The file record is keyed by node key, so it is dropped before the node goes.
    removeNodeFile(sel->Key);
    Tree.Remove(sel);
    if (before)
        commonEnding(before, true);
}

void frmCust::mnuPopupPaste_Click() {
    Node *sel = SelectedItem();
    // Refused on no selection, on QM, on an empty clip (all three fields blank after trimming), or
    // on an unreadable entry.
    if (!sel || isKey(sel->Key, QStringLiteral("QM")) ||
        (TreeClipTitle.trimmed().isEmpty() && TreeClipFileName.trimmed().isEmpty() &&
         TreeClipFileExe.trimmed().isEmpty()) ||
        sel->Unreadable) {
        platform::ui().beep();
        return;
    }
    // Onto a menu button or QM2 the entry is appended as the last child; anywhere else it goes
    // before the selection.
    const bool asChild = isMenuButton(sel) || isKey(sel->Key, QStringLiteral("QM2"));
    const Relation relation = asChild ? Relation::Last : Relation::Previous;
    if (!menuTakes(menuJoinedBy(sel, relation), 1))
        return;
    // Always an "M" key: pasted under QM2 it becomes a single button, under a menu button an item.
    Node *node = newNode(sel, relation, false, TreeClipTitle, QStringLiteral("unknown"),
                         {TreeClipFileName, TreeClipFileExe});
    if (!node)
        return;
    CurNode = node;
    QString spec = TreeClipFileName;
    SetNodeIcon(spec, node->Key, 0);
    Dirty = 1;
    // The pasted entry is selected, shown in the tree and in the boxes.
    commonEnding(node, true);
}

void frmCust::mnuPopupRemove_Click() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel)) {
        platform::ui().beep();
        return;
    }
    // Only a menu button with more than one child asks first; a button with one item or none goes
    // at once.
    if (isMenuButton(sel) && sel->Children.size() > 1 &&
        platform::ui().msgBox(
            QStringLiteral("You have selected to delete the entire menu.\r\nDo you want to continue ?"),
            platform::mb::YesNo | platform::mb::Critical) != platform::mb::Yes)
        return;
    Dirty = 1;
    // Must run before removal, since it reads the selection, its neighbours and file records; it
    // replaces any earlier undo, so only the last delete can be undone.
    SaveUndo();
    // The same fall-back as Cut: previous sibling, else parent.
    Node *next = Model::PreviousSibling(sel);
    if (!next)
        next = sel->Parent;
    removeNodeFile(sel->Key);
    Tree.Remove(sel);
    SelectNode(next);
    ShowNodeProperties();
}

void frmCust::mnuPopupUndo_Click() {
    UndoDelete();
    ShowNodeProperties();
}

void frmCust::mnuPopupHideButton_Click() {
    // Toggles between "/h" and an empty command; any other command becomes "/h".
    if (isKey(txtCommand->text().trimmed(), QStringLiteral("/h")))
        txtCommand->clear();
    else
        txtCommand->setText(QStringLiteral("/h"));
    cmdOK_Click();
}

void frmCust::mnuPopupSort_Click() {
    Node *sel = SelectedItem();
    // Fewer than two children leaves nothing to sort.
    if (!sel || sel->Children.size() < 2)
        return;
    // No is the default answer: a sort cannot be undone.
    if (platform::ui().msgBox(QStringLiteral("Note that once you sort a node, you cannot undo sorting.\r\n"
                                             "Continue sorting this node?"),
                              platform::mb::YesNo | platform::mb::Question | platform::mb::DefaultButton2) !=
        platform::mb::Yes)
        return;
    // Re-created in order of their texts, each keeping its key.
    struct Entry {
        // The copy is two levels deep: each child with its tag and readability, and its children
        // by key, text and image only.
        QString key, text, image, tag;
        bool unreadable;
        std::vector<std::tuple<QString, QString, QString>> children;
    };
    std::vector<Entry> entries;
    for (const auto &child : sel->Children) {
        Entry e{child->Key, child->Text, child->Image, child->Tag, child->Unreadable, {}};
        for (const auto &grand : child->Children)
            e.children.emplace_back(grand->Key, grand->Text, grand->Image);
        entries.push_back(std::move(e));
    }
    // Case-folded, locale-aware and stable, so equal texts keep their order: "beta", "Alpha",
    // "alpha" becomes "Alpha", "alpha", "beta".
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return QString::localeAwareCompare(a.text.toLower(), b.text.toLower()) < 0;
    });
    // All children go first, then come back with their old keys; file records are keyed, so they
    // need no change.
    while (!sel->Children.empty())
        Tree.Remove(sel->Children.front().get());
    for (const Entry &e : entries) {
        Node *node = Tree.Add(sel, Relation::Last, e.key, e.text, e.image);
        node->Tag = e.tag;
        node->Unreadable = e.unreadable;
        for (const auto &[key, text, image] : e.children)
            Tree.Add(node, Relation::Last, key, text, image);
    }
    Dirty = 1;
}

void frmCust::mnuPopupRename_Click() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel))
        return;
    TreeView1->edit(Tree.indexFor(sel));
}

// ---- undo ---------------------------------------------------------------------

void frmCust::SaveUndo() {
    // Cleared first, so a selection that cannot be saved leaves nothing to undo.
    UndoList.clear();
    UndoPrevKey.clear();
    UndoParentKey.clear();
    UndoHomeKey.clear();
    UndoUnreadableFile.clear();
    Node *sel = SelectedItem();
    if (!sel || !sel->Parent)
        return;
    // The unreadable entry's file is kept so Undo can restore it as unreadable.
    if (sel->Unreadable)
        UndoUnreadableFile = UnreadableFiles.value(sel->Key);
    SelIndex = Tree.IndexOf(sel);
    // The home key is the fall-back when both the neighbour and the first place are gone.
    UndoHomeKey = sel->Parent->Key;
    // Exactly one of UndoParentKey and UndoPrevKey is set: the parent for a first child, otherwise
    // the previous sibling.
    if (Model::FirstSibling(sel) == sel)
        UndoParentKey = sel->Parent->Key;
    else
        UndoPrevKey = Model::PreviousSibling(sel)->Key;
    auto copy = [&](Node *n) {
        const kvcust::clsFile file = nodeFile(n->Key);
        // The first element is the deleted entry itself; the rest are its children, in order.
        UndoList.append({n->Key, {n->Text, file.FileName, file.FileExe}});
    };
    copy(sel);
    // Keyless children are not saved and do not come back.
    for (const auto &child : sel->Children)
        if (!child->Key.isEmpty())
            copy(child.get());
}

void frmCust::UndoDelete() {
    if (UndoList.isEmpty()) {
        platform::ui().beep();
        return;
    }
    // Where the entry goes: after its old neighbour, or first under its
    // old parent. When that place is gone (moved, cut or deleted since),
    // the entry goes to the end of its old parent, or for a menu item whose
    // button is gone, to the end of the first menu; the user is told.
    Node *prev = UndoPrevKey.isEmpty() ? nullptr : Tree.Find(UndoPrevKey);
    Node *parent = UndoParentKey.isEmpty() ? nullptr : Tree.Find(UndoParentKey);
    Node *home = Tree.Find(UndoHomeKey);
    // A button deleted from QM comes back with a "B" key; anything else, including a single
    // button, with an "M" key.
    const bool amongButtons = isKey(UndoHomeKey, QStringLiteral("QM"));
    bool moved = false;
    Node *anchor = nullptr;
    Relation relation = Relation::Last;
    if (prev) {
        anchor = prev;
        relation = Relation::Next;
    } else if (parent) {
        // An empty old parent takes the entry as its last child; otherwise it goes before the
        // first child, which makes it first.
        anchor = parent->Children.empty() ? parent : Model::FirstChild(parent);
        relation = parent->Children.empty() ? Relation::Last : Relation::Previous;
    } else if (home) {
        // Last under the old parent, with the user told.
        anchor = home;
        moved = true;
    } else {
        Node *qm = Tree.Find(QStringLiteral("QM"));
        // With its button gone, an item goes last under the first menu button; with no buttons
        // there is no anchor.
        anchor = qm ? Model::FirstChild(qm) : nullptr;
        moved = true;
    }
    if (!anchor) {
        platform::ui().msgBox(QStringLiteral("The deleted entry has no place to go back to."),
                              platform::mb::OKOnly | platform::mb::Information);
        return;
    }
    // An item going back into a menu takes a place in it like a new one;
    // the deletion stays remembered, to be undone once there is room.
    if (!menuTakes(menuJoinedBy(anchor, relation), 1))
        return;
    const auto &first = UndoList.first().second;
    Node *restored = newNode(anchor, relation, amongButtons, first.FileTitle, QStringLiteral("unknown"),
                             {first.FileName, first.FileExe});
    for (int i = 1; i < UndoList.size(); ++i) {
        const auto &entry = UndoList[i].second;
        newNode(restored, Relation::Last, false, entry.FileTitle, QStringLiteral("unknown"),
                {entry.FileName, entry.FileExe});
    }
    // Only an entry with children is tagged: with its file name, or "restored" when that is empty.
    if (UndoList.size() > 1)
        restored->Tag = first.FileName.isEmpty() ? QStringLiteral("restored") : first.FileName;
    if (!UndoUnreadableFile.isEmpty()) {
        // Back as the same unreadable entry, standing for its file again.
        restored->Unreadable = true;
        UnreadableFiles.insert(restored->Key, UndoUnreadableFile);
    }
    CurNode = restored;
    QString spec = first.FileName;
    SetNodeIcon(spec, restored->Key, 0);
    SelectNode(restored);
    Dirty = 1;
    // Cleared only after a restore, so each deletion can be undone once.
    UndoList.clear();
    if (moved)
        platform::ui().msgBox(
            QStringLiteral("The deleted entry could not go back to its old place, which has "
                           "changed since. It was put back at the end of its menu."),
            platform::mb::OKOnly | platform::mb::Information);
}

// ---- moves ---------------------------------------------------------------------

void frmCust::MoveUp() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel) || Model::FirstSibling(sel) == sel || sel->Unreadable) {
        platform::ui().beep();
        return;
    }
    CurNode = sel;
    // The previous sibling becomes the target, and the move with 0 puts the entry before it.
    SelIndex = Tree.IndexOf(Model::PreviousSibling(sel));
    if (keyStarts(sel->Key, QStringLiteral("M")))
        MoveItemNode(0);
    else if (keyStarts(sel->Key, QStringLiteral("B")))
        MoveButtonNode(0);
}

void frmCust::MoveDown() {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel) || Model::LastSibling(sel) == sel || sel->Unreadable) {
        platform::ui().beep();
        return;
    }
    CurNode = sel;
    // The next sibling becomes the target, and -1 puts the entry after it.
    SelIndex = Tree.IndexOf(Model::NextSibling(sel));
    if (keyStarts(sel->Key, QStringLiteral("M")))
        MoveItemNode(-1);
    else if (keyStarts(sel->Key, QStringLiteral("B")))
        MoveButtonNode(-1);
}

// A button is re-created beside the target (-1 after, else before), or last under QM; its children
// are copied under new keys and the old subtree removed.
void frmCust::MoveButtonNode(int16_t After) {
    Node *target = Tree.At(SelIndex);
    Node *old = CurNode;
    // A button cannot go under QM2 or beside a menu item.
    if (!target || !old || isKey(target->Key, QStringLiteral("QM2")) ||
        keyStarts(target->Key, QStringLiteral("M"))) {
        platform::ui().beep();
        return;
    }
    const bool intoRoot = isKey(target->Key, QStringLiteral("QM"));
    const Relation relation = intoRoot ? Relation::Last : After == -1 ? Relation::Next : Relation::Previous;
    Node *node = newNode(target, relation, true, old->Text, old->Image, nodeFile(old->Key));
    node->Tag = old->Tag;
    for (const auto &child : old->Children) {
        // Keyless children are copied as they are and get no file record.
        if (child->Key.isEmpty()) {
            Node *placeholder = Tree.Add(node, Relation::Last, {}, child->Text, child->Image);
            placeholder->Tag = child->Tag;
            continue;
        }
        Node *copy = newNode(node, Relation::Last, false, child->Text, child->Image, nodeFile(child->Key));
        copy->Tag = child->Tag;
        // Each child's old record is dropped once it is copied to the new key; the child nodes go
        // with the old button.
        removeNodeFile(child->Key);
    }
    // The button's old record is copied into the new node before it is dropped.
    removeNodeFile(old->Key);
    Tree.Remove(old);
    SelectNode(node);
    CurNode = node;
    NodeDragActive = 0;
    ShowNodeProperties();
    Dirty = 1;
}

void frmCust::MoveItemNode(int16_t After) {
    if (PickerShown == 1)
        return;
    Node *target = Tree.At(SelIndex);
    Node *old = CurNode;
    if (!target || !old || isKey(target->Key, QStringLiteral("QM"))) {
        platform::ui().beep();
        return;
    }
    // After -1 goes after the target; dropped on QM2 or a menu button it joins as the last child;
    // otherwise before the target.
    Relation relation = Relation::Previous;
    if (After == -1)
        relation = Relation::Next;
    else if (isKey(target->Key, QStringLiteral("QM2")) || keyStarts(target->Key, QStringLiteral("B")))
        relation = Relation::Last;
    // An entry from elsewhere joins the target's menu only while it has
    // room; within its own menu it only changes places.
    if (Node *menu = menuJoinedBy(target, relation); menu != old->Parent && !menuTakes(menu, 1))
        return;
    // A new key is drawn, and the file record is copied before the old one is dropped.
    Node *node = newNode(target, relation, false, old->Text, old->Image, nodeFile(old->Key));
    node->Tag = old->Tag;
    removeNodeFile(old->Key);
    Tree.Remove(old);
    SelectNode(node);
    CurNode = node;
    NodeDragActive = 0;
    ShowNodeProperties();
    Dirty = 1;
}
