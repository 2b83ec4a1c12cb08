#pragma once
// The applications a desktop files under one menu category, read from the
// desktop entries of the freedesktop applications folders.

#include <QString>
#include <QStringList>

namespace platform {

/// Full paths of the desktop entries of `category` ("Utility") that the
/// desktop would show in its menus: the first entry of each desktop id in
/// the search order, applications only, none hidden, none kept from this
/// desktop by OnlyShowIn or NotShowIn, none whose TryExec program is
/// missing. In order of their shown names, ignoring case.
QStringList applicationsInCategory(const QString &category);

/// The same for every category: the installed applications the desktop's
/// own applications menu offers.
QStringList shownApplications();

} // namespace platform
