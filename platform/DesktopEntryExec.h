#pragma once
// The fields of a desktop entry's Exec value, read by the one rule that
// the shell-link library (which writes links as such entries) and the
// program's shell (which starts them) share. Header-only, since that
// library links nothing of the program; GLib's shell-word parser reads
// Exec's quoting, which is the double-quote subset of the shell's.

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

} // namespace platform::desktopentry
