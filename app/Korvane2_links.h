#pragma once
// The program's only way into the shell-link library KVSHELL1: each
// wrapper creates one dShellLink object through COM, makes one call and
// releases it.

#include <QString>
#include <cstdint>

namespace Korvane2 {

/// The folder of the link's target with its trailing '/', and the target's
/// full path in `target`; both empty when the link cannot be read.
QString GetShortcutTarget(const QString &linkPath, QString &target);

/// Writes a link to `targetPath` started in `workingFolder`; -1 when the
/// library reports it written, else 0.
int16_t CreateShortcut(const QString &linkPath, const QString &targetPath, const QString &workingFolder);

/// Writes a link to a virtual folder chosen in the folder browser
/// (`location` as the browser hands it over); -1 when written, else 0.
int16_t CreateObjectShortcut(const QString &linkPath, const QString &location);

/// The path of special folder `csidl` without a trailing '/', or "" when
/// it has none. Throws platform::KvError when the library cannot be reached.
QString GetSpecialFolderPath(int csidl);

} // namespace Korvane2
