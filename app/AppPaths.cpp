#include "app/AppPaths.h"

#include "app/Globals.h"
#include "platform/FileSeam.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace fs = platform::fs;

namespace kv {
namespace {

// The subfolder found ignoring case, created under its own name when
// missing. Returns its path with a trailing '/', or "" when it could not
// be created.
QString subfolder(const QString &appDir, const QString &name, bool &ok) {
    const QString found = fs::findName(appDir, name);
    const QString path = fs::withSlash(fs::join(appDir, found.isEmpty() ? name : found));
    if (!fs::isFolder(path) && !fs::makeFolder(path))
        ok = false;
    return path;
}

} // namespace

QString programFolderPath(const QString &spec) {
    QString path = G().AppDir;
    const QStringList parts = QString(spec).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts)
        path = fs::resolve(fs::withSlash(path), part);
    return path;
}

namespace {
const QString IconToken = QStringLiteral("\\icons\\");
// The widest text the Icon boxes take.
constexpr qsizetype IconBoxWidth = 260;
} // namespace

QString shownIconSpec(const QString &spec) {
    const QString name = spec.trimmed();
    if (!name.startsWith(IconToken, Qt::CaseInsensitive) || G().IconsDir.isEmpty())
        return spec;
    const QString path = fs::withSlash(G().IconsDir) + name.mid(IconToken.size());
    return path.size() <= IconBoxWidth ? path : spec;
}

QString storedIconSpec(const QString &shown) {
    const QString icons = fs::withSlash(G().IconsDir);
    const QString path = shown.trimmed();
    if (G().IconsDir.isEmpty() || !path.startsWith(icons))
        return shown;
    const QString name = path.mid(icons.size());
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
        return shown;
    return IconToken + name;
}

QString programFolder() {
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return fs::withSlash(dir);
}

bool setProgramFolders(const QString &appDir) {
    Globals &g = G();
    g.AppDir = fs::withSlash(appDir);
    bool ok = true;
    g.MenusDir = subfolder(g.AppDir, QStringLiteral("Menus"), ok);
    g.IconsDir = subfolder(g.AppDir, QStringLiteral("Icons"), ok);
    g.ShellLinkDir = subfolder(g.AppDir, QStringLiteral("ShellLink"), ok);
    return ok;
}

} // namespace kv
