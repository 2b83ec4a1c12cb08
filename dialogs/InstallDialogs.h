#pragma once
// The item dialogs' part of the program's start.

namespace kvdialogs {

/// Installs the window entries "frmLibrary", "frmProperties" and
/// "frmWebLink", the unloaders of the Properties dialog and the Library
/// (frmMinimize::unloaders), the toolbar's web-link hook, and puts
/// back under menu-file names any menus that an interrupted reordering of
/// the menu buttons left parked.
void installDialogs();

} // namespace kvdialogs
