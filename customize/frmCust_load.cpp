// Set-up, layout and closing of the Customize window.
#include "customize/frmCust.h"

#include "app/BrowseFolder.h"
#include "app/Globals.h"
#include "app/StagedSet.h"
#include "app/WindowEntries.h"
#include "customize/CustomizeEntry.h"
#include "customize/KeyboardMenuBar.h"
#include "customize/MenuSetWriter.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "toolbar/frmMinimize.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTreeView>
#include <cstdio>

using platform::skipOnError;

namespace {

// The menu bar's height: the layout's client area starts below it.
constexpr int MenuBarPx = 20;

int tppX() { return platform::screenMetrics().twipsPerPixelX; }
int tppY() { return platform::screenMetrics().twipsPerPixelY; }

// Returns the single character at a 1-based position of OptionString, so position 13 reads index
// 12. A position past the end gives an empty string, which equals neither "0" nor "1".
QString optionAt(int position) { return kv::G().OptionString.mid(position - 1, 1); }

// Pairs an Options action's object name with its caption; a caption of "-" makes createMenus add a
// separator instead of an action.
struct OptionRow {
    const char *name;
    const char *caption;
};
// The Options menu in menu order; "-" is a separator.
const OptionRow OptionRows[] = {
    {"mnuOptionDefaultBrowser", "Use Default Internet Browser"},
    {"mnuOptionAlternateBrowser", "Use Alternative Internet Browser"},
    {"mnuOption001", "-"},
    {"mnuOptionToolbarFixed", "Toolbar in Fixed Position"},
    {"mnuOptionToolbarMovable", "Toolbar Movable"},
    {"mnuOptionSep00", "-"},
    {"mnuOptionRightPosition", "Auto Adjust Toolbar Right Position"},
    {"mnuOptionLeftPosition", "Auto Adjust Toolbar Left Position"},
    {"mnuOptionHideToolbar", "Auto Hide - Hide Toolbar Completely"},
    {"mnuOptionSep03", "-"},
    {"mnuOptionToolbarHeightIcon", "Adjust Toolbar Height to Icon Height"},
    {"mnuOptionToolbarHeight", "Adjust Toolbar Height to Title Bar Height"},
    {"mnuOptionSep0", "-"},
    {"mnuOptionSet", "Set Korvane as Startup program"},
    {"mnuOptionRemove", "Remove Korvane from Autostart Folder"},
    {"mnuOptionSep1", "-"},
    {"mnuOptionLargeIcons", "Show Toolbar with Large Icons"},
    {"mnuOptionStartupScreen", "Show Startup Screen"},
    {"mnuOptionShowDate", "Show Date in Full Screen Mode"},
    {"mnuOptionSep2", "-"},
    {"mnuOptionShowExtension", "Leave Extension in File Title"},
    {"mnuOptionSep3", "-"},
    {"mnuOptionDoubleClick", "Activate Single Buttons with Double Click"},
    {"mnuOptionSingleClick", "Activate Single Buttons with Single Click"},
    {"mnuOptionSep4", "-"},
    {"mnuOptionDefaultHTML", "Use Default HTML Icon for Websites"},
    {"mnuOptionCustomHTML", "Use Custom Icon for Websites"},
    {"mnuOptionSep5", "-"},
    {"mnuOptionKorvanePopup", "Ctrl + Right Click Activates Korvane Popup"},
    {"mnuOptionSystemPopup", "Ctrl + Right Click Activates System Popup"},
    {"mnuOptionSep6", "-"},
    {"mnuOptionWebLink", "Show Web Link Dialog"},
    {"mnuOptionReset", "Reset Help Tip Dialog"},
};

} // namespace

// Builds the controls first, because createMenus adds its menus to the MenuBar that createControls
// creates. Closing does not delete the window. Timer1 is wired to Timer1_Timer with a one-second
// interval but starts disabled.
frmCust::frmCust() {
    setWindowFlags(Qt::Window);
    OuterSize = new platform::OuterFrame(this, platform::OuterFrame::Sizable);
    setAttribute(Qt::WA_DeleteOnClose, false);
    createControls();
    createMenus();
    Timer1.setEnabled(false);
    Timer1.setInterval(1000);
    Timer1.onTimer = [this] { Timer1_Timer(); };
}

frmCust::~frmCust() { kv::withdrawIconAsker(this); }

// Creates every child widget and connects its signals. The menu bar sits directly on the window;
// everything else sits on Client, which Form_Resize places below the menu bar.
void frmCust::createControls() {
    // The layout's twips were made for a small dialog font.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    auto *menuBar = new kvcust::KeyboardMenuBar(this);
    MenuBar = menuBar;
    MenuBar->setNativeMenuBar(false);
    Client = new QWidget(this);
    // Makes a strip on Client filled with the palette colour of the given role that lets mouse
    // events pass through. Form_Resize gives each strip its one-pixel row.
    const auto etchedLine = [this](QPalette::ColorRole role, const char *name) {
        auto *line = new QWidget(Client);
        line->setObjectName(QString::fromLatin1(name));
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, pal.color(role));
        line->setPalette(pal);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        return line;
    };
    // Line2 takes the dark shadow colour and Line1 the light highlight colour; Form_Resize puts
    // Line2 on row 0 and Line1 on row 1.
    Line2 = etchedLine(QPalette::Dark, "Line2");
    Line1 = etchedLine(QPalette::Light, "Line1");

    lblMenuTree = new QLabel(QStringLiteral("Menu Tree"), Client);
    lblProperties = new QLabel(QStringLiteral("Properties"), Client);
    QFont bold = lblMenuTree->font();
    bold.setBold(true);
    lblMenuTree->setFont(bold);
    lblProperties->setFont(bold);

    TreeView1 = new QTreeView(Client);
    menuBar->setFallback(TreeView1);
    TreeView1->setModel(&Tree);
    TreeView1->header()->hide();
    TreeView1->setIconSize(QSize(16, 16));
    // In-place editing starts with F2, a click on the selected node, or
    // Rename; never with a double click, which opens a node.
    TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Both the viewport and the view itself send their events to this window's eventFilter, so
    // mouse and key handling for the tree happens there.
    TreeView1->viewport()->installEventFilter(this);
    TreeView1->setDragEnabled(true);
    TreeView1->setAcceptDrops(true);
    TreeView1->viewport()->setAcceptDrops(true);
    TreeView1->setDragDropMode(QAbstractItemView::DragDrop);
    Tree.DragMimeType = NodeMimeType;
    // A node can be dragged only while no picker is shown and Timer1 is not running.
    Tree.canDrag = [this] { return PickerShown == 0 && !Timer1.Enabled(); };
    TreeView1->installEventFilter(this);
    Tree.setImages(&ImageList1);
    // The model hands a finished in-place edit to TreeView1_AfterLabelEdit and returns that
    // method's result.
    Tree.afterLabelEdit = [this](Node *node, const QString &text) {
        return TreeView1_AfterLabelEdit(node, text);
    };
    connect(TreeView1, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (Node *node = Tree.nodeFor(index))
            TreeView1_Expand(node);
    });
    // A collapse while a picker is shown (PickerShown is 1) changes nothing. Otherwise the panel
    // is refreshed and StartGuard runs.
    connect(TreeView1, &QTreeView::collapsed, this, [this] {
        if (PickerShown == 1)
            return;
        ShowNodeProperties();
        StartGuard();
    });
    // The panel follows the selection, whether the mouse or the keys moved it.
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (PickerShown == 0)
            ShowNodeProperties();
    });

    Toolbar1 = new QToolBar(Client);
    Toolbar1->setIconSize(QSize(16, 16));
    // Ten buttons and three separators fit the width the layout gives it.
    Toolbar1->setStyleSheet(QStringLiteral("QToolButton { padding: 1px; margin: 0px; }"));
    Toolbar1->setMovable(false);
    Toolbar1->setContentsMargins(0, 0, 0, 0);

    // The properties panel holds the two group boxes, the picFiles field area and OK; Form_Resize
    // spreads them over its height.
    picProperties = new QWidget(Client);
    fraSelect = new QGroupBox(QStringLiteral("Select Files From"), picProperties);
    chkSelect[0] = new QCheckBox(QStringLiteral("&Applications"), fraSelect);
    chkSelect[1] = new QCheckBox(QStringLiteral("Deskto&p"), fraSelect);
    fraBrowse = new QGroupBox(QStringLiteral("Add"), picProperties);
    cmdBrowseFiles = new QPushButton(QStringLiteral("Fi&le..."), fraBrowse);
    cmdBrowseFiles->setToolTip(QStringLiteral("Show Open File Dialog"));
    cmdBrowseFolders = new QPushButton(QStringLiteral("Fol&der"), fraBrowse);
    cmdBrowseFolders->setToolTip(QStringLiteral("Show Browse for Folder Dialog"));
    picFiles = new QWidget(picProperties);
    txtTitle = new QLineEdit(picFiles);
    // Only the Title box has a length limit, of 50 characters.
    txtTitle->setMaxLength(50);
    // The Icon and File boxes hold a path whole, however it comes (a
    // picker, a drop, a paste): a limit in letters would cut it silently,
    // and their record fields count bytes. The apply refuses, with a box
    // naming it, a path its field would cut short.
    txtFile = new QLineEdit(picFiles);
    txtCommand = new QLineEdit(picFiles);
    // None of the three boxes takes a drag or a drop by itself; their events pass through this
    // window's eventFilter.
    for (QLineEdit *box : {txtTitle, txtFile, txtCommand}) {
        box->setDragEnabled(false);
        box->setAcceptDrops(false);
        box->installEventFilter(this);
    }
    lblTitle = new QLabel(QStringLiteral("Title"), picFiles);
    lblIcon = new QLabel(QStringLiteral("Icon"), picFiles);
    lblFile = new QLabel(QStringLiteral("File"), picFiles);
    // Each label button is created in picFiles together with the shared LabelButtons object and
    // gets the given tool tip.
    auto labelButton = [&](const QString &caption, const QString &tip) {
        auto *label = new kvcust::LabelButton(caption, LabelButtons, picFiles);
        label->setToolTip(tip);
        return label;
    };
    cmdAllFiles = labelButton(QStringLiteral("File"), QStringLiteral("Select Icon From File"));
    cmdLibrary = labelButton(QStringLiteral("Library"), QStringLiteral("Select Icon from Library"));
    cmdSelectFile = labelButton(QStringLiteral("File"), QStringLiteral("Select File"));
    cmdSelectFolder = labelButton(QStringLiteral("Folder"), QStringLiteral("Select Folder"));
    // Each acts from the event loop, after its release.
    connect(
        cmdAllFiles, &kvcust::LabelButton::clicked, this, [this] { cmdAllFiles_Click(); },
        Qt::QueuedConnection);
    connect(
        cmdLibrary, &kvcust::LabelButton::clicked, this, [this] { cmdLibrary_Click(); },
        Qt::QueuedConnection);
    connect(
        cmdSelectFile, &kvcust::LabelButton::clicked, this, [this] { cmdSelectFile_Click(); },
        Qt::QueuedConnection);
    connect(
        cmdSelectFolder, &kvcust::LabelButton::clicked, this, [this] { cmdSelectFolder_Click(); },
        Qt::QueuedConnection);
    cmdOK = new QPushButton(QStringLiteral("O&K"), picProperties);
    cmdOK->setToolTip(QStringLiteral("Confirm Changes in Entry Boxes"));
    cmdSave = new QPushButton(QStringLiteral("&Update Toolbar"), Client);
    cmdCancel = new QPushButton(QStringLiteral("E&xit"), Client);
    // None of these buttons becomes a default that Enter would press.
    for (QPushButton *button : {cmdBrowseFiles, cmdBrowseFolders, cmdOK, cmdSave, cmdCancel})
        button->setAutoDefault(false);

    // Only checking a box calls chkSelect_GotFocus with its index; unchecking it calls nothing.
    connect(chkSelect[0], &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkSelect_GotFocus(0);
    });
    connect(chkSelect[1], &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkSelect_GotFocus(1);
    });
    connect(cmdBrowseFiles, &QPushButton::clicked, this, [this] { cmdBrowseFiles_Click(); });
    connect(cmdBrowseFolders, &QPushButton::clicked, this, [this] { cmdBrowseFolders_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// File > Update Toolbar and File > Exit call the same handlers as the Update Toolbar and Exit
// buttons. The Options menu is built from OptionRows in table order. The tree's popup is kept only
// as data in mnuPopup, not as a QMenu.
void frmCust::createMenus() {
    mnuFile1 = MenuBar->addMenu(QStringLiteral("&File"));
    QAction *update = mnuFile1->addAction(QStringLiteral("&Update Toolbar"));
    update->setObjectName(QStringLiteral("mnuFileUpdate"));
    connect(update, &QAction::triggered, this, [this] { cmdSave_Click(); });
    mnuFile1->addSeparator();
    QAction *exit = mnuFile1->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(exit, &QAction::triggered, this, [this] { cmdCancel_Click(); });

    // One column: Qt's menus break into columns only when they overflow
    // the screen; OptionsColumnBreak keeps the place of the break.
    mnuOptionS = MenuBar->addMenu(QStringLiteral("&Options"));
    for (const OptionRow &row : OptionRows) {
        QAction *entry = QString::fromLatin1(row.caption) == QStringLiteral("-")
                             ? mnuOptionS->addSeparator()
                             : mnuOptionS->addAction(QString::fromLatin1(row.caption));
        entry->setObjectName(QString::fromLatin1(row.name));
        // Separators cannot be checked, so the Options actions that can be ticked are exactly
        // those with captions.
        entry->setCheckable(!entry->isSeparator());
        // Separators go into OptionEntries too, so each index matches its row in OptionRows; for
        // example, index 2 is the separator mnuOption001.
        OptionEntries << entry;
        if (!entry->isSeparator())
            connect(entry, &QAction::triggered, this, [this, entry] {
                // The handler sets the ticks itself, from their state before
                // the click.
                entry->setChecked(!entry->isChecked());
                // The action is identified to the handler by its object name, the name from
                // OptionRows.
                OptionEntry_Click(entry->objectName());
            });
    }

    // Rows with depth 1 are the items of the module sub-menu that opens from the depth-0 "Insert
    // Built-in Module" row above them. Every separator row is named "-", so a lookup by that name
    // finds only the first separator.
    const struct {
        const char *name, *caption;
        int depth;
    } popupRows[] = {
        {"mnuOptionInsertModule", "Insert Built-in Module", 0},
        {"mnuNetSearch", "Net Search", 1},
        {"mnuFileFind", "Find Files", 1},
        {"mnuFindComputer", "Find Computer", 1},
        {"mnuRunDialog", "Run Dialog", 1},
        {"-", "-", 1},
        {"mnuDesktopItems", "Desktop Items", 1},
        {"mnuControlPanel", "Settings Items", 1},
        {"mnuPrinters", "Printers Folder Items", 1},
        {"-", "-", 0},
        {"mnuPopupAddButton", "Add Button", 0},
        {"mnuPopupInsertButton", "Insert Button", 0},
        {"mnuPopupHideButton", "Hide Button", 0},
        {"-", "-", 0},
        {"mnuPopupAddMenuItem", "Add Menu Item", 0},
        {"mnuPopupInsertMenuItem", "Insert Menu Item", 0},
        {"mnuPopupSeparator", "Insert Separator", 0},
        {"-", "-", 0},
        {"mnuPopupCut", "Cut", 0},
        {"mnuPopupCopy", "Copy", 0},
        {"mnuPopupPaste", "Paste", 0},
        {"-", "-", 0},
        {"mnuPopupRemove", "Delete", 0},
        {"mnuPopupUndo", "Undo Delete", 0},
        {"-", "-", 0},
        {"mnuPopupSort", "Sort Node", 0},
        {"mnuPopupRename", "Rename", 0},
    };
    for (const auto &row : popupRows) {
        PopupEntry entry{QString::fromLatin1(row.name), QString::fromLatin1(row.caption)};
        entry.Depth = row.depth;
        mnuPopup << entry;
    }
    // The module sub-menu itself is never disabled.
    popupEntry(QStringLiteral("mnuOptionInsertModule"))->SubMenu = true;
    // "Run Dialog" is never shown.
    popupEntry(QStringLiteral("mnuRunDialog"))->Visible = false;
}

// Linear search: returns the first entry with that name, or nullptr when none has it.
frmCust::PopupEntry *frmCust::popupEntry(const QString &name) {
    for (PopupEntry &entry : mnuPopup)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

// Half the count, rounded up. For example, 33 gives 16 + 1 = 17 and 32 gives 16.
int frmCust::OptionsColumnBreak(int count) { return count / 2 + (count % 2); }

// The outer size holds the frame the window manager draws: its border, its
// caption and, around a window that can be resized, its resize handle.
double frmCust::OuterWidth() const { return double(OuterSize->outerSize().width()) * tppX(); }
// Frame height in pixels times twips per pixel; for example, 420 pixels at 15 twips per pixel
// gives 6300.
double frmCust::OuterHeight() const { return double(OuterSize->outerSize().height()) * tppY(); }

// Converts the twip sizes to pixels on each axis separately and sets the outer frame to them.
void frmCust::setOuterSize(double widthTwips, double heightTwips) {
    OuterSize->setOuterSize(QSize(platform::twipsToPxX(widthTwips), platform::twipsToPxY(heightTwips)));
}

// Converts a rectangle given in twips to pixels, relative to the widget's parent.
void frmCust::place(QWidget *w, double left, double top, double width, double height) {
    // A size the layout made negative is refused; the control keeps its place.
    if (width < 0 || height < 0)
        return;
    w->setGeometry(platform::twipsToPxX(left), platform::twipsToPxY(top), platform::twipsToPxX(width),
                   platform::twipsToPxY(height));
}

// Each step runs in its own skipOnError call. The order matters: the Properties window is closed
// first, the staged menu files are recovered before BuildMenuTree reads them, and the tree is
// built before node 1 is selected and the layout runs. The flags are reset only after all of that,
// and the window is shown only after that.
void frmCust::Form_Load() {
    kv::Globals &g = kv::G();
    g.CustomizeOpen = kv::True;
    skipOnError([&] {
        if (g.PropertiesOpen != kv::True)
            return;
        // While Customize opens, an open Properties window is closed through its registered
        // unloader, if one is registered and not empty.
        const auto it = frmMinimize::unloaders().find(QStringLiteral("frmProperties"));
        if (it != frmMinimize::unloaders().end() && it->second)
            it->second();
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    skipOnError([&] { setWindowTitle(platform::appTitle() + QStringLiteral(" . Customize")); });
    skipOnError([&] {
        setOuterSize(8050, 6300);
        const platform::ScreenMetrics &m = platform::screenMetrics();
        // Centres the 8050-twip window. For example, a screen 1920 pixels wide at 15 twips per
        // pixel is 28800 twips, so left is (28800 − 8050) / 2 = 10375 twips.
        const double left = (m.screenWidthPx * tppX() - 8050) / 2.0;
        const double top = (m.screenHeightPx * tppY() - 6300) / 2.0;
        move(platform::twipsToPxX(left), platform::twipsToPxY(top));
    });
    // The key counters and the three entry boxes start empty on every load.
    ButtonKeyCount = 0;
    ItemKeyCount = 0;
    txtFile->clear();
    txtTitle->clear();
    txtCommand->clear();
    skipOnError([&] { FileDialogFolder = BrowseFolder::StartMenuFolder(); });
    // A swap an earlier run left unfinished is completed before the tree
    // reads the menu files.
    skipOnError([&] { kv::staged::recover(g.MenusDir); });
    skipOnError([&] { InitEditToolbar(); });
    skipOnError([&] { BuildMenuTree(); });
    platform::DoEvents();
    SelIndex = 1;
    skipOnError([&] { SelectNode(Tree.At(1)); });
    skipOnError([&] {
        // 16-pixel images on buttons of 24 pixels: wider than 300 twips at
        // 15 twips per pixel, narrower at 12.
        Toolbar1->setProperty("widthTwips", 24 * tppX() > 300 ? 3960 : 3180);
    });
    skipOnError([&] { ArrangeFields(); });
    skipOnError([&] { Form_Resize(); });
    // Resetting the flags after the tree build and layout means the window opens with no picker,
    // no pending insert and no unsaved changes, whatever those steps set.
    PickerShown = 0;
    InsertAfter = 0;
    Dirty = 0;
    skipOnError([&] { tickOptions(); });
    // The wait cursor set before the tree build is removed before the window is shown.
    QApplication::restoreOverrideCursor();
    SeparatorMessage =
        QStringLiteral("Separator cannot be edited. Click the Add File or Folder button to replace it.");
    skipOnError([&] { ShowNodeProperties(); });
    show();
    platform::DoEvents();
    // With fewer than two nodes there is no second node to reveal.
    if (Tree.Count() < 2)
        return;
    // Making node 2 visible opens "Menu Buttons", whose first opening
    // loads every menu's items.
    skipOnError([&] {
        Node *second = Tree.At(2);
        if (second && second->Parent)
            TreeView1->expand(Tree.indexFor(second->Parent));
        TreeView1->scrollTo(Tree.indexFor(second));
    });
}

// Sets every Options tick from current state: the browser pair from whether openurl.ini is found
// in AppDir, the toolbar pair from ToolbarMovable, and the rest from single characters of
// OptionString. Each paired entry gets the opposite tick of its partner. Set, Remove and Reset are
// not touched.
void frmCust::tickOptions() {
    const kv::Globals &g = kv::G();
    const bool alternate = !platform::fs::findName(g.AppDir, QStringLiteral("openurl.ini")).isEmpty();
    // Ticks or unticks every action whose object name matches; a name that matches nothing changes
    // nothing.
    auto tick = [&](const char *name, bool on) {
        for (QAction *entry : OptionEntries)
            if (entry->objectName() == QLatin1String(name))
                entry->setChecked(on);
    };
    tick("mnuOptionDefaultBrowser", !alternate);
    tick("mnuOptionAlternateBrowser", alternate);
    tick("mnuOptionToolbarFixed", g.ToolbarMovable == 0);
    tick("mnuOptionToolbarMovable", g.ToolbarMovable != 0);
    // With a 20-character OptionString, positions 21, 26, 27 and 28 read as empty. So Show Date,
    // Large Icons, Left Position and title-bar height stay unticked, and icon height is ticked.
    tick("mnuOptionRightPosition", optionAt(13) == u"0");
    tick("mnuOptionLeftPosition", optionAt(27) == u"0");
    tick("mnuOptionHideToolbar", optionAt(15) == u"1");
    tick("mnuOptionToolbarHeightIcon", optionAt(28) != u"1");
    tick("mnuOptionToolbarHeight", optionAt(28) == u"1");
    tick("mnuOptionLargeIcons", optionAt(26) == u"1");
    tick("mnuOptionStartupScreen", optionAt(9) != u"1");
    tick("mnuOptionShowDate", optionAt(21) == u"1");
    tick("mnuOptionShowExtension", optionAt(10) != u"0");
    tick("mnuOptionDoubleClick", optionAt(11) == u"0");
    tick("mnuOptionSingleClick", optionAt(11) != u"0");
    tick("mnuOptionDefaultHTML", optionAt(12) == u"0");
    tick("mnuOptionCustomHTML", optionAt(12) != u"0");
    tick("mnuOptionKorvanePopup", optionAt(19) == u"0");
    tick("mnuOptionSystemPopup", optionAt(19) != u"0");
    tick("mnuOptionWebLink", optionAt(18) == u"0");
}

// Positions are in twips relative to each control's parent: the boxes and labels inside picFiles,
// and the check boxes and Add buttons inside their group boxes. Form_Resize later moves fraSelect,
// fraBrowse, picFiles and cmdOK again to fit the panel height.
void frmCust::ArrangeFields() {
    place(picFiles, 60, 2010, 3375, 1935);
    place(txtTitle, 0, 210, 3315, 315);
    place(txtCommand, 0, 1530, 3315, 315);
    place(txtFile, 0, 870, 3315, 315);
    place(cmdSelectFile, 1512, 1286, 852, 228);
    place(cmdSelectFolder, 2448, 1286, 852, 228);
    // Above 14 twips per pixel vertically, the two icon buttons sit 10 twips lower: at 632 instead
    // of 622.
    const double upper = tppY() > 14 ? 632 : 622;
    place(cmdLibrary, 2448, upper, 852, 228);
    place(cmdAllFiles, 1512, upper, 852, 228);
    place(lblTitle, 0, 30, 300, 195);
    place(lblFile, 0, 1350, 240, 195);
    place(lblIcon, 0, 690, 315, 195);
    place(fraSelect, 60, 60, 3315, 1095);
    place(chkSelect[0], 200, 300, 1500, 300);
    place(chkSelect[1], 200, 660, 1500, 300);
    place(fraBrowse, 60, 1170, 3315, 855);
    place(cmdBrowseFiles, 200, 330, 1300, 375);
    place(cmdBrowseFolders, 1700, 330, 1300, 375);
    place(cmdOK, 2370, 3960, 1000, 345);
    // A caption wider than its design width (another font) is not cut.
    for (QLabel *label : {lblTitle, lblFile, lblIcon, lblMenuTree, lblProperties})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

// W and H are the outer size in twips, frame included, and every position is measured from
// Client's corner. For example, at 8050 × 6300: Exit is at left 6445, top 5205; Update Toolbar is
// at left 5040; the panel is at left 4255, top 335, height 4770; the tree is 3955 wide; the gap g
// is (4770 − 4230) / 4 = 135; and OK is at 4325.
void frmCust::Form_Resize() {
    // The etched line reaches the screen's width, also while minimised:
    // one shadow row at the top of the area below the menu bar, one
    // highlight row under it.
    const int screenWidth = platform::screenMetrics().screenWidthPx;
    Line2->setGeometry(0, 0, screenWidth, 1);
    Line1->setGeometry(0, 1, screenWidth, 1);
    Line2->raise();
    Line1->raise();
    // While minimised, only the two lines are placed.
    if (isMinimized())
        return;
    const double H = OuterHeight(), W = OuterWidth();
    // The menu bar keeps a fixed 20-pixel height; Client takes the rest of the height, never less
    // than zero.
    MenuBar->setGeometry(0, 0, width(), MenuBarPx);
    Client->setGeometry(0, MenuBarPx, width(), std::max(0, height() - MenuBarPx));
    place(lblMenuTree, 160, 120, 930, 195);
    place(cmdCancel, W - 1305 - 300, H - 345 - 750, 1305, 345);
    const double saveLeft = W - 1305 - 300 - 1305 - 100;
    place(cmdSave, saveLeft, H - 345 - 750, 1305, 345);
    const double panelTop = 120 + 195 + 20;
    const double panelHeight = (H - 345 - 750) - panelTop - 100;
    const double panelLeft = W - 3495 - 300;
    place(picProperties, panelLeft, panelTop, 3495, panelHeight);
    place(lblProperties, panelLeft, 120, 870, 195);
    for (QLabel *label : {lblMenuTree, lblProperties})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    const double treeWidth = W - 3495 - 600;
    place(TreeView1, 160, panelTop, treeWidth, panelHeight);
    // The panel's spare height is split into four equal gaps: above fraSelect, between the three
    // blocks, and above OK's area. When the window is too small for the panel, the tree and panel
    // keep their old geometry, because place refuses a negative height.
    const double g = (panelHeight - 1095 - 855 - 1935 - 345) / 4;
    place(fraSelect, 60, g, 3315, 1095);
    place(fraBrowse, 60, g + 1095 + g, 3315, 855);
    place(picFiles, 60, g + 1095 + g + 855 + g, 3375, 1935);
    place(cmdOK, 2370, panelHeight - 345 - 100, 1000, 345);
    // At least wide enough that no button falls into an overflow menu.
    const double toolbarWidth = std::max(Toolbar1->property("widthTwips").toDouble(),
                                         double(platform::pxToTwipsX(Toolbar1->sizeHint().width())));
    // With the default width of 3960 at 8050 × 6300, the toolbar's right edge lines up with the
    // tree's right edge: left 155, top 5155, height 312 + 30 = 342 at 15 twips per pixel.
    place(Toolbar1, 160 + treeWidth - toolbarWidth, (H - 345 - 750) - 50, toolbarWidth, 312 + 2 * tppY());
}

// Each resize runs the base handler first and then the twip layout.
void frmCust::resizeEvent(QResizeEvent *event) {
    platform::Form::resizeEvent(event);
    skipOnError([&] { Form_Resize(); });
}

// Asks only when Dirty is exactly 1. Cancel sets Cancel to 1. No leaves it at 0, so the window
// closes without saving. Yes saves, and closing still depends on the save's outcome.
void frmCust::Form_QueryUnload(int &Cancel) {
    if (Dirty != 1)
        return;
    const int answer =
        platform::ui().msgBox(QStringLiteral("Do you want to save your changes before you exit?"),
                              platform::mb::YesNoCancel | platform::mb::Question);
    if (answer == platform::mb::Cancel) {
        Cancel = 1;
        return;
    }
    if (answer != platform::mb::Yes)
        return;
    // Changes made to the menu files meanwhile are not overwritten: the
    // window stays open unless the user drops its changes. A save refused
    // for a menu over the limit keeps the window open with its changes.
    const SaveOutcome outcome = SaveTree();
    // The close is stopped when the save is refused, or when the files changed and
    // AskToDropChanges returns false.
    if (outcome == SaveOutcome::Refused || (outcome == SaveOutcome::FilesChanged && !AskToDropChanges(true)))
        Cancel = 1;
}

// Hides the window, stops Timer1, marks Customize as closed and lets pending events run. Then it
// closes the icon library and empties the tree, its file list, the undo list and the images.
// CurNode is dropped before the tree is cleared.
void frmCust::Form_Unload(int &) {
    kv::Globals &g = kv::G();
    skipOnError([&] { hide(); });
    Timer1.setEnabled(false);
    g.CustomizeOpen = kv::False;
    platform::DoEvents();
    // The Library closes with the window that opened it.
    kv::withdrawIconAsker(this);
    skipOnError([] { kv::closeIconLibrary(); });
    CurNode = nullptr;
    Tree.Clear();
    NodeFiles.clear();
    UndoList.clear();
    ImageList1.clear();
}

namespace {
// Asks and, unless the user keeps the window, unloads it. True when it
// closed.
bool closeCustomize(frmCust &window) {
    // Starts at 0 because Form_QueryUnload only ever sets it to 1.
    int cancel = 0;
    window.Form_QueryUnload(cancel);
    if (cancel)
        return false;
    // A failed Update Toolbar may have unloaded the window already.
    if (!platform::isLoaded<frmCust>())
        return true;
    return platform::unload<frmCust>();
}
} // namespace

// The close runs from the event loop and finds the window again there. If it was unloaded in the
// meantime, nothing happens.
void frmCust::cmdCancel_Click() {
    QTimer::singleShot(0, [] {
        if (platform::isLoaded<frmCust>())
            closeCustomize(platform::form<frmCust>());
    });
}

// Qt's own close is refused; the question and the unload take its place.
void frmCust::closeEvent(QCloseEvent *event) {
    // The close box: the question and the unload run from the event loop.
    event->ignore();
    cmdCancel_Click();
}

// An open, loaded window is restored if minimised, raised and activated. Otherwise the window is
// reached only through platform::form<frmCust>().
void frmCust::ShowCustomizeWindow() {
    if (kv::G().CustomizeOpen == kv::True && platform::isLoaded<frmCust>()) {
        frmCust &window = platform::form<frmCust>();
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
        return;
    }
    platform::form<frmCust>();
}

// True when there is no window or it closed; false when the user kept it open.
bool frmCust::UnloadForExit() {
    if (!platform::isLoaded<frmCust>())
        return true;
    return closeCustomize(platform::form<frmCust>());
}

// On an exit by signal nothing is asked: unsaved changes are only reported on stderr and then
// dropped. Otherwise the save question runs here, and clearing Dirty afterwards makes the later
// UnloadForExit close the window without asking again.
bool frmCust::AskBeforeExit() {
    if (!platform::isLoaded<frmCust>())
        return true;
    frmCust &window = platform::form<frmCust>();
    if (kv::G().ExitBySignal) {
        if (window.Dirty == 1)
            std::fprintf(stderr, "korvane: Korvane was ended by a signal; the changes in the Customize "
                                 "window were not saved.\n");
        window.Dirty = 0;
        return true;
    }
    int cancel = 0;
    window.Form_QueryUnload(cancel);
    if (cancel)
        return false;
    // A failed Update Toolbar may have unloaded the window already.
    if (platform::isLoaded<frmCust>())
        window.Dirty = 0;
    return true;
}

namespace kvcust {

// Registers three things under "frmCust": how to open the window, how to unload it at exit (its
// true/false result is discarded), and the question asked before exit.
void installCustomizeWindow() {
    kv::setWindowEntry(QStringLiteral("frmCust"), [] { frmCust::ShowCustomizeWindow(); });
    // The program's exit asks Customize's question first, before it closes
    // any window (Cancel stops the exit with everything as it was), then
    // closes an open Customize window through its unloader.
    frmMinimize::unloaders()[QStringLiteral("frmCust")] = [] { frmCust::UnloadForExit(); };
    frmMinimize::exitQuestions()[QStringLiteral("frmCust")] = [] { return frmCust::AskBeforeExit(); };
}

} // namespace kvcust
