#pragma once
// The program's item pop-up menu, owned by the minimised-mode window: its
// nineteen entries are filled anew for the context item before each
// showing (DoButtonMenu), and the chosen entry's tag names the command
// that mnuItem_Click carries out: cut, copy, paste and delete items,
// add buttons, insert items and separators, refresh, open or close a
// folder listing, and the Properties dialog.

#include "app/MinimizePort.h"

#include <QString>
#include <array>
#include <functional>

namespace kvtoolbar {

struct PopupEntry {
    QString Caption;
    QString Tag;
    bool Visible = false;
    bool Enabled = true;
    bool Checked = false;
};

class ItemPopup final : public kv::MinimizePort {
  public:
    /// What the commands ask of the toolbar and the menu window. The
    /// program's reach the toolbar; tests set their own.
    struct Hooks {
        std::function<void()> ResetMenu;                  // the open menu closes
        std::function<void(const QString &)> RefreshMenu; // by menu key
        std::function<void()> RefreshToolbar;
        std::function<void()> AddNewButton;
        std::function<bool(const QString &)> DateCommand; // the date label's commands
        std::function<void()> StopFocusTimer;             // the menu window's
    };
    static Hooks &hooks();
    /// Back to the toolbar's own hooks.
    static void resetHooks();

    std::array<PopupEntry, 20> mnuItem;

    /// Entry 0 shown, entries 1 to 19 empty, hidden, enabled, unticked.
    void ResetPopupItems();
    void DoButtonMenu() override;
    /// Runs the command of entry `Index`; a failing step ends it with the
    /// error's description in a message box.
    void mnuItem_Click(int Index);
    void ShowPopupMenu(QWidget *window, double xTwips, double yTwips) override;

  private:
    void runCommand(const QString &tag);
    void openFolder();
    void closeFolder();
    void deleteSeparator();
    void openProperties();
};

/// The one pop-up of the running program.
ItemPopup &itemPopup();

/// Open Folder's rewrite of a folder spec: the first "X" of the options
/// behind the first "/" taken out, and a "/" left with no options dropped.
QString withListingOn(const QString &fileExe);
/// Close Folder's: " /X" appended when the spec has no "/", else " X".
QString withListingOff(const QString &fileExe);

} // namespace kvtoolbar
