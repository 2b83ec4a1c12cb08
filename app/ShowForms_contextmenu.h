#pragma once
// The context menu of an item: the shell library's menu for a file or
// folder, the program's own pop-up for anything else.

#include <cstdint>

class QString;
class QWidget;

namespace ShowForms {

/// Shows the context menu for an item's command `path`, right-clicked at
/// (x, y) twips in `window`'s client area. -1 when the shell library
/// reported that a command ran (the menu window then closes its menu),
/// else 0. Addresses, "?" items, special folders and the built-in modules
/// get the program's own pop-up. A missing library is reported in an
/// information box.
int16_t ShowItemContextMenu(QWidget *window, const QString &path, double x, double y);

} // namespace ShowForms
