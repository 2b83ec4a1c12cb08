#pragma once
// The program folder: the folder that holds the running executable.
// Everything Korvane keeps lives there.

#include <QString>

namespace kv {

/// The running executable's folder with a trailing '/'.
QString programFolder();

/// A stored "\folder\name" path inside the program folder (AppDir), each
/// part looked up ignoring case.
QString programFolderPath(const QString &spec);

/// Sets AppDir, MenusDir, IconsDir and ShellLinkDir from `appDir` and
/// creates the three subfolders when missing. Returns false when one could
/// not be created.
bool setProgramFolders(const QString &appDir);

} // namespace kv
