#pragma once
// Opening a window that lives in a library the caller does not link: the
// main menu opens Customize and About, the pop-up menus open Properties,
// the Customize window opens the icon Library. Each window's library
// installs its entry under the window's name ("frmCust", "frmAbout",
// "frmProperties", "frmLibrary", "frmWebLink", "frmNetSearch") when the
// program starts; the caller opens it by that name. A window that needs
// more than "show yourself" reads its context from the shared globals,
// as it would when opened from its own library.

#include <QString>
#include <functional>

namespace kv {

/// Installs (or, with an empty function, removes) the entry of `window`.
void setWindowEntry(const QString &window, std::function<void()> open);
/// True while `window` has an entry.
bool hasWindowEntry(const QString &window);
/// Runs the entry of `window`: loads it when needed, shows it and raises
/// it. Returns false, doing nothing, when no entry is installed.
bool openWindow(const QString &window);
/// Removes every entry (tests start from none).
void clearWindowEntries();

} // namespace kv
