#pragma once
// Reads the [Desktop Entry] group of a freedesktop desktop entry into a
// key → value table, once per file.
//
// Header-only on purpose: the shell libraries (KVSHELL1, KVSHELL2) link
// nothing of the program and read desktop entries through this header too.
// Callers that must go through the file seam read the bytes themselves and
// hand them to parse().
//
// The rules every caller shares:
// - only lines of a [Desktop Entry] group count; other groups ([Desktop
//   Action new], ...) are skipped, lines starting with '#' are comments;
// - blanks around the key, the '=' and the value are dropped;
// - Key[locale] stands in for Key when its locale is one of the user's
//   message locales (most specific first); a better-matching one wins, an
//   empty translation does not count;
// - a key given twice keeps the later value;
// - the escapes \s \n \t \r \\ are resolved in every value;
// - a missing or unreadable file gives an empty table; a file is read by
//   the readers' rule (platform/FileRules.h): a regular file of at most
//   EntryReadLimit bytes, never a pipe or device standing at its name.

#include "platform/FileRules.h"
#include "platform/ShownName.h"
#include "platform/XdgDirs.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace platform::desktopentry {

/// The locale names a localized key is matched against, most specific
/// first: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang. Taken
/// from LC_ALL, else LC_MESSAGES, else LANG; none for C and POSIX.
inline QStringList messageLocales() {
    QString locale;
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = QString::fromLocal8Bit(qgetenv(var));
        if (!locale.isEmpty())
            break;
    }
    QString modifier;
    if (const qsizetype at = locale.indexOf(u'@'); at >= 0) {
        modifier = locale.mid(at);
        locale.truncate(at);
    }
    if (const qsizetype dot = locale.indexOf(u'.'); dot >= 0)
        locale.truncate(dot);
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return {};
    const QString lang = locale.section(u'_', 0, 0);
    QStringList names;
    if (!modifier.isEmpty())
        names << locale + modifier;
    if (lang != locale)
        names << locale;
    if (!modifier.isEmpty())
        names << lang + modifier;
    names << lang;
    names.removeDuplicates();
    return names;
}

/// A value as written into an entry: a backslash doubled, newline, return
/// and tab as \n \r \t, a blank at either end as \s (readers trim the
/// ends), and every other control character as \xHH, for which the format
/// has no escape of its own. Every value so written reads back to itself.
inline QString escape(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u' ' && (i == 0 || i + 1 == value.size()))
            out += QLatin1String("\\s");
        else if (c < 0x20 || c == 0x7f)
            out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            out += value[i];
    }
    return out;
}

/// A value with its escapes (\s \n \t \r \\, and \xHH for a control
/// character) resolved; a backslash before any other character stands for
/// that character, a trailing one for itself.
inline QString unescape(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar c = value[++i];
        switch (c.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case 'x': {
            const auto hex = [](QChar h) {
                return h.isDigit()                ? h.unicode() - u'0'
                       : (h >= u'a' && h <= u'f') ? h.unicode() - u'a' + 10
                       : (h >= u'A' && h <= u'F') ? h.unicode() - u'A' + 10
                                                  : -1;
            };
            const int high = i + 2 < value.size() ? hex(value[i + 1]) : -1;
            const int low = i + 2 < value.size() ? hex(value[i + 2]) : -1;
            const int code = high * 16 + low;
            if (high >= 0 && low >= 0 && (code < 0x20 || code == 0x7f)) {
                out += QChar(code);
                i += 2;
            } else {
                out += c;
            }
            break;
        }
        default:
            out += c;
            break;
        }
    }
    return out;
}

/// The [Desktop Entry] group of `bytes`, localized keys resolved against
/// `locales` (most specific first).
inline QHash<QString, QString> parse(const QByteArray &bytes, const QStringList &locales) {
    const int plainRank = int(locales.size()); // a localized match ranks lower (better)
    QHash<QString, QString> values;
    QHash<QString, int> ranks;
    bool inGroup = false;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inGroup || line.startsWith(u'#') || eq <= 0)
            continue;
        QString key = line.left(eq).trimmed();
        const QString value = unescape(line.mid(eq + 1).trimmed());
        int rank = plainRank;
        if (key.endsWith(u']')) {
            const qsizetype open = key.indexOf(u'[');
            if (open <= 0)
                continue;
            rank = int(locales.indexOf(key.mid(open + 1, key.size() - open - 2)));
            if (rank < 0 || value.isEmpty())
                continue;
            key.truncate(open);
        }
        if (rank <= ranks.value(key, plainRank)) {
            values.insert(key, value);
            ranks.insert(key, rank);
        }
    }
    return values;
}

/// The [Desktop Entry] group of `bytes`, localized for the user's locale.
inline QHash<QString, QString> parse(const QByteArray &bytes) { return parse(bytes, messageLocales()); }

/// The most a desktop entry may hold: its translations make a large one
/// some hundred kilobytes.
inline constexpr qint64 EntryReadLimit = qint64(4) << 20;

/// The [Desktop Entry] group of the file at `path`; empty when it cannot
/// be read.
inline QHash<QString, QString> read(const QString &path) {
    const std::optional<QByteArray> bytes = platform::fs::readRegularFile(path, EntryReadLimit);
    return bytes ? parse(*bytes) : QHash<QString, QString>{};
}

/// Where the program of a desktop entry starts.
struct StartFolder {
    QString folder;       // the folder it starts in
    bool missing = false; // the entry's Path= names no folder (none there, or a file): nothing may start
};

/// The folder the program of `entry` (a [Desktop Entry] group) starts in,
/// whoever starts it: its Path= when it has one, else the user's home, as
/// the desktop's own launchers start it. The folder that holds the entry
/// (an applications folder) means nothing to its program, nor does the
/// folder of whatever started it. A Path= that names no folder is never
/// passed over for another: the entry starts nothing, and the report
/// names that folder (missingFolderReport).
inline StartFolder startFolder(const QHash<QString, QString> &entry) {
    const QString path = entry.value(QStringLiteral("Path"));
    if (path.isEmpty())
        return {platform::xdg::home(), false};
    return {path, !QFileInfo(path).isDir()};
}

/// The folder a shortcut (an entry whose Exec names another entry, as the
/// shell-link library writes it) starts that entry's program in: the
/// shortcut's own working folder (Path=) where it names one, else the
/// entry's by the rule above.
inline StartFolder startFolder(const QHash<QString, QString> &shortcut,
                               const QHash<QString, QString> &entry) {
    return shortcut.value(QStringLiteral("Path")).isEmpty() ? startFolder(entry) : startFolder(shortcut);
}

/// The one report of a start refused because the folder it starts in is
/// no folder (startFolder's `missing`), naming that folder in the bounded
/// form of every report: missing, or, where something else stands at its
/// name, what that is ("It is a file, not a folder").
inline QString missingFolderReport(const QString &folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return QStringLiteral("The program was not started: the folder it is to start in is not a folder.\r\n"
                              "Folder \"%1\": It is %2, not a folder.")
            .arg(platform::shownName(folder), platform::fs::kindName(st.st_mode));
    return QStringLiteral(
               "The program was not started: the folder it starts in is missing.\r\nFolder \"%1\".")
        .arg(platform::shownName(folder));
}

/// True when the first line of `bytes` that is neither blank nor a comment
/// is the [Desktop Entry] header, as a desktop entry file must begin.
inline bool startsWithEntryGroup(const QByteArray &bytes) {
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#'))
            continue;
        return t == "[Desktop Entry]";
    }
    return false;
}

/// True when `path` is named as a shortcut ("*.lnk"), as the shell-link
/// library writes them, rather than as another program's desktop entry.
inline bool isShortcutName(const QString &path) {
    return path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

/// True when `path` is started as a desktop entry, not opened as a
/// document: a file named "*.desktop", or a shortcut "*.lnk" (the
/// shell-link library writes shortcuts as desktop entries), that begins
/// with the [Desktop Entry] group. The one rule of what is an entry or a
/// shortcut, for the program's shell and for the special-folder library,
/// which starts its items through that shell; a file of another name, or
/// one that does not begin so, opens by its type.
inline bool isEntryFile(const QString &path) {
    if (!path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) && !isShortcutName(path))
        return false;
    const std::optional<QByteArray> bytes = platform::fs::readRegularFile(path, EntryReadLimit);
    return bytes && startsWithEntryGroup(*bytes);
}

/// The desktops this session runs (XDG_CURRENT_DESKTOP: "GNOME", "KDE").
inline QStringList currentDesktops() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

/// True when the desktop's menus would show the application `entry`
/// describes: of type Application, neither hidden nor NoDisplay, not kept
/// from `desktops` by OnlyShowIn or NotShowIn, and its TryExec program (if
/// any) installed: an executable file, or a name found on PATH.
inline bool shownInMenus(const QHash<QString, QString> &entry, const QStringList &desktops) {
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        entry.value(QStringLiteral("NoDisplay")) == QLatin1String("true") ||
        entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    const auto isCurrent = [&](const QString &d) { return desktops.contains(d); };
    const QStringList only = entry.value(QStringLiteral("OnlyShowIn")).split(u';', Qt::SkipEmptyParts);
    if (!only.isEmpty() && std::none_of(only.begin(), only.end(), isCurrent))
        return false;
    const QStringList notIn = entry.value(QStringLiteral("NotShowIn")).split(u';', Qt::SkipEmptyParts);
    if (std::any_of(notIn.begin(), notIn.end(), isCurrent))
        return false;
    const QString tryExec = entry.value(QStringLiteral("TryExec"));
    if (tryExec.isEmpty())
        return true;
    return tryExec.startsWith(u'/') ? QFileInfo(tryExec).isExecutable()
                                    : !QStandardPaths::findExecutable(tryExec).isEmpty();
}

} // namespace platform::desktopentry
