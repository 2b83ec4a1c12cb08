#pragma once
// The menu window: one frameless window, without taskbar entry, that
// shows the menu of one toolbar button at a time as a column of items
// directly under the button, split into pages when the column does not
// fit under the toolbar. It shows without taking the focus.
//
// Items, shapes and lines are plain data (a display list) that the window
// paints and hit-tests itself: a folder of thousands of files makes
// thousands of records, not thousands of widgets. Everything is placed in
// twips relative to the client area, inside the window's raised frame.
//
// Every built menu stays in the caches under its key; reopening it copies
// the cached item records and the page's icon column instead of reading
// the menu file again.
//
// The implementation is split by concern:
//   frmQMenu.cpp         the window, its display list and painting, reset, show, caches
//   frmQMenu_build.cpp   building a menu from its file, the item tags
//   frmQMenu_pages.cpp   pages, the arrow buttons and their frame
//   frmQMenu_states.cpp  the highlight, disabled items, the main menu's rules
//   frmQMenu_icons.cpp   item icons, the icon cache and the start-up preload
//   frmQMenu_input.cpp   following the pointer and the keys, the focus timer
//   frmQMenu_items.cpp   starting items, their pop-up menus, the main menu's commands

#include "app/DropData.h"
#include "app/Globals.h"
#include "app/WebLinkRequest.h"
#include "menus/MenuCache.h"
#include "menus/MenuIcons.h"
#include "menus/MenuLayout.h"
#include "platform/FormRegistry.h"
#include "platform/KvTimer.h"
#include "platform/TwipsGeometry.h"

#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kvmenus {

/// A label of the display list: a caption that sizes itself.
struct VLabel {
    QString Caption;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = false;
    bool Enabled = true;
    bool Behind = false; // stands behind the item labels (an etched copy)
    QPalette::ColorRole ForeColor = QPalette::ButtonText;
    QString Tag;
    bool contains(double x, double y) const {
        return x >= Left && x < Left + Width && y >= Top && y < Top + Height;
    }
};

struct VLine {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    QPalette::ColorRole BorderColor = QPalette::Dark;
    bool Visible = false;
};

struct VShape {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = false;
};

struct VImage {
    QImage Picture;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = false;
    bool Enabled = true;
};

} // namespace kvmenus

class frmQMenu : public platform::Form, public platform::TwipsGeometry {
    Q_OBJECT
  public:
    frmQMenu();
    ~frmQMenu() override;

    void Form_Load() override;
    void Form_Unload(int &cancel) override;

    // ---- window geometry, twips (outer size, frame included) --------------
    bool Visible() const { return m_shown; }
    /// Where the window stands across (twips): Left() as asked, moved left
    /// as far as the primary screen's work area needs, never past its left
    /// edge.
    double placedLeft() const;
    /// Shows the window without taking the focus.
    void ShowNoActivate();
    void Hide();
    void SetFocus();
    /// The frame around the client area, pixels.
    static constexpr int FramePx = 3;

    /// The number of the toolbar button whose menu the window holds: "0"
    /// for none, "1" for the main menu.
    QString Tag = QStringLiteral("0");
    /// The focus timer, 100 ms.
    platform::KvTimer Timer1;

    // ---- the caches: one store, four views under their own names ----------
    kvmenus::MenuCacheStore Caches;
    kvmenus::MenuCacheView MenuInfoCache{Caches, kvmenus::CachePart::Info};
    kvmenus::MenuCacheView MenuPageCache{Caches, kvmenus::CachePart::Pages};
    kvmenus::MenuCacheView MenuItemCache{Caches, kvmenus::CachePart::Items};
    kvmenus::MenuCacheView MenuFolderCache{Caches, kvmenus::CachePart::Folders};

    // ---- public operations ---------------------------------------------------
    void ResetQMenu();
    void ShowMenu(const QString &mKey, const QString &mFile);
    void InitQMenu(QString FName);
    void UpDownArrows();
    void InitElements();
    QString GetExeName(int i);
    QString GetIconName(int i);
    int16_t GetRecordNum(int k);
    void CheckLabels();
    void InitIcons();
    void DrawBox(int p);
    void HideBox();
    void xMainMenu(int16_t z);
    void DisableLabel(int k);
    void EnableLabel(int k);
    bool UpdateMenu();
    void ActivateKeyDown(int16_t nKey);
    void HideUpDownButton();
    void ClearMenu();
    void DoItemDrag(int16_t Shift);
    /// Whether an item dragged with Ctrl (the context item) and released
    /// now would land in this menu: on its highlighted item, not the main
    /// menu's, not itself. The drag pointer shows it as DoItemDrag finds it.
    bool takesItemDrop();
    /// Item i of the menu shown, as the context item names an item (a
    /// listed item with the folder entry that listed it).
    kv::ContextItem ItemContext(int i);
    /// The folder entry at record `record` of the menu shown, as its build
    /// read it; empty when the build listed no entry there.
    kv::MenuRecord ListingEntry(int record) const;
    void picDblClick();
    void picMouseDown();
    void picMouseUp();
    void picMouseMove(const kvmenus::VLabel &szLabel);
    void xMouseMove(float y);
    void xMouseUp(int16_t Button, int16_t Shift, float x, float y);
    void xKeyPress(int16_t KeyAscii);
    void RefreshQMenu();

    // ---- icons -----------------------------------------------------------------
    /// Draws an item's icon into the page being rendered.
    void DrawItemIcon(const QString &iconSpec, int item);
    /// Puts the icon of an icon spec into the cache without drawing it.
    void CacheItemIcon(const QString &iconSpec);
    kvmenus::IconCache Icons;

    // ---- arrow buttons' handlers -------------------------------------------------
    void LblButton_MouseDown(int Index, int16_t Button, int16_t Shift, float X, float Y);
    void LblButton_MouseMove(int Index, int16_t Button, int16_t Shift, float X, float Y);
    void LblButton_MouseUp(int Index, int16_t Button, int16_t Shift, float X, float Y);
    void LblButton_DblClick(int Index);
    /// Paints the window now (the paint handler, run directly).
    void Form_Paint();

    // ---- the display list ------------------------------------------------------------
    QVector<kvmenus::VLabel> Lbl{1}; // Lbl[0] the template; items from 1
    kvmenus::VShape Shape1, shpCircle;
    kvmenus::VLine mLineLeft, mLineTop, mLineRight, mLineDown; // icon frame
    kvmenus::VLine LineLeft, LineTop, LineRight, LineDown;     // arrow-button frame
    kvmenus::VLine Line1, Line2;                               // etched line above the arrows
    std::array<kvmenus::VLabel, 2> LblButton;
    std::array<kvmenus::VImage, 2> imgButton;

    // ---- state -------------------------------------------------------------------------
    QString CurMenuKey, CurMenuFile;
    std::shared_ptr<kvmenus::clsMenuInfo> CurMenuInfo;
    std::shared_ptr<kvmenus::PageList> CurPages;
    std::shared_ptr<kvmenus::ItemList> CurItems;
    std::shared_ptr<kvmenus::FolderList> CurFolders;
    int ItemCount = 0, SlideCount = 0;
    double PageHeight = 0;
    QStringList CurCharArray;
    int CurrentPage = 0, PageFirstItem = 0, PageLastItem = 0;
    QImage CurPagePicture;
    bool PaintEnabled = false;

    bool MenuBuilding = false, ExpandedFileUsed = false;
    double WidestCaption = 0;
    int LoadedLabels = 0;

    double ItemGap = 0, HighlightLeft = 0, IconWidth = 0, IconHeight = 0;

    int HighlightedItem = 0, KeyPosition = 0, HoverArrow = 100, PointerLeft = 0;
    bool HighlightHeld = false;
    int PreviousPage = 0, EtchedCopies = 0;
    bool WebLinkPending = false;
    int DragButton = 0; // the buttons held at the last hover of a drag from another program
    /// A drag from another program hovers the window: from its entry to
    /// its leave or drop. The item under it is the drop's target.
    bool DragHovering = false;

    int SysImageList = 0; // 0 until the image list is fetched again
    bool IconPreloadBusy = false;

    /// The key and file of the menu last asked for ("" after ResetQMenu).
    QString CurrentKey, CurrentFile;
    /// How many times ShowMenu built a menu rather than restoring it.
    int BuildCount = 0;
    /// How many icons the last renderings drew (tests see the cache work).
    int IconsDrawn = 0;

    /// The toolbar's part in the icon preload: its strips disabled with an
    /// hourglass (true) and enabled again (false). The toolbar installs it.
    static std::function<void(bool busy)> &toolbarBusyHook();

    /// What the menu window asks of the toolbar window, which its library
    /// does not link; the toolbar installs it at its load. A missing entry
    /// does nothing.
    struct ToolbarPort {
        std::function<void()> ResetMenu;                  // close the menu, leave menu mode
        std::function<void(int16_t)> ActivateKeyDown;     // Left and Right: the neighbouring button
        std::function<void(const QString &)> RefreshMenu; // drop a menu and open it again
        std::function<void(const QString &)> RemoveQMenu; // drop a menu from the caches
        std::function<void()> Minimize;                   // minimised mode in the taskbar
        std::function<void()> Exit;                       // the program's exit
        std::function<QWidget *()> Window;                // the toolbar window
        // Drops from other programs:
        std::function<void(const QString &)> DeferDropMessage;        // "MSG" or "MSG2" for the zone timer
        std::function<QString(const kv::DropData &)> LinkTitle;       // a dropped link's title
        std::function<void(const kv::WebLinkRequest &)> QueueWebLink; // finished from the event loop
        // Item drags:
        std::function<void()> BeginItemDrag;      // the drag pointer and its grab, for the context item
        std::function<void(int16_t)> EndItemDrag; // the release: dropped where the pointer is
    };
    static ToolbarPort &toolbarPort();

    // ---- drops from other programs (frmQMenu_drops.cpp) ------------------------------
    /// The window's drag events: the item under a hovering drag highlights,
    /// and a drop is read, accepted and carried out from the event loop.
    bool menuDragEvent(QEvent *event);
    /// Whether the drop is taken: false where nothing takes it (the main
    /// menu, no item under it) or a box refuses it (Customize open, no room
    /// or a path too long: kv::dropRefusal), which the source is told as a
    /// refusal.
    bool Form_OLEDragDrop(const kv::DropData &data, int16_t Button, float X, float Y);
    /// Whether nothing takes a drop of `data` made with `Button` (2: the
    /// right one) on item `item` (0: none highlighted) of the menu shown,
    /// and nothing tells of it: the main menu, no item under it, text that
    /// is no web address. The hover answers such a place as refused (the
    /// no-drop pointer), as the drop there is; a drop a box refuses
    /// (Customize open, data no item holds, no room, a path too long) is
    /// answered as taken while it hovers, so that it comes and its box
    /// tells why.
    bool takesNothing(const kv::DropData &data, int16_t Button, int item) const;
    void installDropHandlers();

    // ---- navigation and starting items -------------------------------------------------
    void Form_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    /// A press on the window or an item: Ctrl and the left button pick the
    /// highlighted item up for a drag.
    void Form_MouseDown(int16_t Button, int16_t Shift, float X, float Y);
    void Form_MouseUp(int16_t Button, int16_t Shift, float X, float Y);
    void Form_KeyDown(int16_t KeyCode, int16_t Shift);
    void Form_KeyPress(int16_t KeyAscii);
    void Form_Deactivate();
    void Lbl_MouseMove(int Index, int16_t Button, int16_t Shift, float X, float Y);
    void Lbl_MouseUp(int Index, int16_t Button, int16_t Shift, float X, float Y);
    void Timer1_Timer();
    /// Caption metrics for tests: a fixed label height and caption width
    /// in twips; unset, the window's font decides.
    static std::optional<double> &labelHeightForTest();
    static std::function<double(const QString &)> &captionWidthForTest();

    /// The metrics a build lays out with.
    kvmenus::LayoutMetrics layoutMetrics() const;
    /// The foot of the work area, twips from the screen's top: where pages end.
    static double areaBottom();
    /// The work area changed: the built menus laid out for another foot of
    /// it are dropped from the caches.
    void WorkAreaChanged();
    /// The window's colour for a palette role.
    QColor color(QPalette::ColorRole role) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    void applyGeometry() override;
    void ShowSlide();
    void PlaceArrowImage(const QString &picture, int arrowButton);
    void renderPageIcons(kvmenus::clsMenu &page);
    void restoreFromCaches();
    /// ShowMenu's work, once no build runs.
    void showMenuNow(const QString &mKey, const QString &mFile);
    /// The client point of a window point, twips.
    QPointF clientTwips(const QPointF &windowPx) const;
    int arrowAt(const QPointF &clientTw) const;
    /// The pointer at a window point with these buttons held, as a move
    /// there reaches the arrow buttons, the item labels or the window.
    void pointerAt(const QPointF &windowPx, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    int labelAt(const QPointF &clientTw) const;
    /// Returns item i's caption to the button-text colour.
    void plainCaption(int i);
    /// No item highlighted: colour, bar and icon frame.
    void unhighlight();
    /// The page switch the arrow buttons make, as a left click on one.
    void pageStep(int arrow);
    /// The item whose band holds Y on the page shown, or 0.
    int itemAtY(double Y) const;
    void rightClick(float X, float Y, int16_t Shift);
    void leftClick(float X, float Y);

    bool m_shown = false;
    bool m_hidePending = false;
    QImage m_canvas; // the icon column being rendered
    int m_pressedArrow = -1;
    int m_pressedLabel = 0; // the item label a press began on (0 the window)
    /// A reset or a menu asked for while a build ran, carried out after it.
    struct HeldRequest {
        bool reset = false;
        QString key, file;
    };
    QVector<HeldRequest> m_heldRequests;
    /// The last move that came while a build ran, taken at the build's end.
    struct HeldMove {
        int16_t button = 0, shift = 0;
        float x = 0, y = 0;
    };
    std::optional<HeldMove> m_heldMove;
    /// The foot of the work area the last build laid out for.
    std::optional<double> m_layoutAreaBottom;
};
