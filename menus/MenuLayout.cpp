/*
 * Computes a menu's layout in twips from its records, with no window involved. A count pass over
 * records 2 to n estimates the column's height, which picks the page height. A layout pass then
 * places items and separators, breaks pages, and builds each item's tag and character-table entry.
 * Afterwards the likely widest captions are measured exactly, and the window's width and height
 * are derived. items and charArray run in step: charArray has an empty element 0, so charArray[j]
 * belongs to item j.
 */
#include "menus/MenuLayout.h"

#include "app/Korvane2_text.h"

#include <algorithm>

namespace kvmenus {
namespace {

bool isSeparatorSpec(const QString &fileName) {
    return kv::isSeparator(fileName) ||
           fileName.trimmed().compare(QLatin1String("MenuBreaker"), Qt::CaseInsensitive) == 0;
}

// An item of the program's own that a folder listing picked up, such as
// its start-up entry: listed items carry numbers above kv::ListedItemBase.
// An entry the user titled so in the menu file itself stays.
bool isOwnListedEntry(const QString &title) {
    // Only a title holding a NUL can match: the program's name before it and a number after it.
    const qsizetype nul = title.indexOf(QChar(0));
    if (nul < 0)
        return false;
    const QStringView t(title);
    if (t.left(nul).trimmed().compare(u"Korvane", Qt::CaseInsensitive) != 0)
        return false;
    bool ok = false;
    const int number = t.mid(nul + 1).trimmed().toInt(&ok);
    // A number that fails to parse, or is at most kv::ListedItemBase, keeps the entry.
    return ok && number > kv::ListedItemBase;
}

// Appends the decimal digits of a non-negative number.
void appendNumber(QString &out, int n) {
    char digits[12];
    int len = 0;
    // do/while, so 0 still yields "0". Digits come out last first: 305 gives "503", which the
    // reverse turns into "305".
    do {
        digits[len++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    std::reverse(digits, digits + len);
    out.append(QLatin1StringView(digits, len));
}

QChar charKey(const QString &caption) {
    const QChar c = caption.isEmpty() ? QChar(0) : caption.at(0);
    // An empty caption or a leading space gives key 0; otherwise the lower-cased first character.
    return c == u' ' ? QChar(0) : c.toLower();
}

// Key 'f' on page 2 gives "f2".
QString charEntry(QChar key, int page) {
    QString entry;
    entry.reserve(12);
    entry += key;
    appendNumber(entry, page);
    return entry;
}

} // namespace

QString makeItemTag(bool separatorAbove, const QString &command, const QString &iconSpec, int record) {
    QString tag;
    tag.reserve(command.size() + iconSpec.size() + 9);
    // With no separator, command "x.exe", icon "ic" and record 5, the tag is "n", "x.exe", NUL,
    // "ic", NUL, "5". A negative record goes through QString::number, since appendNumber takes
    // only non-negative numbers.
    tag += QChar(separatorAbove ? u's' : u'n');
    tag += command;
    tag += QChar(0);
    tag += iconSpec;
    tag += QChar(0);
    if (record >= 0)
        appendNumber(tag, record);
    else
        tag += QString::number(record);
    return tag;
}

MenuLayout layoutMenu(const QVector<kv::MenuRecord> &records, bool expanded, const LayoutMetrics &m) {
    MenuLayout out;
    const double gap = m.itemGap();
    const double h = m.labelHeight;
    const int n = int(records.size());

    // Count pass: how high the whole column would be.
    int itemRecords = 0, groups = 0;
    bool previousSeparator = false;
    // A run of adjacent separators counts as one group.
    for (int r = 2; r <= n; ++r) {
        if (!kv::isSeparator(records[r - 1].FileName)) {
            ++itemRecords;
            previousSeparator = false;
        } else {
            if (!previousSeparator)
                ++groups;
            previousSeparator = true;
        }
    }
    // With tppy 15 (gap 105), h 195, 30 items and 2 groups, the estimate is 300 * 30 + 180 * 2 =
    // 9360. With areaBottom 11520 and windowTop 0, the limit is 11470. Since 11420 is not below
    // 9360, the page height stays 11470; a taller column would get 10920.
    const double estimate = (h + gap) * itemRecords + m.px(12) * groups;
    out.windowHeightLimit = m.areaBottom - m.windowTop - 50;
    out.pageHeight =
        out.windowHeightLimit - 50 < estimate ? out.windowHeightLimit - 550 : out.windowHeightLimit;

    // Layout pass.
    out.items.reserve(itemRecords);
    out.charArray.reserve(itemRecords + 1);
    // Element 0 stays empty so that indices match item numbers.
    out.charArray << QString();
    // Neighbouring items mostly share their entry: one string serves them.
    QChar lastKey;
    int lastKeyPage = -1;
    out.pages.append(LaidPage{});
    bool separatorPending = false;
    for (int r = 2; r <= n; ++r) {
        const kv::MenuRecord &rec = records[r - 1];
        const QString title = rec.FileTitle.trimmed();
        const QString icon = rec.FileName.trimmed();
        const QString exe = rec.FileExe.trimmed();
        if (isOwnListedEntry(title))
            continue;
        LaidPage &page = out.pages.last();
        if (isSeparatorSpec(icon)) {
            // Later separators of a run add nothing.
            if (separatorPending)
                continue;
            separatorPending = true;
            // A separator before the first item draws no line, but it still marks that item's tag
            // with 's'.
            if (r == 2)
                continue;
            const double above = out.items.isEmpty() ? FirstTop : out.items.last().top;
            page.separators << above + h + gap + m.separatorOffset();
            continue;
        }

        LaidItem item;
        const int j = int(out.items.size()) + 1;
        // With the previous top at 100, h 195 and gap 105, an item after a separator stands at 100
        // + 195 + 105 + 180 = 580.
        item.top = j == 1 ? FirstTop : out.items.last().top + h + gap + (separatorPending ? m.px(12) : 0);
        QString caption = title.contains(u'&') ? Korvane2::EscapeAmpersands(title) : title;
        int record = r;
        // Only expanded files split the caption. "Name", NUL, " 17" becomes caption "Name" and
        // record 17. The split runs after ampersands are doubled.
        if (const qsizetype nul = expanded ? caption.indexOf(QChar(0)) : -1; nul >= 0) {
            record = QStringView(caption).mid(nul + 1).trimmed().toInt();
            caption = caption.left(nul);
        }
        item.caption = caption;
        item.tag = makeItemTag(separatorPending, exe, icon, record);
        item.width = m.captionWidth ? m.captionWidth(caption) : 0;
        out.widest = std::max(out.widest, item.width);
        separatorPending = false;

        // An item reaching below the page opens the next page; an item
        // already first on its page stays, however small the screen.
        if (item.top + h >= out.pageHeight - 50 && j > page.first) {
            page.last = j - 1;
            // Separator lines lying below the last kept item plus its gap no longer belong to this
            // page.
            const double cut = out.items.last().top + h + gap + m.px(2);
            QVector<double> kept;
            for (double y : page.separators)
                if (y < cut)
                    kept << y;
            page.separators = kept;
            LaidPage next;
            next.first = j;
            out.pages.append(next);
            item.top = FirstTop;
        }
        item.page = int(out.pages.size()) - 1;
        // A new entry is made when the key or page changes, and always for item 1. Otherwise the
        // previous string is shared.
        if (const QChar key = charKey(caption); key != lastKey || item.page != lastKeyPage || j == 1) {
            out.charArray << charEntry(key, item.page);
            lastKey = key;
            lastKeyPage = item.page;
        } else {
            out.charArray << out.charArray.last();
        }
        out.items << std::move(item);
    }
    // Closes the last page, which the loop leaves open.
    out.pages.last().last = int(out.items.size());

    if (m.exactCaptionWidth && !out.items.isEmpty()) {
        // An estimate is off by a few kerning pairs at most: every caption
        // within a tenth of the widest estimate is measured exactly.
        QVector<int> candidates;
        // Only captions whose estimate reaches 90% of the widest are candidates, at most the 64
        // largest. widest is then recomputed from their exact widths alone.
        for (int i = 0; i < out.items.size(); ++i)
            if (out.items[i].width >= out.widest * 0.9)
                candidates << i;
        std::sort(candidates.begin(), candidates.end(),
                  [&](int a, int b) { return out.items[a].width > out.items[b].width; });
        if (candidates.size() > 64)
            candidates.resize(64);
        out.widest = 0;
        for (int i : candidates) {
            out.items[i].width = m.exactCaptionWidth(out.items[i].caption);
            out.widest = std::max(out.widest, out.items[i].width);
        }
    }

    // With widest 1500 and tppx 15, labelLeft is 360, so the width is max(1750, 1500 + 360 + 200)
    // = 2060.
    out.width = std::max(MinWindowWidth, out.widest + m.labelLeft() + 200);
    if (out.pages.size() == 1) {
        const double lastTop = out.items.isEmpty() ? FirstTop : out.items.last().top;
        // A single page ends 200 twips below its last item; a paged menu takes the full height
        // limit.
        out.height = lastTop + h + 200;
    } else {
        out.height = out.windowHeightLimit;
    }
    return out;
}

} // namespace kvmenus
