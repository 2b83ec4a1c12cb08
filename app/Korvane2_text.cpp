#include "app/Korvane2_text.h"
#include "app/Blanks.h"

#include "app/Options.h"
#include "platform/FileAttributes.h"
#include "platform/KvError.h"
#include "platform/ShellFileInfo.h"
#include "platform/Twips.h"

#include <QCollator>

namespace Korvane2 {
namespace {

using kv::trimBlanks;

QString afterLastSlash(const QString &text) { return text.mid(text.lastIndexOf(u'/') + 1); }

bool inList(const QString &ext, std::initializer_list<const char *> list) {
    for (const char *member : list)
        if (ext.compare(QLatin1String(member), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Extensions whose titles drop them although they are not three long.
bool isTitleExtension(const QString &ext) {
    return inList(ext, {"html", "jpeg", "jfif", "mhtml", "mpeg", "aiff", "aifc", "ht", "au", "lz"});
}
// Document types that share one cached icon per extension.
bool isSharedIconExtension(const QString &ext) {
    return inList(ext, {"html", "jpeg", "jfif", "mhtml", "mpeg", "aiff", "aifc", "au", "lz"});
}
// Files that carry an icon of their own, cached per path.
bool isOwnIconExtension(const QString &ext) {
    return inList(
        ext, {"exe", "url", "ico", "cur", "ani", "bmp", "scr", "ivt", "art", "scf", "msn", "mcc", "lnk"});
}

constexpr int OptionKeepExtension = 10;

} // namespace

QString TrimAtNull(const QString &text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return trimBlanks(nul < 0 ? text : text.left(nul));
}

QString EscapeAmpersands(const QString &text) {
    QString out = text;
    return out.replace(u'&', QLatin1String("&&"));
}

QString UnescapeAmpersands(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'&')
            ++i;
    }
    out.remove(u'\n');
    return out;
}

QString TitleFromPath(const QString &path) {
    try {
        QString t = path;
        bool named = false;
        if (path.startsWith(u'/')) {
            const QString display = platform::shellDisplayName(path);
            if (!display.isEmpty()) {
                t = TrimAtNull(display);
                named = true;
            }
        }
        // A desktop entry's name may hold a "/"; only a path is cut to its
        // last component.
        if (!named && t.contains(u'/'))
            t = afterLastSlash(t);
        if (t.size() > 12 && t.left(11).compare(QLatin1String("Shortcut to"), Qt::CaseInsensitive) == 0)
            t.remove(0, 11);
        if (OptionOn(OptionKeepExtension))
            return t;

        t = trimBlanks(t);
        if (platform::fileAttributes(path) == platform::attr::Directory)
            return t;
        const qsizetype dot = t.indexOf(u'.');
        if (dot < 0)
            return t;
        const QString ext = t.mid(dot + 1);
        if (isTitleExtension(ext) || ext.size() == 3) {
            const QString cut = t.left(t.size() - ext.size() - 1);
            // A name that is all extension (".vim") keeps it rather than
            // becoming an empty title.
            return cut.isEmpty() ? t : cut;
        }
        return t;
    } catch (const std::exception &) {
        return afterLastSlash(path);
    }
}

QString GetIconKey(const QString &path) {
    const QString trimmed = trimBlanks(path);
    const QString p = trimmed.toLower();
    try {
        // The attributes are read under the name as given: Linux names are
        // case-sensitive, the key is not.
        if (platform::fileAttributes(trimmed) == platform::attr::Directory)
            return p;
        const qsizetype dot = p.indexOf(u'.');
        if (dot < 0)
            return p;
        const QString ext = p.mid(dot + 1);
        if (!isOwnIconExtension(ext) && (isSharedIconExtension(ext) || ext.size() == 3))
            return ext;
        return p;
    } catch (const std::exception &) {
        return p;
    }
}

int GetShellIconSize() { return platform::screenMetrics().largeIconSizePx; }

} // namespace Korvane2

namespace ShowForms {
namespace {

// Ignoring case, in the order of the user's locale.
bool sortsBefore(const QString &a, const QString &b) {
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

} // namespace

void SortText(QStringList &list, int low, int high) {
    if (low < 0 || high >= list.size())
        return;
    // The second partition is sorted by the loop rather than by recursion,
    // which keeps the depth down on long lists.
    while (low < high) {
        int i = low, j = high;
        const QString pivot = list[platform::roundHalfEven((low + high) / 2.0)];
        while (i <= j) {
            while (i < high && sortsBefore(list[i], pivot))
                ++i;
            while (low < j && sortsBefore(pivot, list[j]))
                --j;
            if (i <= j) {
                list.swapItemsAt(i, j);
                ++i;
                --j;
            }
        }
        if (low < j)
            SortText(list, low, j);
        low = i;
    }
}

} // namespace ShowForms
