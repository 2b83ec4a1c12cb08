/*
 * Sets up the program folder and its three subfolders in the shared globals (G()), converts icon
 * specs between their stored "\icons\NAME" form and the path the Icon boxes show, and handles the
 * probe files left in the program folder. setProgramFolders fills AppDir and IconsDir, which
 * programFolderPath, shownIconSpec and storedIconSpec then read; until it runs, those globals stay
 * as they were. Probe cleanup reads and removes files only while it holds the menu folder's lock
 * without waiting.
 */
#include "app/AppPaths.h"

#include "app/Globals.h"
#include "app/MenusLock.h"
#include "platform/FileSeam.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>

namespace fs = platform::fs;

namespace kv {
namespace {

// The subfolder found ignoring case, created under its own name when
// missing. Returns its path with a trailing '/', or "" when it could not
// be created.
QString subfolder(const QString &appDir, const QString &name, bool &ok) {
    const QString found = fs::findName(appDir, name);
    // An existing folder whose name differs only in case is reused under its own spelling;
    // otherwise the requested name is used.
    const QString path = fs::withSlash(fs::join(appDir, found.isEmpty() ? name : found));
    // ok is only ever set to false, so one failure among the three calls in setProgramFolders
    // shows in its result.
    if (!fs::isFolder(path) && !fs::makeFolder(path))
        ok = false;
    return path;
}

} // namespace

QString programFolderPath(const QString &spec) {
    QString path = G().AppDir;
    // Backslashes become slashes and empty parts are dropped, so "\Menus\\Main.mnu" resolves
    // "Menus" and then "Main.mnu" from AppDir; an empty spec gives AppDir itself.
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
    // The token is matched ignoring case and removed by its length, so "\ICONS\a.ico" with
    // IconsDir "/k/Icons" gives "/k/Icons/a.ico".
    const QString path = fs::withSlash(G().IconsDir) + name.mid(IconToken.size());
    // A path over 260 characters keeps the stored spec, which the box can hold.
    return path.size() <= IconBoxWidth ? path : spec;
}

QString storedIconSpec(const QString &shown) {
    const QString icons = fs::withSlash(G().IconsDir);
    const QString path = shown.trimmed();
    // Unlike the check in shownIconSpec, this prefix comparison is case-sensitive.
    if (G().IconsDir.isEmpty() || !path.startsWith(icons))
        return shown;
    const QString name = path.mid(icons.size());
    // Only a file directly in Icons/ is stored as a token; a deeper path stays as written.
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
    // AppDir is set first because each subfolder call builds on it.
    g.AppDir = fs::withSlash(appDir);
    bool ok = true;
    g.MenusDir = subfolder(g.AppDir, QStringLiteral("Menus"), ok);
    g.IconsDir = subfolder(g.AppDir, QStringLiteral("Icons"), ok);
    g.ShellLinkDir = subfolder(g.AppDir, QStringLiteral("ShellLink"), ok);
    return ok;
}

namespace {
const QString ProbePrefix = QStringLiteral("xyztemp.");
} // namespace

QString probeFile(const QString &appDir, const QString &extension) {
    return fs::withSlash(appDir) + ProbePrefix + extension;
}

QByteArray probeBytes() { return QByteArrayLiteral("Korvane\r\n"); }

QStringList removeStaleProbes(const QString &appDir, const QString &menusDir) {
    QStringList removed;
    const MenusLock lock(menusDir, MenusLock::Wait::No);
    // A busy lock returns an empty list at once, without waiting.
    if (lock.busy())
        return removed;
    for (const QString &name : fs::list(appDir, ProbePrefix + u'*')) {
        if (!name.startsWith(ProbePrefix)) // the pattern ignores case
            continue;
        const QString path = fs::join(appDir, name);
        // Only a file itself, of a probe's size, read before it goes: a
        // link there leads to a file of someone's, whatever it holds.
        struct stat st {};
        // lstat does not follow links, so a link at a probe's name is skipped; only sizes zero or
        // exactly the probe's pass.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_size != 0 && st.st_size != probeBytes().size()))
            continue;
        // The read is capped at the probe's size, and the file is removed only when its bytes are
        // empty or match.
        const std::optional<QByteArray> bytes = fs::read(path, probeBytes().size());
        if (bytes && (bytes->isEmpty() || *bytes == probeBytes()) && fs::remove(path))
            removed << name;
    }
    return removed;
}

} // namespace kv
