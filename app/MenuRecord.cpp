/*
 * Reads and writes menu files as fixed-width records of three UTF-8 fields, and names and numbers
 * the BMENU files of the menu folder. Encoding goes through putField and decoding through getField
 * and decodeAt, and every file access first resolves the name ignoring case through existing. A
 * change to one file runs through rewriteBytes, which holds the folder lock while currentBytes
 * reads, a change callback edits and replaceFile writes; rewriteMenuFile puts splitRecords and
 * joinRecords around it so callers edit whole records. Every record count comes from countFor, so
 * readers, splitters and writers agree on how many records a length holds.
 */
#include "app/MenuRecord.h"
#include "app/Blanks.h"
#include "app/FileReports.h"
#include "app/MenusLock.h"

#include "platform/FileSeam.h"
#include "platform/Twips.h"

#include <QSet>
#include <cstring>

namespace fs = platform::fs;

namespace kv {
namespace {

// The pad byte of every field; getField strips the same byte at both ends, so leading and trailing
// spaces in a field do not survive a round trip.
constexpr char Blank = ' ';

// The field's bytes: UTF-8, never ending inside a character, blank-filled.
void putField(QByteArray &out, const QString &text, int width) {
    // Plain ASCII that fits, the common case, goes straight in: menu files
    // of listed folders hold thousands of records.
    if (const qsizetype n = text.size(); n <= width) {
        const QChar *u = text.constData();
        qsizetype i = 0;
        // Reaching n means every character is one UTF-8 byte, so the length in characters is the
        // length in bytes.
        while (i < n && u[i].unicode() < 0x80)
            ++i;
        if (i == n) {
            const qsizetype at = out.size();
            // One resize, then the bytes are written in place: "Go" at width 50 gives 2 bytes and
            // 48 blanks.
            out.resize(at + width);
            char *d = out.data() + at;
            for (i = 0; i < n; ++i)
                d[i] = char(u[i].unicode());
            std::memset(d + n, Blank, size_t(width - n));
            return;
        }
    }
    // Non-ASCII text, or text longer than the width, is encoded in full and cut in bytes.
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > width) {
        // For "abcé" at width 4 the UTF-8 is 5 bytes; byte 4 is a continuation byte of é, so cut
        // steps back to 3 and the field holds "abc" plus one blank.
        qsizetype cut = width;
        // Step back over continuation bytes (10xxxxxx) to the start of the
        // character that would be split.
        while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    out += utf8;
    // utf8 is now at most width bytes, so the pad count is never negative.
    out.append(width - utf8.size(), Blank);
}

using kv::trimBlanks;

// Blanks are single bytes in UTF-8 and never part of another character,
// so the padding is trimmed before decoding rather than decoded and dropped.
QString getField(const char *data, qsizetype size, int offset, int width) {
    // decodeRecord passes short arrays, so a field starting past the end is simply empty.
    if (offset >= size)
        return {};
    const char *begin = data + offset;
    // The field is clamped to the bytes that exist, so a truncated last field decodes from what is
    // there.
    const char *end = begin + std::min<qsizetype>(width, size - offset);
    while (begin < end && *begin == Blank)
        ++begin;
    // Most of a field is padding: skip it eight bytes at a time.
    static constexpr char Blanks[8] = {Blank, Blank, Blank, Blank, Blank, Blank, Blank, Blank};
    while (end - begin >= 8 && std::memcmp(end - 8, Blanks, 8) == 0)
        end -= 8;
    while (end > begin && end[-1] == Blank)
        --end;
    return QString::fromUtf8(begin, end - begin);
}

// Fields lie at offsets 0, 50 and 310 of the record.
MenuRecord decodeAt(const char *data, qsizetype size) {
    return {getField(data, size, 0, TitleWidth), getField(data, size, TitleWidth, NameWidth),
            getField(data, size, TitleWidth + NameWidth, ExeWidth)};
}

// Keeps the trailing slash so folder + name rebuilds the path; a bare name gives an empty folder,
// which callers turn into ".".
QString folderOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// With no slash lastIndexOf gives -1, so mid(0) returns the whole path.
QString nameOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// The file the path names, found ignoring case.
QString existing(const QString &path) {
    const QString folder = folderOf(path);
    const QString found = fs::findName(folder.isEmpty() ? QStringLiteral(".") : folder, nameOf(path));
    // When no entry matches, the path is used as given, so a new file is written under the
    // caller's spelling.
    return found.isEmpty() ? path : folder + found;
}

// Rounds rather than truncates: 855 bytes is 1.5 records and gives 2, 285 bytes (0.5) gives 0, and
// 600 bytes gives 1 with its last 30 bytes ignored.
int countFor(qint64 bytes) { return bytes <= 0 ? 0 : platform::roundHalfEven(double(bytes) / RecordSize); }

// The current bytes of a file about to be changed: empty for a missing
// file, nothing when an existing file cannot be read (the caller must not
// replace what it could not read).
std::optional<QByteArray> currentBytes(const QString &path) {
    const QString file = existing(path);
    if (!fs::exists(file))
        return QByteArray();
    // A read that fails gives nullopt here, which rewriteBytes reports as Unreadable.
    return fs::read(file, MenuFileLimit);
}

// The file cut into whole records as the record count sees them; a short
// last record is filled out with blanks.
QVector<QByteArray> splitRecords(const QByteArray &bytes) {
    QVector<QByteArray> records;
    const int count = countFor(bytes.size());
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        // mid clips at the end, so only the last record can be short: a 1000-byte file gives 2
        // records, the second 430 bytes plus 140 blanks.
        QByteArray r = bytes.mid(qsizetype(i) * RecordSize, RecordSize);
        r.append(RecordSize - r.size(), Blank);
        records << r;
    }
    return records;
}

// Replaces the file whole under the name given, and drops any entry whose
// name differs from it only in case, so one file remains.
bool replaceFile(const QString &path, const QByteArray &bytes) {
    // A bare name is written in the current folder.
    const QString folder = folderOf(path).isEmpty() ? QStringLiteral(".") : folderOf(path);
    QStringList kept;
    if (!fs::writeCanonical(folder, nameOf(path), bytes, &kept))
        return false;
    // The names writeCanonical returns in kept are reported only after a successful write.
    kv::reportKeptTwins(folder, nameOf(path), kept);
    return true;
}

QByteArray joinRecords(const QVector<QByteArray> &records) {
    QByteArray bytes;
    bytes.reserve(records.size() * RecordSize);
    for (const QByteArray &r : records)
        bytes += r;
    return bytes;
}

// One read-change-write of the file's bytes, under the menu folder's lock
// from the read to the write.
Rewrite rewriteBytes(const QString &path, const std::function<bool(QByteArray &bytes)> &change) {
    // The lock lives until return, so it spans read, change and write; outside the menu folder
    // menusLockFolder gives "" and no lock is taken.
    MenusLock lock(menusLockFolder(path));
    auto bytes = currentBytes(path);
    // A file that exists but cannot be read is never replaced by a change made from nothing.
    if (!bytes)
        return Rewrite::Unreadable;
    if (!change(*bytes))
        return Rewrite::Refused;
    return replaceFile(path, *bytes) ? Rewrite::Written : Rewrite::Failed;
}

} // namespace

// Each putField writes exactly its width, and the widths sum to RecordSize, so this appends
// exactly one record.
void appendRecord(QByteArray &out, const MenuRecord &record) {
    putField(out, record.FileTitle, TitleWidth);
    putField(out, record.FileName, NameWidth);
    putField(out, record.FileExe, ExeWidth);
}

QByteArray encodeRecord(const MenuRecord &record) {
    QByteArray out;
    out.reserve(RecordSize);
    appendRecord(out, record);
    return out;
}

MenuRecord decodeRecord(const QByteArray &bytes) {
    // Clamped to one record, so bytes past 570 never reach the last field.
    return decodeAt(bytes.constData(), std::min<qsizetype>(bytes.size(), RecordSize));
}

// Counts UTF-8 bytes: 30 two-byte letters need 60 bytes and do not fit width 50.
bool fitsField(const QString &text, int width) { return text.toUtf8().size() <= width; }

bool isHiddenMark(const QString &fileExe) {
    QString packed = fileExe;
    packed.remove(u' ');
    // " / H " packs to "/H" and matches.
    return packed.compare(QLatin1String("/h"), Qt::CaseInsensitive) == 0;
}

bool isSeparator(const QString &fileName) {
    return trimBlanks(fileName).compare(QLatin1String("MenuLineSeparator"), Qt::CaseInsensitive) == 0;
}

int recordCount(const QString &path) { return countFor(fs::size(existing(path))); }

std::optional<MenuRecord> readRecord(const QString &path, int n) {
    // recordCount sizes the file without reading it, so an n out of range returns before any read.
    if (n < 1 || n > recordCount(path))
        return std::nullopt;
    const auto bytes = fs::read(existing(path), MenuFileLimit);
    if (!bytes)
        return std::nullopt;
    return decodeRecord(bytes->mid(qsizetype(n - 1) * RecordSize, RecordSize));
}

std::optional<QByteArray> readButtonFile(const QString &path) {
    return fs::read(existing(path), MenuFileLimit);
}

QByteArray buttonRecordOf(const QByteArray &file) {
    // A file under half a record, e.g. 200 bytes (0.35), counts as none and gives blanks, not its
    // bytes.
    if (countFor(file.size()) < 1)
        return QByteArray(RecordSize, Blank);
    QByteArray record = file.left(RecordSize);
    // A 400-byte file rounds to one record (0.7), and its 400 bytes are padded to 570.
    record.append(RecordSize - record.size(), Blank);
    return record;
}

std::optional<QByteArray> readButtonBytes(const QString &path) {
    const auto bytes = readButtonFile(path);
    if (!bytes)
        return std::nullopt;
    return buttonRecordOf(*bytes);
}

std::optional<MenuRecord> readButtonRecord(const QString &path) {
    const auto bytes = readButtonBytes(path);
    if (!bytes)
        return std::nullopt;
    return decodeRecord(*bytes);
}

QVector<MenuRecord> decodeRecords(const QByteArray &bytes) {
    QVector<MenuRecord> records;
    const int count = countFor(bytes.size());
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qsizetype offset = qsizetype(i) * RecordSize;
        // Decodes straight from the file's buffer; the last record gets only its remaining bytes.
        records << decodeAt(bytes.constData() + offset,
                            std::min<qsizetype>(RecordSize, bytes.size() - offset));
    }
    return records;
}

QVector<MenuRecord> readRecords(const QString &path) {
    const auto bytes = fs::read(existing(path), MenuFileLimit);
    // A missing or unreadable file gives an empty list, the same as an empty file.
    return bytes ? decodeRecords(*bytes) : QVector<MenuRecord>{};
}

bool writeRecords(const QString &path, const QVector<MenuRecord> &records) {
    // Encoding happens before the lock is taken; nothing is read, so the lock covers only the
    // write.
    if (records.size() > MaxRecords)
        return false;
    QByteArray bytes;
    bytes.reserve(records.size() * RecordSize);
    for (const MenuRecord &r : records)
        bytes += encodeRecord(r);
    MenusLock lock(menusLockFolder(path));
    return replaceFile(path, bytes);
}

bool writeRecord(const QString &path, int n, const MenuRecord &record) {
    if (n < 1 || n > MaxRecords)
        return false;
    return rewriteBytes(path, [&](QByteArray &bytes) {
               const qsizetype offset = qsizetype(n - 1) * RecordSize;
               // Writing n = 3 to a 570-byte file appends 1140 blanks, leaving record 2 blank,
               // then overwrites record 3.
               if (bytes.size() < offset + RecordSize)
                   bytes.append(offset + RecordSize - bytes.size(), Blank);
               bytes.replace(offset, RecordSize, encodeRecord(record));
               return true;
           }) == Rewrite::Written;
}

bool insertRecord(const QString &path, int n, const MenuRecord &record) {
    return rewriteMenuFile(path, [&](QVector<QByteArray> &records) {
               // n = size + 1 appends; the size check keeps a menu at MaxRecords from growing.
               if (n < 1 || n > records.size() + 1 || records.size() >= MaxRecords)
                   return false;
               records.insert(n - 1, encodeRecord(record));
               return true;
           }) == Rewrite::Written;
}

bool removeRecord(const QString &path, int n) {
    return rewriteMenuFile(path, [&](QVector<QByteArray> &records) {
               if (n < 1 || n > records.size())
                   return false;
               records.removeAt(n - 1);
               return true;
           }) == Rewrite::Written;
}

Rewrite rewriteMenuFile(const QString &path,
                        const std::function<bool(QVector<QByteArray> &records)> &change) {
    return rewriteBytes(path, [&](QByteArray &bytes) {
        // The change sees records as countFor counts them, so a trailing part under half a record
        // is dropped when they are joined back.
        QVector<QByteArray> records = splitRecords(bytes);
        if (!change(records))
            return false;
        bytes = joinRecords(records);
        return true;
    });
}

bool menuFileNumberFits(int number) { return number >= 1 && number <= MaxMenuFileNumber; }

QString menuFileKindName(const QString &ext) {
    // Any other extension, in any case, is named menu buttons.
    return ext.compare(BtnExt, Qt::CaseInsensitive) == 0 ? QStringLiteral("single buttons")
                                                         : QStringLiteral("menu buttons");
}

QString menuFileLimitMessage(const QString &ext, int room) {
    const QString kind = menuFileKindName(ext);
    // With room 1, chopped(1) drops the final "s": "single button".
    if (room > 0)
        return QStringLiteral("The toolbar has room for only %1 more %2: it holds at most %3 %4, so none of "
                              "them was added.")
            .arg(room)
            .arg(room == 1 ? kind.chopped(1) : kind)
            .arg(MaxMenuFileNumber)
            .arg(kind);
    return QStringLiteral("The toolbar holds at most %1 %2: no more can be added.")
        .arg(MaxMenuFileNumber)
        .arg(kind);
}

QString menuFileName(int number, const QString &ext) {
    if (!menuFileNumberFits(number))
        return {};
    // 7 with "mnu" gives "BMENU007.MNU".
    return QStringLiteral("BMENU%1.%2").arg(number, 3, 10, QLatin1Char('0')).arg(ext.toUpper());
}

QStringList menuFiles(const QString &menusDir, const QString &ext) {
    return fs::list(menusDir, QStringLiteral("*.") + ext, fs::Kind::Files);
}

int menuFileNumber(const QString &name) {
    const QString file = nameOf(name);
    // Only the length and the three digits are checked: "BMENU042.MNU" gives 42, and
    // "BMENU000.MNU" gives 0 like a name holding no number.
    if (file.size() != 12)
        return 0;
    int number = 0;
    for (int i = 5; i < 8; ++i) {
        const QChar c = file[i];
        if (c < u'0' || c > u'9')
            return 0;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

int nextMenuFileNumber(const QString &menusDir, const QString &ext) {
    int highest = 0;
    for (const QString &name : menuFiles(menusDir, ext))
        highest = std::max(highest, menuFileNumber(name));
    // An empty folder gives 1; no cap is applied here.
    return highest + 1;
}

namespace {

QSet<int> numbersOf(const QStringList &names, const QString &ext) {
    QSet<int> numbers;
    for (const QString &name : names)
        if (name.endsWith(u'.' + ext, Qt::CaseInsensitive) && menuFileNumber(name) > 0)
            numbers.insert(menuFileNumber(name));
    return numbers;
}

// The names of `count` files of a kind from `first` on, passing over the
// numbers `taken`; none past the last number a name holds.
std::optional<QStringList> freeNamesFrom(int first, int count, const QString &ext, const QSet<int> &taken) {
    QStringList names;
    // A count of 0 gives an empty list at once. From 998 with count 2 and 999 taken, 998 is named,
    // then 1000 does not fit and nothing is returned.
    for (int number = first; names.size() < count; ++number) {
        if (!menuFileNumberFits(number))
            return std::nullopt;
        if (!taken.contains(number))
            names << menuFileName(number, ext);
    }
    return names;
}

} // namespace

std::optional<QStringList> newMenuFileNames(int count, const QString &ext, const QStringList &kept) {
    return freeNamesFrom(1, count, ext, numbersOf(kept, ext));
}

int menuFileRoom(const QString &ext, int files, const QStringList &kept) {
    // Kept numbers are counted once each, and the result floors at 0: 5 kept and 990 new leave 4.
    return std::max(0, MaxMenuFileNumber - int(numbersOf(kept, ext).size()) - files);
}

std::optional<QStringList> appendedMenuFileNames(int count, const QString &ext, const QStringList &shown,
                                                 const QStringList &kept) {
    int highest = 0;
    for (const QString &name : shown) {
        // A name without a number sorts where no number can follow it.
        if (menuFileNumber(name) < 1)
            return std::nullopt;
        highest = std::max(highest, menuFileNumber(name));
    }
    // An empty shown list leaves highest at 0, so names start at BMENU001.
    return freeNamesFrom(highest + 1, count, ext, numbersOf(kept, ext));
}

} // namespace kv
