// Exec values: whatever they hold, the arguments read from one are those
// GLib's shell-word parser reads; a shortcut's own arguments put into one
// come back as exactly those fields; and a file's name given to one never
// changes how many arguments it makes, nor any argument but its own.
// The input: the Exec value, a file's name and the shortcut's arguments,
// NUL between them.
#include "platform/DesktopEntryExec.h"
#include "platform/GioApps.h"
#include "tests/fuzz/FuzzSupport.h"

#include <glib.h>

using kvfuzz::check;
namespace de = platform::desktopentry;

namespace {

// The words GLib's shell-word parser reads from `line`, the reader Exec
// values were once split with; none for a blank line.
std::optional<QStringList> glibWords(const QString &line) {
    if (line.trimmed().isEmpty())
        return QStringList();
    gint argc = 0;
    gchar **argv = nullptr;
    if (!g_shell_parse_argv(line.toUtf8().constData(), &argc, &argv, nullptr))
        return std::nullopt;
    QStringList words;
    for (gint i = 0; i < argc; ++i)
        words << QString::fromUtf8(argv[i]);
    g_strfreev(argv);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QByteArray> parts = kvfuzz::bytes(data, size).split('\0');
    const QString exec = QString::fromUtf8(parts.value(0));
    const QString name = QString::fromUtf8(parts.value(1));
    QStringList own;
    for (qsizetype i = 2; i < parts.size(); ++i)
        own << QString::fromUtf8(parts[i]);

    const std::optional<QList<de::ExecArgument>> arguments = de::execArguments(exec);
    std::optional<QStringList> texts;
    if (arguments) {
        texts = QStringList();
        for (const de::ExecArgument &a : *arguments) {
            check(a.begin >= 0 && a.begin < a.end && a.end <= exec.size(), "an argument lies in the value");
            *texts << a.text;
        }
    }
    check(texts == glibWords(exec), "the arguments are those GLib's parser reads");
    if (!arguments)
        return 0;

    // A shortcut's arguments: each exactly one field, in order, nothing
    // else of the value changed.
    const QStringList before = de::execFields(exec).value_or(QStringList());
    const std::optional<QStringList> after = de::execFields(de::execWithArguments(exec, own));
    check(after.has_value(), "a readable value stays readable with a shortcut's arguments");
    check(after->size() == before.size() + own.size(), "each of a shortcut's arguments is one field");
    bool asWritten = false;
    for (qsizetype at = 0; at + own.size() <= after->size() && !asWritten; ++at)
        asWritten =
            after->mid(at, own.size()) == own && after->mid(0, at) + after->mid(at + own.size()) == before;
    check(asWritten, "a shortcut's arguments come back as written, the value's fields around them");

    // A file's name: whatever it holds, the command lines have the same
    // arguments as with a plain name, but for those that hold the name.
    const platform::gio::ExecEntry entry{QStringLiteral("/apps/entry.desktop"), QStringLiteral("Entry"),
                                         QStringLiteral("icon"), false};
    const QString plainName = QStringLiteral("/kv-plain-name");
    const std::optional<QList<QStringList>> plain = platform::gio::execCommands(exec, {plainName}, entry);
    const std::optional<QList<QStringList>> named = platform::gio::execCommands(exec, {u'/' + name}, entry);
    check(plain.has_value() == named.has_value(), "a name never decides whether the value is refused");
    if (plain) {
        check(plain->size() == named->size(), "a name never makes another command line");
        for (qsizetype c = 0; c < plain->size(); ++c) {
            check((*plain)[c].size() == (*named)[c].size(), "a name never makes or joins arguments");
            for (qsizetype f = 0; f < (*plain)[c].size(); ++f)
                check((*plain)[c][f].contains(plainName) || (*plain)[c][f] == (*named)[c][f],
                      "a name changes no argument but its own");
        }
    }
    return 0;
}
