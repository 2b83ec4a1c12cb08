#pragma once
// The applications a desktop's menus show, walked from the freedesktop
// applications folders: the one walk behind the category listings of the
// program and of the shell library KVSHELL2 (header-only for that reason).
//
// The rules:
// - folders are searched in the order given (the data home's first); an
//   entry's desktop id is its path below the applications folder with '/'
//   turned into '-'; the first entry of an id wins, and one that is hidden
//   still hides the same id further down;
// - sub-folders count; links to folders are not followed, so a looping
//   link cannot run the walk away;
// - an entry counts when desktopentry::shownInMenus says the menus show it
//   and, when a category is asked for, its Categories list holds it;
// - the result is in order of the shown names, ignoring case.

#include "platform/DesktopEntryFile.h"

#include <QDirIterator>
#include <QList>
#include <QSet>

#include <algorithm>

namespace platform::desktopentry {

struct ShownApplication {
    QString path;                  // the desktop entry file
    QHash<QString, QString> entry; // its [Desktop Entry] group
};

/// The entry files below one applications folder with their desktop ids,
/// in the order of their paths.
inline QList<QPair<QString, QString>> entriesBelow(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    std::sort(files.begin(), files.end());
    QList<QPair<QString, QString>> out; // desktop id, path
    for (const QString &file : files)
        out.append({file.mid(folder.size() + 1).replace(u'/', u'-'), file});
    return out;
}

/// The applications the menus show from `folders` (applications folders in
/// search order), only those of `category` unless it is empty.
inline QList<ShownApplication> shownApplications(const QStringList &folders, const QString &category = {}) {
    const QStringList desktops = currentDesktops();
    QSet<QString> ids;
    QList<ShownApplication> found;
    for (const QString &folder : folders) {
        for (const auto &[id, path] : entriesBelow(QDir::cleanPath(folder))) {
            if (ids.contains(id))
                continue;
            ids.insert(id);
            QHash<QString, QString> entry = read(path);
            if (!shownInMenus(entry, desktops))
                continue;
            if (!category.isEmpty() &&
                !entry.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts).contains(category))
                continue;
            found.append({path, std::move(entry)});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const ShownApplication &a, const ShownApplication &b) {
        return a.entry.value(QStringLiteral("Name"))
                   .compare(b.entry.value(QStringLiteral("Name")), Qt::CaseInsensitive) < 0;
    });
    return found;
}

} // namespace platform::desktopentry
