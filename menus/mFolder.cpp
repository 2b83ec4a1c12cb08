#include "menus/mFolder.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/MenusLock.h"
#include "app/StoredListings.h"
#include "app/sFolder.h"
#include "platform/FileAttributes.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/ShellFileInfo.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace mFolder {
namespace {

namespace fs = platform::fs;
using platform::KvError;

struct ViewHash {
    size_t operator()(QStringView s) const noexcept { return size_t(qHash(s)); }
};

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

// `name` is the file's name within `path`.
QString displayName(const QString &path, const QString &name) {
    // Only a desktop entry shows another name than its file's; asking the
    // shell for every file of a large folder would cost a look-up each.
    QString shown = name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)
                        ? Korvane2::TrimAtNull(platform::shellDisplayName(path))
                        : name;
    // The desktop shows a shortcut by its name alone.
    if (shown.endsWith(ShortcutExt, Qt::CaseInsensitive) && shown.size() > ShortcutExt.size())
        shown.chop(ShortcutExt.size());
    if (shown.isEmpty())
        shown = name;
    return shown;
}

// The bytes of `text` in UTF-8, counted without encoding it.
qsizetype utf8Size(QStringView text) {
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair, four bytes together, counts two for each half.
        bytes += u < 0x80 ? 1 : u < 0x800 || QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

// Whether a menu entry holds the path of `name` in a folder of
// `folderBytes` (its path with the final '/') exactly, so that the entry
// starts that very file and the watch check finds it again: the name is
// valid UTF-8, the path fits the field uncut, and it does not end in a
// blank, which the field's padding would swallow.
bool holdsExactly(qsizetype folderBytes, const fs::Entry &e) {
    if (!e.exactName || e.name.isEmpty() || e.name.back().isSpace())
        return false;
    return folderBytes + utf8Size(e.name) <= std::min(kv::NameWidth, kv::ExeWidth);
}

// The matching files of a folder that no entry can hold exactly: how many,
// and the first few names in ascending order ignoring case, which the user
// is told.
struct LeftOut {
    static constexpr int NamesTold = 3;
    int count = 0;
    QStringList firstNames;
    void add(const QString &name) {
        ++count;
        const auto at = std::upper_bound(firstNames.begin(), firstNames.end(), name, textLess);
        if (at - firstNames.begin() < NamesTold) {
            firstNames.insert(at, name);
            if (firstNames.size() > NamesTold)
                firstNames.removeLast();
        }
    }
};

// One pass over a folder: the names a listing takes, in the folder's own
// order, the matching files left out because no entry can hold them
// exactly, and on request its subfolders (not dot folders), ascending
// ignoring case.
struct FolderScan {
    QStringList names;
    QStringList subfolders;
    LeftOut leftOut;
};

FolderScan scanFolder(const QString &folder, const QString &pattern, bool withSubfolders) {
    const bool everyName = pattern.compare(QLatin1String("*.*"), Qt::CaseInsensitive) == 0;
    const QString shortcutPattern = pattern + ShortcutExt;
    const qsizetype folderBytes = utf8Size(fs::withSlash(folder));
    FolderScan scan;
    QVector<fs::Entry> entries = fs::listEntries(folder);
    scan.names.reserve(entries.size());
    // One pass answers both searches: the pattern, and the pattern's
    // shortcuts. A name both take is listed once.
    for (fs::Entry &e : entries) {
        if (e.attributes == platform::attr::Archive) {
            if (!fs::wildcardMatch(pattern, e.name) &&
                (everyName || !fs::wildcardMatch(shortcutPattern, e.name)))
                continue;
            // The listing and the watch check both leave such a file out,
            // so it neither shows as an entry that opens nothing nor makes
            // the check see a listed file missing at every opening.
            if (!holdsExactly(folderBytes, e)) {
                if (!isDirName(e.name))
                    scan.leftOut.add(e.name);
                continue;
            }
            scan.names << std::move(e.name);
        } else if (withSubfolders && (e.attributes & platform::attr::Directory) && !e.name.startsWith(u'.')) {
            scan.subfolders << std::move(e.name);
        }
    }
    std::sort(scan.subfolders.begin(), scan.subfolders.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return scan;
}

// The names a listing takes, in the folder's own order.
QStringList gatherNames(const QString &folder, const QString &pattern) {
    return scanFolder(folder, pattern, false).names;
}

// Visits the folders a spec lists, its own first, then with "S" each
// subfolder, with the names each one's listing takes (in the folder's own
// order) and the files it leaves out, until `visit` returns false. Every
// folder is read once.
template <class Visit> void forEachListedFolder(const kv::FolderSpec &spec, Visit &&visit) {
    const bool withSubfolders = spec.has(u'S');
    if (withSubfolders && !fs::isFolder(spec.folder))
        throw KvError(platform::err::PathNotFound, platform::errorDescription(platform::err::PathNotFound));
    FolderScan top = scanFolder(spec.folder, spec.pattern, withSubfolders);
    if (!visit(spec.folder, std::move(top.names), top.leftOut))
        return;
    for (const QString &sub : top.subfolders) {
        const QString folder = fs::join(spec.folder, sub);
        FolderScan scan = scanFolder(folder, spec.pattern, false);
        if (!visit(folder, std::move(scan.names), scan.leftOut))
            return;
    }
}

// Two strings in one allocation.
QString joined(const QString &a, const QString &b) {
    QString out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

// Names sorted ascending ignoring case (names equal so by their exact
// text): each folded once rather than at every comparison, the sort moving
// plain views of them.
QStringList sortedNames(QStringList names) {
    QStringList folded;
    folded.reserve(names.size());
    for (const QString &name : std::as_const(names))
        folded << name.toCaseFolded();
    struct Key {
        std::u16string_view folded, name;
        qsizetype index;
    };
    const auto view = [](const QString &s) {
        return std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
    };
    std::vector<Key> keys;
    keys.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.push_back(Key{view(std::as_const(folded)[i]), view(std::as_const(names)[i]), i});
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        const int c = a.folded.compare(b.folded);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Key &k : keys)
        sorted << std::move(names[k.index]);
    return sorted;
}

// The names of one folder in the order the menu shows them.
QStringList orderedNames(QStringList names, bool byExtension) {
    names = sortedNames(std::move(names));
    if (byExtension)
        std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return groupExtension(a).compare(groupExtension(b), Qt::CaseInsensitive) < 0;
        });
    return names;
}

// A name as a message shows it: a character that is no text (a byte the
// name's encoding does not know, a control character) as a replacement
// mark, so the name stays on its line.
QString shownName(QString name) {
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    return u'"' + name + u'"';
}

// Tells, once per folder and run, which matching files of `folder` the
// listing left out (`leftOut` gathered over the folder and, with "S", its
// subfolders, whose names come with their subfolder).
void reportLeftOut(const QString &folder, const LeftOut &leftOut) {
    const QString shown = QDir::cleanPath(folder);
    QSet<QString> &told = kv::G().LeftOutFoldersTold;
    if (leftOut.count == 0 || told.contains(shown))
        return;
    told.insert(shown);
    QStringList names;
    for (const QString &name : leftOut.firstNames)
        names << shownName(name);
    QString list = names.join(QStringLiteral(", "));
    if (leftOut.count > names.size())
        list += QStringLiteral(" and %1 more").arg(leftOut.count - names.size());
    const bool one = leftOut.count == 1;
    platform::ui().msgBox(
        QStringLiteral("%1 in the folder \"%2\" %3 not shown in the menu: %4.\r\n")
                .arg(one ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(leftOut.count), shown,
                     one ? QStringLiteral("is") : QStringLiteral("are"), list) +
            QStringLiteral("A menu entry cannot hold a file whose name has characters that are not text or "
                           "ends in a blank, or whose full path is too long for it."),
        platform::mb::OKOnly | platform::mb::Exclamation);
}

void reportFailure(const KvError &e) {
    platform::ui().msgBox(
        platform::withFileAndReason(e.Description + QStringLiteral(" - ") + QString::number(e.Number), e),
        platform::mb::OKOnly | platform::mb::Critical);
}

} // namespace

namespace {

// Whether the file holds exactly `records`: compared piece by piece as
// they are encoded, so an unchanged file of thousands of records is
// neither held whole nor encoded whole. Only a file standing at the name
// itself is the listing: a link there is replaced by the write.
bool holdsRecords(const QString &path, const QVector<kv::MenuRecord> &records) {
    constexpr qsizetype PieceRecords = 64;
    if (!fs::isOwnFile(path) || fs::size(path) != qint64(records.size()) * kv::RecordSize)
        return false;
    QByteArray expected;
    expected.reserve(PieceRecords * kv::RecordSize);
    qsizetype next = 0;
    const bool same = fs::readInPieces(path, PieceRecords * kv::RecordSize, [&](QByteArrayView piece) {
        if (piece.size() % kv::RecordSize != 0 || next + piece.size() / kv::RecordSize > records.size())
            return false;
        expected.resize(0);
        for (qsizetype k = piece.size() / kv::RecordSize; k > 0; --k)
            kv::appendRecord(expected, records[next++]);
        return QByteArrayView(expected) == piece;
    });
    return same && next == records.size();
}

// The records the listing of the entry whose items start at record
// `itemStart` of an expanded file could fill: the expansion stops where
// the menu's remaining records would no longer fit the 16-bit record
// numbers. The entry's own menu record is the number after the NUL of its
// first item's title, less kv::ListedItemBase. Unbounded when that cannot
// be told.
int roomOfEntry(const QByteArray &expanded, const QString &menuFile, int itemStart) {
    constexpr int Unbounded = MaxExpandedRecords;
    const qsizetype at = qsizetype(itemStart - 1) * kv::RecordSize;
    if (at < 0 || at + kv::RecordSize > expanded.size())
        return Unbounded;
    const QString title = kv::decodeRecord(expanded.mid(at, kv::RecordSize)).FileTitle;
    const qsizetype nul = title.indexOf(QChar(0));
    bool ok = false;
    const int entry = nul < 0 ? 0 : QStringView(title).mid(nul + 1).trimmed().toInt(&ok) - kv::ListedItemBase;
    if (!ok || entry < 2)
        return Unbounded;
    const int after = std::max(0, kv::recordCount(menuFile) - entry);
    return std::max(0, MaxExpandedRecords - after - (itemStart - 1));
}

} // namespace

bool WriteExpandedFile(const QString &path, const QVector<kv::MenuRecord> &records) {
    if (records.size() > MaxExpandedRecords)
        return false;
    // The expanded file lies beside its menu: written under the folder's lock.
    kv::MenusLock lock(kv::menusLockFolder(path));
    // A menu built again from an unchanged folder writes the same file.
    if (holdsRecords(path, records)) {
        kv::listingOnDisk(path);
        return true;
    }
    QByteArray bytes;
    bytes.reserve(records.size() * kv::RecordSize);
    for (const kv::MenuRecord &r : records)
        kv::appendRecord(bytes, r);
    return kv::storeListing(path, bytes);
}

QStringList ListedNames(const QString &folder, const QString &pattern) {
    return sortedNames(gatherNames(folder, pattern));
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
        const int itemNumber = last + kv::ListedItemBase + 1;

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
        auto append = [&](kv::MenuRecord &&rec) {
            if (expanded.size() >= room) {
                full = true;
                return false;
            }
            expanded << std::move(rec);
            return true;
        };
        const QString tail = QChar(0) + QString::number(itemNumber);
        auto itemRecord = [&](const QString &path, const QString &name) {
            const QString caption = displayName(path, name);
            // A caption of few enough characters fits whatever their bytes.
            const QString title = caption.size() * 3 + tail.size() <= kv::TitleWidth
                                      ? joined(caption, tail)
                                      : sFolder::TitleWithNumber(caption, itemNumber);
            return kv::MenuRecord{title, path, path};
        };

        itemCount = 0;
        struct MergedEntry {
            QString key, path, name;
        };
        QVector<MergedEntry> mergedList;
        bool earlierGroup = false;
        LeftOut leftOut;
        forEachListedFolder(parsed, [&](const QString &folder, QStringList found, const LeftOut &notHeld) {
            if (full)
                return false;
            // A subfolder's names are told with their subfolder.
            const QString within =
                folder == parsed.folder ? QString() : fs::withSlash(QFileInfo(folder).fileName());
            leftOut.count += notHeld.count;
            for (const QString &name : notHeld.firstNames)
                if (leftOut.firstNames.size() < LeftOut::NamesTold)
                    leftOut.firstNames << within + name;
            const QStringList names = orderedNames(std::move(found), byExtension && !merged);
            bool separatorWritten = false;
            const QString folderSlash = fs::withSlash(folder);
            for (const QString &name : names) {
                if (isDirName(name))
                    continue;
                const QString path = joined(folderSlash, name);
                if (merged) {
                    const QString key =
                        byExtension ? groupExtension(name).toUpper() + name.toUpper() : name.toUpper();
                    mergedList.append({key, path, name});
                    continue;
                }
                // Groups of a subfolder listing stand apart by a separator,
                // only ever between two groups that show items.
                if (earlierGroup && !separatorWritten) {
                    if (!append(kv::MenuRecord{QString(), QStringLiteral("MenuLineSeparator"), QString()}))
                        break;
                    separatorWritten = true;
                }
                if (!append(itemRecord(path, name)))
                    break;
                ++itemCount;
            }
            if (itemCount > 0)
                earlierGroup = true;
            return true;
        });
        if (merged) {
            std::stable_sort(
                mergedList.begin(), mergedList.end(),
                [](const MergedEntry &a, const MergedEntry &b) { return textLess(a.key, b.key); });
            for (const MergedEntry &e : mergedList) {
                if (!append(itemRecord(e.path, e.name)))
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
        reportLeftOut(parsed.folder, leftOut);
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
    // The read and the write hold the folder's lock between them.
    kv::MenusLock lock(kv::menusLockFolder(expandedFile));
    QVector<kv::MenuRecord> expanded;
    if (fs::isOwnFile(expandedFile)) {
        const std::optional<QByteArray> bytes = kv::storedListing(expandedFile, kv::MenuFileLimit);
        if (!bytes) {
            reportFailure(platform::fileFailure(platform::err::PathFileAccessError, expandedFile));
            return;
        }
        expanded = kv::decodeRecords(*bytes);
    }
    ExpandFolderInto(expanded, kv::readRecords(menuFile), itemCount, spec, first, last, itemStart, itemEnd,
                     watch);
    if (!WriteExpandedFile(expandedFile, expanded))
        reportFailure(platform::writeFailure(expandedFile));
}

void FolderChanged(QString &menuPath, int16_t &count, const QString &spec, int16_t &itemStart,
                   int16_t &itemEnd) {
    const QString menuFile = menuPath.trimmed();
    menuPath = sFolder::ExpandedMenuFile(menuFile);
    const kv::FolderSpec parsed = kv::parseFolderSpec(spec);
    if (!parsed.isSpec || parsed.isSpecial || !parsed.has(u'U'))
        return;
    try {
        // What the listing would show now, by the listing's own rules: per
        // folder, the names it takes, looked up without building each path.
        struct Listed {
            QString folderSlash;
            QStringList names;
            std::unordered_set<QStringView, ViewHash> lookup;
        };
        std::vector<Listed> fresh;
        qsizetype freshCount = 0;
        forEachListedFolder(parsed, [&](const QString &folder, QStringList names, const LeftOut &) {
            Listed &l = fresh.emplace_back();
            l.folderSlash = fs::withSlash(folder);
            l.names = std::move(names);
            l.lookup.reserve(size_t(l.names.size()));
            for (const QString &name : std::as_const(l.names))
                if (!isDirName(name))
                    l.lookup.insert(QStringView(name));
            freshCount += qsizetype(l.lookup.size());
            return true;
        });
        // Whether the listing would show `path` now.
        const Listed *lastFolder = nullptr;
        auto listed = [&](QStringView path) {
            const qsizetype slash = path.lastIndexOf(u'/');
            if (slash < 0)
                return false;
            const QStringView folderSlash = path.left(slash + 1), name = path.mid(slash + 1);
            if (!lastFolder || folderSlash != QStringView(lastFolder->folderSlash)) {
                lastFolder = nullptr;
                for (const Listed &l : fresh)
                    if (folderSlash == QStringView(l.folderSlash)) {
                        lastFolder = &l;
                        break;
                    }
                if (!lastFolder)
                    return false;
            }
            return lastFolder->lookup.count(name) > 0;
        };

        // The listing as this run stored it (kept in memory where the file
        // could not be written).
        const std::optional<QByteArray> bytes = kv::storedListing(menuPath, kv::MenuFileLimit);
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
            if (!exe.isEmpty() && !listed(exe)) {
                count = 0;
                break;
            }
        }
        // A listing that reached the menu's record limit shows fewer files
        // than match: more matching files than listed is then no change.
        if (freshCount > count && itemStart >= 2) {
            const bool merged = parsed.has(u'-') || parsed.has(u'_');
            const int room = roomOfEntry(*bytes, menuFile, itemStart);
            int used = 0;
            qsizetype shown = 0;
            for (const Listed &l : fresh) {
                const qsizetype n = qsizetype(l.lookup.size());
                if (n == 0)
                    continue;
                // Groups of a subfolder listing stand apart by a separator.
                if (shown > 0 && !merged)
                    ++used;
                const qsizetype take = std::clamp<qsizetype>(room - used, 0, n);
                shown += take;
                used += int(take);
            }
            freshCount = shown;
        }
        if (freshCount != count)
            count = 0;
    } catch (const KvError &e) {
        QGuiApplication::restoreOverrideCursor();
        reportFailure(e);
    }
}

} // namespace mFolder
