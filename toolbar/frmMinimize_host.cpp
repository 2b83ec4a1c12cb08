/*
 * Carries the program's start-up and editing host: one ProgramHost serves the start procedure and
 * the record editors, and most of its editing calls pass straight to the toolbar form, which
 * platform::form hands back at each call. The minimised-mode window stays hidden and covers the
 * toolbar's rectangle. A termination signal runs the same exit as the user, the unload of that
 * window.
 */
#include "toolbar/frmMinimize_host.h"

#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Korvane2_links.h"
#include "app/Korvane2_main.h"
#include "app/Korvane2_web.h"
#include "platform/Com.h"
#include "platform/KvError.h"
#include "platform/TerminationSignals.h"
#include "platform/X11Windows.h"
#include "toolbar/frmMinimize.h"
#include "toolbar/frmToolbar.h"

namespace kvtoolbar {
namespace {
constexpr int CsidlStartup = 7;

frmToolbar &toolbar() { return platform::form<frmToolbar>(); }
} // namespace

// Returns true when this start could not claim the single instance, so another copy holds it; a
// file set aside while claiming is reported before the answer is returned.
bool ProgramHost::AnotherInstanceRunning() {
    // Where its locks are gone or none can be had, the running copy is
    // known by the window a second start hands over to.
    platform::fs::SetAside aside;
    const bool held =
        platform::claimSingleInstance(QStringLiteral("korvane"), Korvane2::ProgramTitle, &aside);
    // Told with the program's own caption: the application title is not
    // yet the program's while a start looks for a running copy.
    if (!aside.keptAs.isEmpty())
        kv::reportSetAside(aside, Korvane2::ProgramTitle);
    return !held;
}

void ProgramHost::InitWebLinkIcon() { Korvane2::InitWebLinkIcon(); }

void ProgramHost::RegisterShellLinkLibrary(const QString &libraryPath) {
    platform::com::DLLSelfRegister(libraryPath);
}

// Only the call to platform::form matters here; the toolbar it returns is dropped.
void ProgramHost::LoadToolbar() { (void)toolbar(); }

// The window is hidden first and then given the toolbar's top, left, width and height, so in
// minimised mode it stands where the toolbar was.
void ProgramHost::LoadMinimizeWindow() {
    frmMinimize &window = platform::form<frmMinimize>();
    window.hide();
    frmToolbar &bar = toolbar();
    window.setTop(bar.Top());
    window.setLeft(bar.Left());
    window.setWidth(bar.Width());
    window.setHeight(bar.Height());
}

QString ProgramHost::StartupFolder() { return Korvane2::GetSpecialFolderPath(CsidlStartup); }

bool ProgramHost::CreateShortcut(const QString &linkPath, const QString &target,
                                 const QString &workingFolder) {
    // A nonzero result from Korvane2::CreateShortcut counts as success.
    return Korvane2::CreateShortcut(linkPath, target, workingFolder) != 0;
}

void ProgramHost::ShowHelp(const QString &helpFile, int context) {
    // No help viewer is built yet, and no help file is shipped.
    (void)helpFile;
    (void)context;
}

void ProgramHost::FocusToolbar() {
    toolbar().raise();
    toolbar().activateWindow();
}

// Does nothing unless the minimised-mode window is loaded and visible, so this call never creates
// it; otherwise its restore handler hides it and brings the toolbar back.
void ProgramHost::RestoreFromTaskbar() {
    if (!platform::isLoaded<frmMinimize>())
        return;
    frmMinimize &window = platform::form<frmMinimize>();
    if (window.Visible())
        window.Form_Resize();
}

bool ProgramHost::DeletePasteSB(const QString &file, int16_t op) { return toolbar().DeletePasteSB(file, op); }
void ProgramHost::SetPicture1() { toolbar().SetPicture1(); }
void ProgramHost::DoSingleButtons() { toolbar().DoSingleButtons(); }
void ProgramHost::AdjustSingleButtons() { toolbar().AdjustSingleButtons(); }
void ProgramHost::AdjustToolbarPosition() { toolbar().AdjustToolbarPosition(); }
void ProgramHost::ShowToolbar() { toolbar().ShowToolbar(); }
void ProgramHost::ResetPicture1() { toolbar().ResetPicture1(); }
void ProgramHost::InitNewButtons() { toolbar().InitNewButtons(); }
void ProgramHost::RefreshMenu(const QString &menuKey) { toolbar().RefreshMenu(menuKey); }
void ProgramHost::RemoveQMenu(const QString &menuKey) { toolbar().RemoveQMenu(menuKey); }

// The static host lives for the whole run, and the same object is handed over as both hosts.
void installProgramHost() {
    static ProgramHost host;
    Korvane2::setStartHost(&host);
    Korvane2::setEditHost(&host);
}

void exitOnTerminationSignals() {
    // The second handler runs at the signal and only marks the exit as signal-driven; the first
    // runs the exit itself later.
    platform::runOnTerminationSignals(
        [] {
            // Without a loaded minimised-mode window there is no unload to run, so the process
            // ends directly.
            if (platform::isLoaded<frmMinimize>())
                platform::unload<frmMinimize>();
            else
                frmMinimize::endProcess()();
        },
        [] { kv::G().ExitBySignal = true; });
}

} // namespace kvtoolbar
