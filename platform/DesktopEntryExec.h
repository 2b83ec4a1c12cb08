#pragma once
// A desktop entry's Exec value, read and written by the one rule that the
// shell-link library (which writes links as such entries), the program's
// shell (which starts them) and the special-folder library share.
// Header-only, since the shell-link library links nothing of the program; GLib's
// shell-word parser reads Exec's quoting, which is the double-quote subset
// of the shell's.

#include "platform/ProgramFile.h"
#include "platform/ShownName.h"

#include <QString>
#include <QStringList>

#include <glib.h>
#include <optional>

namespace platform::desktopentry {

/// The fields of an Exec value whose field codes are filled or dropped, by
/// Exec's quoting rules; none for a blank value, nothing when the quoting
/// is broken.
inline std::optional<QStringList> execWords(const QString &line) {
    if (line.trimmed().isEmpty())
        return QStringList{};
    gint argc = 0;
    gchar **argv = nullptr;
    if (!g_shell_parse_argv(line.toUtf8().constData(), &argc, &argv, nullptr))
        return std::nullopt;
    QStringList fields;
    for (gint i = 0; i < argc; ++i)
        fields << QString::fromUtf8(argv[i]);
    g_strfreev(argv);
    return fields;
}

/// The fields of an Exec value, with field codes (%f, %U, ...) dropped
/// and "%%" read as "%"; a launcher reading an entry as a link has no
/// files, addresses or names to put in their place. Nothing when the
/// quoting is broken.
inline std::optional<QStringList> execFields(const QString &exec) {
    static const QString fieldCodes = QStringLiteral("fFuUdDnNickvm");
    QString plain;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] != u'%' || i + 1 >= exec.size()) {
            plain += exec[i];
            continue;
        }
        const QChar next = exec[++i];
        if (next == u'%')
            plain += QLatin1Char('%');
        else if (!fieldCodes.contains(next))
            plain += QLatin1Char('%') + next;
    }
    return execWords(plain);
}

/// One argument as an Exec field, read back by execFields as it stands:
/// quoted when it is empty or holds a reserved character (then " ` $ and
/// \ are escaped), every "%" doubled, so that no field code comes of it.
inline QString quoteExecArgument(const QString &argument) {
    static const QString reserved = QString::fromLatin1(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f;
    QString out;
    if (quote)
        out += QLatin1Char('"');
    for (const QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += QLatin1Char('\\');
        out += c;
        if (c == u'%')
            out += QLatin1Char('%');
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

/// `exec` with a shortcut's own `arguments` put where they belong: each one
/// field (quoteExecArgument), in order, in front of the field that holds
/// the entry's file or address code (%f %F %u %U), else at the end. The
/// rest of `exec` stays as written, so its field codes keep their meaning:
/// only the files a start hands over fill them, and the arguments reach
/// the program as written, once, however many files there are.
inline QString execWithArguments(const QString &exec, const QStringList &arguments) {
    if (arguments.isEmpty())
        return exec;
    QStringList quoted;
    for (const QString &a : arguments)
        quoted << quoteExecArgument(a);
    const QString inserted = quoted.join(u' ');
    // Walks the value as GLib's shell-word parser splits it: blanks outside
    // quotes end a field, a backslash outside single quotes takes the next
    // character; every "%" takes the next character, as GLib expands codes
    // before it splits.
    qsizetype fieldStart = -1;
    QChar quote;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        const bool blank = c == u' ' || c == u'\t' || c == u'\n';
        if (quote.isNull() && blank) {
            fieldStart = -1;
            continue;
        }
        if (fieldStart < 0)
            fieldStart = i;
        if (c == u'%' && i + 1 < exec.size()) {
            static const QString fileCodes = QStringLiteral("fFuU");
            if (fileCodes.contains(exec[++i]))
                return exec.left(fieldStart) + inserted + u' ' + exec.mid(fieldStart);
        } else if (c == u'\\' && quote != u'\'' && i + 1 < exec.size()) {
            ++i;
        } else if (quote.isNull() && (c == u'"' || c == u'\'')) {
            quote = c;
        } else if (c == quote) {
            quote = QChar();
        }
    }
    QString out = exec;
    while (out.endsWith(u' ') || out.endsWith(u'\t') || out.endsWith(u'\n'))
        out.chop(1);
    return out + u' ' + inserted;
}

/// The program an Exec value starts, as a start finds it (findProgram).
struct ExecProgram {
    bool readable = true; // false when Exec's quoting is broken
    QString name;         // the program as Exec names it; "" when it names none
    QString path;         // where it is found from the folder the program starts in; "" when nowhere
};

inline ExecProgram execProgram(const QString &exec, const QString &folder) {
    const std::optional<QStringList> fields = execFields(exec);
    if (!fields)
        return {false, {}, {}};
    if (fields->isEmpty())
        return {};
    return {true, fields->front(), findProgram(fields->front(), folder)};
}

/// The reason the program of an entry is not started because its Exec
/// value (of the entry `entry`) cannot be read.
inline QString unreadableExecReason(const QString &entry) {
    return QStringLiteral("The command line (Exec=) of \"%1\" cannot be read").arg(shownName(entry));
}

} // namespace platform::desktopentry
