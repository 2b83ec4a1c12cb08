#include "platform/SystemImageList.h"

#include "platform/DesktopEntryFile.h"
#include "platform/FileSeam.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStandardPaths>

namespace platform {

namespace {

QStringList iconSearchPaths() {
    QStringList paths;
    paths << xdg::dataHome() + QStringLiteral("/icons") << xdg::home() + QStringLiteral("/.icons");
    // The system's own themes count even when XDG_DATA_DIRS leaves them out.
    const QStringList dataDirs = xdg::dataDirs()
                                 << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    for (const QString &d : dataDirs)
        paths << d + QStringLiteral("/icons");
    paths.removeDuplicates();
    return paths;
}

bool themeInstalled(const QStringList &searchPaths, const QString &name) {
    for (const QString &p : searchPaths)
        if (QFileInfo::exists(p + u'/' + name + QStringLiteral("/index.theme")))
            return true;
    return false;
}

// The theme's icon of an identity; `own` tells whether it is the
// identity's own icon rather than a stand-in for one that is missing.
QIcon themedIcon(const QString &identity, bool &own) {
    own = true;
    if (identity.startsWith(QLatin1String("icon:"))) {
        const QString name = identity.mid(5);
        QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) {
            // Desktop entries may name a bare pixmap of /usr/share/pixmaps.
            for (const char *ext : {".png", ".svg", ".xpm"}) {
                const QString file = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(ext);
                if (QFileInfo::exists(file))
                    return QIcon(file);
            }
            own = false;
            icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        }
        return icon;
    }
    if (identity.startsWith(QLatin1String("mime:"))) {
        static const QMimeDatabase db;
        const QMimeType type = db.mimeTypeForName(identity.mid(5));
        QIcon icon;
        if (type.isValid()) {
            icon = QIcon::fromTheme(type.iconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(type.genericIconName());
        }
        own = !icon.isNull();
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("unknown"));
        return icon;
    }
    own = false;
    return {};
}

// Theme icons by identity. Qt walks the theme's folders again for every
// icon it makes from a theme name, and every button and menu item asks for
// its icon at each build; an icon found holds while the theme and its
// folders stay the same. A stand-in is not kept, so an icon installed
// meanwhile shows at the next build.
struct ThemedIcons {
    QString theme, fallbackTheme;
    QStringList searchPaths;
    QHash<QString, QIcon> icons;
};

QIcon iconForIdentity(const QString &identity) {
    ensureIconTheme();
    if (identity.startsWith(QLatin1String("file:"))) {
        const QString file = identity.mid(5);
        return QFileInfo(file).isFile() ? QIcon(file) : QIcon();
    }
    static ThemedIcons cache;
    const QString theme = QIcon::themeName();
    const QString fallbackTheme = QIcon::fallbackThemeName();
    const QStringList searchPaths = QIcon::themeSearchPaths();
    if (cache.theme != theme || cache.fallbackTheme != fallbackTheme || cache.searchPaths != searchPaths)
        cache = ThemedIcons{theme, fallbackTheme, searchPaths, {}};
    if (const auto it = cache.icons.constFind(identity); it != cache.icons.cend())
        return *it;
    bool own = false;
    const QIcon icon = themedIcon(identity, own);
    if (own)
        cache.icons.insert(identity, icon);
    return icon;
}

} // namespace

void ensureIconTheme() {
    // The XDG folders may change while the program runs (tests do), so new
    // ones are added as they appear; setting the paths again would throw
    // the theme's cache away, so that happens only when one is new.
    const QStringList paths = iconSearchPaths();
    QStringList search = QIcon::themeSearchPaths();
    bool added = false;
    for (const QString &p : paths) {
        if (!search.contains(p)) {
            search << p;
            added = true;
        }
    }
    static bool themeChosen = false;
    if (!added && themeChosen)
        return;
    if (added)
        QIcon::setThemeSearchPaths(search);
    if (themeChosen)
        return;
    themeChosen = true;
    QIcon::setFallbackSearchPaths(QIcon::fallbackSearchPaths() << QStringLiteral("/usr/share/pixmaps"));
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor") || !themeInstalled(search, current)) {
        for (const char *name : {"Adwaita", "Tango", "hicolor"}) {
            if (themeInstalled(search, QLatin1String(name))) {
                QIcon::setThemeName(QLatin1String(name));
                break;
            }
        }
    }
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

void useIconTableOf(const QString &folder) {
    // A refused table is reported as every file the program refuses is.
    iconindex::refusalReport() = [](const QString &file, const QString &reason) {
        fs::tellSkipped(file, reason);
    };
    iconindex::useTable(folder.isEmpty() ? QString() : fs::resolve(folder, iconindex::TableName));
}

int32_t sharedIconLookup(const char *identity) {
    return identity ? iconindex::lookupOrAdd(QString::fromUtf8(identity)) : -1;
}

int iconIndexForPath(const QString &path) {
    const int n = iconindex::lookupOrAdd(iconindex::identityForPath(path));
    return n < 0 ? 0 : n;
}

ShellItemInfo shellItemInfo(const QString &path) {
    ShellItemInfo info;
    const QFileInfo fi(path);
    info.displayName = fi.fileName();
    if (info.displayName.isEmpty()) // the root folder
        info.displayName = path;
    if (iconindex::isDesktopEntry(path) && fi.isFile()) {
        const QString name = desktopentry::read(path).value(QStringLiteral("Name"));
        if (!name.isEmpty())
            info.displayName = name;
    }
    static const QMimeDatabase db;
    const QMimeType type =
        fi.isDir() ? db.mimeTypeForName(QStringLiteral("inode/directory")) : db.mimeTypeForFile(fi);
    info.typeName = type.comment();
    info.iconIndex = iconIndexForPath(path);
    return info;
}

QIcon systemIcon(int number) {
    const QString identity = iconindex::identityAt(number);
    return identity.isEmpty() ? QIcon() : iconForIdentity(identity);
}

QPixmap systemImage(int number, int sizePx) {
    const QIcon icon = systemIcon(number);
    if (icon.isNull())
        return {};
    return icon.pixmap(sizePx, sizePx);
}

} // namespace platform
