#pragma once
// The Customize window: the whole arrangement of the toolbar as one tree
// (a root "Menu Buttons" with each menu button and its items, a root
// "Single Buttons" with each single button), a Properties panel with the
// Title, Icon and File boxes, an edit toolbar under the tree, and Update
// Toolbar, which writes the tree back as the whole set of menu files.
// Nothing reaches the menu files before Update Toolbar.
//
// The implementation is split by concern: frmCust_load.cpp (set-up,
// layout, closing), frmCust_tree.cpp (building the tree, node pictures),
// frmCust_toolbar.cpp (the edit toolbar and its drawn pictures),
// frmCust_edit.cpp (the tree's commands, pop-up rules, undo, moves),
// frmCust_panel.cpp (applying the panel, the pickers), frmCust_save.cpp
// (Update Toolbar).

#include "app/IconAsker.h"
#include "app/StagedSet.h"
#include "customize/CustTreeModel.h"
#include "customize/LabelButton.h"
#include "platform/FormRegistry.h"
#include "platform/KvTimer.h"
#include "platform/WindowFrame.h"

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <cstdint>
#include <utility>

class QAction;
class QCheckBox;
class QDropEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QTreeView;

namespace kvcust {
struct clsFile {
    QString FileName; // the icon spec
    QString FileExe;  // the command; "/h" marks a hidden menu button
};
struct clsUndo {
    QString FileTitle, FileName, FileExe;
};
} // namespace kvcust

class frmCust : public platform::Form, public kv::IconAsker {
    Q_OBJECT
  public:
    using Node = kvcust::CustTreeModel::Node;

    frmCust();
    ~frmCust() override;

    // ---- set-up, layout, closing ---------------------------------------
    void Form_Load() override;
    void Form_Resize();
    /// Asks whether to save a changed tree; `Cancel` 1 keeps the window.
    void Form_QueryUnload(int &Cancel);
    void Form_Unload(int &cancel) override;
    void cmdCancel_Click();
    void ArrangeFields();
    /// The entry at which the Options menu starts its second column, for
    /// `count` entries (a position counted from 0).
    static int OptionsColumnBreak(int count);

    /// Opens the window, or raises it when it is open already.
    static void ShowCustomizeWindow();
    /// The unload the program's exit runs. True when the window closed;
    /// false when the user chose Cancel and it stays open.
    static bool UnloadForExit();
    /// The question the program's exit asks before it closes any window:
    /// whether to save a changed tree (Yes saves it). False when the user
    /// chose Cancel. Answered, the unload that follows asks no more. An
    /// exit by signal asks nothing and does not save; standard error says so.
    static bool AskBeforeExit();

    // ---- the tree --------------------------------------------------------
    void BuildMenuTree();
    void LoadMenuItems(const QString &MenuFile, const QString &ButtonKey);
    void SetNodeIcon(QString &IconSpec, const QString &NodeKey, int16_t Hidden);
    void TreeView1_Expand(Node *node);
    void TreeView1_MouseUp(int button);
    bool TreeView1_AfterLabelEdit(Node *node, const QString &newText);
    /// The tree's keys (Qt key code and modifiers); true when the key was
    /// taken and must not reach the tree.
    bool TreeView1_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Timer1_Timer();
    /// Starts the one-second guard (Timer1) after the tree or a box changed
    /// under the pointer: the rest of a click begun before it is swallowed.
    void StartGuard();
    /// Whether a release of the tree finishes a click the guard swallows:
    /// while the guard runs, one whose press came before the guard started
    /// (or lay outside the tree). A whole click begun after the start is the
    /// user's next one and is taken, however late the guard's tick comes.
    bool GuardHoldsRelease() const { return Timer1.Enabled() && !TreePressSinceGuard; }
    /// A press on the tree came after the guard's last start.
    bool TreePressSinceGuard = false;
    /// A node dragged onto `target` inside the tree.
    void TreeView1_DragDrop(Node *target, Node *dragged);
    /// Files (local paths, in their order) or text dropped from another
    /// program; they go to the selected entry. `unreadable`: dropped files
    /// left out because their names cannot be read as text, named in one box.
    /// `linkTitle`: the title a web address in `text` gets, as the drop's
    /// handler took it (frmToolbar::DroppedLinkTitle).
    void TreeView1_OLEDragDrop(const QStringList &paths, const QString &text,
                               const QStringList &unreadable = {}, const QString &linkTitle = {});
    /// The web address in dropped or typed text: its first line, trimmed,
    /// a whole http or https address, encoded; "" when there is none.
    static QString WebAddressOf(const QString &text);
    static const QString NodeMimeType;

    // ---- edit toolbar ----------------------------------------------------
    void InitEditToolbar();
    void DrawButtonImage();
    void DrawSepImage();
    void DrawUnknownImage();
    void Toolbar1_ButtonClick(const QString &key);

    // ---- commands --------------------------------------------------------
    void SetPopupMenuState();
    void ShowNodeProperties();
    /// Puts `text` into a box of the panel; a box that holds it already is
    /// left alone, so the user's selection and cursor in it stay (the panel
    /// is shown again after every apply, also while the user already types
    /// over a path just picked).
    static void SetBoxText(QLineEdit *box, const QString &text);
    void mnuPopupAddButton_Click();
    void mnuPopupAddMenuItem_Click();
    void mnuPopupSeparator_Click();
    void mnuPopupInsertButton_Click();
    void mnuPopupInsertMenuItem_Click();
    void mnuPopupCut_Click();
    void mnuPopupCopy_Click();
    void mnuPopupPaste_Click();
    void mnuPopupRemove_Click();
    void mnuPopupUndo_Click();
    void mnuPopupHideButton_Click();
    void mnuPopupSort_Click();
    void mnuPopupRename_Click();
    /// The built-in module entries ("NetSearch", "FileFind", ...).
    void InsertModule(const QString &title, const QString &iconSpec, const QString &command);
    void SaveUndo();
    void UndoDelete();
    void MoveUp();
    void MoveDown();
    void MoveButtonNode(int16_t After);
    void MoveItemNode(int16_t After);

    // ---- the Properties panel --------------------------------------------
    void cmdOK_Click();
    /// Applies the Icon box after the icon Library filled it.
    void UpdateField();
    /// The icon Library's OK: the chosen "\\icons\\" spec into the Icon box,
    /// applied, and this window to the front.
    void TakeLibraryIcon(const QString &spec) override;
    void cmdBrowseFiles_Click();
    void cmdBrowseFolders_Click();
    void AddFiles();
    /// Fills the three boxes from `Path` and applies them; false when the
    /// path does not fit a record (refused with its box, nothing changed).
    bool SetFileFields(const QString &Path);
    void BrowseForFolder();
    void BrowseForFile();
    static QString GetToken(QString &Text, const QString &Delim);
    void chkSelect_GotFocus(int Index);
    void txtFile_KeyDown(int KeyCode, int Shift);
    void txtCommand_KeyDown(int KeyCode, int Shift);
    void cmdLibrary_Click();

    // ---- Update Toolbar ----------------------------------------------------
    void cmdSave_Click();
    enum class SaveOutcome { Written, Failed, FilesChanged, Refused };
    /// Update Toolbar's writing; FilesChanged when the menu files changed
    /// since the tree read them, and nothing was written (not yet said);
    /// Refused when a menu holds more items than a menu can, which one box
    /// has named, and nothing was written.
    SaveOutcome SaveTree();
    /// Says that the files changed and asks whether to drop this window's
    /// changes: true when the user chose so.
    bool AskToDropChanges(bool closing);

    // ---- the tree and its records -----------------------------------------
    kvcust::CustTreeModel Tree;
    /// One record per node under its key, ignoring case.
    QHash<QString, kvcust::clsFile> NodeFiles;
    kvcust::clsFile nodeFile(const QString &key) const { return NodeFiles.value(key.toLower()); }
    void setNodeFile(const QString &key, const kvcust::clsFile &file) {
        NodeFiles.insert(key.toLower(), file);
    }
    void removeNodeFile(const QString &key) { NodeFiles.remove(key.toLower()); }
    Node *SelectedItem() const;
    void SelectNode(Node *node);

    // Key counters: wide, so that a long session never runs out of keys.
    int32_t ButtonKeyCount = 0;
    int32_t ItemKeyCount = 0;
    int SelIndex = 1;
    int16_t Dirty = 0;
    QString TreeClipTitle, TreeClipFileName, TreeClipFileExe;
    QVector<std::pair<QString, kvcust::clsUndo>> UndoList; // old key, entry
    QString UndoPrevKey, UndoParentKey;
    int16_t PickerShown = 0, PickForIcon = 0, PickFolderForFile = 0, InsertAfter = 0, AddingFiles = 0,
            SaveStarted = 0, ModifierDown = 0, NodeDragActive = 0;
    QString FileDialogFolder, FolderDialogFolder, SeparatorMessage;
    Node *CurNode = nullptr;
    QString NodeImageKey;
    /// Menu files that could not be read when the tree was built, by the
    /// key of the node that stands for each. A save leaves the file of every
    /// such node still in the tree as it is; the file of one the user
    /// deleted goes into the backup folder with the rest of the old set.
    QHash<QString, QString> UnreadableFiles;
    /// The menu files as the tree read them (as Update Toolbar wrote them,
    /// after a save): a change since is not overwritten. The items of a
    /// menu come from here, so the tree is one reading of the files.
    kv::staged::ReadSet MenuFilesRead;
    /// The file the entry removed by the last delete stood for when it could
    /// not be read ("" for any other entry): an undo puts back the same
    /// unreadable entry, never an empty one of its own.
    QString UndoUnreadableFile;
    /// The parent of the entry the last delete removed, where an undo puts
    /// it back when its old neighbour is gone.
    QString UndoHomeKey;

    // Shortcuts to virtual folders made for entries of this tree, with
    // their contents: a clean-up of unreferenced shortcuts before Update
    // Toolbar must not lose them, so Update Toolbar writes back any that
    // went missing.
    QHash<QString, QByteArray> MadeShortcuts;

    /// The pictures: the edit toolbar's and the tree's, by key.
    QHash<QString, QPixmap> ImgIcons, ImageList1;

    /// The pop-up menu's entries by name, with their state, in menu order.
    /// An entry with SubMenu set opens a sub-menu of the entries after it
    /// one Depth deeper ("Insert Built-in Module" and its modules).
    struct PopupEntry {
        QString Name, Caption;
        bool Enabled = true, Checked = false, Visible = true;
        int Depth = 0;
        bool SubMenu = false;
    };
    QVector<PopupEntry> mnuPopup;
    PopupEntry *popupEntry(const QString &name);

    /// The Options menu's entries, in menu order.
    QVector<QAction *> OptionEntries;
    QAction *optionEntry(const QString &name) const;
    /// A click on the Options entry of that name (its tick as before the
    /// click).
    void OptionEntry_Click(const QString &name);

    // ---- controls ----------------------------------------------------------
    QMenuBar *MenuBar = nullptr;
    QMenu *mnuFile1 = nullptr, *mnuOptionS = nullptr;
    QWidget *Client = nullptr; // the area below the menu bar
    /// The etched line under the menu bar: Line2 in the button shadow
    /// colour over Line1 in the highlight colour, across the screen width.
    QWidget *Line1 = nullptr, *Line2 = nullptr;
    QLabel *lblMenuTree = nullptr, *lblProperties = nullptr;
    QTreeView *TreeView1 = nullptr;
    QToolBar *Toolbar1 = nullptr;
    QWidget *picProperties = nullptr, *picFiles = nullptr;
    QGroupBox *fraSelect = nullptr, *fraBrowse = nullptr;
    QCheckBox *chkSelect[2] = {nullptr, nullptr};
    QPushButton *cmdBrowseFiles = nullptr, *cmdBrowseFolders = nullptr;
    QLineEdit *txtTitle = nullptr, *txtFile = nullptr, *txtCommand = nullptr;
    QLabel *lblTitle = nullptr, *lblIcon = nullptr, *lblFile = nullptr;
    /// The four label-buttons beside the Icon and File boxes, one group.
    kvcust::LabelButtonGroup LabelButtons;
    kvcust::LabelButton *cmdAllFiles = nullptr, *cmdLibrary = nullptr, *cmdSelectFile = nullptr,
                        *cmdSelectFolder = nullptr;
    void cmdAllFiles_Click();
    void cmdSelectFile_Click();
    void cmdSelectFolder_Click();
    QPushButton *cmdOK = nullptr, *cmdSave = nullptr, *cmdCancel = nullptr;
    platform::KvTimer Timer1;

    /// The window's outer size in twips (as the layout counts it).
    double OuterWidth() const;
    double OuterHeight() const;
    void setOuterSize(double widthTwips, double heightTwips);
    /// The outer size kept from the frame the window manager draws.
    platform::OuterFrame *OuterSize = nullptr;
    /// Places a control at twips relative to its parent.
    static void place(QWidget *w, double left, double top, double width, double height);

  protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void createControls();
    /// The tree's drag events: another program's files or web address for
    /// the selected entry, or a node moved inside the tree.
    bool treeDragEvent(QEvent *event);
    bool treeNodeDragEvent(QDropEvent *drag);
    void createMenus();
    void tickOptions();
    void tickPair(const char *on, const char *off);
    Node *newNode(Node *relative, kvcust::CustTreeModel::Relation relation, bool buttonKey,
                  const QString &text, const QString &image, const kvcust::clsFile &file);
    void commonEnding(Node *node, bool showProperties);
    /// The checks before a picker for one box (`box` takes the keys
    /// typed once the picker closes), and the picker's tip.
    bool BeginPick(int tipPosition, QLineEdit *box);
    void ShowPickerTip(int position);
    bool BeginAdding();
    /// Stops the guard while a picker shows, and gives `box` the focus
    /// before the picker opens: the keys typed as it closes reach that box,
    /// even when they are handled inside the apply of the picked path (which
    /// lets events run) before the route's own focus change.
    void PauseForPicker(QLineEdit *box);
    void finishNewButton(Node *node, bool single);
    Node *ClipSource();
    void KeepInTreeClip(const Node *sel);
    QString nextButtonKey();
    QString nextItemKey();
    bool isRoot(const Node *node) const;
    bool isMenuButton(const Node *node) const;
    bool isSingleButton(const Node *node) const;
    /// The menu button whose menu an entry put at `relative` by `relation`
    /// joins (a child of a menu button, or a sibling of one of its items);
    /// none when it joins no menu.
    Node *menuJoinedBy(Node *relative, kvcust::CustTreeModel::Relation relation) const;
    /// Whether the menu of `button` (none: no menu) takes `adding` more
    /// items; when it does not, one box says so, naming it. Every command
    /// that makes or moves an entry into a menu asks this before it changes
    /// anything: the menus read record numbers past the limit as items
    /// listed from a folder.
    bool menuTakes(const Node *button, qsizetype adding);
    /// The box of menuTakes when the menu of `button` has no room for
    /// `adding` more items, else "".
    QString menuRefusal(const Node *button, qsizetype adding) const;
    /// Whether `files` picked or dropped files fit where they go: the first
    /// fills the selection `sel`, each further one is a new entry after it.
    bool takesFiles(Node *sel, qsizetype files);
    /// Whether TreeView1_OLEDragDrop takes a drop of the readable files
    /// `paths` or the text `text` (it tells every refusal: no entry
    /// selected, an entry that could not be read, a path or an address too
    /// long for a record, a full menu, no file or address), so that the
    /// source is answered as it decides.
    bool dropTaken(const QStringList &paths, const QString &text) const;
    /// The dropped paths a drop on `sel` uses: the first alone on a menu
    /// button or when one is dropped, else all of them.
    QStringList droppedPathsUsed(const Node *sel, const QStringList &paths) const;
    /// The box that refuses a drop of `paths` on `sel`, or of the web
    /// address `address`, because a record would cut one short; "" when
    /// they fit.
    QString dropTooLong(const Node *sel, const QStringList &paths, const QString &address) const;
    /// Whether an entry keeps the icon spec `iconSpec` and the command
    /// `command` (as stored) uncut. When it would not, the box naming the
    /// path (Korvane2::PathTooLongMessage) is shown, and the caller leaves
    /// the boxes and the entry as they are: every road that fills a box
    /// from a path asks this before it fills anything.
    bool pathsFit(const QString &iconSpec, const QString &command);
    /// The end of every folder pick: the picker flags cleared, the guard
    /// stopped.
    void endFolderPick();
    void setPanelEnabled(bool enabled);
    void restoreMadeShortcuts();
};
