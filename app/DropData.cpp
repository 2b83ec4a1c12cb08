#include "app/DropData.h"

#include "app/Korvane2_edit.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/Pointer.h"
#include "app/SingleButtonSet.h"
#include "platform/DragDelivery.h"
#include "platform/DragStarts.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/PointerButtons.h"
#include "platform/UiServices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

namespace kv {

namespace {

const QString MozUrl = QStringLiteral("text/x-moz-url");
const QString NetscapeUrl = QStringLiteral("_NETSCAPE_URL");

QString decodeMozUrl(const QByteArray &bytes) {
    // UTF-16 in the byte order of the source; the first character is 'h'.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && (bytes[0] == 0 || bytes[1] == 0)) {
        const bool bigEndian = bytes[0] == 0;
        QString out;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const uchar a = uchar(bytes[i]), b = uchar(bytes[i + 1]);
            out.append(QChar(bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a)));
        }
        return out;
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QString localPathOf(const QUrl &url) {
    // Only a well-formed address of this machine names a local file: a
    // damaged one ("file://(etc") would come out as an empty or relative
    // name, another host's as a path that means something else here.
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return {};
    return path;
}

namespace {

// Whether the local path of `url` (`path`, as localPathOf reads it) is the
// file's name exactly: its bytes are valid UTF-8. A source that sent the
// bytes unescaped has lost them before they reach us: a replacement
// character in a name that names no file tells of that.
bool readableName(const QUrl &url, const QString &path) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        return false;
    return !path.contains(QChar::ReplacementCharacter) || platform::fs::exists(path);
}

} // namespace

void reportUnreadableNames(const QStringList &names) {
    if (names.isEmpty())
        return;
    constexpr int Shown = 5;
    QString text;
    if (names.size() == 1) {
        text = QStringLiteral("The file \"%1\" cannot be used: its name holds characters that cannot be "
                              "read as text here. Rename the file and drop it again.")
                   .arg(names.front());
    } else {
        text = QStringLiteral("These files cannot be used: their names hold characters that cannot be read "
                              "as text here. Rename them and drop them again.");
        for (const QString &name : names.mid(0, Shown))
            text += QStringLiteral("\r\n\"%1\"").arg(name);
        if (names.size() > Shown)
            text += QStringLiteral("\r\n(and %1 more)").arg(names.size() - Shown);
    }
    platform::ui().msgBox(text, platform::mb::OKOnly | platform::mb::Exclamation);
}

Qt::DropAction dropActionFor(const DropData &data, Qt::DropActions offered) {
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    // A web link is only read: a link action takes nothing from the source.
    // A file list is never taken as a move.
    if (!data.offersFiles && (offered & Qt::LinkAction))
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

QString webAddressOf(const QString &text) {
    const QString line = text.section(u'\n', 0, 0).section(u'\r', 0, 0).trimmed();
    if (line.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        line.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return line;
    return {};
}

namespace {

// The text a source offers. One that offers none gives its addresses as
// lines of text, as the toolkit's text() would after reading them again.
QString offeredText(const QMimeData &data, const QList<QUrl> &urls) {
    if (data.hasFormat(QStringLiteral("text/plain")) ||
        data.hasFormat(QStringLiteral("text/plain;charset=utf-8")))
        return data.text();
    QStringList lines;
    for (const QUrl &url : urls)
        lines << url.toDisplayString();
    return lines.join(u'\n');
}

} // namespace

DropData readDropData(const QMimeData &data) {
    DropData d;
    QStringList others;
    const QList<QUrl> urls = data.urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            others << url.toString(QUrl::FullyEncoded);
        else if (const QString path = localPathOf(url); !path.isEmpty())
            (readableName(url, path) ? d.files : d.unreadable) << path;
        // A file address that names no local file is left out.
    }
    d.offersFiles = !d.files.isEmpty() || !d.unreadable.isEmpty();
    const auto takeLink = [&](const QString &text) {
        if (!d.link.isEmpty())
            return;
        d.link = webAddressOf(text);
        if (!d.link.isEmpty())
            d.linkTitle = text.section(u'\n', 1, 1).trimmed();
    };
    // Beside a file list no address is read: the drop takes the files, and
    // the source hands every format over whole (a file manager's text is
    // the whole selection once more).
    QString text;
    if (!d.offersFiles) {
        if (data.hasFormat(MozUrl))
            takeLink(decodeMozUrl(data.data(MozUrl)));
        if (data.hasFormat(NetscapeUrl))
            takeLink(QString::fromUtf8(data.data(NetscapeUrl)));
        // An address of the URL list as the source wrote it, before the
        // text: the toolkit's text of a URL list is its display form, whose
        // escapes are undone (a blank for "%20"), and no web address.
        for (const QString &url : others)
            takeLink(url);
        if (data.hasText()) {
            text = offeredText(data, urls);
            takeLink(text);
        }
    }
    d.text = text;
    d.offersText =
        !d.link.isEmpty() || data.hasText() || data.hasFormat(MozUrl) || data.hasFormat(NetscapeUrl);
    if (!d.offersText && !others.isEmpty())
        d.offersText = true; // a non-local address that is no web link: text that is ignored
    d.hoverable = d.offersFiles || !d.link.isEmpty() ||
                  text.contains(QLatin1String("http://"), Qt::CaseInsensitive) ||
                  text.contains(QLatin1String("https://"), Qt::CaseInsensitive);
    return d;
}

bool acceptableWhileHovering(const QMimeData &data) { return readDropData(data).hoverable; }

namespace {

std::function<int()> &buttonsForTest() {
    static std::function<int()> buttons;
    return buttons;
}

std::optional<bool> &startsReportedForTest() {
    static std::optional<bool> reported;
    return reported;
}

// Whether the display reports each drag's start, as the watch found when
// it was set up with the first read.
bool &startsWatched() {
    static bool watched = false;
    return watched;
}

bool startsReported() { return startsReportedForTest().value_or(startsWatched()); }

// Watches every window of the program for the end of a drag: the entry,
// leave and drop of the toolkit's windows, not those of the widgets inside
// them, which come at every edge the pointer crosses, and the pointer's own
// events, which no drag of another program sends.
class DragEndWatch final : public QObject {
  public:
    explicit DragEndWatch(QObject *application) : QObject(application) {
        application->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            dragData().pointerEvent();
            break;
        case QEvent::DragEnter:
            dragData().enteredWindow();
            break;
        case QEvent::DragLeave:
            dragData().leftWindow(static_cast<const QWindow *>(watched));
            break;
        case QEvent::Drop: {
            // The drop's handlers read the kept data first; it is forgotten
            // once they are done, unless another drag was read meanwhile.
            const quint64 kept = dragData().keptRead();
            if (kept != 0)
                QMetaObject::invokeMethod(
                    this,
                    [kept] {
                        if (dragData().keptRead() == kept)
                            dragData().end();
                    },
                    Qt::QueuedConnection);
            break;
        }
        default:
            break;
        }
        return false;
    }
};

void watchDragEnds() {
    static QPointer<DragEndWatch> watch;
    if (!watch && QCoreApplication::instance()) {
        watch = new DragEndWatch(QCoreApplication::instance());
        startsWatched() = platform::watchDragStarts([] { dragData().dragStarted(); });
        // The toolkit meets each drag's messages in the order sent, every
        // position answered in the name of the window it was sent to. A
        // drag's entry into a window is the source's word of it: the toolkit
        // tells it (DragEnter) only with the first position there, and a
        // source the program lagged behind may let the pointer go before it
        // sends one, so that the pointer's enter at the release would come
        // first and be taken for a drag cancelled while crossing.
        // A position the toolkit took together with later ones and
        // answered elsewhere is handed back with the time of the first,
        // for which the source no longer hands its data over: the drag's
        // data is read, and kept, while the toolkit answers it.
        platform::watchDragDelivery([] { dragData().enteredWindow(); },
                                    [](const QMimeData &data) { dragData().read(data); });
    }
}

} // namespace

DropData DragDataCache::read(const QMimeData &data) {
    watchDragEnds();
    if (m_kept && m_keptFrom == &data)
        return *m_kept;
    DropData d = readDropData(data);
    end();
    if (d.hoverable) {
        m_kept = d;
        m_keptFrom = &data;
        ++m_serial;
    }
    return d;
}

void DragDataCache::end() {
    m_kept.reset();
    m_keptFrom = nullptr;
    m_awaitingEntry = false;
    m_pointerSeen = false;
}

void DragDataCache::leftWindow(const QWindow *window) {
    if (!m_kept)
        return;
    // Where the display tells of each drag's start, the next drag forgets
    // the read; until then it waits for this drag's entry into the next
    // window. The pointer's place and the windows shown when the program
    // gets round to the leave tell nothing: the program lags behind the
    // pointer while it builds a menu or on a loaded machine, and the
    // pointer may be back over this window by then, or over a menu that
    // was not shown yet when the drag went there.
    if (!m_pointerSeen && startsReported()) {
        m_awaitingEntry = true;
        return;
    }
    // Otherwise: a drag that crosses into another window of the program
    // still holds its button there; one released or cancelled over this
    // window, or gone off the program's windows, has ended for the program,
    // and so has one whose source has let the pointer go.
    const std::function<int()> &buttons = buttonsForTest();
    if (!m_pointerSeen && (buttons ? buttons() : platform::mouseButtonsDown()) != 0) {
        const QWindow *under = QGuiApplication::topLevelAt(Korvane2::CursorPos());
        if (under && under != window) {
            m_awaitingEntry = true;
            return;
        }
    }
    end();
}

void DragDataCache::dragStarted() { end(); }

void DragDataCache::enteredWindow() { m_awaitingEntry = false; }

void DragDataCache::pointerEvent() {
    if (!m_kept)
        return;
    // The source no longer holds the pointer: its drag is over. A read that
    // waits for the next window's entry is forgotten now, since that entry
    // never comes; any other is forgotten at the window's leave, which such
    // a source may still send.
    if (m_awaitingEntry)
        end();
    else
        m_pointerSeen = true;
}

void DragDataCache::setButtonsForTest(std::function<int()> buttons) { buttonsForTest() = std::move(buttons); }

void DragDataCache::setStartsReportedForTest(std::optional<bool> reported) {
    startsReportedForTest() = reported;
}

void watchDrags() { watchDragEnds(); }

DragDataCache &dragData() {
    static DragDataCache keeper;
    return keeper;
}

bool mayCarryDrop(const QMimeData &data) {
    return data.hasUrls() || data.hasText() || data.hasFormat(MozUrl) || data.hasFormat(NetscapeUrl);
}

QStringList foldersFirst(const QStringList &paths) {
    QStringList folders, files;
    for (const QString &p : paths)
        (QFileInfo(p).isDir() ? folders : files) << p;
    if (folders.size() > 1)
        ShowForms::SortText(folders, 0, int(folders.size() - 1));
    if (files.size() > 1)
        ShowForms::SortText(files, 0, int(files.size() - 1));
    return folders + files;
}

QString pathTooLongMessage(const QStringList &paths) {
    for (const QString &p : paths)
        if (QString tooLong = Korvane2::PathTooLongMessage(p, p); !tooLong.isEmpty())
            return tooLong;
    return {};
}

namespace {

// The new entries a drop of `data` makes: one per file, or one for its
// web link.
qsizetype entriesOf(const DropData &data) {
    return data.offersFiles ? data.files.size() : data.link.isEmpty() ? 0 : 1;
}

} // namespace

QString dropRefusal(const DropData &data, const QString &menuFile) {
    const qsizetype adding = entriesOf(data);
    if (adding == 0)
        return {};
    if (QString tooLong = pathTooLongMessage(data.files); !tooLong.isEmpty())
        return tooLong;
    const int room = Korvane2::MenuRoom(kv::recordCount(menuFile));
    return adding > room ? Korvane2::FullMenuMessage(menuFile, room) : QString();
}

QString stripDropRefusal(const DropData &data) {
    const qsizetype adding = entriesOf(data);
    if (adding == 0)
        return {};
    if (QString tooLong = pathTooLongMessage(data.files); !tooLong.isEmpty())
        return tooLong;
    const int room = Korvane2::SingleButtonRoom();
    return adding > room ? kv::menuFileLimitMessage(kv::BtnExt, room) : QString();
}

QString insertDroppedFiles(const QString &menuFile, int before, const QStringList &paths,
                           const MenuRecord &beforeEntry) {
    if (QString tooLong = pathTooLongMessage(paths); !tooLong.isEmpty())
        return tooLong;
    QVector<QByteArray> added;
    for (const QString &f : foldersFirst(paths))
        added << kv::encodeRecord({Korvane2::TitleFromPath(f), f, f});
    // The menu is read and written under the folder's lock, so a drop
    // never undoes what another copy writes meanwhile.
    kv::MenusLock lock(kv::menusLockFolder(menuFile));
    if (!platform::fs::exists(menuFile))
        return dropTargetGoneMessage();
    if (before > kv::ListedItemBase) {
        if (!Korvane2::ItemStillThere({.file = menuFile, .record = int16_t(before), .entry = beforeEntry}))
            return Korvane2::ModifyMismatchMessage;
        before -= kv::ListedItemBase;
    }
    QString refusal;
    const kv::Rewrite done = kv::rewriteMenuFile(menuFile, [&](QVector<QByteArray> &records) {
        // A menu takes no more records than it can number: the whole drop
        // is refused, naming the menu; no file operation failed.
        const qsizetype room = Korvane2::MenuRoom(records.size());
        if (added.size() > room) {
            refusal = Korvane2::FullMenuMessage(menuFile, int(room));
            return false;
        }
        qsizetype at = before < 1 || before > records.size() ? records.size() : before - 1;
        for (const QByteArray &r : added)
            records.insert(at++, r);
        return true;
    });
    if (done == kv::Rewrite::Written)
        return {};
    if (done == kv::Rewrite::Refused)
        return refusal;
    // A menu that could not be read is never replaced by the dropped files
    // alone: the read's failure is told as a write's, naming the file and
    // the reason.
    return dropWriteFailureMessage(menuFile);
}

QString dropTargetGoneMessage() {
    return platform::formatError(platform::KvError(platform::err::FileNotFound,
                                                   platform::errorDescription(platform::err::FileNotFound)));
}

QString dropWriteFailureMessage(const QString &file) {
    const platform::KvError e = platform::fileFailure(platform::err::PathFileAccessError, file);
    return platform::withFileAndReason(platform::formatError(e), e);
}

} // namespace kv
