#include "menus/mFolder.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/sFolder.h"
#include "platform/FileAttributes.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/ShellFileInfo.h"
#include "platform/UiServices.h"

#include <QGuiApplication>
#include <QSet>
#include <algorithm>

namespace mFolder {
namespace {

namespace fs = platform::fs;
using platform::KvError;

bool textLess(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

bool isDirName(const QString &name) { return name.endsWith(QLatin1String(".DIR"), Qt::CaseInsensitive); }

// The extension a listing groups by: after the last '.', a final ".lnk"
// set aside; "" when the name has no '.'.
QString groupExtension(const QString &name) {
    QString n = name;
    if (n.endsWith(ShortcutExt, Qt::CaseInsensitive))
        n.chop(ShortcutExt.size());
    const qsizetype dot = n.lastIndexOf(u'.');
    return dot < 0 ? QString() : n.mid(dot + 1);
}

QString displayName(const QString &path) {
    // Only a desktop entry shows another name than its file's; asking the
    // shell for every file of a large folder would cost a look-up each.
    QString name = path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)
                       ? Korvane2::TrimAtNull(platform::shellDisplayName(path))
                       : path.mid(path.lastIndexOf(u'/') + 1);
    // The desktop shows a shortcut by its name alone.
    if (name.endsWith(ShortcutExt, Qt::CaseInsensitive) && name.size() > ShortcutExt.size())
        name.chop(ShortcutExt.size());
    if (name.isEmpty())
        name = path.mid(path.lastIndexOf(u'/') + 1);
    return name;
}

// The folders a spec lists: its own, then with "S" each subfolder.
QStringList foldersOf(const kv::FolderSpec &spec) {
    QStringList folders{spec.folder};
    if (spec.has(u'S')) {
        if (!fs::isFolder(spec.folder))
            throw KvError(platform::err::PathNotFound,
                          platform::errorDescription(platform::err::PathNotFound));
        for (const QString &sub : fs::list(spec.folder, QStringLiteral("*"), fs::Kind::Folders))
            if (!sub.startsWith(u'.'))
                folders << fs::join(spec.folder, sub);
    }
    return folders;
}

// The names of one folder in the order the menu shows them.
QStringList orderedNames(const QString &folder, const QString &pattern, bool byExtension) {
    QStringList names = ListedNames(folder, pattern);
    if (byExtension)
        std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return groupExtension(a).compare(groupExtension(b), Qt::CaseInsensitive) < 0;
        });
    return names;
}

void reportFailure(const KvError &e) {
    platform::ui().msgBox(e.Description + QStringLiteral(" - ") + QString::number(e.Number),
                          platform::mb::OKOnly | platform::mb::Critical);
}

} // namespace

bool WriteExpandedFile(const QString &path, const QVector<kv::MenuRecord> &records) {
    if (records.size() > MaxExpandedRecords)
        return false;
    QByteArray bytes;
    bytes.reserve(records.size() * kv::RecordSize);
    for (const kv::MenuRecord &r : records)
        bytes += kv::encodeRecord(r);
    // A menu built again from an unchanged folder writes the same file.
    if (fs::size(path) == bytes.size() && fs::read(path) == bytes)
        return true;
    return fs::writeSafely(path, bytes);
}

namespace {

// The names a listing takes, in the folder's own order.
QStringList gatherNames(const QString &folder, const QString &pattern) {
    const bool everyName = pattern.compare(QLatin1String("*.*"), Qt::CaseInsensitive) == 0;
    const QString shortcutPattern = pattern + ShortcutExt;
    QStringList names;
    // One pass answers both searches: the pattern, and the pattern's
    // shortcuts. A name both take is listed once.
    for (fs::Entry &e : fs::listEntries(folder)) {
        if (e.attributes != platform::attr::Archive)
            continue;
        if (fs::wildcardMatch(pattern, e.name) || (!everyName && fs::wildcardMatch(shortcutPattern, e.name)))
            names << std::move(e.name);
    }
    return names;
}

} // namespace

QStringList ListedNames(const QString &folder, const QString &pattern) {
    struct Named {
        QString folded, name;
    };
    std::vector<Named> found;
    for (QString &name : gatherNames(folder, pattern))
        found.push_back(Named{name.toCaseFolded(), std::move(name)});
    std::sort(found.begin(), found.end(), [](const Named &a, const Named &b) {
        return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
    });
    QStringList names;
    names.reserve(qsizetype(found.size()));
    for (Named &n : found)
        names << std::move(n.name);
    return names;
}

int32_t CountFolderFiles(const QString &folder, const QString &pattern) {
    int32_t count = 0;
    for (const QString &name : gatherNames(folder, pattern))
        if (!isDirName(name))
            ++count;
    return count;
}

QString FolderOfPath(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

void ExpandFolderInto(QVector<kv::MenuRecord> &expanded, const QVector<kv::MenuRecord> &menu,
                      int16_t &itemCount, const QString &spec, int16_t first, int16_t last,
                      int16_t &itemStart, int16_t &itemEnd, int16_t &watch) {
    kv::Globals &g = kv::G();
    const int16_t endOnFailure = itemEnd;
    try {
        for (int r = first; r <= last; ++r) {
            kv::MenuRecord rec = r >= 1 && r <= menu.size() ? menu[r - 1] : kv::MenuRecord{};
            rec.FileTitle = sFolder::TitleWithNumber(rec.FileTitle.trimmed(), r);
            expanded << rec;
        }
        itemStart = int16_t(expanded.size() + 1);
        const int itemNumber = last + ListedItemBase + 1;

        const kv::FolderSpec parsed = kv::parseFolderSpec(spec);
        if (!parsed.isSpec || parsed.isSpecial)
            throw KvError(platform::err::BadFileName, platform::errorDescription(platform::err::BadFileName));
        const bool merged = parsed.has(u'-') || parsed.has(u'_');
        const bool byExtension = parsed.has(u'E');
        if (parsed.has(u'U'))
            watch = kv::True;

        // Room for the items: the records after the entry still have to
        // follow them within the 16-bit record numbers.
        const int after = std::max(0, int(menu.size()) - (last + 1));
        const int room = MaxExpandedRecords - after;
        bool full = false;
        auto append = [&](const kv::MenuRecord &rec) {
            if (expanded.size() >= room) {
                full = true;
                return false;
            }
            expanded << rec;
            return true;
        };
        const QString tail = QChar(0) + QString::number(itemNumber);
        auto itemRecord = [&](const QString &path) {
            const QString caption = displayName(path);
            // A caption of few enough characters fits whatever their bytes.
            const QString title = caption.size() * 3 + tail.size() <= kv::TitleWidth
                                      ? caption + tail
                                      : sFolder::TitleWithNumber(caption, itemNumber);
            return kv::MenuRecord{title, path, path};
        };

        itemCount = 0;
        struct MergedEntry {
            QString key, path;
        };
        QVector<MergedEntry> mergedList;
        bool earlierGroup = false;
        for (const QString &folder : foldersOf(parsed)) {
            if (full)
                break;
            const QStringList names = orderedNames(folder, parsed.pattern, byExtension && !merged);
            bool separatorWritten = false;
            const QString folderSlash = fs::withSlash(folder);
            for (const QString &name : names) {
                if (isDirName(name))
                    continue;
                const QString path = folderSlash + name;
                if (merged) {
                    const QString key =
                        byExtension ? groupExtension(name).toUpper() + name.toUpper() : name.toUpper();
                    mergedList.append({key, path});
                    continue;
                }
                // Groups of a subfolder listing stand apart by a separator,
                // only ever between two groups that show items.
                if (earlierGroup && !separatorWritten) {
                    if (!append(kv::MenuRecord{QString(), QStringLiteral("MenuLineSeparator"), QString()}))
                        break;
                    separatorWritten = true;
                }
                if (!append(itemRecord(path)))
                    break;
                ++itemCount;
            }
            if (itemCount > 0)
                earlierGroup = true;
        }
        if (merged) {
            std::stable_sort(
                mergedList.begin(), mergedList.end(),
                [](const MergedEntry &a, const MergedEntry &b) { return textLess(a.key, b.key); });
            for (const MergedEntry &e : mergedList) {
                if (!append(itemRecord(e.path)))
                    break;
                ++itemCount;
            }
        }
        if (full)
            platform::ui().msgBox(
                QStringLiteral("The folder list of \"%1\" stops after %2 files: a menu holds "
                               "at most %3 entries.")
                    .arg(spec.trimmed())
                    .arg(itemCount)
                    .arg(MaxExpandedRecords),
                platform::mb::OKOnly | platform::mb::Exclamation);
        if (itemCount == 0) {
            g.ToolbarMouseHeld = kv::False;
            watch = kv::False;
        }
        itemEnd = int16_t(expanded.size());
    } catch (const KvError &e) {
        g.ToolbarMouseHeld = kv::False;
        watch = kv::False;
        itemEnd = endOnFailure;
        reportFailure(e);
    }
}

void ExpandFolder(QString &menuPath, int16_t &itemCount, const QString &spec, int16_t &first, int16_t &last,
                  int16_t &itemStart, int16_t &itemEnd, int16_t &watch) {
    const QString menuFile = menuPath.trimmed();
    const QString expandedFile = sFolder::ExpandedMenuFile(menuFile);
    menuPath = expandedFile;
    QVector<kv::MenuRecord> expanded = kv::readRecords(expandedFile);
    if (fs::exists(expandedFile) && !fs::read(expandedFile)) {
        reportFailure(KvError(platform::err::PathFileAccessError,
                              platform::errorDescription(platform::err::PathFileAccessError)));
        return;
    }
    ExpandFolderInto(expanded, kv::readRecords(menuFile), itemCount, spec, first, last, itemStart, itemEnd,
                     watch);
    if (!WriteExpandedFile(expandedFile, expanded))
        reportFailure(KvError(platform::err::PathFileAccessError,
                              platform::errorDescription(platform::err::PathFileAccessError)));
}

void FolderChanged(QString &menuPath, int16_t &count, const QString &spec, int16_t &itemStart,
                   int16_t &itemEnd) {
    menuPath = sFolder::ExpandedMenuFile(menuPath.trimmed());
    const kv::FolderSpec parsed = kv::parseFolderSpec(spec);
    if (!parsed.isSpec || parsed.isSpecial || !parsed.has(u'U'))
        return;
    try {
        // What the listing would show now, by the listing's own rules.
        QSet<QString> fresh;
        for (const QString &folder : foldersOf(parsed)) {
            const QString folderSlash = fs::withSlash(folder);
            for (const QString &name : gatherNames(folder, parsed.pattern))
                if (!isDirName(name))
                    fresh.insert(folderSlash + name);
        }

        const std::optional<QByteArray> bytes = fs::read(menuPath);
        if (!bytes)
            throw KvError(platform::err::FileNotFound,
                          platform::errorDescription(platform::err::FileNotFound));
        if (itemStart == 0) {
            itemStart = 2;
            itemEnd = int16_t(kv::recordCount(menuPath));
        }
        // A listed file that the listing would not show now (gone, or no
        // longer a plain file) is a change.
        constexpr int ExeAt = kv::TitleWidth + kv::NameWidth;
        for (int r = itemStart; r <= itemEnd; ++r) {
            const qsizetype at = qsizetype(r - 1) * kv::RecordSize;
            if (at < 0 || at + ExeAt >= bytes->size())
                break;
            // The field's blanks are cut before it is decoded.
            const char *field = bytes->constData() + at + ExeAt;
            qsizetype len = std::min<qsizetype>(kv::ExeWidth, bytes->size() - at - ExeAt);
            while (len > 0 && field[len - 1] == ' ')
                --len;
            const QString exe = QString::fromUtf8(field, len).trimmed();
            if (!exe.isEmpty() && !fresh.contains(exe)) {
                count = 0;
                break;
            }
        }
        if (fresh.size() != count)
            count = 0;
    } catch (const KvError &e) {
        QGuiApplication::restoreOverrideCursor();
        reportFailure(e);
    }
}

} // namespace mFolder
