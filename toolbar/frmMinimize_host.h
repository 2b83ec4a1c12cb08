#pragma once
// The program's real start-up and editing host: the start procedure and
// the record editors reach the toolbar, the minimised-mode window, the
// desktop and the shell-link library through it. main() installs it.

#include "app/Korvane2_edit.h"
#include "app/Korvane2_main.h"

namespace kvtoolbar {

class ProgramHost final : public Korvane2::StartHost, public Korvane2::EditHost {
  public:
    // StartHost
    bool AnotherInstanceRunning() override;
    void InitWebLinkIcon() override;
    void RegisterShellLinkLibrary(const QString &libraryPath) override;
    void LoadToolbar() override;
    void LoadMinimizeWindow() override;
    QString StartupFolder() override;
    bool CreateShortcut(const QString &linkPath, const QString &target,
                        const QString &workingFolder) override;
    void ShowHelp(const QString &helpFile, int context) override;

    // EditHost
    void FocusToolbar() override;
    void RestoreFromTaskbar() override;
    bool DeletePasteSB(const QString &file, int16_t op) override;
    void SetPicture1() override;
    void DoSingleButtons() override;
    void AdjustSingleButtons() override;
    void AdjustToolbarPosition() override;
    void ShowToolbar() override;
    void ResetPicture1() override;
    void InitNewButtons() override;
    void RefreshMenu(const QString &menuKey) override;
    void RemoveQMenu(const QString &menuKey) override;
};

/// Installs one ProgramHost as both hosts.
void installProgramHost();

/// A logout, kill or Ctrl+C (SIGTERM, SIGHUP, SIGINT) runs the normal exit,
/// the unload of the minimised-mode window, which then asks nothing and
/// shows no box (G().ExitBySignal, set at the signal). The exit runs from
/// the outermost event loop once the operation the signal met is over
/// (platform/TerminationSignals.h); a signal during the start ends the
/// program once the start is over.
void exitOnTerminationSignals();

} // namespace kvtoolbar
