#pragma once
// The window commands the main menu, the Customize window's Options menu
// and the toolbar's zone timer share: large icons, the About and Customize
// windows, Auto Hide, and the full-screen and normal layouts. They change
// the options and mode mirrors and ask the toolbar to lay itself out again
// through ToolbarLayout, which the toolbar installs (the shared modules do
// not link the toolbar). None handles errors: a failure goes to the caller.

namespace ShowForms {

/// What the window commands need of the toolbar window.
class ToolbarLayout {
  public:
    virtual ~ToolbarLayout() = default;
    /// Full-screen layout, registering the application bar unless Auto Hide.
    virtual void MaximizeToolbar() = 0;
    /// Removes the application bar and lays the strip out for the mode in force.
    virtual void RestoreToolbar() = 0;
    /// Removes the application bar when it is registered.
    virtual void xyzRemoveAppBar() = 0;
    /// The full rebuild (saves the options, reloads the mirrors).
    virtual void InitNewButtons() = 0;
    /// Auto Hide was switched: the toolbar's zone timer has a strip to
    /// move up or to bring back to rest.
    virtual void AutoHideChanged() {}
};

/// The installed toolbar, or nullptr (then the layout steps do nothing).
ToolbarLayout *toolbarLayout();
/// Installs `layout` (not owned); nullptr removes it.
void setToolbarLayout(ToolbarLayout *layout);

/// Switches large icons (option 26), bringing full-screen mode with them
/// when it was off (options 14 and 8), then rebuilds the toolbar.
void ToggleLargeIcons();
/// Raises the open About window, or fills and shows it.
void ShowAboutWindow();
/// Restores and raises the open Customize window, or shows it.
void ShowCustomizeWindow();
/// Switches Auto Hide (option 3); in full-screen mode the application bar
/// goes with Auto Hide on and comes back with it off.
void ToggleAutoHide();

/// The toolbar's full-screen layout (the main menu's "Full Screen" calls it
/// after setting FullScreen, option 14 "1" and option 8 "0").
void MaximizeToolbar();
/// The toolbar's layout for the mode in force, without application bar
/// (the main menu's "Normal" calls it after clearing FullScreen and option 14).
void RestoreToolbar();

} // namespace ShowForms
