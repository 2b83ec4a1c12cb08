// Where each special folder's items come from on a Linux desktop.
#include "kvshell2/Shell2.h"
#include "platform/ChildProcess.h"
#include "platform/DesktopEntryFile.h"
#include "platform/FileRules.h"
#include "platform/MountTable.h"
#include "platform/ShownApplications.h"
#include "platform/SystemImageList.h"
#include "platform/XdgDirs.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <gio/gio.h>

namespace kvshell2 {

namespace ii = platform::iconindex;

namespace {

// The shortest caption the program may have cut to fit a menu title
// (50 bytes less a NUL and a record number of up to five digits, less
// the bytes of a character that did not fit whole).
constexpr int CutCaptionBytes = 40;

using platform::xdg::configDirs;
using platform::xdg::configHome;
using platform::xdg::dataDirs;
using platform::xdg::dataHome;
using platform::xdg::home;

// A caption the listing format can carry: no '|' (it ends the name), no
// line breaks or other control characters.
QString cleanName(QString name) {
    for (QChar &c : name) {
        if (c == u'|')
            c = QChar(0x00A6); // broken bar
        else if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return name.simplified();
}

// Captions must be unique: the program opens an item by its caption.
void finish(QList<Item> &items) {
    QSet<QString> seen;
    QList<Item> out;
    for (Item &it : items) {
        it.name = cleanName(it.name);
        if (it.name.isEmpty())
            continue;
        QString name = it.name;
        for (int n = 2; seen.contains(name.toCaseFolded()); ++n)
            name = QStringLiteral("%1 (%2)").arg(it.name).arg(n);
        seen.insert(name.toCaseFolded());
        it.name = name;
        out << it;
    }
    items = out;
}

// Finding one item by its caption needs every caption but only the found
// item's icon, and a file's icon means sniffing its type from its contents:
// while this is off, path items leave their identity empty for findItem to
// fill in for the one item it returns.
bool g_withIdentities = true;

struct CaptionsOnly {
    CaptionsOnly() { g_withIdentities = false; }
    ~CaptionsOnly() { g_withIdentities = true; }
};

Item pathItem(const QString &path, const QString &name = {}) {
    Item it;
    it.kind = Item::Kind::Path;
    it.target = path;
    it.name = name;
    if (it.name.isEmpty()) {
        it.name = QFileInfo(path).fileName();
        if (ii::isDesktopEntry(path)) {
            const QString entryName = platform::desktopentry::read(path).value(QStringLiteral("Name"));
            if (!entryName.isEmpty())
                it.name = entryName;
        }
    }
    if (g_withIdentities)
        it.identity = ii::identityForPath(path);
    return it;
}

// The visible entries of a folder, in name order.
QList<Item> folderItems(const QString &folder) {
    QList<Item> items;
    if (folder.isEmpty())
        return items;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : entries)
        items << pathItem(fi.absoluteFilePath());
    return items;
}

// The applications the desktop's menus show, as the program lists them.
QList<Item> applications(bool userToo, const QString &category) {
    QList<Item> items;
    for (const platform::desktopentry::ShownApplication &app :
         platform::desktopentry::shownApplications(platform::xdg::applicationFolders(userToo), category)) {
        Item item;
        item.kind = Item::Kind::Application;
        item.name = app.entry.value(QStringLiteral("Name"));
        item.target = app.path;
        item.identity = ii::identityForIconValue(app.entry.value(QStringLiteral("Icon")));
        items << item;
    }
    return items;
}

QList<Item> autostart(bool userToo) {
    QStringList roots;
    if (userToo)
        roots << configHome();
    roots << configDirs();
    QSet<QString> names;
    QList<Item> items;
    for (const QString &root : roots) {
        const QString dir = root + QStringLiteral("/autostart");
        for (const QFileInfo &fi :
             QDir(dir).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            if (names.contains(fi.fileName()))
                continue;
            names.insert(fi.fileName());
            const QHash<QString, QString> entry = platform::desktopentry::read(fi.absoluteFilePath());
            if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            Item item = pathItem(fi.absoluteFilePath());
            item.kind = Item::Kind::Application;
            items << item;
        }
    }
    return items;
}

namespace {

// What `program` run with `arguments` writes to its standard output, once
// it has ended, within `ms`; nothing where it has not ended by then (it is
// ended). Its standard input and error are empty, and it gets nothing of
// this process's: no descriptor, every signal at its default
// (platform/ChildProcess.h).
std::optional<QByteArray> outputOf(const QString &program, const QStringList &arguments, int ms) {
    namespace children = platform::children;
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0)
        return std::nullopt;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(nothing);
        return std::nullopt;
    }
    const pid_t child = children::forkWithSignalsHeld();
    if (child == 0) {
        if (::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(nothing, STDIN_FILENO) < 0 ||
            ::dup2(nothing, STDERR_FILENO) < 0)
            ::_exit(127);
        children::closeDescriptorsBut();
        children::signalsAtDefault();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(nothing);
    if (child < 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    const QDeadlineTimer deadline(ms);
    QByteArray output;
    bool closed = false;
    while (!closed) {
        pollfd ready{out[0], POLLIN, 0};
        const int n = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char chunk[4096];
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            closed = true;
        else
            output.append(chunk, got);
    }
    ::close(out[0]);
    bool ended = false;
    if (closed) {
        const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
        if (pidfd >= 0) {
            pollfd end{pidfd, POLLIN, 0};
            int n;
            while ((n = ::poll(&end, 1, int(deadline.remainingTime()))) < 0 && errno == EINTR) {
            }
            ::close(pidfd);
            ended = n > 0;
        }
    }
    if (ended) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return output;
    }
    ::kill(child, SIGKILL);
    children::reapWhenEnded(child);
    return std::nullopt;
}

} // namespace

QList<Item> printers() {
    QList<Item> items;
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    if (lpstat.isEmpty())
        return items; // no CUPS: no printers
    const std::optional<QByteArray> listed = outputOf(lpstat, {QStringLiteral("-e")}, 5000);
    if (!listed)
        return items;
    for (const QByteArray &line : listed->split('\n')) {
        const QString name = QString::fromLocal8Bit(line).trimmed();
        if (name.isEmpty())
            continue;
        Item item;
        item.kind = Item::Kind::Uri;
        item.name = name;
        item.target = QStringLiteral("http://localhost:631/printers/") +
                      QString::fromLatin1(QUrl::toPercentEncoding(name));
        item.identity = QStringLiteral("icon:printer");
        items << item;
    }
    return items;
}

QString g_mountTable;

// The files of the desktop's own lists are read by the readers' rule
// (platform/FileRules.h): never a pipe or device standing at their names,
// and no more than these.
constexpr qint64 MountTableLimit = qint64(16) << 20; // thousands of mounts
constexpr qint64 ListLimit = qint64(4) << 20;        // bookmarks

QList<Item> mounts(bool network) {
    namespace mt = platform::mounttable;
    QList<Item> items;
    // The kernel's table says it is empty and holds a line a mount.
    const std::optional<QByteArray> table = platform::fs::readRegularFile(
        g_mountTable.isEmpty() ? QStringLiteral("/proc/self/mounts") : g_mountTable, MountTableLimit);
    if (!table)
        return items;
    QSet<QString> devices;
    for (const mt::Mount &m : mt::parse(*table)) {
        const bool isNet = mt::isNetwork(m.type);
        if (network != isNet)
            continue;
        // Drives are real block devices; a device mounted twice shows once.
        if (!network && !mt::isBlockDevice(m))
            continue;
        if (devices.contains(m.device) || !QFileInfo(m.point).isDir())
            continue;
        devices.insert(m.device);
        Item item = pathItem(m.point, m.point == QLatin1String("/") ? QStringLiteral("File System")
                                                                    : QFileInfo(m.point).fileName());
        const bool removable =
            m.point.startsWith(QLatin1String("/media/")) || m.point.startsWith(QLatin1String("/run/media/"));
        item.identity = network     ? QStringLiteral("icon:folder-remote")
                        : removable ? QStringLiteral("icon:drive-removable-media")
                                    : QStringLiteral("icon:drive-harddisk");
        items << item;
    }
    return items;
}

// GTK's bookmarks: "URI [label]" per line; local ones are favourites,
// remote ones the network neighbourhood.
QList<Item> bookmarks(bool remote) {
    QList<Item> items;
    for (const QString &file :
         {configHome() + QStringLiteral("/gtk-3.0/bookmarks"), home() + QStringLiteral("/.gtk-bookmarks")}) {
        const std::optional<QByteArray> bytes = platform::fs::readRegularFile(file, ListLimit);
        if (!bytes)
            continue;
        for (const QByteArray &raw : bytes->split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty())
                continue;
            const QString uri = line.section(u' ', 0, 0);
            const QString label = line.section(u' ', 1).trimmed();
            const QUrl url(uri);
            if (!url.isValid())
                continue;
            if (url.isLocalFile() != !remote)
                continue;
            if (url.isLocalFile()) {
                const QString path = url.toLocalFile();
                if (QFileInfo::exists(path))
                    items << pathItem(path, label);
            } else {
                Item item;
                item.kind = Item::Kind::Uri;
                item.name = label.isEmpty() ? url.host() + url.path() : label;
                item.target = uri;
                item.identity = QStringLiteral("icon:folder-remote");
                items << item;
            }
        }
        break; // the older file only when the newer one is missing
    }
    return items;
}

// The most recent files of the desktop's recently-used list.
QList<Item> recentFiles() {
    const std::optional<QByteArray> bytes = platform::fs::readRegularFile(
        dataHome() + QStringLiteral("/recently-used.xbel"), platform::fs::DefaultReadLimit);
    if (!bytes)
        return {};
    struct Entry {
        QString path;
        QDateTime when;
    };
    QList<Entry> entries;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("bookmark"))
            continue;
        const QUrl url(xml.attributes().value(QLatin1String("href")).toString());
        if (!url.isLocalFile())
            continue;
        QString stamp = xml.attributes().value(QLatin1String("visited")).toString();
        if (stamp.isEmpty())
            stamp = xml.attributes().value(QLatin1String("modified")).toString();
        const QString path = url.toLocalFile();
        if (QFileInfo::exists(path))
            entries.append({path, QDateTime::fromString(stamp, Qt::ISODateWithMs)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.when > b.when; });
    QList<Item> items;
    for (qsizetype i = 0; i < entries.size() && i < 50; ++i)
        items << pathItem(entries[i].path);
    return items;
}

// The places a desktop shows beside its own files, as the shell's desktop
// shows the computer, the documents and the recycle bin: the home folder,
// the file system and the trash. The trash is opened as the desktop's
// trash view where the file system layer offers one, else as its folder.
QList<Item> desktopPlaces() {
    QList<Item> items;
    Item homeItem = pathItem(home(), QStringLiteral("Home"));
    homeItem.identity = QStringLiteral("icon:user-home");
    items << homeItem;
    Item root = pathItem(QStringLiteral("/"), QStringLiteral("File System"));
    root.identity = QStringLiteral("icon:drive-harddisk");
    items << root;
    bool trashView = false;
    if (const gchar *const *schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default()))
        for (; *schemes && !trashView; ++schemes)
            trashView = qstrcmp(*schemes, "trash") == 0;
    const QString trashFolder = dataHome() + QStringLiteral("/Trash/files");
    if (trashView || QFileInfo(trashFolder).isDir()) {
        Item trash = pathItem(trashFolder, QStringLiteral("Trash"));
        if (trashView) {
            trash.kind = Item::Kind::Uri;
            trash.target = QStringLiteral("trash:///");
        }
        trash.identity = QStringLiteral("icon:user-trash");
        items << trash;
    }
    return items;
}

QList<Item> fonts() {
    QStringList roots = {dataHome() + QStringLiteral("/fonts"), home() + QStringLiteral("/.fonts")};
    for (const QString &d : dataDirs())
        roots << d + QStringLiteral("/fonts");
    QList<Item> items;
    QSet<QString> seen;
    for (const QString &root : roots) {
        QDirIterator it(root,
                        {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc"),
                         QStringLiteral("*.pfb"), QStringLiteral("*.woff"), QStringLiteral("*.woff2")},
                        QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            if (seen.contains(fi.fileName()))
                continue;
            seen.insert(fi.fileName());
            items << pathItem(fi.absoluteFilePath(), fi.completeBaseName());
        }
    }
    return items;
}

} // namespace

QList<Item> listFolder(int folder) {
    using namespace csidl;
    QList<Item> items;
    switch (folder) {
    case Desktop:
        items = desktopPlaces() + folderItems(platform::xdg::desktopDir());
        break;
    case DesktopDirectory:
        items = folderItems(platform::xdg::desktopDir());
        break;
    case Programs:
    case StartMenu:
        items = applications(true, {});
        break;
    case CommonPrograms:
    case CommonStartMenu:
        items = applications(false, {});
        break;
    case Controls:
        items = applications(true, QStringLiteral("Settings"));
        break;
    case Printers:
    case PrintHood:
        items = printers();
        break;
    case Personal:
        items = folderItems(platform::xdg::documentsDir());
        break;
    case Favorites:
        items = bookmarks(false);
        break;
    case Startup:
        items = autostart(true);
        break;
    case CommonStartup:
        items = autostart(false);
        break;
    case Recent:
        items = recentFiles();
        break;
    case SendTo:
        items = folderItems(dataHome() + QStringLiteral("/nautilus/scripts"));
        break;
    case BitBucket:
        items = folderItems(dataHome() + QStringLiteral("/Trash/files"));
        break;
    case Drives:
        items = mounts(false);
        break;
    case Network:
        items = mounts(true);
        break;
    case NetHood:
        items = bookmarks(true);
        break;
    case Fonts:
        items = fonts();
        break;
    case Templates:
        items = folderItems(platform::xdg::templatesDir());
        break;
    case AppData:
        items = folderItems(configHome());
        break;
    case CommonDesktopDirectory:
        break; // Linux desktops have no shared desktop folder
    default:
        break;
    }
    finish(items);
    return items;
}

namespace {

// Every item of a listing has an identity; one left out by CaptionsOnly is
// the identity of its path.
Item withIdentity(Item item) {
    if (item.identity.isEmpty())
        item.identity = ii::identityForPath(item.target);
    return item;
}

} // namespace

std::optional<Item> findItem(int folder, const QString &name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    QList<Item> items;
    {
        CaptionsOnly captions;
        items = listFolder(folder);
    }
    for (const Item &it : items)
        if (it.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return withIdentity(it);
    // A menu title holds 50 bytes with the item's record number, so the
    // program cuts a longer caption to about 45 bytes and asks for the item
    // by what is left: such a name stands for the one item it begins.
    if (wanted.toUtf8().size() < CutCaptionBytes)
        return std::nullopt;
    std::optional<Item> found;
    for (const Item &it : items) {
        if (!it.name.startsWith(wanted, Qt::CaseInsensitive))
            continue;
        if (found)
            return std::nullopt; // two items begin alike: neither is meant for sure
        found = it;
    }
    if (found)
        return withIdentity(*found);
    return found;
}

bool writeListing(const QString &file, int32_t folder, const QList<Item> &items) {
    const QString folderName = csidl::nameOf(folder);
    QByteArray bytes;
    for (const Item &it : items) {
        const int index = std::max(0, ii::lookupOrAdd(it.identity));
        // A number that holds for this run only would name another icon in
        // the next run, which reads the listing back from the menu's files:
        // the item's own icon spec stands there instead, which every run
        // resolves through this library again.
        QByteArray icon = QByteArray::number(index);
        if (ii::holdsForThisRunOnly(index))
            icon = folderName.isEmpty() ? QByteArray("0") : (folderName + u'\\' + it.name).toUtf8();
        bytes += '*' + it.name.toUtf8() + '|' + icon + "\r\n";
    }
    // The program takes a listing of 10 bytes or less for an empty folder;
    // one short item ("*Mouse|3") needs blank lines after it, which the
    // reader skips.
    while (!bytes.isEmpty() && bytes.size() <= 10)
        bytes += "\r\n";
    // A safe write by the program's rules: the listing is the program's own
    // file, so a link at its name is replaced, never written through.
    return platform::fs::saveFile(file, bytes);
}

Item itemForPath(const QString &path) { return pathItem(path); }

void setMountTable(const QString &file) { g_mountTable = file; }

} // namespace kvshell2
