#pragma once
// The Properties dialog: one modeless window with two pages, Selected Item
// (one entry's title, icon spec and command, written in place into its
// record) and Menu Buttons (which menu buttons show, their titles and their
// order), with OK, Cancel and Apply below them.
//
// The dialog works on its own copy of the entry it was opened on (key,
// file, record number and the three texts), so pop-up commands and drags
// made while it is open never redirect its writes: a record that no longer
// holds what the dialog last read or wrote is refused with "Cannot modify
// this item. Record mismatch.". The test and the write follow each other
// with no event processing between them.

#include "app/IconAsker.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "customize/LabelButton.h"
#include "platform/FormRegistry.h"
#include "platform/WindowFrame.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QTreeWidget>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolButton;
class frmProperties;

namespace kvdialogs {

/// The Menu Buttons list: hands presses, double clicks and drops to the
/// dialog's handlers.
class ButtonTree : public QTreeWidget {
    Q_OBJECT
  public:
    ButtonTree(frmProperties *owner, QWidget *parent);

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    frmProperties *m_owner;
};

/// Item data roles of the list's nodes.
namespace role {
constexpr int Key = Qt::UserRole;       // "B" + number
constexpr int Path = Qt::UserRole + 1;  // the menu file
constexpr int Title = Qt::UserRole + 2; // record 1 as read
constexpr int Name = Qt::UserRole + 3;
constexpr int Exe = Qt::UserRole + 4;
constexpr int Image = Qt::UserRole + 5; // the image's key
} // namespace role

} // namespace kvdialogs

class frmProperties : public platform::Form, public kv::IconAsker {
    Q_OBJECT
  public:
    frmProperties();
    ~frmProperties() override;

    void Form_Load() override;
    void Form_Unload(int &cancel) override;

    // ---- the dialog -------------------------------------------------------
    /// Applies the page that shows. True when it is written (or nothing
    /// needed writing).
    bool cmdApply_Click();
    /// Applies, and closes only when that succeeded: a refused write keeps
    /// the dialog open with the edits in its boxes.
    void cmdOK_Click();
    /// On the Selected Item page, writes the entry's values of the opening
    /// back when anything was written since; then closes.
    void cmdCancel_Click();
    /// Esc closes without applying; Enter previews the title and the icon.
    void Form_KeyDown(int keyCode);

    // ---- Selected Item page -----------------------------------------------
    void InitRetFile();
    /// Label1 shows `text` beside the preview, centred on it.
    void setLabel1(const QString &text);
    /// Draws the icon spec into the 32 x 32 preview.
    void DrawIcon(const QString &FIcon);
    void ShowOpenFile();
    /// Takes the context item of the shared state as the entry to edit.
    void SetFileItem();
    /// Writes the three boxes into the record after checking that it holds
    /// what was stored; refreshes the toolbar or the menu. True when the
    /// record holds the boxes afterwards.
    bool UpdateFileItem();
    /// Writes the values of the opening back after the same check (a
    /// record changed elsewhere is left as it is, with a message). False
    /// when the write failed, which is reported: the applied values stand.
    bool CancelFileItem();
    void BrowseForFolder();
    void cmdAllFiles_Click();
    void cmdLibrary_Click();
    void cmdSelectFile_Click();
    void cmdSelectFolder_Click();
    void cmdFile_Click();
    void cmdFolder_Click();
    void takePicked();
    /// Whether the item keeps the icon spec `iconSpec` and the command
    /// `command` (as stored) uncut. When it would not, the box naming the
    /// path (Korvane2::PathTooLongMessage, the item not changed) is shown,
    /// and the boxes stay as they are: every picker asks this before it
    /// fills a box.
    bool pathsFit(const QString &iconSpec, const QString &command);
    void TakeLibraryIcon(const QString &spec) override;

    // ---- Menu Buttons page -------------------------------------------------
    void TabStrip1_Click();
    void FillMenuButtonTree();
    void SetNodeIcon(const QString &iconSpec, QTreeWidgetItem *node);
    void CheckNodes();
    /// Writes the list into the menu files and rebuilds the toolbar. True
    /// when written.
    bool ApplyMenuButtons();
    void cmdUp_Click();
    void cmdDown_Click();
    void TreeView1_MouseDown(QTreeWidgetItem *node);
    void TreeView1_DblClick(const QPoint &pos);
    void TreeView1_DragDrop(QTreeWidgetItem *target);

    // ---- state ------------------------------------------------------------
    bool MenuButtonsPage = false;
    bool MenuButtonsApplied = false;
    bool TreeFilled = false;
    int ButtonKeyCount = 0;
    QTreeWidgetItem *CurrentNode = nullptr;
    QTreeWidgetItem *LastPressed = nullptr;

    QString ItemKey, ItemFile;
    int ItemRecord = 0;
    QString InitialTitle, InitialFileName, InitialFileExe;
    QString StoredTitle, StoredFileName, StoredFileExe;
    /// Whether this opening wrote the record: what Cancel undoes.
    bool WrittenSinceOpening = false;
    QString RetTitle, RetFile;
    QString LastFileFolder, LastBrowseFolder;

    QHash<QString, QIcon> ImageList1;
    QImage PixImage; // the preview's persistent drawing

    // ---- controls -----------------------------------------------------------
    QTabBar *TabStrip1 = nullptr;
    QFrame *TabPane = nullptr;
    QWidget *Picture1 = nullptr;
    QLabel *Pix = nullptr, *Label1 = nullptr;
    QFrame *Line1 = nullptr;
    QLabel *lblTitle = nullptr, *lblIcon = nullptr, *lblFile = nullptr;
    QLineEdit *txtTitle = nullptr, *txtIcon = nullptr, *txtCommand = nullptr;
    // The label-buttons by the Icon and File boxes, one pressed frame between them.
    kvcust::LabelButtonGroup LabelButtons;
    kvcust::LabelButton *cmdAllFiles = nullptr, *cmdLibrary = nullptr, *cmdSelectFile = nullptr,
                        *cmdSelectFolder = nullptr;
    QGroupBox *Frame1 = nullptr;
    QPushButton *cmdFile = nullptr, *cmdFolder = nullptr;
    kvdialogs::ButtonTree *TreeView1 = nullptr;
    QToolButton *cmdUp = nullptr, *cmdDown = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdApply = nullptr;
    platform::OuterFrame *Frame = nullptr; // the outer size, in a fixed dialog frame

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void buildControls();
    /// Lets pending events run; false when the dialog was closed meanwhile.
    bool yieldOnce();
    /// Shows the dialog again after a refused OK or Cancel.
    void comeBack();
    /// Shows a box about a command after which the dialog stays open. OK
    /// and Cancel hide the dialog before they write: it comes back into
    /// sight first, so the box stands over the dialog it speaks of.
    void boxOverDialog(const QString &prompt, int style);
    /// A Menu Buttons Apply that failed: "Error: <description> - <number>",
    /// the file and the system's reason, with the information icon.
    void reportWriteFailure(const QString &text);
    /// After the menu files were renumbered: the entry of the Selected Item
    /// page is the same record in its file's new name, and its menu the
    /// toolbar's button that shows that file now.
    void followRenamedItem(const QStringList &oldPaths, const QStringList &newPaths);
    void followMenuKey();
    void refreshByKey();
    bool recordHoldsStored();
    /// For a single button, under the menu folder's lock: whether the files
    /// are still those the strip was built from (else refused and told,
    /// `lock` left); true for every other item.
    bool singleButtonsAsBuilt(kv::MenusLock &lock);
    void drawImages();
    QTreeWidgetItem *addNode(const QString &text, int index);
    void moveNode(QTreeWidgetItem *node, int newIndex);
};
