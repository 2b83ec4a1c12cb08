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

/// An icon spec as the Icon boxes show it: the library's "\\icons\\NAME" as
/// the file's path in Icons/ (unless that path is too long for the boxes);
/// any other spec as it stands.
QString shownIconSpec(const QString &spec);
/// The spec an Icon box's text stands for: the path of a file right in
/// Icons/ as "\\icons\\NAME", which moves with the program folder; any
/// other text as it stands.
QString storedIconSpec(const QString &shown);

/// Sets AppDir, MenusDir, IconsDir and ShellLinkDir from `appDir` and
/// creates the three subfolders when missing. Returns false when one could
/// not be created.
bool setProgramFolders(const QString &appDir);

} // namespace kv
