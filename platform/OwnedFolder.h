#pragma once
// Folders Korvane owns: the scratch folders it fills, empties and removes
// (the sample set's staging folder, the backup folder Menus/Temp/, the
// cache folder of the splash picture). Such a folder is used only where a
// real folder stands at its name, a link not followed: a link there would
// lead its emptying and filling into a folder of the user's (or, run as
// root, of the system). Anything else standing there (a link to a folder
// or to a file, a named pipe, a file) is set aside under a name of its own
// ("Temp.untrusted"), never followed, emptied or removed, and a real
// folder is made in its place; the caller tells the user once (the next
// run finds the real folder).
//
// The program folder's Menus/, Icons/ and ShellLink/ are not of this kind:
// the menu files name what lies in them, so a link there to a real folder
// is a set-up of the user's and is used as that folder.

#include <QString>

namespace platform::fs {

/// What stood at the name of an owned folder, and where it is kept now.
struct SetAside {
    QString path;   // the folder's name
    QString keptAs; // the name it is kept under, in the same folder
    QString what;   // "a link to a folder", "a named pipe", ...
};

/// Whether a real folder stands at `path` (a link is not followed).
bool isOwnFolder(const QString &path);

/// What stands at `path`, as a report names it: "a link to a folder", "a
/// link to a file", "a link that leads nowhere", "a named pipe", "a file",
/// "a folder", ...; "" when nothing does.
QString whatStands(const QString &path);

/// Moves whatever stands at `path` (a link not followed) to a free name
/// beside it: NAME.untrusted, else NAME~1.untrusted, ...; never over
/// anything already there. The name it is kept as, or "" when nothing
/// stood there or the rename failed (the seam's lastError tells why).
QString setAside(const QString &path);

/// Makes `path` an owned folder: a real folder is kept as it is, a missing
/// one made (its parents too); anything else is set aside first and
/// `aside` (when given) says what and where. True when a real folder
/// stands at `path` afterwards.
bool ownFolder(const QString &path, SetAside *aside = nullptr);

} // namespace platform::fs
