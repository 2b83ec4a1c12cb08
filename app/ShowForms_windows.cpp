/*
 * Window commands change the option string and the Globals mode flags first, then hand the layout
 * work to the ToolbarLayout held in g_layout; with none installed, the option changes still happen
 * and only the layout steps are skipped.
 */
#include "app/ShowForms_windows.h"

#include "app/Globals.h"
#include "app/Options.h"
#include "app/WindowEntries.h"
#include "platform/WaitCursor.h"

#include <QGuiApplication>

namespace ShowForms {

namespace {
// Not owned; it stays null until setToolbarLayout gives one.
ToolbarLayout *g_layout = nullptr;
} // namespace

ToolbarLayout *toolbarLayout() { return g_layout; }
void setToolbarLayout(ToolbarLayout *layout) { g_layout = layout; }

void MaximizeToolbar() {
    if (g_layout)
        g_layout->MaximizeToolbar();
}

void RestoreToolbar() {
    if (g_layout)
        g_layout->RestoreToolbar();
}

void ToggleLargeIcons() {
    kv::Globals &g = kv::G();
    if (Korvane2::OptionOn(26)) {
        Korvane2::SetOption(26, false);
        // Full screen goes only when the large icons brought it.
        if (Korvane2::OptionOn(8)) {
            Korvane2::SetOption(14, false);
            Korvane2::SetOption(8, false);
        }
    } else {
        // When full screen is already on, option 8 stays 0, so switching large icons off later
        // leaves full screen on.
        if (!g.FullScreen) {
            Korvane2::SetOption(14, true);
            g.FullScreen = kv::True;
            Korvane2::SetOption(8, true);
        }
        Korvane2::SetOption(26, true);
    }
    if (!g_layout)
        return;
    // The application bar is removed before the rebuild, so InitNewButtons starts without one
    // registered.
    g_layout->xyzRemoveAppBar();
    platform::WaitCursor hourglass; // for the rebuild
    g_layout->InitNewButtons();
}

void ShowAboutWindow() { kv::openWindow(QStringLiteral("frmAbout")); }

void ShowCustomizeWindow() { kv::openWindow(QStringLiteral("frmCust")); }

void ToggleAutoHide() {
    kv::Globals &g = kv::G();
    if (g.AutoHide) {
        g.AutoHide = kv::False;
        Korvane2::SetOption(3, false);
        if (g.FullScreen)
            MaximizeToolbar();
    } else {
        g.AutoHide = kv::True;
        Korvane2::SetOption(3, true);
        if (g.FullScreen)
            RestoreToolbar();
    }
    if (g_layout)
        g_layout->AutoHideChanged();
}

} // namespace ShowForms
