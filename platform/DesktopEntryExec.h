#pragma once
// A desktop entry's Exec value, read and written by the one rule that the
// shell-link library (which writes links as such entries), the program's
// shell (which starts them) and the special-folder library share.
// Header-only, since the shell-link library links nothing of the program.

#include "platform/ProgramFile.h"
#include "platform/ShownName.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

namespace platform::desktopentry {

/// One argument of an Exec value as its quoting splits the value.
struct ExecArgument {
    QString text;        // its quotes and escapes removed; its field codes still as written
    bool quoted = false; // some of it was written inside quotes or after a backslash
    qsizetype begin = 0; // where it is written in the value
    qsizetype end = 0;   // just past it
};

/// The arguments of an Exec value by Exec's quoting, the double-quote
/// subset of the shell's, read as GLib's shell-word parser reads it:
/// blanks, tabs and newlines outside quotes part arguments; a backslash
/// outside quotes takes the next character as it stands (a backslash and
/// a newline are nothing); inside double quotes a backslash takes only
/// " ` $ \ and a newline; single quotes take everything up to the next;
/// a "#" at the start or after a blank (not a tab) or a newline begins a
/// comment up to and with the line's end.
/// Field codes are not filled here: each argument's are filled afterwards
/// (fillArgument), so that nothing a code gives can part or join
/// arguments. None for a blank value; nothing when the quoting is broken
/// (an unclosed quote, a backslash at the end) or nothing but comments is
/// written.
inline std::optional<QList<ExecArgument>> execArguments(const QString &line) {
    QList<ExecArgument> arguments;
    if (line.trimmed().isEmpty())
        return arguments;
    std::optional<ExecArgument> current;
    const auto extend = [&](qsizetype begin, qsizetype end) {
        if (!current) {
            current = ExecArgument{};
            current->begin = begin;
        }
        current->end = end;
    };
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (current)
                arguments << *std::exchange(current, std::nullopt);
        } else if (c == u'#' && (i == 0 || line[i - 1] == u' ' || line[i - 1] == u'\n')) {
            // A comment, which a "#" at the very end begins too soon. The
            // newline that ends it is passed over, parting nothing.
            if (i + 1 >= n)
                return std::nullopt;
            while (i + 1 < n && line[i + 1] != u'\n')
                ++i;
            ++i;
        } else if (c == u'\\') {
            if (++i >= n)
                return std::nullopt;
            if (line[i] == u'\n') {
                if (current)
                    current->end = i + 1;
                continue;
            }
            extend(i - 1, i + 1);
            current->text += line[i];
            current->quoted = true;
        } else if (c == u'"' || c == u'\'') {
            extend(i, i + 1);
            current->quoted = true;
            static const QString escapable = QStringLiteral("\"`$\\\n");
            qsizetype j = i + 1;
            for (; j < n && line[j] != c; ++j) {
                if (c == u'"' && line[j] == u'\\' && j + 1 < n && escapable.contains(line[j + 1]))
                    ++j;
                current->text += line[j];
            }
            if (j >= n)
                return std::nullopt;
            i = j;
            current->end = i + 1;
        } else {
            extend(i, i + 1);
            current->text += c;
        }
    }
    if (current)
        arguments << *current;
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

/// Whether `text` holds one of the field codes `codes` ("%%" is none).
inline bool holdsFieldCode(const QString &text, const QString &codes) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'%' && codes.contains(text[++i]))
            return true;
    return false;
}

/// Whether the argument is one field code and nothing else, quoted or not
/// ("%f", "\"%F\""): the code then stands for whole arguments.
inline bool isWholeFieldCode(const ExecArgument &argument) {
    return argument.text.size() == 2 && argument.text[0] == u'%' && argument.text[1] != u'%';
}

/// The fields one argument of an Exec value gives once its field codes are
/// filled: `fill(code)` gives the texts a code stands for, each a field of
/// its own where the code is the whole argument (%F: one per file; %i:
/// "--icon" and the icon), and in a larger argument the first joined to
/// the text before it and the last to the text after it; none where it
/// stands for nothing; std::nullopt keeps the code as written. "%%" is a
/// "%". What a code gives is never split or joined at its blanks or
/// quotes: it stays inside its argument. An argument that is nothing but
/// codes standing for nothing gives no field.
template <class Fill> QStringList fillArgument(const ExecArgument &argument, Fill fill) {
    const QString &text = argument.text;
    QStringList fields;
    QString field;
    bool any = argument.quoted && !isWholeFieldCode(argument); // "" is an argument of its own
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%' || i + 1 >= text.size()) {
            field += text[i];
            any = true;
            continue;
        }
        const QChar code = text[++i];
        const std::optional<QStringList> given = code == u'%' ? QStringList{QStringLiteral("%")} : fill(code);
        if (!given) {
            field += u'%';
            field += code;
            any = true;
            continue;
        }
        for (qsizetype k = 0; k < given->size(); ++k) {
            if (k > 0)
                fields << std::exchange(field, QString());
            field += given->at(k);
            any = true;
        }
    }
    if (any)
        fields << field;
    return fields;
}

/// The fields of an Exec value, with field codes (%f, %U, ...) dropped
/// and "%%" read as "%"; a launcher reading an entry as a link has no
/// files, addresses or names to put in their place. An unknown code stays
/// as written. Nothing when the quoting is broken.
inline std::optional<QStringList> execFields(const QString &exec) {
    const std::optional<QList<ExecArgument>> arguments = execArguments(exec);
    if (!arguments)
        return std::nullopt;
    static const QString fieldCodes = QStringLiteral("fFuUdDnNickvm");
    QStringList fields;
    for (const ExecArgument &argument : *arguments)
        fields << fillArgument(argument, [](QChar code) -> std::optional<QStringList> {
            if (fieldCodes.contains(code))
                return QStringList();
            return std::nullopt;
        });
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
/// field (quoteExecArgument), in order, in front of the argument that
/// holds the entry's file or address code (%f %F %u %U), else right after
/// its last argument (before a comment, which would swallow them, and
/// never joined to an argument that ends in an escaped blank). The rest of
/// `exec` stays as written, so its field codes keep their meaning: only
/// the files a start hands over fill them, and the arguments reach the
/// program as written, once, however many files there are.
inline QString execWithArguments(const QString &exec, const QStringList &arguments) {
    if (arguments.isEmpty())
        return exec;
    QStringList quoted;
    for (const QString &a : arguments)
        quoted << quoteExecArgument(a);
    const QString inserted = quoted.join(u' ');
    const std::optional<QList<ExecArgument>> written = execArguments(exec);
    if (!written)
        return exec; // unreadable, with them or without
    if (written->isEmpty())
        return inserted;
    // What parts the arguments from what follows: a blank, but a tab before
    // a "#", which after a blank would begin a comment.
    const auto parting = [&](qsizetype at) { return at < exec.size() && exec[at] == u'#' ? u'\t' : u' '; };
    static const QString fileCodes = QStringLiteral("fFuU");
    for (const ExecArgument &argument : *written)
        if (holdsFieldCode(argument.text, fileCodes))
            return exec.left(argument.begin) + inserted + parting(argument.begin) + exec.mid(argument.begin);
    const qsizetype end = written->back().end;
    const QString rest = exec.mid(end);
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    if (!rest.isEmpty() && std::all_of(rest.begin(), rest.end(), blank))
        return exec + inserted; // after the blanks that end it
    // A comment may follow an escaped blank at once.
    return exec.left(end) + u' ' + inserted +
           (rest.isEmpty() || blank(rest[0]) ? QString() : QStringLiteral(" ")) + rest;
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
