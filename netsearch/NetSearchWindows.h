#pragma once
// How the rest of the program reaches the Net Search and About windows,
// which live in this library: the launcher's Net Search port, the window
// entries "frmNetSearch" and "frmAbout", and the exit's unload of Net
// Search (which saves its history).

#include <QString>
#include <functional>
#include <map>

namespace kvnetsearch {

/// Installs the Net Search port and both window entries, and registers
/// Net Search's unload in the exit's table of unloaders by window name.
void InstallWindows(std::map<QString, std::function<void()>> &exitUnloaders);

/// Opens Net Search: loads it when needed (its load reads its files and
/// shows it), then shows it normally, raises it and gives it the focus.
void ShowNetSearchWindow();

/// The entry "frmAbout" (the main menu's About): raises the window when
/// it is shown; otherwise lays it out afresh and shows it on its product
/// page.
void OpenAboutWindow();

} // namespace kvnetsearch
