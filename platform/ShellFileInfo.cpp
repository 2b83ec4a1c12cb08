#include "platform/ShellFileInfo.h"

#include "platform/FileSeam.h"

#include <QStringList>

namespace platform {
namespace {

// The locale names a desktop entry's localized keys are tried with, most
// specific first: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
QStringList messageLocales() {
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

// A desktop entry's value with its escapes (\s \n \t \r \\) resolved.
QString unescape(const QString &value) {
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
        default:
            out += c;
            break;
        }
    }
    return out;
}

// The localized Name= of the [Desktop Entry] group, or "" when it has none.
QString desktopEntryName(const QString &path) {
    const auto bytes = fs::read(path);
    if (!bytes)
        return {};
    const QStringList locales = messageLocales();
    QString plain;
    QString best;
    int bestRank = int(locales.size());
    bool inEntry = false;
    for (const QByteArray &raw : bytes->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.startsWith(QLatin1String("Name")))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescape(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Name")) {
            if (plain.isEmpty())
                plain = value;
        } else if (key.startsWith(QLatin1String("Name[")) && key.endsWith(u']')) {
            const int rank = int(locales.indexOf(key.mid(5, key.size() - 6)));
            if (rank >= 0 && rank < bestRank && !value.isEmpty()) {
                best = value;
                bestRank = rank;
            }
        }
    }
    return best.isEmpty() ? plain : best;
}

} // namespace

QString shellDisplayName(const QString &path) {
    if (path.isEmpty() || !fs::exists(path))
        return {};
    QString name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    if (name == QLatin1String("/"))
        return name;
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) && !fs::isFolder(path)) {
        const QString entryName = desktopEntryName(path);
        if (!entryName.isEmpty())
            return entryName;
    }
    return name;
}

} // namespace platform
