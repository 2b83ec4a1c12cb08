#pragma once
// Special folders (Desktop, Control Panel, Printers, ...) named "CSIDL_"
// plus a name. Every listing, opening, context menu and icon of their items
// goes through the outside library KVSHELL2, bound by name at first call.

#include "app/MenuRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

namespace sFolder {

/// The special-folder number of a "CSIDL_" name (whole text, any case);
/// 0, the Desktop, for any other text.
int CsidlFromName(const QString &name);

/// Opens (mode 1) or shows the context menu of (mode 2) one item of the
/// special folder named by `command`. `ownerWindow` is a native window id,
/// 0 for the desktop. -1 when the library reported success, else 0.
int16_t OpenSpecialFolderItem(const QString &command, const QString &itemName, int mode, int x, int y,
                              quintptr ownerWindow, int16_t hide, const QString &extraText);

/// The system image-list index of the item named by an icon spec
/// "CSIDL_NAME\item" (the stored token keeps its backslash); 0 when none.
int SpecialFolderIcon(const QString &iconSpec);

/// Lists the special folder of `spec` into the records of an expanded menu
/// file held in memory: first copies records `first` to `last` of `menu`
/// (the records of `menuFile`; titles made "title NUL number"), then appends
/// the folder's items as this person's folder holds them now, and stores
/// the listing's snapshot beside `menuFile` (kept in memory for the run
/// where it cannot be written).
void ExpandSpecialFolderInto(QVector<kv::MenuRecord> &expanded, const QVector<kv::MenuRecord> &menu,
                             const QString &spec, const QString &menuFile, int16_t first, int16_t last,
                             int16_t &firstItem, int16_t &lastItem, int16_t &itemCount, int16_t &recheck);

/// The same on the files: appends the special folder's items to the
/// expanded menu file of `menuFile` as this run stored it
/// (app/StoredListings.h), which is stored again.
void ExpandSpecialFolder(const QString &spec, const QString &menuFile, int16_t first, int16_t last,
                         int16_t &firstItem, int16_t &lastItem, int16_t &itemCount, int16_t &recheck);

/// -1 when the folder's items differ from the snapshot this run stored of
/// them, else 0.
int16_t SpecialFolderChanged(const QString &spec, const QString &menuFile);

/// Removes the folders of listings ("korvane-listing-XXXXXX") that copies of
/// this user's left in the private runtime folder when they were killed
/// while listing: those no live copy holds. Returns the names removed.
QStringList RemoveStaleListings();

/// The expanded menu file beside a menu file: its name upper-cased with
/// "mfd" for its last three characters ("BMENU001.mfd").
QString ExpandedMenuFile(const QString &menuFile);
/// A title field of an expanded menu file: the caption, a NUL and the
/// record number, the caption cut so that the whole number always fits.
QString TitleWithNumber(const QString &caption, int number);

} // namespace sFolder
