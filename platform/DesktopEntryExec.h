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
    if (plain.trimmed().isEmpty())
        return QStringList{};
    gint argc = 0;
    gchar **argv = nullptr;
    if (!g_shell_parse_argv(plain.toUtf8().constData(), &argc, &argv, nullptr))
        return std::nullopt;
    QStringList fields;
    for (gint i = 0; i < argc; ++i)
        fields << QString::fromUtf8(argv[i]);
    g_strfreev(argv);
    return fields;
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

/// `exec` with its %k field codes (the entry's own file) replaced by
/// `entryFile`, read back by the Exec rules as that one path: a field of
/// its own outside quotes (quoteExecArgument), escaped for the quotes it
/// stands in otherwise. An entry started from its bytes rather than from
/// its file (through a shortcut) is no file to GIO, which would leave %k
/// empty; every other field code stays for GIO to fill.
inline QString execWithEntryFile(const QString &exec, const QString &entryFile) {
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'%' && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            if (code != u'k') {
                out += c;
                out += code;
            } else if (quote.isNull()) {
                out += quoteExecArgument(entryFile);
            } else {
                for (const QChar p : entryFile) {
                    if (quote == u'"' && (p == u'"' || p == u'`' || p == u'$' || p == u'\\'))
                        out += QLatin1Char('\\');
                    out += p;
                    if (p == u'%')
                        out += QLatin1Char('%');
                }
            }
            continue;
        }
        out += c;
        if (c == u'\\' && quote != u'\'' && i + 1 < exec.size())
            out += exec[++i];
        else if (quote.isNull() && (c == u'"' || c == u'\''))
            quote = c;
        else if (c == quote)
            quote = QChar();
    }
    return out;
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

/// Why the program that the Exec value `exec` of the entry `entry` names
/// may not be started from `folder`, where it starts; "" when it may, or
/// when Exec names none (a launcher that starts an entry without a program
/// does it its own way, never by a spawn). The one check before an entry
/// is handed to GIO, whoever starts it: the program must be there and be
/// one the kernel runs, judged as the kernel judges it from that folder
/// (kernelRefusal, whose reason this is). GIO's spawn runs with /bin/sh
/// what the kernel refuses as no format it knows, and says nothing of a
/// script whose interpreter is missing.
inline QString execProgramRefusal(const QString &exec, const QString &entry, const QString &folder) {
    const ExecProgram program = execProgram(exec, folder);
    if (!program.readable)
        return unreadableExecReason(entry);
    if (program.name.isEmpty())
        return {};
    if (program.path.isEmpty() || !QFileInfo::exists(program.path))
        return missingProgramReason(program.name);
    return kernelRefusal(program.path, folder);
}

} // namespace platform::desktopentry
