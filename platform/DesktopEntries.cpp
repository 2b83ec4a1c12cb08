#include "platform/DesktopEntries.h"

#include "platform/DesktopEntryFile.h"
#include "platform/FileSeam.h"

#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace platform {

namespace {

using Entry = QHash<QString, QString>;

QStringList listField(const Entry &entry, const QString &key) {
    return entry.value(key).split(u';', Qt::SkipEmptyParts);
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
    const QStringList currentDesktops = desktopentry::currentDesktops();
    QSet<QString> ids;
    QList<QPair<QString, QString>> found; // shown name, path
    for (const QString &root : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QList<QPair<QString, QString>> entries;
        collect(root, root, entries);
        for (const auto &[id, path] : entries) {
            if (ids.contains(id))
                continue;
            ids.insert(id); // an entry hides the same id further down, shown or not
            const Entry entry = desktopentry::read(path);
            if (listField(entry, QStringLiteral("Categories")).contains(category) &&
                desktopentry::shownInMenus(entry, currentDesktops))
                found.append({entry.value(QStringLiteral("Name")), path});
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
