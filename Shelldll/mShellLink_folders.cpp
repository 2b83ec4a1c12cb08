// The special folders on a freedesktop desktop. The user's own folders come
// from xdg-user-dirs, the rest from the XDG base directories; the shell's
// virtual folders (Control Panel, Printers, Recycle Bin, Drives, Network)
// have no folder on disk and so no path.
#include "Shelldll/KvShellAbi.h"
#include "Shelldll/mShellLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mShellLink {

namespace {

QString env(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString home() {
    const QString h = env("HOME");
    return h.isEmpty() ? QDir::homePath() : h;
}

/// An XDG base directory: the variable when it holds an absolute path,
/// else the default under the home folder.
QString baseDir(const char *variable, const QString &underHome) {
    const QString v = env(variable);
    return QDir::isAbsolutePath(v) ? QDir::cleanPath(v) : home() + u'/' + underHome;
}

QString configHome() { return baseDir("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString dataHome() { return baseDir("XDG_DATA_HOME", QStringLiteral(".local/share")); }

/// The first system configuration folder, where session-wide autostart
/// entries live.
QString systemConfigDir() {
    for (const QString &d : env("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            return QDir::cleanPath(d);
    return QStringLiteral("/etc/xdg");
}

/// A value of user-dirs.dirs: a double-quoted text, "$HOME" or "$HOME/..."
/// or an absolute path, with backslash escapes. Nothing when malformed.
std::optional<QString> userDirValue(QString v) {
    v = v.trimmed();
    if (v.size() < 2 || !v.startsWith(u'"') || !v.endsWith(u'"'))
        return std::nullopt;
    QString text;
    for (qsizetype i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == u'\\' && i + 2 < v.size())
            ++i;
        text += v[i];
    }
    if (text == QLatin1String("$HOME"))
        return home();
    if (text.startsWith(QLatin1String("$HOME/")))
        return QDir::cleanPath(home() + text.mid(5));
    if (text.startsWith(u'/'))
        return QDir::cleanPath(text);
    return std::nullopt;
}

} // namespace

QString userDir(const QString &key, const QString &fallback) {
    QFile f(configHome() + QStringLiteral("/user-dirs.dirs"));
    if (!f.open(QIODevice::ReadOnly))
        return fallback;
    std::optional<QString> found;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            found = userDirValue(line.mid(eq + 1));
    }
    return found.value_or(fallback);
}

std::optional<QString> specialFolderPath(int csidl) {
    using namespace KVShell;
    const QString applications = QStringLiteral("/applications");
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return userDir(QStringLiteral("XDG_DESKTOP_DIR"), home() + QStringLiteral("/Desktop"));
    case CSIDL_PERSONAL:
        return userDir(QStringLiteral("XDG_DOCUMENTS_DIR"), home());
    case CSIDL_TEMPLATES:
        return userDir(QStringLiteral("XDG_TEMPLATES_DIR"), home() + QStringLiteral("/Templates"));
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
        return dataHome() + applications;
    case CSIDL_COMMON_PROGRAMS:
    case CSIDL_COMMON_STARTMENU:
        return QStringLiteral("/usr/share/applications");
    case CSIDL_STARTUP: {
        // Desktops create the autostart folder only when the first program
        // is set to start with the session; the start-up link goes there.
        const QString autostart = configHome() + QStringLiteral("/autostart");
        QDir().mkpath(autostart);
        return autostart;
    }
    case CSIDL_COMMON_STARTUP:
        return systemConfigDir() + QStringLiteral("/autostart");
    case CSIDL_RECENT: {
        // KDE keeps a folder of links to recent documents, as the shell
        // does; elsewhere the recent folder of the data home stands for it.
        const QString kde = dataHome() + QStringLiteral("/RecentDocuments");
        return QFileInfo(kde).isDir() ? kde : dataHome() + QStringLiteral("/recent");
    }
    case CSIDL_FONTS:
        return dataHome() + QStringLiteral("/fonts");
    case CSIDL_APPDATA:
        return configHome();
    case CSIDL_FAVORITES:
        return dataHome() + QStringLiteral("/favorites");
    case CSIDL_SENDTO:
        return dataHome() + QStringLiteral("/sendto");
    case CSIDL_NETHOOD:
        return dataHome() + QStringLiteral("/nethood");
    case CSIDL_PRINTHOOD:
        return dataHome() + QStringLiteral("/printhood");
    case CSIDL_CONTROLS:
    case CSIDL_PRINTERS:
    case CSIDL_BITBUCKET:
    case CSIDL_DRIVES:
    case CSIDL_NETWORK:
    // Linux keeps no desktop shared by all users.
    case CSIDL_COMMON_DESKTOPDIRECTORY:
    default:
        return std::nullopt;
    }
}

} // namespace mShellLink
