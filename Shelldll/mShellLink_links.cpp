// Link files as freedesktop desktop entries. GLib's key-file code does the
// string escapes (\s \n \t \r \\) and its shell-word parser reads Exec's
// quoting, which is the double-quote subset of the shell's.
#include "Shelldll/mShellLink.h"
#include "platform/CommandLineWords.h"

#include "platform/DesktopEntryExec.h"
#include "platform/DesktopEntryFile.h"
#include "platform/FileRules.h"

#include <QFileInfo>

#include <glib.h>
#include <memory>

namespace mShellLink {

namespace {

constexpr char Group[] = "Desktop Entry";
constexpr char IconIndexKey[] = "X-KVShell-IconIndex";
constexpr char ShowCmdKey[] = "X-KVShell-ShowCommand";
// The arguments exactly as given, kept when Exec's fields would give them
// back in another spelling (quotes inside a word, doubled blanks, ...).
constexpr char ArgumentsKey[] = "X-KVShell-Arguments";

struct KeyFileFree {
    void operator()(GKeyFile *k) const { g_key_file_free(k); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

void setString(GKeyFile *k, const char *key, const QString &value) {
    g_key_file_set_value(k, Group, key, platform::desktopentry::escape(value).toUtf8().constData());
}

/// The string value of `key` with its escapes resolved by the rule every
/// reader of Korvane's entries shares; nothing when it is missing or not
/// UTF-8.
std::optional<QString> getString(GKeyFile *k, const char *key) {
    gchar *v = g_key_file_get_value(k, Group, key, nullptr);
    if (!v)
        return std::nullopt;
    const QByteArray raw(v);
    g_free(v);
    QString s = QString::fromUtf8(raw);
    if (s.toUtf8() != raw)
        return std::nullopt;
    return platform::desktopentry::unescape(s);
}

int32_t getInt(GKeyFile *k, const char *key, int32_t fallback) {
    const std::optional<QString> v = getString(k, key);
    bool ok = false;
    const int32_t n = v ? v->trimmed().toInt(&ok) : 0;
    return ok ? n : fallback;
}

} // namespace

QString quoteExecArgument(const QString &argument) {
    return platform::desktopentry::quoteExecArgument(argument);
}

std::optional<QStringList> parseExec(const QString &exec) { return platform::desktopentry::execFields(exec); }

QString joinArguments(const QStringList &arguments) {
    QStringList parts;
    for (const QString &a : arguments) {
        const bool quote = a.isEmpty() || a.contains(u' ') || a.contains(u'\t');
        parts << (quote ? QLatin1Char('"') + a + QLatin1Char('"') : a);
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<QByteArray> toDesktopEntry(const LinkData &link, const QString &name) {
    KeyFile k(g_key_file_new());
    if (!link.Location.isEmpty()) {
        setString(k.get(), "Type", QStringLiteral("Link"));
        setString(k.get(), "Name", name);
        setString(k.get(), "URL", link.Location);
    } else if (!link.Target.isEmpty()) {
        QStringList fields{quoteExecArgument(link.Target)};
        for (const QString &a : platform::splitCommandLine(link.Arguments))
            fields << quoteExecArgument(a);
        setString(k.get(), "Type", QStringLiteral("Application"));
        setString(k.get(), "Name", name);
        setString(k.get(), "Exec", fields.join(QLatin1Char(' ')));
        if (joinArguments(platform::splitCommandLine(link.Arguments)) != link.Arguments)
            setString(k.get(), ArgumentsKey, link.Arguments);
        if (!link.WorkDir.isEmpty())
            setString(k.get(), "Path", link.WorkDir);
        if (!link.IconFile.isEmpty()) {
            setString(k.get(), "Icon", link.IconFile);
            g_key_file_set_integer(k.get(), Group, IconIndexKey, link.IconIndex);
        }
    } else {
        return std::nullopt;
    }
    g_key_file_set_integer(k.get(), Group, ShowCmdKey, link.ShowCmd);
    gsize length = 0;
    gchar *data = g_key_file_to_data(k.get(), &length, nullptr);
    QByteArray bytes(data, qsizetype(length));
    g_free(data);
    return bytes;
}

std::optional<LinkData> fromDesktopEntry(const QByteArray &bytes) {
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    KeyFile k(g_key_file_new());
    if (!g_key_file_load_from_data(k.get(), bytes.constData(), gsize(bytes.size()), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    if (!g_key_file_has_group(k.get(), Group))
        return std::nullopt;
    const std::optional<QString> type = getString(k.get(), "Type");
    if (!type)
        return std::nullopt;

    LinkData link;
    if (*type == QLatin1String("Link")) {
        const std::optional<QString> url = getString(k.get(), "URL");
        if (!url || url->isEmpty())
            return std::nullopt;
        link.Location = *url;
    } else if (*type == QLatin1String("Application")) {
        const std::optional<QString> exec = getString(k.get(), "Exec");
        const std::optional<QStringList> fields = exec ? parseExec(*exec) : std::nullopt;
        if (!fields || fields->isEmpty())
            return std::nullopt;
        link.Target = fields->first();
        link.Arguments = joinArguments(fields->mid(1));
        // The text as it was written, unless Exec was changed since to
        // other arguments: then Exec is what a launcher runs.
        const std::optional<QString> given = getString(k.get(), ArgumentsKey);
        if (given && platform::splitCommandLine(*given) == fields->mid(1))
            link.Arguments = *given;
        link.WorkDir = getString(k.get(), "Path").value_or(QString());
        link.IconFile = getString(k.get(), "Icon").value_or(QString());
        link.IconIndex = getInt(k.get(), IconIndexKey, 0);
    } else {
        return std::nullopt;
    }
    link.ShowCmd = getInt(k.get(), ShowCmdKey, 1);
    return link;
}

bool saveLink(const QString &path, const LinkData &link) {
    QString name = QFileInfo(path).completeBaseName();
    if (name.isEmpty())
        name = QFileInfo(path).fileName();
    const std::optional<QByteArray> bytes = toDesktopEntry(link, name);
    if (!bytes)
        return false;
    // A safe write by the program's rules, which the name decides: the
    // start-up entry is written through a link to its file (never over a
    // pipe, device or folder), a shortcut Korvane makes replaces a link.
    return platform::fs::saveFile(path, *bytes);
}

std::optional<LinkData> loadLink(const QString &path) {
    // By the readers' rule: a link file is a desktop entry, never a pipe
    // or device, nor larger than one.
    const std::optional<QByteArray> bytes =
        platform::fs::readRegularFile(path, platform::desktopentry::EntryReadLimit);
    if (!bytes)
        return std::nullopt;
    return fromDesktopEntry(*bytes);
}

} // namespace mShellLink
