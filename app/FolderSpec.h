#pragma once
// The folder spec: a command that makes a menu entry expand into a list.
//   FOLDER/PATTERN[/OPTIONS]   PATTERN is the last path component holding
//                              '*' or '?'; OPTIONS only option letters and
//                              blanks
//   CSIDL_NAME[/OPTIONS]       a special folder's items
// Option letters: X do not expand, U compare with the disk at every
// opening, S one level of subfolders, E sort by extension, "-" or "_"
// plain file names. This is the one parser every window uses.

#include <QString>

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

} // namespace kv
