#include "menus/MenuLayout.h"

#include "app/Korvane2_text.h"

namespace kvmenus {
namespace {

constexpr int ListedItemBase = 5000;

bool isSeparatorSpec(const QString &fileName) {
    return kv::isSeparator(fileName) ||
           fileName.trimmed().compare(QLatin1String("MenuBreaker"), Qt::CaseInsensitive) == 0;
}

// An item of the program's own that a folder listing picked up, such as
// its start-up entry: listed items carry numbers above 5000. An entry the
// user titled so in the menu file itself stays.
bool isOwnListedEntry(const QString &title) {
    const qsizetype nul = title.indexOf(QChar(0));
    if (nul < 0)
        return false;
    if (title.left(nul).trimmed().compare(QLatin1String("Korvane"), Qt::CaseInsensitive) != 0)
        return false;
    bool ok = false;
    const int number = title.mid(nul + 1).trimmed().toInt(&ok);
    return ok && number > ListedItemBase;
}

QString charEntry(const QString &caption, int page) {
    QChar c = caption.isEmpty() ? QChar(0) : caption.at(0);
    if (c == u' ')
        c = QChar(0);
    return QString(c.toLower()) + QString::number(page);
}

} // namespace

QString makeItemTag(bool separatorAbove, const QString &command, const QString &iconSpec, int record) {
    return QString(separatorAbove ? u's' : u'n') + command + QChar(0) + iconSpec + QChar(0) +
           QString::number(record);
}

MenuLayout layoutMenu(const QVector<kv::MenuRecord> &records, bool expanded, const LayoutMetrics &m) {
    MenuLayout out;
    const double gap = m.itemGap();
    const double h = m.labelHeight;
    const int n = int(records.size());

    // Count pass: how high the whole column would be.
    int itemRecords = 0, groups = 0;
    bool previousSeparator = false;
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
    const double estimate = (h + gap) * itemRecords + m.px(12) * groups;
    out.windowHeightLimit = m.screenHeight - m.windowTop - 50;
    out.pageHeight =
        out.windowHeightLimit - 50 < estimate ? out.windowHeightLimit - 550 : out.windowHeightLimit;

    // Layout pass.
    out.charArray << QString();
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
            if (separatorPending)
                continue;
            separatorPending = true;
            if (r == 2)
                continue;
            const double above = out.items.isEmpty() ? FirstTop : out.items.last().top;
            page.separators << above + h + gap + m.separatorOffset();
            continue;
        }

        LaidItem item;
        const int j = int(out.items.size()) + 1;
        item.top = j == 1 ? FirstTop : out.items.last().top + h + gap + (separatorPending ? m.px(12) : 0);
        QString caption = Korvane2::EscapeAmpersands(title);
        int record = r;
        if (expanded && caption.contains(QChar(0))) {
            const qsizetype nul = caption.indexOf(QChar(0));
            record = caption.mid(nul + 1).trimmed().toInt();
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
        out.charArray << charEntry(caption, item.page);
        out.items << item;
    }
    out.pages.last().last = int(out.items.size());

    out.width = std::max(MinWindowWidth, out.widest + m.labelLeft() + 200);
    if (out.pages.size() == 1) {
        const double lastTop = out.items.isEmpty() ? FirstTop : out.items.last().top;
        out.height = lastTop + h + 200;
    } else {
        out.height = out.windowHeightLimit;
    }
    return out;
}

} // namespace kvmenus
