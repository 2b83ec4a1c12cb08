#include "app/sFolder.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/Kvshell2Binding.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/StoredListings.h"
#include "platform/FileSeam.h"
#include "platform/SpecialFolderNames.h"
#include "platform/XdgDirs.h"

#include <QFileInfo>
#include <QStringList>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sFolder {

namespace {

namespace fs = platform::fs;

constexpr int BufferSize = 260;
constexpr QChar EntryMark = QChar(1); // between a line's sort key and the line

QByteArray nulBuffer() { return QByteArray(BufferSize, '\0'); }

QByteArray textBuffer(const QString &text) {
    QByteArray b = text.toUtf8();
    b.append('\0');
    return b;
}

QString listingFile() { return kv::G().AppDir + QStringLiteral("sfdata.dat"); }

// Files beside a menu file are named from its name in upper case; the
// folder part keeps its case (Linux folders are case-sensitive), and an
// existing file of another case is the same file.
QString besideMenuFile(const QString &menuFile, const QString &nameFromUpper) {
    const qsizetype slash = menuFile.lastIndexOf(u'/');
    const QString folder = menuFile.left(slash + 1);
    return fs::resolve(folder, nameFromUpper);
}

QString upperName(const QString &menuFile) { return menuFile.mid(menuFile.lastIndexOf(u'/') + 1).toUpper(); }

QString expandedMenuFile(const QString &menuFile) {
    return besideMenuFile(menuFile, upperName(menuFile).chopped(3) + QStringLiteral("mfd"));
}

QString snapshotFile(const QString &menuFile, const QString &folderName) {
    return besideMenuFile(menuFile, upperName(menuFile).chopped(3) + folderName.mid(6));
}

// The title field: the caption, a NUL and the record number it stands
// for. The number must survive whole, since the menu window reads it back
// to find the record; a caption too long for both is cut instead.
QString titleWithNumber(const QString &caption, int number) {
    const QString tail = QChar(0) + QString::number(number);
    QString head = caption;
    while (!head.isEmpty() && !kv::fitsField(head + tail, kv::TitleWidth))
        head.chop(head.size() >= 2 && head.at(head.size() - 1).isLowSurrogate() ? 2 : 1);
    return head + tail;
}

// Asks the library to write the folder's listing into `file` and reads it:
// nothing when that failed, no bytes for a folder without items.
std::optional<QByteArray> listInto(int folder, const QString &file) {
    QByteArray text = textBuffer(file);
    QByteArray item = nulBuffer();
    int32_t unused = 0;
    if (kv::shell2::DoSpecialFolder(kv::shell2::DesktopWindow, folder, 0, 0, 0, text, item, unused) == 0)
        return std::nullopt;
    if (fs::size(file) <= 10)
        return QByteArray();
    return fs::readOwn(file);
}

// The folders of this user's listings, in the private runtime folder.
const QString ListingFolderPrefix = QStringLiteral("korvane-listing-");

// A folder of one listing's own (mode 0700), held while in use by an
// exclusive flock on the folder's own descriptor and removed afterwards.
// A copy killed meanwhile leaves it; its lock dies with the process, so a
// later start knows it for stale (RemoveStaleListings), while another live
// copy's stays.
class ListingFolder {
  public:
    ListingFolder() {
        const QString runtime = platform::xdg::runtimeDir();
        if (runtime.isEmpty())
            return;
        // A start of another copy may take the new folder for a stale one
        // before it is locked, and remove it: it is made again.
        for (int tries = 0; tries < 8; ++tries) {
            QByteArray name =
                QFile::encodeName(runtime + u'/' + ListingFolderPrefix + QStringLiteral("XXXXXX"));
            if (!::mkdtemp(name.data()))
                return;
            const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat held {};
            struct stat standing {};
            if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
                ::lstat(name.constData(), &standing) == 0 && held.st_dev == standing.st_dev &&
                held.st_ino == standing.st_ino) {
                m_fd = fd;
                m_path = QFile::decodeName(name);
                return;
            }
            ::close(fd);
        }
    }
    ~ListingFolder() {
        if (m_fd < 0)
            return;
        fs::removeTree(m_path);
        ::close(m_fd);
    }
    ListingFolder(const ListingFolder &) = delete;
    ListingFolder &operator=(const ListingFolder &) = delete;

    /// The folder, "" when none could be had.
    const QString &path() const { return m_path; }

  private:
    QString m_path;
    int m_fd = -1;
};

// Asks the library for the folder's listing. Nothing when the listing
// failed; else its lines, each as its upper-case form, the mark and the
// line itself, sorted.
std::optional<QStringList> listFolder(int folder) {
    const QString file = listingFile();
    if (fs::exists(file))
        fs::remove(file);
    std::optional<QByteArray> bytes;
    if (!fs::exists(file))
        bytes = listInto(folder, file);
    if (!bytes) {
        // The program folder's listing file could not be cleared or written
        // (a read-only folder, a file of someone else's): what it holds is
        // another run's listing, perhaps of another person's folder. This
        // run's goes into a folder of its own, read at once and removed.
        const ListingFolder own;
        if (!own.path().isEmpty())
            bytes = listInto(folder, fs::join(own.path(), QStringLiteral("sfdata.dat")));
    }
    if (!bytes)
        return std::nullopt;
    QStringList entries;
    for (QByteArray line : bytes->split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString t = Korvane2::TrimAtNull(QString::fromUtf8(line));
        if (!t.isEmpty())
            entries << t.toUpper() + EntryMark + t;
    }
    ShowForms::SortText(entries, 0, int(entries.size()) - 1);
    return entries;
}

} // namespace

QStringList RemoveStaleListings() {
    QStringList removed;
    const QString runtime = platform::xdg::runtimeDir();
    if (runtime.isEmpty())
        return removed;
    for (const QString &name :
         fs::list(runtime, ListingFolderPrefix + QStringLiteral("??????"), fs::Kind::Folders)) {
        if (!name.startsWith(ListingFolderPrefix)) // the pattern ignores case
            continue;
        const QString path = fs::join(runtime, name);
        // Only a real folder of this user's that no live copy holds.
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fs::removeTree(path))
            removed << name;
        ::close(fd);
    }
    return removed;
}

QString ExpandedMenuFile(const QString &menuFile) { return expandedMenuFile(menuFile); }

QString TitleWithNumber(const QString &caption, int number) { return titleWithNumber(caption, number); }

int CsidlFromName(const QString &name) { return platform::csidl::numberOf(name).value_or(0); }

int16_t OpenSpecialFolderItem(const QString &command, const QString &itemName, int mode, int x, int y,
                              quintptr ownerWindow, int16_t hide, const QString &extraText) {
    try {
        const kv::SpecialItem target = kv::parseSpecialItem(command);
        const QString item = target.hasItem ? target.item : itemName;
        if (item.isEmpty())
            return 0;
        if (target.has(u'X'))
            return 0; // "X": the entry is not to be opened through the folder
        const int folder = CsidlFromName(target.special);
        QByteArray itemBuffer = textBuffer(item);
        QByteArray text = nulBuffer();
        if (hide == kv::True)
            text = "HIDE";
        if (mode == 1)
            text = QByteArray(1, '\0');
        if (!extraText.isEmpty())
            text = textBuffer(extraText);
        const int32_t owner = ownerWindow == 0 ? kv::shell2::DesktopWindow : int32_t(ownerWindow);
        int32_t unused = 0;
        return kv::shell2::DoSpecialFolder(owner, folder, mode, x, y, text, itemBuffer, unused) != 0
                   ? kv::True
                   : kv::False;
    } catch (const std::exception &) {
        return kv::False;
    }
}

int SpecialFolderIcon(const QString &iconSpec) {
    const kv::SpecialItem target = kv::parseSpecialItem(iconSpec);
    if (!target.hasItem || target.item.isEmpty())
        return 0;
    try {
        QByteArray text = nulBuffer();
        QByteArray itemBuffer = textBuffer(target.item);
        int32_t value = 0;
        kv::shell2::DoSpecialFolder(kv::shell2::DesktopWindow, CsidlFromName(target.special), 3, 0, 0, text,
                                    itemBuffer, value);
        return value;
    } catch (const std::exception &) {
        return 0;
    }
}

void ExpandSpecialFolderInto(QVector<kv::MenuRecord> &expanded, const QVector<kv::MenuRecord> &menu,
                             const QString &spec, const QString &menuFile, int16_t first, int16_t last,
                             int16_t &firstItem, int16_t &lastItem, int16_t &itemCount, int16_t &recheck) {
    const kv::SpecialItem folder = kv::parseSpecialItem(spec);
    const QString &folderName = folder.special;
    const int itemNumber = last + kv::ListedItemBase + 1;
    if (folder.has(u'U'))
        recheck = kv::True;

    std::optional<QStringList> entries;
    try {
        entries = listFolder(CsidlFromName(folderName));
    } catch (const std::exception &) {
        entries.reset(); // no library: the folder lists nothing
    }
    if (entries && !entries->isEmpty()) {
        QByteArray bytes;
        for (const QString &e : *entries)
            bytes += e.toUtf8() + "\r\n";
        // Beside the menu: written under the folder's lock; kept in memory
        // for the change check where it cannot be written.
        const QString snapshot = snapshotFile(menuFile.trimmed(), folderName);
        kv::MenusLock lock(kv::menusLockFolder(snapshot));
        kv::storeListing(snapshot, bytes);
    }

    for (int n = first; n <= last; ++n) {
        kv::MenuRecord r = n >= 1 && n <= menu.size() ? menu[n - 1] : kv::MenuRecord{};
        r.FileTitle = titleWithNumber(r.FileTitle.trimmed(), n);
        expanded << r;
    }
    const int firstFree = int(expanded.size()) + 1;

    int appended = 0;
    if (entries) {
        for (const QString &e : *entries) {
            const QString line = e.mid(e.indexOf(EntryMark) + 2); // the line without its first character
            const qsizetype bar = line.indexOf(u'|');
            if (bar < 0)
                break; // a malformed line ends the list; what came before stays
            kv::MenuRecord r;
            r.FileTitle = titleWithNumber(Korvane2::TrimAtNull(line.left(bar)), itemNumber);
            r.FileName = Korvane2::TrimAtNull(line.mid(bar + 1));
            r.FileExe = folderName;
            expanded << r;
            ++appended;
        }
    }
    firstItem = int16_t(firstFree);
    if (appended > 0) {
        lastItem = int16_t(firstFree + appended - 1);
        itemCount = int16_t(appended);
    }
}

void ExpandSpecialFolder(const QString &spec, const QString &menuFile, int16_t first, int16_t last,
                         int16_t &firstItem, int16_t &lastItem, int16_t &itemCount, int16_t &recheck) {
    const QString menuPath = menuFile.trimmed();
    const QString menu = besideMenuFile(menuPath, menuPath.mid(menuPath.lastIndexOf(u'/') + 1));
    const QString expanded = expandedMenuFile(menuPath);
    // The expanded file lies beside the menu: from its read to its write
    // under the folder's lock.
    kv::MenusLock lock(kv::menusLockFolder(expanded));
    QVector<kv::MenuRecord> records;
    if (fs::isOwnFile(expanded)) {
        const std::optional<QByteArray> bytes = kv::storedListing(expanded, kv::MenuFileLimit);
        if (!bytes)
            return;
        records = kv::decodeRecords(*bytes);
    }
    const QVector<kv::MenuRecord> source =
        fs::exists(menu) ? kv::readRecords(menu) : QVector<kv::MenuRecord>{};
    ExpandSpecialFolderInto(records, source, spec, menuPath, first, last, firstItem, lastItem, itemCount,
                            recheck);
    if (!fs::exists(menu))
        return;
    QByteArray bytes;
    for (const kv::MenuRecord &r : records)
        kv::appendRecord(bytes, r);
    kv::storeListing(expanded, bytes);
}

int16_t SpecialFolderChanged(const QString &spec, const QString &menuFile) {
    try {
        const QString folderName = kv::parseSpecialItem(spec).special;
        // The snapshot this run listed, kept in memory where its file
        // could not be written.
        const std::optional<QByteArray> bytes =
            kv::storedListing(snapshotFile(menuFile.trimmed(), folderName));
        if (!bytes)
            return kv::False;
        QStringList saved;
        if (bytes->size() > 10) {
            for (QByteArray line : bytes->split('\n')) {
                if (line.endsWith('\r'))
                    line.chop(1);
                if (!line.isEmpty())
                    saved << QString::fromUtf8(line);
            }
        }
        const std::optional<QStringList> now = listFolder(CsidlFromName(folderName));
        if (!now || now->isEmpty() || saved.isEmpty())
            return kv::False;
        if (now->size() != saved.size())
            return kv::True;
        for (qsizetype i = 0; i < saved.size(); ++i)
            if (now->at(i).compare(saved[i], Qt::CaseInsensitive) != 0)
                return kv::True;
        return kv::False;
    } catch (const std::exception &) {
        return kv::False; // a failing library never forces a rebuild
    }
}

} // namespace sFolder
