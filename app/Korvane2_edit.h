#pragma once
// Editing the menu files one entry at a time: deleting the context item
// and pasting the clipboard item in front of it, then bringing the toolbar
// and the menus up to date. Both routines take their input from the
// context item and the clipboard item in kv::G().

#include "app/Globals.h"

#include <QString>
#include <cstdint>

namespace Korvane2 {

/// The toolbar's refresh methods and window state that the editing
/// routines call. The program installs the toolbar's; tests their own.
class EditHost {
  public:
    virtual ~EditHost() = default;
    virtual void FocusToolbar() = 0;
    /// Brings the program back from the taskbar when it stands minimised
    /// there (the toolbar is shown again).
    virtual void RestoreFromTaskbar() = 0;
    /// Writes the single-button files anew: op 0 leaves out the button of
    /// `file`, op 1 puts the clipboard item in front of it. Whether the
    /// change was written: false when it was refused or failed (a box has
    /// told why) or when no button of the strip is `file` (nothing changed).
    virtual bool DeletePasteSB(const QString &file, int16_t op) = 0;
    virtual void SetPicture1() = 0;
    virtual void DoSingleButtons() = 0;
    virtual void AdjustSingleButtons() = 0;
    virtual void AdjustToolbarPosition() = 0;
    virtual void ShowToolbar() = 0;
    virtual void ResetPicture1() = 0;
    virtual void InitNewButtons() = 0;
    virtual void RefreshMenu(const QString &menuKey) = 0;
    virtual void RemoveQMenu(const QString &menuKey) = 0;
};

void setEditHost(EditHost *host);
/// The host in force. Throws platform::KvError (424) when none is installed.
EditHost &editHost();

/// Shown when the record a command would remove, or change, no longer
/// holds the item the command was chosen on.
inline const QString RecordMismatchMessage = QStringLiteral("Cannot delete/cut this item. Record mismatch.");
inline const QString ModifyMismatchMessage = QStringLiteral("Cannot modify this item. Record mismatch.");
/// Shown instead of storing a web address its record field would cut short.
inline const QString LongAddressMessage =
    QStringLiteral("The address is too long to be kept in a menu item. The link was not added.");
/// What PathTooLongMessage says became of the item: a new one...
inline const QString ItemNotAdded = QStringLiteral("The item was not added.");
/// ...or one edited in the Properties dialog.
inline const QString ItemNotChanged = QStringLiteral("The item was not changed.");
/// Shown instead of storing an item whose icon spec `iconSpec` or command
/// `command` its record field would cut short (a path cut short would
/// start the wrong thing later): the box naming the one too long, the
/// command where both are, and `outcome`; "" when both fit. Every writer
/// of an item asks this first.
QString PathTooLongMessage(const QString &iconSpec, const QString &command,
                           const QString &outcome = ItemNotAdded);

/// How many more items a menu of `records` records (its button's, then one
/// per item) takes before it holds kv::MaxRecords. Every path that adds
/// items to a menu asks this first.
int MenuRoom(qsizetype records);

/// Shown when items would go into a menu past the most it can hold, naming
/// the menu by `title`: it is full, or, with `room` above 0, it takes only
/// that many more, so none of the files went in.
QString FullMenuText(const QString &title, int room = 0);
/// The same for the menu file `menuFile`, named by its title (its file's
/// name when it has none).
QString FullMenuMessage(const QString &menuFile, int room = 0);

/// Whether the item `item` names still stands where it was taken from:
/// record `record` of `file` holds its title, icon and command (blanks at
/// either end and letter case ignored). A special-folder item taken as
/// "CSIDL_NAME\title" (icon and command alike) matches the record of its
/// number and folder. An item listed from a folder (record above
/// kv::ListedItemBase) has no record of its own: it counts as there while
/// the record its number names (the record less the base, in a file within
/// kv::MaxRecords) still holds `entry`, the folder entry that listed it as
/// the menu read it, compared the same way; one that carries no entry is
/// there nowhere. Every command that acts on an item, or in front of one,
/// asks this first.
bool ItemStillThere(const kv::ContextItem &item);

/// Removes the context item: a single button, a menu button with its menu,
/// or one menu item. `NoConfirm` -1 removes without asking (Cut); 0 asks
/// first unless an item drag is under way.
void DeleteItem(int16_t NoConfirm);

/// Inserts the clipboard item in front of the context item: a new single
/// button, or a new record of a menu (in front of the folder entry of a
/// listed item, refused with ModifyMismatchMessage when the record there is
/// no longer the entry that listed it, ItemStillThere). Never asks; a
/// clipboard path too long for its field is refused with
/// PathTooLongMessage naming it, a full menu with FullMenuMessage. Whether the item
/// was stored. When it was not, a box has told why, save for a target no
/// longer in its file or strip (a record past the file's last, a single
/// button the strip no longer shows): nothing is told then and the menu or
/// the strip is refreshed all the same.
bool PasteItem();

/// Deals with a Menus/TTTTTTTT that an earlier program left behind after a
/// failed rewrite: it may hold the only complete copy of a menu. It is read
/// first and then put back as `rewrittenFile` when that file is missing,
/// dropped when it is empty or repeats an existing menu file byte for byte,
/// and otherwise kept as a new menu-button file. Returns the name it was
/// kept under ("" when none was kept).
QString RecoverRewriteLeftover(const QString &menusDir, const QString &rewrittenFile);

} // namespace Korvane2
