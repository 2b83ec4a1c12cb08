#pragma once
// The toolbar window: a thin frameless strip at the top of the screen with
// the menu buttons on the left (picToolbar) and the single buttons on the
// right (picSingleButton). It is the program's main window: its load sets
// up the program folders and the menu window, its build lays the strips out
// from the menu files, and the refresh methods below are how every writer
// of the menu files brings the toolbar and the menus up to date.
//
// Layout is held in twips (platform/Twips.h). The window's own Left, Top,
// Width and Height snap to whole pixels as they are set, as a window's do;
// everything inside the strips is kept as computed.
//
// The implementation is split by concern:
//   frmToolbar_load.cpp      load, build, unload, toolbarp.dat
//   frmToolbar_buttons.cpp   the menu-button strip, renumbering, new buttons
//   frmToolbar_icons.cpp     icon specs and drawing
//   frmToolbar_singles.cpp   the single-button strip and the window's size
//   frmToolbar_rewrite.cpp   rewriting the single-button files
//   frmToolbar_refresh.cpp   the refresh methods and the snapshot
//   frmToolbar_menu.cpp      showing and closing a menu under its button
//   frmToolbar_position.cpp  the position rules and bringing the strip back
//   frmToolbar_date.cpp      the date label
//   frmToolbar_fullscreen.cpp the full-screen layout and the application bar
//   frmToolbar_zone.cpp      the zone timer: auto-hide, deferred drop work
//   frmToolbar_itemdrag.cpp  the two targets of an item dragged with Ctrl

#include "app/DropData.h"
#include "app/MenuRecord.h"
#include "app/WebLinkRequest.h"
#include "platform/FormRegistry.h"
#include "platform/KvTimer.h"
#include "platform/PointerEdge.h"
#include "platform/TwipsGeometry.h"
#include "toolbar/ToolbarStrip.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kvtoolbar {

/// The clock and locale the date label reads: the system's unless a test
/// set its own.
struct DateSource {
    std::function<QDateTime()> now;
    std::optional<QLocale> locale;
    QDateTime currentDateTime() const;
    QLocale currentLocale() const;
};
DateSource &dateSource();
void resetDateSource();

/// What the zone timer asks of the desktop besides the pointer's place
/// (Korvane2::CursorPos): the active window of this program (nullptr when
/// another program's window is active), the mouse buttons held anywhere
/// on the screen (1 left, 2 right), and whether a press may still be on its
/// way to the program. Tests install their own.
struct ZoneProbe {
    std::function<QWidget *()> activeWindow;
    std::function<int()> mouseButtons;
    std::function<bool()> pressOnItsWay;
};
ZoneProbe &zoneProbe();
void resetZoneProbe();
/// The active window as the probe tells it (platform::activeWindow unless a
/// test installed its own).
QWidget *activeWindow();
/// The mouse buttons held anywhere on the screen as the probe tells it
/// (platform::mouseButtonsDown unless a test installed its own).
int mouseButtons();
/// Whether a press may still be on its way to the program as the probe
/// tells it (platform::pressOnItsWay unless a test installed its own).
bool pressOnItsWay();

/// Where the toolbar gets a file's icon: the desktop's icon for a path, or
/// the icon stored under a system image-list number. A null image means
/// "nothing to draw" and makes the caller draw its fallback icon. Tests
/// install their own.
struct IconSource {
    std::function<QImage(const QString &path, int sizePx)> forPath;
    std::function<QImage(int index, int sizePx)> forIndex;
    /// The image-list number of a special-folder item "CSIDL_NAME\item".
    std::function<int(const QString &spec)> specialFolderIndex;
};
/// The source in force: the system image list unless a test set another.
IconSource &iconSource();
void setIconSource(const IconSource &source);
void resetIconSource();

} // namespace kvtoolbar

class frmToolbar : public platform::Form, public platform::TwipsGeometry {
    Q_OBJECT
  public:
    frmToolbar();
    ~frmToolbar() override;

    // ---- window geometry, twips -------------------------------------
    /// Whether the window is shown (kept apart from Qt's own flag so that
    /// the layout code behaves the same under the offscreen platform).
    bool Visible() const { return m_shown; }
    /// Shows the window without taking the focus from another program.
    void ShowNoActivate();
    void HideWindow();

    // ---- controls ------------------------------------------------------
    kvtoolbar::ToolbarStrip *picToolbar = nullptr;      // menu-button strip
    kvtoolbar::ToolbarStrip *picSingleButton = nullptr; // single-button strip
    QLabel *Picture1 = nullptr;                         // snapshot over the strips during rebuilds
    QLabel *lblDate = nullptr;                          // date label inside picSingleButton
    bool Picture1Visible() const;

    // Element 0 of each array is the template; 1 and up are live.
    QVector<kvtoolbar::StripCell> lblButton; // menu-button cells
    QVector<kvtoolbar::StripCell> lblSep;    // separator gaps among the menu buttons
    QVector<kvtoolbar::StripLine> LinTB1;    // left frame line of each menu button
    QVector<kvtoolbar::StripLine> LinTB2;    // right frame line of each menu button
    QVector<kvtoolbar::StripLine> Line1;     // etched lines in picSingleButton; 0 is the date label's
    QVector<kvtoolbar::StripLine> Line2;
    kvtoolbar::StripLine LineLeft, LineRight; // frame of the single-button strip

    platform::KvTimer Timer1; // zone timer
    platform::KvTimer Timer2; // tracking timer
    /// The date label's clock: ticks at the turn of each minute while the
    /// label shows in full-screen mode, so its text follows the time while
    /// the zone timer sleeps.
    platform::KvTimer MinuteTimer;
    /// The top edge of the screen over the strip's extent, watched while
    /// Auto Hide has moved the strip up or hidden it: the pointer reaching
    /// it wakes the zone timer.
    std::unique_ptr<platform::PointerEdge> TopEdge;

    // ---- load, build, unload -------------------------------------------
    void Form_Load() override;
    void Form_Unload(int &cancel) override;
    /// Lays the whole toolbar out from the menu files.
    void InitToolbar();
    /// Writes SavedLeft to toolbarp.dat. Throws platform::KvError when the
    /// file cannot be written and a place is lost: the user dragged the
    /// toolbar in this run (MovedByUser), or the file cannot be read. Writes
    /// nothing where the file holds those bytes already, nor in a run whose
    /// settings file could not be read (G().SettingsUnreadable).
    void UpdateToolbarPosition();
    /// SavedLeft as toolbarp.dat holds it: 0 when the file is missing or
    /// shorter than four bytes.
    static float ReadToolbarPosition(const QString &appDir);
    /// toolbarp.dat holds the toolbar's left edge in its first four bytes;
    /// a file larger than this is not it and is left unread.
    static constexpr qint64 PositionFileLimit = 4096;

    // ---- menu buttons ----------------------------------------------------
    void DoToolbarButtons();
    void AddButton(QString FName);
    /// Writes a new menu file with a placeholder button and item, then
    /// rebuilds both strips. Throws platform::KvError when the file cannot
    /// be written.
    void AddNewButton();

    // ---- icons -------------------------------------------------------------
    void DrawButtonIcon(const QString &spec, const kvtoolbar::StripCell &cell,
                        kvtoolbar::ToolbarStrip &strip);
    /// A single button's icon spec resolved by its own rules (a leading
    /// backslash, "http", a special-folder item).
    static QString ResolveSingleSpec(const QString &spec);
    /// The picture of an icon spec by the menu buttons' rules ("\\icons\\..."
    /// in the program folder, "http", a special-folder item, a path or an
    /// image-list number), sizePx square, or the fallback icon's; null when
    /// the spec is empty or "button" or nothing can be drawn.
    static QImage ButtonSpecImage(const QString &spec, int sizePx);
    /// The icon step of a single button: draws a resolved spec at the
    /// cell's Left.
    void DrawSingleButtonIcon(const QString &resolved, double cellLeft);

    // ---- single buttons ----------------------------------------------------
    void DoSingleButtons();
    void DrawSingleButton(QString &FIcon, QString &FExe, QString &FTitle);
    void DrawSepLine(double x);
    void AdjustSingleButtons();
    void AdjustToolbarHeight();
    /// Writes the single-button files anew from the list of single buttons:
    /// Op 0 leaves out the button of file dFName, Op 1 puts the clipboard
    /// item in front of it. Whether the change was written: false when it
    /// was refused or failed (told by a box) or when no button of the strip
    /// is dFName (the set is written back as the strip shows it).
    bool DeletePasteSB(QString dFName, int16_t Op);
    /// The buttons as the strip shows them, `inserted` put in front of the
    /// button of `file`; with `leaveOut` that button is left out. `found`,
    /// when given, is set once a button of `file` is met.
    QVector<kv::MenuRecord> stripRecords(const QString &file, const QVector<kv::MenuRecord> &inserted,
                                         bool leaveOut, bool *found = nullptr) const;
    /// The single-button files written anew as `records`, numbered from
    /// BMENU001.BTN; or `records` added after the last button. Each is one
    /// write of the set (Korvane2::WriteSingleButtons, AddSingleButtons):
    /// nothing is written when the files changed since this strip was built
    /// (told, and the strip built again), and on failure (reported) the old
    /// set stands. More buttons than the names can number are refused with
    /// a box naming the room left and the limit.
    bool writeSingleButtons(const QVector<kv::MenuRecord> &records);
    bool addSingleButtons(const QVector<kv::MenuRecord> &records);

    // ---- refresh methods -----------------------------------------------------
    void InitNewButtons();
    void RefreshToolbar();
    /// Throws platform::KvError when a step fails.
    void SetPicture1();
    /// Throws platform::KvError when a step fails.
    void ResetPicture1();
    void UnloadItems();
    void OpenMenu(QString mnuKey);
    void RefreshMenu(QString mKey);
    void RemoveQMenu(const QString &mKey);

    // ---- showing and closing a menu ---------------------------------------
    void ShowMenu(const int16_t &Btn);
    void ResetMenu();
    /// Draws button n pressed, or every button raised for n = 0.
    void PressButton(int n);
    /// Whether button n is drawn pressed.
    bool IsButtonPressed(int n) const;
    /// Draws button n pressed or raised, keeping the others as they are.
    void SetButtonLook(int n, bool pressed);
    /// Seconds on a monotonic clock, never 0, for the tracking deadlines
    /// (TipShowTime, TipHideTime, ReleaseTime; 0 means none).
    static double MonotonicSeconds();

    // ---- tracking ------------------------------------------------------------
    /// How often the tracking timer ticks while menu mode needs it, ms: fast
    /// enough that a menu follows the pointer along the buttons at once,
    /// slow enough that a tick costs nothing noticeable.
    static constexpr int TrackingIntervalMs = 10;

    // ---- keyboard ------------------------------------------------------------
    /// A key went down while the toolbar is the active window (key codes of
    /// platform/InputCodes.h; the shift state is not used).
    void Form_KeyDown(int16_t KeyCode, int16_t Shift);
    /// A character was typed while the toolbar is the active window.
    void Form_KeyPress(int16_t KeyAscii);

    // ---- single-button clicks (twips within picSingleButton) ------------------
    /// The hit test of the single buttons, with their tips.
    void picSingleButton_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void picSingleButton_MouseDown(int16_t Button, int16_t Shift, float X, float Y);
    void picSingleButton_DblClick();
    void picSingleButton_MouseUp(int16_t Button, int16_t Shift, float X, float Y);
    /// Runs the single button of the last hit test (or the date zone's command).
    void RunSingleButton();
    /// At the last hit test the pointer stood on the date label's part of the strip.
    int16_t OverDateLabel = 0;

    // ---- position ---------------------------------------------------------------
    /// Applies the position rules as a left-button release at (1, 1) would.
    void AdjustToolbarPosition();
    /// Brings the strip back to its resting height, top and left.
    void ShowToolbar();
    /// The width three caption buttons take plus 6 px, whole twips (900
    /// when the desktop reports no caption-button width).
    static int CaptionButtonReserve();
    /// The position rules on a Left: the right-end reserve (option 13), the
    /// fixed place (option 4), a window wider than the screen, the left
    /// snap (option 27). `measured` is the width the rules keep clear of
    /// `reserve`; twips.
    static double PositionRules(double left, double measured, double windowWidth, double screenWidth,
                                double reserve);
    /// A separator gap is a grip for moving: its events go to the surface's.
    void lblSep_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
    void lblSep_MouseMove(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
    void lblSep_MouseUp(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);

    // ---- zone timer -------------------------------------------------------------------
    /// Which of the program's windows lies under a point of the layout
    /// (pixels from the primary screen's corner; platform::inLayout turns
    /// the pointer's desktop place into one),
    /// from their known geometry: the menu window and the hover tip above
    /// the toolbar's strips, the strips above the toolbar window.
    enum class ZoneWindow { None, Toolbar, MenuStrip, SingleStrip, MenuWindow, Tip };
    ZoneWindow WindowAt(const QPoint &px) const;
    /// The zone: the window's horizontal extent from the top of the screen
    /// down to 15 twips below its bottom edge.
    bool InZoneAt(const QPoint &px) const;
    /// Wakes a sleeping zone timer for something it must follow (the
    /// pointer coming near, a new screen size, work a drop left, a change
    /// of the window's place or of the active window); with `intervalMs`
    /// the timer ticks at that rate from now on. A timer switched off stays
    /// off: whoever switched it off switches it on again.
    void wakeZoneTimer(int intervalMs = 0);
    /// Whether nothing is left for the zone timer to follow: no menu, no
    /// tip, no drag or drop work, the pointer away from every window of
    /// ours and out of the zone, the strip at rest (or moved up by Auto
    /// Hide, with the top edge watched), the screen's width the build's.
    bool ZoneIdle() const;
    /// The primary screen differs from the one of the last build: another
    /// width (in twips: a new resolution counts) or another place on the
    /// desktop. The zone timer then rebuilds the toolbar.
    bool ScreenChangedSinceBuild() const;
    /// Milliseconds from `now` to just past the turn of the next minute.
    static int MsToNextMinute(const QDateTime &now);
    /// Runs the web link a drop left waiting: shows the Web Link dialog
    /// modally when `showDialog`, else stores the link at once; returns the
    /// dialog's tag ("SingleButtons" when a single button was written) and
    /// unloads the dialog. The Web Link dialog's library sets it.
    static std::function<QString(bool showDialog)> &webLinkDialog();

    // ---- date label, full-screen layout -----------------------------------------
    void InitDateFlags();
    void SetDateFlags();
    void DoLabelDate();
    void UpdateLabelDate();
    static QString GetTimeFormat();
    /// The time as the label shows it: hours and minutes, a blank and the
    /// designator ("2:05 PM", "14:05 "), from `time` in `locale`'s format.
    static QString GetTimeFormat(const QTime &time, const QLocale &locale);
    /// The rule itself on a time text with seconds: "2:05:09 PM" gives
    /// "2:05 PM", "14:05:09" gives "14:05 ".
    static QString TimeWithoutSeconds(const QString &timeText);
    /// The label's text in the format the mirrors choose.
    static QString DateLabelText(const QDateTime &now, const QLocale &locale);
    void lblDate_DblClick();
    void lblDate_MouseDown(int16_t Button, int16_t Shift, float X, float Y);
    void lblDate_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void lblDate_MouseUp(int16_t Button, int16_t Shift, float X, float Y);
    /// The date pop-up's seven entries, the current format ticked.
    struct DateMenuEntry {
        QString caption, tag;
        bool checked = false;
    };
    static QList<DateMenuEntry> DoDateMenu();
    /// Carries out a date entry by its tag; false for a tag that is not one.
    bool DateMenuCommand(const QString &tag);
    /// The label's mouse events as the handlers above take them.
    bool dateLabelEvent(QEvent *event);
    void MaximizeToolbar();
    void RestoreToolbar();

    // ---- hit tests over the strips (twips within the strip) ---------------------
    // The tracking, the tips and the drops all ask these: what the tip
    // names is where a drop lands.
    /// The menu button at x, or 0: a button's cell and the two pixels
    /// right of it.
    int ButtonAt(double x) const;
    /// The separator gap at x, or 0.
    int SeparatorAt(double x) const;
    /// The single button at (x, y): of the cells whose band (the cell and
    /// one pixel either side) holds x, the later one; where two bands meet,
    /// the button of the last hit test stays (`CurSingleButton`) when it is
    /// one of the two, else the later; 0 off the buttons' height, left of
    /// the first band, right of the last (from the pixel right of its band
    /// on) or over the date label.
    int SingleButtonAt(double x, double y) const;
    /// The pointer stands over the date label's part of the strip.
    bool overDateLabel(double x) const;

    // ---- handlers and methods of the tracking, keyboard, moving, zone-timer,
    //      click, drag and drop code, defined in their own files of this class
    //      (which also connect Timer1.onTimer, Timer2.onTimer and the strips'
    //      mouse callbacks) -------------------------------------------------------
    void GetCurButton();
    int16_t dragCurButton() const;
    void ActivateKeyDown(int16_t &nKey);
    void Timer1_Timer();
    void Timer2_Timer();
    void picToolbar_MouseDown(int16_t Button, int16_t Shift, float X, float Y);
    void picToolbar_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void picToolbar_MouseUp(int16_t Button, int16_t Shift, float X, float Y);
    void Form_MouseDown(int16_t Button, int16_t Shift, float X, float Y);
    void Form_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Form_MouseUp(int16_t Button, int16_t Shift, float X, float Y);
    void DoItemDrag(int16_t &Shift);
    void DoButtonDrag(int16_t &Shift);
    /// Whether an item dragged with Ctrl (the context item) and released
    /// now would land on the single-button strip (DoItemDrag at the button
    /// of the last hit test: not its own button) or on menu button n
    /// (DoButtonDrag: a button with a menu file, not the main menu's). The
    /// drag pointer shows the item where it would land, "nodrop" elsewhere.
    bool singleStripTakesItem() const;
    bool menuButtonTakesItem(int n) const;
    void SetURLFlag();
    /// The title for a web address just dropped: the caption of the drag's
    /// source window (DragSourceWindow, while DragSourceKnown), else of a
    /// browser window found on the desktop (kvtoolbar::proposePageTitle);
    /// "" when it finds none. Uses the source up. Runs inside drop handlers:
    /// it runs no pending events.
    static QString WindowTitle(QString URL);
    /// The title a web link dropped from another program is given, on every
    /// target that takes one (the two strips, a menu, the Customize tree):
    /// WindowTitle over the drag's source window, trimmed; where that gives
    /// none, the title the source sent with the link ("" when none). Called
    /// from the drop handler, while the source is still known.
    static QString DroppedLinkTitle(const kv::DropData &data);

    // ---- drops from other programs (frmToolbar_drops.cpp) ----------------------
    /// Both drop handlers say whether the drop is taken: false where nothing
    /// takes it or a box refuses it, which the source is told as a refusal.
    bool picToolbar_OLEDragDrop(const kv::DropData &data, int16_t Button, float X);
    bool picSingleButton_OLEDragDrop(const kv::DropData &data, int16_t Button, float X, float Y);
    /// Whether nothing takes a drop of `data` made with `Button` (2: the
    /// right one) at X on the menu-button strip, or at (X, Y) on the
    /// single-button strip (twips within the strip), and nothing tells of
    /// it. The hover answers such a place as refused (the no-drop pointer),
    /// as the drop there is; a drop a box refuses (Customize open, data no
    /// item holds, no room, a path too long) is answered as taken while it
    /// hovers, so that it comes and its box tells why.
    bool menuStripTakesNothing(const kv::DropData &data, int16_t Button, float X) const;
    bool singleStripTakesNothing(const kv::DropData &data, int16_t Button, float X, float Y) const;
    /// A drag from another program hovers the menu-button strip (twips
    /// within it): the hovered button's menu opens under it, the main
    /// menu's never.
    void picToolbar_OLEDragOver(int16_t Button, int16_t Shift, float X, float Y);
    /// A drag from another program hovers the single-button strip: a menu
    /// it opened closes, the hit test and its tips follow the drag.
    void picSingleButton_OLEDragOver(int16_t Button, int16_t Shift, float X, float Y);
    /// -1 when `w`, whose caption mentions bookmarks, counts as a Netscape
    /// bookmarks window: another window of the desktop mentions Netscape
    /// and the browser is not known to be another one (NetscapeState).
    static int16_t IsBookmarksWindow(quint32 w);
    /// The drag events of a strip: hovering, refusal and the drop itself.
    bool stripDragEvent(bool singleStrip, QEvent *event);
    /// The window a drag came from stays known while that drag goes on:
    /// while it hovers the menu buttons or the menu they opened
    /// (DragOverToolbar), or while the data read when the window was taken
    /// (kv::Globals::DragSourceRead) is still the drag's kept read
    /// (kv::dragData), over either strip or the Customize tree. Otherwise it
    /// is forgotten, so that the next drag takes its own. The zone timer's
    /// tick and each hover of a drop target ask this.
    static void forgetEndedDragSource();
    /// A drag from another program that a drop target takes hovers it: at
    /// the drag's first hover the active window is its source, whose caption
    /// later titles a dropped web link (WindowTitle). Every drop target of
    /// the program calls this at each hover it takes: the strips and the
    /// Customize tree (a drag reaches a menu only across its button).
    static void NoteDragSource();
    void installDropHandlers();
    /// The mouse buttons held at the last drag over either strip (1 left,
    /// 2 right, 4 middle, added): the drop's own event comes after the
    /// release and never shows them. 0 when no drag hovers.
    int16_t OleDragButton = 0;
    void ShowToolbarPopup();
    void xyzRemoveAppBar();

    // ---- state ----------------------------------------------------------------
    // Menu buttons.
    int16_t MenuButtonCount = 0;
    int16_t ToolbarSepCount = 0;
    QStringList ButtonTitles; // by button number from 1; element 0 unused
    int16_t CurButton = 0;
    kv::MenuRecord FileRecord;

    // Single buttons, by button number from 1 (element 0 unused).
    QVector<int32_t> SingleButtonLeft, SingleButtonRight;
    QStringList SingleButtonIcon, SingleButtonExe, SingleButtonTitle, SingleButtonFile;
    int16_t CurSingleButton = 0;
    int16_t SepLineCount = 0;
    float ToolbarHomeHeight = 0;

    // Build.
    int16_t FirstBuild = 0;
    float SavedLeft = 0;
    float BuildScreenWidth = 0;
    /// Where the primary screen lay on the desktop at the build (pixels).
    QPoint BuildScreenOrigin;
    int16_t MainMenuWritten = 0;
    int IconSize = 16;
    float ToolbarHomeTop = 0;

    // Full-screen mode.
    int16_t AppBarRegistered = 0;

    // Menu mode and tracking.
    int16_t MenuMode = 0;
    int16_t CloseArmed = 0;
    int16_t CloseArmedButton = 0;
    int16_t MenuCleared = 0;
    double TipShowTime = 0, TipHideTime = 0, ReleaseTime = 0; // monotonic seconds, 0 = none
    QString LastMenuKey;
    QPoint CursorPoint; // the pointer in layout pixels (desktop pixels for a special folder's menu)

    // Zone timer.
    int16_t InZone = 0;
    int16_t HideCountdown = 0;
    int16_t DropPending = 0;
    /// Customize open or data no item can hold: the zone timer's box is
    /// set ("MSG", "MSG2"); the drop is refused.
    bool refuseDrop(const kv::DropData &data);
    /// A drop refused as it came: the names no item could hold and the
    /// refusal's words (kv::dropRefusal, kv::stripDropRefusal; none: no box) are told from the
    /// event loop, once the drag's menu has closed.
    void tellRefusedDrop(const QStringList &unreadable, const QString &refusal);
    void queueWebLink(const kv::WebLinkRequest &request);
    void insertDroppedButtons(const QString &before, const QStringList &files);

    // Refresh.
    float ToolbarRightGap = 0;

    // Moving.
    float GrabOffset = 0;
    int16_t PressClosedMenu = 0;
    /// The user dragged the strip in this run: a place of their choosing,
    /// lost if it cannot be saved (UpdateToolbarPosition).
    bool MovedByUser = false;

    /// Called where the build writes the first start's sample entries;
    /// empty writes none. The program sets it to the About window's writer.
    static std::function<void()> &sampleEntriesWriter();

    /// The window's single border, in pixels on each side; the strips sit
    /// inside it.
    static constexpr int BorderPx = 1;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

  private:
    /// The zone timer's tick proper; Timer1_Timer lets the timer sleep
    /// after it when ZoneIdle says so.
    void zoneTick();
    /// Shows the top-edge watch while Auto Hide keeps the strip up, hides
    /// it otherwise.
    void followEdge();
    /// Runs the minute clock while the date label shows in full-screen mode.
    void followClock();
    /// Where the last tick found the pointer (known only when it could read it).
    ZoneWindow m_pointerWindow = ZoneWindow::None;
    bool m_pointerKnown = false;
    /// Connects the zone timer, the surface and the date label (the
    /// constructor calls it).
    void installPlacementHandlers();
    /// The deferred work of a drop, run after the tick that took it.
    void runDropWork(const QString &tag);
    void applyGeometry() override;
    double snapX(double twips) const override;
    double snapY(double twips) const override;
    void clearMenuButtons();
    /// Connects the tracking timer and both strips' mouse events.
    void connectTracking();
    /// The separator gap that took the last press on the menu-button strip
    /// (it keeps the events until the release), or 0.
    int m_sepGrab = 0;
    QString appTitle() const;

    bool m_shown = false;
    QPixmap m_snapshot;
    QWidget *m_client = nullptr; // the client area inside the border
};
