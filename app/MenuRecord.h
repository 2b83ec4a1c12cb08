#pragma once
// The menu files: fixed 570-byte records, three blank-padded text fields,
// record n at byte (n - 1) * 570. No header, no count, no terminator.
// Fields hold UTF-8 cut at a character boundary; readers trim blanks.
// Every write goes through a safe rewrite of the whole file, so a failure
// never leaves a half-written menu behind.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace kv {

struct MenuRecord {
    QString FileTitle; // caption, button title or tip text
    QString FileName;  // the icon spec, or a marker such as "MenuLineSeparator"
    QString FileExe;   // the command, folder spec, keyword; "/h" on a hidden button
};

constexpr int RecordSize = 570;
constexpr int TitleWidth = 50;
constexpr int NameWidth = 260;
constexpr int ExeWidth = 260;
/// The most records a menu file holds: its button's record, then its items.
/// The menus number an item listed from a folder entry ListedItemBase plus
/// the entry's record, so a record past this limit could not be told from
/// a listed item: no writer lets a menu grow past it.
constexpr int MaxRecords = 5000;
/// Record numbers above it stand for items listed from a folder entry.
constexpr int ListedItemBase = MaxRecords;
/// The most items a menu shows: every record but its button's.
constexpr int MaxMenuItems = MaxRecords - 1;
/// The largest menu file read: 65536 records, more than the 16-bit
/// counters of the menus and the Customize window can number. A larger
/// file is none of Korvane's and is left unread.
constexpr qint64 MenuFileLimit = qint64(65536) * RecordSize;

/// The record's 570 bytes: each field UTF-8, cut at a character boundary
/// when longer than its width, padded with blanks.
QByteArray encodeRecord(const MenuRecord &record);
/// The same bytes appended to `out` (for files of many records).
void appendRecord(QByteArray &out, const MenuRecord &record);
/// The record in `bytes` (up to 570; missing bytes read as blanks), each
/// field trimmed of blanks.
MenuRecord decodeRecord(const QByteArray &bytes);
/// Whether `text` fits a field of `width` bytes uncut.
bool fitsField(const QString &text, int width);

/// Record 1's hidden mark: FileExe with every blank removed equals "/h",
/// ignoring case.
bool isHiddenMark(const QString &fileExe);
/// The separator marker: FileName trimmed equals "MenuLineSeparator",
/// ignoring case.
bool isSeparator(const QString &fileName);

/// Records in the file: its length / 570 rounded to the nearest whole
/// number (halves to even); 0 for a missing file.
int recordCount(const QString &path);
/// Record n (from 1), or nothing when n is outside the file.
std::optional<MenuRecord> readRecord(const QString &path, int n);
/// Record 1 of a button's file (a `.MNU` or `.BTN` file) as its 570 bytes:
/// the one reading of a button file, shared by the toolbar's strips and
/// every rewrite of the single buttons. Blanks when the file holds no
/// record; nothing when the file cannot be read (missing, no regular file,
/// larger than MenuFileLimit, no permission): such a file gets no button,
/// and a rewrite of the set leaves it as it is.
std::optional<QByteArray> readButtonBytes(const QString &path);
/// The same reading in two steps, for a writer that keeps what it read:
/// the whole file (nothing when readButtonBytes gives nothing), and record
/// 1 of those bytes as readButtonBytes gives it.
std::optional<QByteArray> readButtonFile(const QString &path);
QByteArray buttonRecordOf(const QByteArray &file);
/// The same record decoded, as the toolbar takes it.
std::optional<MenuRecord> readButtonRecord(const QString &path);
/// Every record of the file (none when missing or unreadable).
QVector<MenuRecord> readRecords(const QString &path);
/// Every record of a menu file's bytes, counted as recordCount counts
/// (a short last record filled out with blanks).
QVector<MenuRecord> decodeRecords(const QByteArray &bytes);

// Writers. Each returns false and leaves the file as it was on failure.
// A writer of a file in the menu folder holds the folder's lock
// (app/MenusLock.h) from its read to its write; a caller that reads the
// file first and writes later takes the lock around both.
bool writeRecords(const QString &path, const QVector<MenuRecord> &records);
/// Writes record n in place; n beyond the end extends the file with blank
/// records up to n.
bool writeRecord(const QString &path, int n, const MenuRecord &record);
/// Inserts before record n (n = count + 1 appends); later records move up.
bool insertRecord(const QString &path, int n, const MenuRecord &record);
/// Removes record n; later records move down.
bool removeRecord(const QString &path, int n);

enum class Rewrite {
    Written,
    Refused,    // the change refused: nothing written
    Unreadable, // the file is there but could not be read: nothing written
    Failed,     // the write failed: the file stays as it was
};
/// One read-change-write of a menu file, under the menu folder's lock from
/// the read to the write, so that nothing another copy writes meanwhile is
/// undone. `change` gets the file's records as they are then (570 bytes
/// each, as many as recordCount counts, a short last one filled out with
/// blanks; none for a missing file) and changes them, or returns false to
/// leave the file as it is. A file that cannot be read is never replaced.
Rewrite rewriteMenuFile(const QString &path, const std::function<bool(QVector<QByteArray> &records)> &change);

// The menu-file set in Menus/: "BMENU" + three digits + ".MNU" for menu
// buttons, ".BTN" for single buttons; names compared ignoring case.
inline const QString MnuExt = QStringLiteral("MNU");
inline const QString BtnExt = QStringLiteral("BTN");

/// The highest number a menu-file name holds: its three digits. A set's
/// order is the order of its names, and a longer number would sort among
/// the shorter ones ("BMENU1000.BTN" before "BMENU101.BTN"), so no file is
/// named past it: a writer that would need such a name refuses with
/// menuFileLimitMessage.
inline constexpr int MaxMenuFileNumber = 999;
/// Whether file `number` of a kind has a name: 1 to MaxMenuFileNumber.
bool menuFileNumberFits(int number);
/// What the files of a kind are on the toolbar: "single buttons" (BtnExt)
/// or "menu buttons".
QString menuFileKindName(const QString &ext);
/// The box that refuses new files of a kind past MaxMenuFileNumber, said
/// as a full menu's is: with `room` above 0, how many more the toolbar
/// takes, the limit, and that none of them was added.
QString menuFileLimitMessage(const QString &ext, int room = 0);
/// The canonical name of file `number` of a kind: menuFileName(1, MnuExt)
/// is "BMENU001.MNU". A number without a name (menuFileNumberFits) gives
/// "", which no write takes.
QString menuFileName(int number, const QString &ext);
/// The files of a kind ("*.mnu" or "*.btn") in Menus/, ascending ignoring case.
QStringList menuFiles(const QString &menusDir, const QString &ext);
/// The number in characters 6 to 8 of a twelve-character menu-file name,
/// or 0 when they are not digits.
int menuFileNumber(const QString &name);
/// The number a new file of a kind takes: one more than the highest
/// number among the names that exist, so a gap never makes a writer
/// overwrite an existing file. It may lie past MaxMenuFileNumber.
int nextMenuFileNumber(const QString &menusDir, const QString &ext);
/// The names `count` files of a kind written anew take, in order: from
/// BMENU001 on, passing over the numbers that the files of that kind in
/// `kept` hold (files left as they are, which no new file may replace).
/// None when the last would lie past MaxMenuFileNumber.
std::optional<QStringList> newMenuFileNames(int count, const QString &ext, const QStringList &kept);
/// How many more files of a kind the names can number beside `files`
/// others numbered anew and the files `kept` (left as they are, their
/// numbers taken): what a box that refuses more says is left.
int menuFileRoom(const QString &ext, int files, const QStringList &kept);
/// The names `count` files of a kind added after the last of `shown` (the
/// files of that kind the toolbar shows, in order) take: the free numbers
/// above the highest of them, passing over the numbers `kept` hold. None
/// when the last would lie past MaxMenuFileNumber, or when a shown name
/// holds no number to follow: the set is then written anew with the new
/// files at its end (newMenuFileNames), so that only the number of files
/// limits, never a high number one of them holds.
std::optional<QStringList> appendedMenuFileNames(int count, const QString &ext, const QStringList &shown,
                                                 const QStringList &kept);

// Names reserved beside the menu files.
inline const QString RewriteTempName = QStringLiteral("TTTTTTTT");
inline const QString DropTempName = QStringLiteral("tFile.tmp");
inline const QString BackupFolderName = QStringLiteral("Temp");

} // namespace kv
