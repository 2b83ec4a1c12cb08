/*
 * Parses menu commands into folder specs and the parts of special-folder items: either a path
 * whose last wildcard component is followed only by option text, or a CSIDL_ name with options and
 * no item. parseFolderSpec trims the command and sends CSIDL_ texts to parseSpecial, which reads
 * them through parseSpecialItem. Anything that fails a check comes back as a default spec with
 * isSpec false.
 */
#include "app/FolderSpec.h"
#include "app/Blanks.h"
#include "platform/SpecialFolderNames.h"

namespace kv {
namespace {

// True for empty text, so a spec with no options passes.
bool isOptionText(const QString &text) {
    for (const QChar c : text)
        if (!QStringLiteral("XUSE-_ xuse").contains(c))
            return false;
    return true;
}

bool hasWildcard(const QString &text) { return text.contains(u'*') || text.contains(u'?'); }

QString withoutBlanks(const QString &text) {
    QString out = text;
    return out.remove(u' ');
}

using kv::trimBlanks;

FolderSpec parseSpecial(const QString &command) {
    FolderSpec spec;
    const SpecialItem parts = parseSpecialItem(command);
    // "CSIDL_NAME\item" is one item of the folder, not a listing of it.
    const qsizetype slash = command.indexOf(u'/');
    // Rejects an item form, a bare "CSIDL_" (six characters) and anything after the first '/'
    // other than option text; "CSIDL_DESKTOP/U" passes with special "CSIDL_DESKTOP" and options
    // "U".
    if (parts.hasItem || parts.special.size() <= 6 ||
        !isOptionText(slash < 0 ? QString() : command.mid(slash + 1)))
        return spec;
    for (const QChar c : parts.special)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return spec;
    spec.isSpec = spec.isSpecial = true;
    spec.special = parts.special;
    spec.options = parts.options;
    return spec;
}

} // namespace

bool FolderSpec::has(QChar option) const { return options.contains(option, Qt::CaseInsensitive); }

bool SpecialItem::has(QChar option) const { return options.contains(option, Qt::CaseInsensitive); }

SpecialItem parseSpecialItem(const QString &command) {
    SpecialItem out;
    const QString text = trimBlanks(command);
    out.isSpecial = text.startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive);
    if (!out.isSpecial)
        return out;
    const qsizetype backslash = text.indexOf(u'\\');
    out.hasItem = backslash >= 0;
    const QString folder = out.hasItem ? text.left(backslash) : text;
    out.item = out.hasItem ? trimBlanks(text.mid(backslash + 1)) : QString();
    const qsizetype slash = folder.indexOf(u'/');
    out.special = trimBlanks(folder.left(slash < 0 ? folder.size() : slash));
    out.options = slash < 0 ? QString() : withoutBlanks(folder.mid(slash + 1));
    return out;
}

std::optional<int> specialFolderNumber(const QString &name) {
    return platform::csidl::numberOf(trimBlanks(name));
}

FolderSpec parseFolderSpec(const QString &command) {
    const QString text = trimBlanks(command);
    if (text.startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive))
        return parseSpecial(text);

    FolderSpec spec;
    // The folder is a path: this also keeps web addresses, whose queries
    // may hold "?", and quoted command lines from reading as specs.
    if (!text.startsWith(u'/'))
        return spec;
    const QStringList parts = text.split(u'/');
    qsizetype patternAt = -1;
    for (qsizetype i = parts.size() - 1; i > 0; --i)
        if (hasWildcard(parts[i])) {
            patternAt = i;
            break;
        }
    if (patternAt < 0)
        return spec;
    const QString options = parts.mid(patternAt + 1).join(u'/');
    if (!isOptionText(options))
        return spec;
    const QString pattern = trimBlanks(parts[patternAt]);
    QString folder = parts.mid(0, patternAt).join(u'/');
    while (folder.endsWith(u'/'))
        folder.chop(1);
    spec.isSpec = true;
    spec.folder = folder.isEmpty() ? QStringLiteral("/") : folder;
    spec.pattern = pattern;
    spec.options = withoutBlanks(options);
    return spec;
}

void nameListedSpecialItem(QString &icon, QString &command, const QString &title) {
    bool numeric = false;
    (void)icon.trimmed().toLongLong(&numeric);
    if (numeric && command.startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive))
        icon = command = command + u'\\' + title;
}

} // namespace kv
