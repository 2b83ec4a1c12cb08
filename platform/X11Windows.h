#pragma once
// Top-level windows of other programs (and of another copy of this one) as
// the X server knows them, and the one-copy-per-user-and-display guard.
//
// A hidden window is not in the window manager's client list, so the
// search walks the window tree itself. Only windows of this user on this
// display count, known by the process that made each, as the X server
// knows it, and the running copy's by the mark its restore window carries,
// as the kernel confirms it (platform/RunningCopies.h): a window's title,
// class and _NET_WM_PID are whatever the client that made it set. All of
// it is asked on the toolkit's own connection: where the toolkit runs
// another platform than X11 (the unit tests' offscreen one), no display is
// reached at all, whatever $DISPLAY names.

#include "platform/RunningCopies.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QWidget;

namespace platform {
namespace fs {
struct SetAside;
}

struct TopLevelWindow {
    quint32 id = 0;
    QString title;
    bool iconic = false; // minimised into the taskbar
};

/// A window of the window manager's client list (EWMH).
struct ClientWindow {
    quint32 id = 0;
    QString title;          // _NET_WM_NAME, else WM_NAME
    bool visible = true;    // mapped and not hidden (_NET_WM_STATE_HIDDEN)
    bool transient = false; // has an owner window (WM_TRANSIENT_FOR)
    bool iconic = false;    // minimised
};

class DesktopWindows {
  public:
    virtual ~DesktopWindows() = default;

    /// The window manager's client list, topmost first
    /// (_NET_CLIENT_LIST_STACKING); empty without a display.
    virtual QList<ClientWindow> clientWindows() { return {}; }
    /// The active window (_NET_ACTIVE_WINDOW), 0 when none is known.
    virtual quint32 activeWindow() { return 0; }
    /// Whether the keyboard focus waits for the window manager: the X
    /// server holds it on no window (None, PointerRoot or the root, where
    /// it puts it back when the focused window goes) while a window manager
    /// runs, which hands it on from there. False without a display.
    virtual bool focusAwaitsWindowManager() { return false; }

    /// The first window, topmost first, whose title equals `title` ignoring
    /// case (an empty title never matches) and that a local process of this
    /// user made (isThisUsersProcess). Pop-ups (override-redirect windows)
    /// never count. Nothing when no display can be reached, or where the X
    /// server cannot say which process made a window (no X-Resource
    /// extension; a client from another machine).
    virtual std::optional<TopLevelWindow> findByTitle(const QString &title) = 0;
    /// The windows, topmost first, titled `title` as findByTitle reads it
    /// that stand for the running copy of this program on this display:
    /// each carries the mark of a running copy (markAsRunningCopy) that the
    /// kernel confirms (isRunningCopy: a live process of this user holds
    /// the lock of this display's key, claimedCopyLocks, whichever build
    /// of the program it runs), and the X
    /// server names no other process as its maker. Before any claim
    /// (claimSingleInstance) no window counts. A window of any other program,
    /// and a box or window of a process of this program that is no running
    /// copy (a start that says the copy runs), never counts, whatever its
    /// title, class or _NET_WM_PID.
    virtual QList<TopLevelWindow> findAnotherCopy(const QString &title) {
        (void)title;
        return {};
    }

    /// Sends the window the private "size restored" client message; the
    /// program that owns it decides what a restore means.
    virtual void sendSizeRestored(quint32 window) = 0;

    /// Asks the window manager to bring the window up: a minimised window
    /// is restored, then it becomes the active window.
    virtual void activate(quint32 window) = 0;
};

/// The service in force: the X11 one unless a test set another.
DesktopWindows &desktopWindows();

/// After one of the program's managed windows was hidden: lets events run
/// until the window manager no longer names it the active window (it has
/// taken the window down and handed the focus on), at most `maxMs` of its
/// own waiting (looks 5 ms apart at least, counted). A
/// window that takes the focus after this keeps it: the window manager's
/// hand-on cannot come later and take it away. Returns at once when the
/// window is not the active one.
void waitForFocusHandedOn(const QWidget *hidden, int maxMs = 300);
/// After a managed window of ours that may have held the focus was closed
/// (a message box): waits while the focus awaits the window manager's
/// hand-on (focusAwaitsWindowManager), at most `maxMs` of its own waiting
/// (looks 5 ms apart, counted: time it was held does not count), so that a window
/// of ours that takes the focus after this keeps it. Runs no events: the
/// caller sees nothing that the closed window held back meanwhile (a close
/// of a window a modal box blocked). Returns at once when the focus does
/// not wait.
void waitForFocusFallback(int maxMs = 300);
/// Installs `windows` (not owned) in place of the X11 one; nullptr restores it.
void setDesktopWindows(DesktopWindows *windows);

/// Calls `onRestored` when the "size restored" message reaches `window`.
/// Install it on the application while the window lives. (The window
/// manager's own restore is told by platform::KeptMinimised.)
class SizeRestoredFilter : public QAbstractNativeEventFilter {
  public:
    SizeRestoredFilter(const QWidget *window, std::function<void()> onRestored);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

  private:
    const QWidget *m_window;
    std::function<void()> m_onRestored;
    quint32 m_atom = 0;
};

/// Claims the one copy of program `name` for this user on this display.
/// The lock, keyed by the display, is held in two places where it can be:
/// a lock file in the user's private runtime folder (xdg::runtimeDir) and
/// one in the program's own cache folder (xdg::programCacheDir, made by the
/// rule of the folders the program owns, platform/OwnedFolder.h: whatever
/// else stands at its name is set aside, and `cacheSetAside`, when given,
/// says what and where, for the caller to tell). A cleaner of old
/// temporary files may remove the runtime folder's lock while the copy
/// runs; the cache folder's then still tells a second start. Only a
/// regular file of the user's is locked, never through a link, and the
/// cache folder only as a real folder of the user's that no one else may
/// write. Where one place's lock is had and the other's is not, where the
/// lock is kept and why the other place holds none is said once on
/// standard error.
///
/// True when this process holds the lock; false when another live
/// process holds it in either place. A lock left by a process that died
/// is taken over. A running copy is known by its window too (its locks
/// may have been removed since it took them, or a refused place never
/// held one): a claim that finds no lock held still asks the display, and
/// gives false, holding nothing, when a top-level window titled `marker`
/// of the running copy stands on it (desktopWindows().findAnotherCopy).
/// Where no lock can be had in either place and no such window stands, the
/// program runs without the lock and says so once on standard error; it
/// then holds a lock on a file of no name named for the display's key
/// (runningCopyMemoryFile), which its window's mark names.
/// The lock's key is the display (displayKey), however it is spelled.
bool claimSingleInstance(const QString &name, const QString &marker = {},
                         fs::SetAside *cacheSetAside = nullptr);

/// One key per X display, whatever its spelling: the display number for
/// a server of this machine (":0", ":0.0", "unix:0", "unix/:0",
/// "localhost:0", "tcp/localhost:0", "127.0.0.1:0", "[::1]:0", "::1:0",
/// this machine's name and ":0"), else host (in lower case) and number.
QString displayKey(const QString &display);

/// The mark this process's window carries as the running copy: its process
/// and the locks it holds (runningCopyMark); empty while it holds none
/// (before its claim, or after a claim that found a copy running).
QByteArray thisCopysMark();
/// Puts thisCopysMark() on `window` (a top-level widget, its native window
/// made), by which a later start knows this copy's window: the one window
/// that takes the "size restored" message. False where there is no X11
/// connection (the offscreen platform) or no mark.
bool markAsRunningCopy(QWidget &window);

/// Gives `window` (a top-level widget) `image` as the background the X
/// server itself fills it with: shown the moment the window is mapped,
/// before the program gets round to painting it. False where there is no
/// X11 connection (the offscreen platform) or it fails.
bool setServerBackground(QWidget *window, const QImage &image);

/// The workspaces a window stands on: the one shown when it is mapped, or
/// every one (sticky), now and as the window manager adds more.
enum class Workspaces { Current, All };

/// Keeps `window` (a top-level widget that is not shown) out of task lists
/// and pagers: _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER
/// join the states of its native window, which the toolkit keeps when it
/// maps the window. With Workspaces::All the window also stands on every
/// workspace: _NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY, which
/// the window manager reads when it maps the window (without them it puts
/// the window on the workspace shown then, and a window's struts reserve
/// the edge on its own workspaces only). A window manager drops the states
/// and the workspace of a window it unmaps, so this comes before every
/// showing. False where there is no X11 connection (the offscreen
/// platform) or the window is shown already.
bool keepOutOfTaskLists(QWidget &window, Workspaces workspaces = Workspaces::Current);

/// The lock by which a running copy of program `name` on `display` is
/// known (isRunningCopy): the lock files claimSingleInstance takes in
/// both places, named for the display's key whatever either place holds
/// now, and the file of no name it locks where it can take neither;
/// nothing for an empty `name`. Nothing is made or judged.
RunningCopyLocks runningCopyLocks(const QString &name, const QString &display);
/// runningCopyLocks of the program the claim was for (claimSingleInstance)
/// on this display ($DISPLAY): what findAnotherCopy looks for. Nothing
/// before any claim.
RunningCopyLocks claimedCopyLocks();

/// The lock files claimSingleInstance takes for `name` on `display`, in
/// the order it takes them: the runtime folder's, then the cache folder's;
/// a place that may not hold the lock gives none. Prepares the cache folder
/// as the claim does.
QStringList singleInstanceLockPaths(const QString &name, const QString &display);
/// The first of those, "" when neither place may hold the lock.
QString singleInstanceLockPath(const QString &name, const QString &display);

} // namespace platform
