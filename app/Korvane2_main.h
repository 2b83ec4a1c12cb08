#pragma once
// The start of the process: one copy per user and display, the settings,
// the splash screen, the clean-up a new settings file needs, the web-link
// icon, the shell-link library, the toolbar and the minimised-mode window,
// and the first-start questions.

#include <QString>
#include <cstdint>
#include <functional>

namespace Korvane2 {

/// What the start procedure needs of the desktop and of the windows of the
/// other subsystems. The program installs the real one (it lives with the
/// toolbar, whose windows it loads); tests install their own.
class StartHost {
  public:
    virtual ~StartHost() = default;
    /// Whether another copy already runs for this user on this display.
    virtual bool AnotherInstanceRunning() = 0;
    /// Chooses the web-link icon.
    virtual void InitWebLinkIcon() = 0;
    /// Registers the shell-link library at `libraryPath`; the result is ignored.
    virtual void RegisterShellLinkLibrary(const QString &libraryPath) = 0;
    /// Loads the toolbar window (its load builds and shows the toolbar).
    virtual void LoadToolbar() = 0;
    /// Loads the minimised-mode window hidden, over the toolbar.
    virtual void LoadMinimizeWindow() = 0;
    /// The user's folder of programs started at login, "" when unknown.
    /// Throws platform::KvError when it cannot be looked up.
    virtual QString StartupFolder() = 0;
    /// Writes a link to `target` started in `workingFolder`; true when written.
    virtual bool CreateShortcut(const QString &linkPath, const QString &target,
                                const QString &workingFolder) = 0;
    /// Opens the help file at a topic, owned by the toolbar.
    virtual void ShowHelp(const QString &helpFile, int context) = 0;
};

void setStartHost(StartHost *host);
/// The host in force. Throws platform::KvError (424) when none is installed.
StartHost &startHost();

inline const QString AlreadyRunningMessage = QStringLiteral(
    "Korvane is already running. If you have minimized it to the taskbar, click its icon on the "
    "taskbar to activate it. If you have set it as Auto Hide, point the mouse to its previous position.");
inline const QString StartupQuestion = QStringLiteral(
    "Would you like to set Korvane as a startup program?\r\nIf you choose No, you can set it later from "
    "the Customize page under the Options menu.");
/// The start-up link's name: the desktop's autostart folder reads only
/// ".desktop" entries, so the link carries that extension.
inline const QString StartupLinkName = QStringLiteral("Korvane.desktop");
inline const QString ProgramTitle = QStringLiteral("Korvane");
inline const QString ExecutableName = QStringLiteral("korvane");
inline const QString HelpFileName = QStringLiteral("korvane.hlp");
constexpr int FirstStartHelpContext = 1002;

/// The start procedure. Returns true when this copy goes on to run the
/// event loop; false when another copy runs and this one must end (it has
/// then handed over to that copy, or told the user).
bool Main();

/// The whole run: the start procedure, then `eventLoop` (which returns the
/// program's status) unless this copy ends at once or an exit already ran
/// during the start (an exit from a box of the start ends an event loop
/// not running yet; the exit a signal asked for during the start waits for
/// its end and runs from the event loop); then, the program's windows
/// hidden, the box of the saves at exit that failed, unless a signal ended
/// the program.
int Run(const std::function<int()> &eventLoop);

/// Finds the first top-level window titled `title` (ignoring case) of this
/// user on this display and brings it up: for the program's own title, the
/// running copy's "Korvane" window, one that another running copy of this
/// program made (never another program's window of that title), is sent
/// the size-restored message (that copy then shows its toolbar again,
/// restoring itself from the taskbar too); any other window is activated,
/// restored first when minimised. Returns -1 when a window was found, 0
/// otherwise.
int16_t ActivateWindowByTitle(const QString &title);

/// The clean-up on the first start with a new settings file: every .dat
/// file of the program folder and of Icons/ is deleted while the settings
/// file is kept aside, and netsrch.ini is copied from anetsrch.org when
/// missing. Afterwards options 32, 21, 24 and 16 are "1" and saved.
void CleanUpForNewVersion();

/// The first-start questions (start-up link, help); option 1 is then "1",
/// unless a termination signal came meanwhile: nobody answered, and the
/// next start asks.
void FirstStartQuestions();

} // namespace Korvane2
