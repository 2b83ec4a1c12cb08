// Exec values: whatever they hold, the arguments read from one are those
// GLib's shell-word parser reads; a shortcut's own arguments put into one
// come back as exactly those fields; a file's name given to one never
// changes how many arguments it makes, nor any argument but its own; and
// the entry's own path, name and icon go in as they stand, or refuse the
// entry only where they would stand inside a quoted argument (a shell's
// script) holding what a shell reads.
// The input: the Exec value, a file's (and the entry's) name and the
// shortcut's arguments, NUL between them.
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

    // The entry's own texts: its path "/" + name, its name and its icon
    // the name, against plain ones.
    const platform::gio::ExecEntry tidy{QStringLiteral("/kv-own-path"), QStringLiteral("kvownname"),
                                        QStringLiteral("kvownname"), false};
    const platform::gio::ExecEntry ownTexts{u'/' + name, name, name, false};
    const std::optional<QList<QStringList>> tidyLines = platform::gio::execCommands(exec, {}, tidy);
    const std::optional<QList<QStringList>> ownLines = platform::gio::execCommands(exec, {}, ownTexts);
    bool ownInQuotes = false; // %k, %c or %i beside other text in a quoted argument
    for (const de::ExecArgument &a : *arguments)
        ownInQuotes = ownInQuotes || (a.quoted && !de::isWholeFieldCode(a) &&
                                      de::holdsFieldCode(a.text, QStringLiteral("kci")));
    if (!tidyLines) {
        check(!ownLines, "the entry's own texts never make a refused value start");
        return 0;
    }
    if (!ownLines) {
        check(ownInQuotes, "the entry's own texts refuse it only inside a quoted argument");
        bool plain = true;
        for (const QChar c : name)
            plain = plain && c.unicode() < 0x80 && c.isLetterOrNumber();
        check(!plain, "a name of letters and digits is never refused");
        return 0;
    }
    if (ownInQuotes && !name.isEmpty()) {
        static const QString read = QStringLiteral(" \t\n\"'\\$`;&|<>(){}[]*?!#^,");
        for (const QChar c : name)
            check(!read.contains(c), "a name a shell reads never goes inside a quoted argument");
    }
    // An empty icon gives no "--icon" (and a line of nothing else no
    // command line); a value naming the plain texts itself cannot tell them.
    if (name.isEmpty() || exec.contains(QStringLiteral("kvown")) || exec.contains(QStringLiteral("kv-own")))
        return 0;
    check(ownLines->size() == tidyLines->size(), "the entry's own texts never make another command line");
    for (qsizetype c = 0; c < ownLines->size(); ++c) {
        check((*ownLines)[c].size() == (*tidyLines)[c].size(),
              "the entry's own texts never make or join arguments");
        for (qsizetype f = 0; f < (*ownLines)[c].size(); ++f) {
            QString expected = (*tidyLines)[c][f];
            expected.replace(QStringLiteral("/kv-own-path"), u'/' + name)
                .replace(QStringLiteral("kvownname"), name);
            check((*ownLines)[c][f] == expected, "the entry's own texts go in as they stand");
        }
    }
    return 0;
}
