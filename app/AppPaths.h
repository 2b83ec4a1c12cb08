#pragma once
// The program folder: the folder that holds the running executable.
// Everything Korvane keeps lives there.

#include <QByteArray>
#include <QString>
#include <QStringList>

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

/// The probe file the first start writes in the program folder `appDir` to
/// ask which program opens files ending in `extension` ("xyztemp.txt"),
/// and the bytes it holds. It stands only while the sample write holds the
/// menu folder's lock (kv::MenusLock), and goes again at once.
QString probeFile(const QString &appDir, const QString &extension);
QByteArray probeBytes();
/// Removes the probe files a start ended by a kill left in `appDir`: regular
/// files at a probe's name holding a probe's bytes, or nothing (anything
/// else at such a name is a file of its own and stays). While another copy
/// holds the lock of `menusDir`, its probe may be in use, and all stay for
/// a later start. Returns the names removed.
QStringList removeStaleProbes(const QString &appDir, const QString &menusDir);

} // namespace kv
