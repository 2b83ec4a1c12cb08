#pragma once
// A window the program minimises ends minimised, however late the window
// manager answers. Minimising is a request to the window manager (ICCCM: a
// hidden window is mapped in the iconic state, a shown one is sent
// WM_CHANGE_STATE), and only its answer, the WM_STATE it sets on the
// window, says where the window stands: the toolkit's own idea of the
// state follows that answer late or guesses it. Until the window manager
// has made the window iconic, a normal state is its mapping at work (a
// window it maps normal before it reads the request, or two requests it
// handles late), and the window is asked for iconic again; once it has
// been iconic, a normal state is the user's restore from the taskbar,
// which is let be.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace platform {

/// ICCCM WM_STATE values. A WM_STATE the window manager removed (it lets
/// the window go) counts as withdrawn.
namespace wmstate {
constexpr quint32 Withdrawn = 0, Normal = 1, Iconic = 3;
}

/// The rule alone, fed the window manager's WM_STATE answers in the order
/// they come.
class MinimiseRule {
  public:
    enum class Step {
        None,     // nothing to do
        AskAgain, // still to be made iconic: ask the window manager again
        Restored, // the user restored the window from the taskbar
    };
    /// The program asked the window manager to make the window iconic.
    void asked();
    /// The program showed the window normal again, or hid it: the states
    /// that follow are not answers to an ask.
    void letGo();
    /// The window manager set the window's WM_STATE to `state`.
    Step windowManagerState(quint32 state);
    /// Minimised by the program and not restored since.
    bool minimised() const { return m_minimised; }
    /// Made iconic by the window manager since the program asked.
    bool iconicSeen() const { return m_iconicSeen; }
    /// Normal states before the iconic one answered by asking again, per
    /// ask: a window manager that keeps mapping the window normal is not
    /// asked for ever.
    static constexpr int MaxAsksAgain = 3;

  private:
    bool m_minimised = false;
    bool m_iconicSeen = false;
    int m_asksAgain = 0;
};

/// The rule bound to one top-level window of the program (the object is a
/// child of the window). On X11 a native event filter reads the window's
/// WM_STATE as the window manager sets it and feeds the rule, and the
/// window is asked for iconic again with WM_CHANGE_STATE; on another
/// platform (the tests' offscreen one) the toolkit's own state change from
/// minimised to normal tells the user's restore.
class KeptMinimised : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit KeptMinimised(QWidget *window);
    ~KeptMinimised() override;

    /// Shows the window minimised, whether it was hidden or shown, and
    /// keeps it so until the window manager has made it iconic.
    void minimise();
    /// The program shows the window normal again (a minimised window is
    /// restored): the rule lets it go.
    void showNormal();
    /// The program hides the window: the rule lets it go.
    void hide();
    /// Minimised by the program and not restored since, as the window
    /// manager tells it: the toolkit may take a window that stays in the
    /// taskbar for normal.
    bool minimised() const { return m_rule.minimised(); }

    /// Run from the event loop once the user restored the window from the
    /// taskbar (or a program other than this one did), never for the
    /// window manager's own mapping.
    std::function<void()> onRestored;
    /// Asks the window manager once more to make the window iconic: on
    /// X11 the ICCCM WM_CHANGE_STATE request, sent from the event loop.
    /// Tests put a recorder here.
    std::function<void()> askAgain;

    /// The window manager set the window's WM_STATE (0 withdrawn or
    /// removed, 1 normal, 3 iconic). The native filter calls it on X11;
    /// tests call it to act as X11 does.
    void windowManagerState(quint32 state);
    /// Whether WM_STATE tells the user's restore (set on X11; tests set
    /// it), else the toolkit's state change does.
    void setWindowManagerWatched(bool on) { m_watched = on; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void restoredByUser();
    QPointer<QWidget> m_window;
    MinimiseRule m_rule;
    bool m_watched = false;
    bool m_minimising = false; // inside minimise(): the toolkit's own state change
    quint32 m_wmStateAtom = 0;
};

/// Asks the window manager to make `window` (a shown top-level window)
/// iconic: ICCCM's WM_CHANGE_STATE client message to the root window.
/// False where there is no X11 connection.
bool askIconic(const QWidget &window);

} // namespace platform
