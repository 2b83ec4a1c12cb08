#include "platform/DesktopEntries.h"

#include "platform/FileSeam.h"
#include "platform/SystemImageList.h"

#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace platform {

namespace {

QStringList listField(const QString &path, const QString &key) {
    return iconindex::desktopEntryValue(path, key).split(u';', Qt::SkipEmptyParts);
}

bool shown(const QString &path, const QStringList &currentDesktops) {
    using iconindex::desktopEntryValue;
    if (desktopEntryValue(path, QStringLiteral("Type")) != QLatin1String("Application") ||
        desktopEntryValue(path, QStringLiteral("NoDisplay")) == QLatin1String("true") ||
        desktopEntryValue(path, QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    const QStringList only = listField(path, QStringLiteral("OnlyShowIn"));
    const auto isCurrent = [&](const QString &d) { return currentDesktops.contains(d); };
    if (!only.isEmpty() && std::none_of(only.begin(), only.end(), isCurrent))
        return false;
    const QStringList notIn = listField(path, QStringLiteral("NotShowIn"));
    if (std::any_of(notIn.begin(), notIn.end(), isCurrent))
        return false;
    const QString tryExec = desktopEntryValue(path, QStringLiteral("TryExec"));
    return tryExec.isEmpty() || !QStandardPaths::findExecutable(tryExec).isEmpty() ||
           (tryExec.startsWith(u'/') && fs::exists(tryExec));
}

// Desktop entries below `folder`, each with its desktop id (the path below
// the applications folder, '/' turned into '-'). Sub-folders are few and
// shallow; the depth bound keeps a looping link from running away.
void collect(const QString &root, const QString &folder, QList<QPair<QString, QString>> &out, int depth = 0) {
    for (const QString &name : fs::list(folder, QStringLiteral("*.desktop"), fs::Kind::Files)) {
        const QString path = fs::join(folder, name);
        out.append({path.mid(root.size() + 1).replace(u'/', u'-'), path});
    }
    if (depth < 4)
        for (const QString &sub : fs::list(folder, QStringLiteral("*"), fs::Kind::Folders))
            collect(root, fs::join(folder, sub), out, depth + 1);
}

} // namespace

QStringList applicationsInCategory(const QString &category) {
    const QStringList currentDesktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    QSet<QString> ids;
    QList<QPair<QString, QString>> found; // shown name, path
    for (const QString &root : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QList<QPair<QString, QString>> entries;
        collect(root, root, entries);
        for (const auto &[id, path] : entries) {
            if (ids.contains(id))
                continue;
            ids.insert(id); // an entry hides the same id further down, shown or not
            if (listField(path, QStringLiteral("Categories")).contains(category) &&
                shown(path, currentDesktops))
                found.append({iconindex::desktopEntryValue(path, QStringLiteral("Name")), path});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QStringList out;
    for (const auto &f : found)
        out << f.second;
    return out;
}

} // namespace platform
