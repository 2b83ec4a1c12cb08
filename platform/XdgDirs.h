#pragma once
// Where a freedesktop desktop keeps a user's files: the XDG base folders
// (config, data, cache, runtime and the system search lists), the home
// folder and the user's own folders of user-dirs.dirs.
//
// Header-only on purpose: the shell libraries (KVSHELL1, KVSHELL2) link
// nothing of the program and must find the same folders the program finds,
// or the two would keep one store in two places.
//
// The rules every caller shares:
// - a variable counts only when it holds an absolute path; otherwise its
//   default applies, as the base-directory rules demand;
// - the home folder is $HOME when that is an absolute path, else the home
//   the password database gives the user, else the temporary folder, so
//   that no store ever lands at the file system's root ("/.config");
// - the runtime folder is $XDG_RUNTIME_DIR, else a private folder of the
//   user's in the temporary folder, taken only when it is one (callers put
//   the user's id into the names they keep there all the same);
// - every answer is worked out at the call, so a changed environment takes
//   effect at once.

#include "platform/FileRules.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::xdg {

namespace detail {

inline QString absoluteOrEmpty(const QString &path) {
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

inline QString variable(const char *name) { return absoluteOrEmpty(QFile::decodeName(qgetenv(name))); }

/// The absolute folders of a colon-separated list; `fallback` when the
/// variable is unset or names none.
inline QStringList folderList(const char *name, const QString &fallback) {
    QStringList out;
    for (const QString &d : QFile::decodeName(qgetenv(name)).split(u':', Qt::SkipEmptyParts))
        if (!absoluteOrEmpty(d).isEmpty())
            out << absoluteOrEmpty(d);
    if (out.isEmpty())
        out = fallback.split(u':');
    out.removeDuplicates();
    return out;
}

/// The user's home as the password database has it; empty when it has none.
inline QString passwordHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return absoluteOrEmpty(QFile::decodeName(found->pw_dir));
}

} // namespace detail

/// The user's home folder (see the rules above).
inline QString home() {
    QString h = detail::variable("HOME");
    if (h.isEmpty())
        h = detail::passwordHome();
    return h.isEmpty() ? QDir::cleanPath(QDir::tempPath()) : h;
}

namespace detail {

inline QString underHome(const char *name, const char *below) {
    const QString v = variable(name);
    return v.isEmpty() ? home() + QLatin1String(below) : v;
}

} // namespace detail

/// $XDG_CONFIG_HOME, else ~/.config.
inline QString configHome() { return detail::underHome("XDG_CONFIG_HOME", "/.config"); }
/// $XDG_DATA_HOME, else ~/.local/share.
inline QString dataHome() { return detail::underHome("XDG_DATA_HOME", "/.local/share"); }
/// $XDG_CACHE_HOME, else ~/.cache.
inline QString cacheHome() { return detail::underHome("XDG_CACHE_HOME", "/.cache"); }
/// The program's own cache folder, cache home's "korvane": the splash's
/// picture and the single-instance lock lie there. It is a folder the
/// program owns (platform/OwnedFolder.h).
inline QString programCacheDir() { return cacheHome() + QStringLiteral("/korvane"); }
/// The user's autostart folder, where the start-up entry lies: config
/// home's "autostart".
inline QString autostartDir() { return configHome() + QStringLiteral("/autostart"); }

namespace detail {

/// Why `path` is no real folder of this user's (a link is not followed)
/// whose permission bits hold all of `must` and none of `mustNot`, "" when
/// it is one; a folder of the wrong mode is said to be `modeWords`.
inline QString notOwnFolder(const QString &path, mode_t must, mode_t mustNot, const QString &modeWords) {
    struct stat st {};
    const QString quoted = u'"' + path + u'"';
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        return QStringLiteral("%1 cannot be looked at (%2)")
            .arg(quoted, QString::fromLocal8Bit(strerror(error)));
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is %2, not a folder").arg(quoted, platform::fs::kindName(st.st_mode));
    if (st.st_uid != geteuid())
        return QStringLiteral("%1 belongs to another user").arg(quoted);
    if ((st.st_mode & must) != must || (st.st_mode & mustNot) != 0)
        return QStringLiteral("%1 %2 (mode %3)")
            .arg(quoted, modeWords)
            .arg(st.st_mode & 07777, 4, 8, QChar(u'0'));
    return {};
}

/// Why `path` is no private folder of this user's, "" when it is one: a
/// real folder that the user owns, mode 0700.
inline QString notPrivate(const QString &path) {
    return notOwnFolder(path, 0700, 07077, QStringLiteral("is not private"));
}

} // namespace detail

/// The name runtimeDir looks at: $XDG_RUNTIME_DIR, else "runtime-UID" in
/// the temporary folder; nothing is made or judged.
inline QString runtimeDirName() {
    const QString r = detail::variable("XDG_RUNTIME_DIR");
    return r.isEmpty() ? QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/runtime-%1").arg(getuid()) : r;
}

/// The user's private runtime folder: $XDG_RUNTIME_DIR, which is the
/// user's own by the base-directory rules; without it, "runtime-UID" in
/// the temporary folder, made with mode 0700 when missing. That name is
/// foreseeable in a folder every user writes, so another user may have
/// put something there first: it is taken only as a real folder of this
/// user's with mode 0700 (looked at with lstat, a link not followed). ""
/// when it is not one, or cannot be made; `refusal` then says why.
inline QString runtimeDir(QString *refusal = nullptr) {
    if (!detail::variable("XDG_RUNTIME_DIR").isEmpty())
        return runtimeDirName();
    const QString own = runtimeDirName();
    QString fault;
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        fault =
            QStringLiteral("\"%1\" cannot be made (%2)").arg(own, QString::fromLocal8Bit(strerror(error)));
    } else {
        fault = detail::notPrivate(own);
    }
    if (fault.isEmpty())
        return own;
    if (refusal)
        *refusal = fault;
    return {};
}

/// The system data folders, most important first ($XDG_DATA_DIRS, else
/// /usr/local/share and /usr/share).
inline QStringList dataDirs() {
    return detail::folderList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}
/// The system configuration folders ($XDG_CONFIG_DIRS, else /etc/xdg).
inline QStringList configDirs() { return detail::folderList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")); }

/// The applications folders in search order: the data home's, then each
/// system data folder's ("…/applications").
inline QStringList applicationFolders(bool userToo = true) {
    QStringList roots;
    if (userToo)
        roots << dataHome();
    roots << dataDirs();
    QStringList out;
    for (const QString &r : roots)
        out << r + QStringLiteral("/applications");
    out.removeDuplicates();
    return out;
}

/// A value of user-dirs.dirs: a double-quoted "$HOME", "$HOME/…" or
/// absolute path, backslash escapes resolved. Nothing when malformed.
inline std::optional<QString> parseUserDirValue(QString v, const QString &homeFolder) {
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
        return homeFolder;
    if (text.startsWith(QLatin1String("$HOME/")))
        return QDir::cleanPath(homeFolder + text.mid(5));
    if (text.startsWith(u'/'))
        return QDir::cleanPath(text);
    return std::nullopt;
}

/// The folder `bytes` (a user-dirs.dirs) names under `key` ("XDG_DESKTOP_DIR");
/// nothing when it names none. As when the shell reads the file, the last
/// assignment of a key counts; comments and malformed lines are skipped.
inline std::optional<QString> parseUserDirs(const QByteArray &bytes, const QString &key,
                                            const QString &homeFolder) {
    std::optional<QString> found;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            if (const std::optional<QString> value = parseUserDirValue(line.mid(eq + 1), homeFolder))
                found = value;
    }
    return found;
}

/// The user's folder of `key` ("XDG_DESKTOP_DIR") from config home's
/// user-dirs.dirs; `fallback` when the file names none.
inline QString userDir(const QString &key, const QString &fallback) {
    // A few lines; read by the readers' rule (platform/FileRules.h).
    constexpr qint64 UserDirsLimit = qint64(1) << 20;
    const std::optional<QByteArray> bytes =
        platform::fs::readRegularFile(configHome() + QStringLiteral("/user-dirs.dirs"), UserDirsLimit);
    if (!bytes)
        return fallback;
    return parseUserDirs(*bytes, key, home()).value_or(fallback);
}

/// The three user folders the shell knows, with the defaults a desktop
/// without user-dirs.dirs uses.
inline QString desktopDir() {
    return userDir(QStringLiteral("XDG_DESKTOP_DIR"), home() + QStringLiteral("/Desktop"));
}
inline QString documentsDir() { return userDir(QStringLiteral("XDG_DOCUMENTS_DIR"), home()); }
inline QString templatesDir() {
    return userDir(QStringLiteral("XDG_TEMPLATES_DIR"), home() + QStringLiteral("/Templates"));
}

} // namespace platform::xdg
