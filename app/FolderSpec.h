#pragma once
// The folder spec: a command that makes a menu entry expand into a list.
//   FOLDER/PATTERN[/OPTIONS]   PATTERN is the last path component holding
//                              '*' or '?'; OPTIONS only option letters and
//                              blanks
//   CSIDL_NAME[/OPTIONS]       a special folder's items
// Option letters: X do not expand, U compare with the disk at every
// opening, S one level of subfolders, E sort by extension, "-" or "_"
// plain file names. This is the one parser every window uses.
//
// A special folder's item is named "CSIDL_NAME\ITEM" (the folder's options
// may stand before the backslash: "CSIDL_NAME/U\ITEM"); parseSpecialItem
// reads that form, and every reader of a "CSIDL_" text goes through it.

#include <QString>
#include <optional>

namespace kv {

struct FolderSpec {
    bool isSpec = false;    // the command is a folder spec at all
    bool isSpecial = false; // CSIDL_NAME form
    QString folder;         // without trailing '/' ("/" for the root)
    QString pattern;        // "*.*", "*.txt", ...
    QString special;        // "CSIDL_DESKTOP" in the special form
    QString options;        // option letters as written, blanks removed

    bool has(QChar option) const; // ignoring case
};

FolderSpec parseFolderSpec(const QString &command);

struct SpecialItem {
    bool isSpecial = false; // the text begins with "CSIDL_"
    bool hasItem = false;   // it names an item: a backslash follows the folder
    QString special;        // "CSIDL_CONTROLS", blanks trimmed
    QString options;        // option letters as written, blanks removed
    QString item;           // "Display", blanks trimmed; may be empty

    bool has(QChar option) const; // ignoring case
};

/// The parts of a special-folder text: "CSIDL_NAME[/OPTIONS][\ITEM]".
/// Nothing is checked beyond the "CSIDL_" at its start; callers ask
/// specialFolderNumber for the folder.
SpecialItem parseSpecialItem(const QString &command);

/// An item listed from a special folder carries its image-list number as
/// its icon spec and the folder's "CSIDL_" text as its command; taken on
/// its own (dragged, or named in the item menu), both become that command,
/// a backslash and the item's title. Any other item is left as it is.
void nameListedSpecialItem(QString &icon, QString &command, const QString &title);

/// The number of a special folder's "CSIDL_" name (any case); nothing for
/// a name no special folder has.
std::optional<int> specialFolderNumber(const QString &name);

} // namespace kv
