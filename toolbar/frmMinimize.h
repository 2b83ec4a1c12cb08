#pragma once
// The minimised-mode window. Nobody sees it open: it carries the program's
// title "Korvane" for the whole run, so that a second start finds the
// running copy by it, and it stands in the taskbar while the program is
// minimised. Restoring it from there (or the second start's size-restored
// message) hides it and brings the toolbar back. Its unload is the
// program's exit: it closes the other windows in a fixed order and ends
// the process.

#include "platform/FormRegistry.h"
#include "platform/KeptMinimised.h"
#include "platform/KvTimer.h"
#include "platform/TwipsGeometry.h"
#include "platform/X11Windows.h"

#include <QCursor>
#include <QHash>
#include <QLabel>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class frmMinimize : public platform::Form, public platform::TwipsGeometry {
    Q_OBJECT
  public:
    frmMinimize();
    ~frmMinimize() override;

    void Form_Load() override;
    /// The restore handler: hides this window, shows the toolbar again and
    /// makes it the active window.
    void Form_Resize();
    /// The program's exit; cancelled only when an open Customize window
    /// stays open (its save question, asked before any window closes,
    /// answered Cancel).
    void Form_Unload(int &cancel) override;

    // ---- window geometry, twips ------------------------------------------
    bool Visible() const { return isVisible(); }

    /// Minimised mode: Minimized -1, this window over the toolbar, the
    /// toolbar hidden, this window minimised into the taskbar.
    void ShowMinimizedMode();
    /// The window manager set this window's state (ICCCM WM_STATE: 0
    /// withdrawn, 1 normal, 3 iconic), read by platform::KeptMinimised on
    /// X11: in minimised mode a normal state after the iconic one is the
    /// user's restore, which runs the restore handler; a normal state
    /// before it is the mapping, and the window is minimised again.
    void WindowManagerState(quint32 state);
    /// Whether the window is in minimised mode, as the window manager's
    /// state tells it: the toolkit may report a window still in the
    /// taskbar as normal.
    bool MinimizedMode() const;
    /// Restores are told by WindowManagerState alone (so on X11; tests set
    /// it to act as X11 does).
    void setWindowManagerStateWatched(bool on);

    // ---- controls ----------------------------------------------------------
    QLabel *Pix = nullptr;    // the drag picture, 32 x 32 px on magenta, hidden
    platform::KvTimer Timer1; // the drag cursor, 100 ms, off at load

    // ---- the drag pointer of an item drag (frmMinimize_drag.cpp) --------------
    /// The pointer pictures by key: "hand" and "nodrop" always, "dragdrop"
    /// (the dragged item's icon) during a drag.
    QHash<QString, QCursor> ImageList1;
    /// The pointer shows the item's picture rather than "nodrop".
    int16_t DropCursorShown = 0;
    /// Makes the drag pointer from the item's icon spec; the pointer shows
    /// "hand" meanwhile, and stays so when the spec has no picture. Always
    /// false.
    bool SetDragImage(QString &IconName);
    /// Removes the item's picture.
    void RemoveDragImage();
    /// The drag-pointer tick, every 100 ms during a drag: the item's
    /// picture over a window that takes the drop, "nodrop" elsewhere.
    void Timer1_Timer();
    /// The start of an item drag whose item the context and clipboard items
    /// already hold, with ItemDragActive set: the pointer shows the item
    /// over the whole screen and the drag-pointer timer runs.
    void BeginItemDrag();
    /// The release that ends an item drag, wherever it happened: the item
    /// is dropped on the single-button strip, a menu button or the open
    /// menu, whichever lies under the pointer, or nowhere. `Shift` is the
    /// shift state at the release. Does nothing when no drag is under way.
    void EndItemDrag(int16_t Shift);
    /// The screen-wide pointer: "" the default, "wait" the hourglass, else
    /// the key of the ImageList1 picture it shows.
    QString ScreenPointer() const { return m_screenPointer; }
    /// Whether the drag holds the pointer grab that shows its picture.
    bool DragGrabbed() const;

    /// The windows of other subsystems that the exit closes, by name
    /// ("frmAppBar", "frmNetSearch", "frmProperties", "frmCust"): each
    /// registers how it is unloaded; the exit calls it in its order while
    /// that window's open flag is set.
    static std::map<QString, std::function<void()>> &unloaders();
    /// The questions the exit asks before it closes anything, by the name
    /// of the window that asks ("frmCust": whether to save its changed
    /// tree); each answers false to keep the program running. Each runs
    /// only while that window's open flag is set.
    static std::map<QString, std::function<bool()>> &exitQuestions();
    /// How the process ends once every window is closed; the program's
    /// event loop quits unless a test set otherwise.
    static std::function<void()> &endProcess();

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void applyGeometry() override;
    /// Sets the screen-wide pointer to a picture of ImageList1, "wait" or
    /// "" (the default). A key ImageList1 does not hold changes nothing.
    void setScreenPointer(const QString &key);
    void releaseDragGrab();
    QString m_screenPointer;
    std::unique_ptr<QWidget> m_dragGrab; // holds the pointer grab of a drag
    int m_releaseMissed = 0;             // ticks that saw the left button up mid-drag
    void runUnloader(const QString &name);

    platform::KeptMinimised *m_kept = nullptr; // minimised mode, kept by the window manager's state
    bool m_exiting = false;
    std::unique_ptr<platform::SizeRestoredFilter> m_restoreFilter;
};
