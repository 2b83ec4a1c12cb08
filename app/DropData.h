#pragma once
// What a drop from another program brings, read from its MIME data once,
// inside the drop handler: local files from a text/uri-list, a web address
// from text/x-moz-url, _NETSCAPE_URL or plain text. Everything the drop
// then does runs from the event loop after the handler has returned.

#include "app/MenuRecord.h"
#include "platform/DoEvents.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMimeData;
class QUrl;
class QWindow;

namespace kv {

struct DropData {
    QStringList files; // local files and folders, in the source's order
    /// Local files left out of `files` because their names cannot be read
    /// as text (not valid UTF-8): an item could never name them exactly.
    /// Each as shown to the user, unreadable characters replaced.
    QStringList unreadable;
    QString link;      // a web address (http or https), "" when none
    QString linkTitle; // the title the source sent with it, if any
    /// The text offered (read only where no file list is, as a link is).
    QString text;
    bool offersFiles = false;
    bool offersText = false;
    /// What a drag that only hovers brings us: a file list, or text
    /// holding an address anywhere (acceptableWhileHovering).
    bool hoverable = false;
    /// Neither a file list nor text: nothing the toolbar takes.
    bool unsupported() const { return !offersFiles && !offersText; }
};

/// Reads the drop's data. A `file:` address counts as a local file only
/// when it is well formed and names an absolute path on this machine (no
/// host, or "localhost"); any other is left out. A local file whose name
/// cannot be read as text goes to `unreadable`.
DropData readDropData(const QMimeData &data);

/// Tells the user, in one box, which dropped files were left out because
/// their names cannot be read; nothing when `names` is empty.
void reportUnreadableNames(const QStringList &names);

/// The local path a `file:` address names, "" when it names none (see
/// readDropData).
QString localPathOf(const QUrl &url);

/// The action a drop of `data` is accepted with, from those the source
/// `offered`: a copy when offered; for a web link alone a link too; else
/// none (Qt::IgnoreAction), and the drop is refused. The source never
/// hears of a move: its files stay its own.
Qt::DropAction dropActionFor(const DropData &data, Qt::DropActions offered);

/// The web address `text` starts with: its first line, trimmed, when that
/// begins with "http://" or "https://" (any case); "" otherwise.
QString webAddressOf(const QString &text);
/// While a drag only hovers: a file list, or text holding an address.
bool acceptableWhileHovering(const QMimeData &data);
/// The formats offered may carry a file list or an address (their data
/// is not read): a drag's entry is judged by this.
bool mayCarryDrop(const QMimeData &data);

/// The dropped paths as a menu gets them: folders first, each group in
/// path order.
QStringList foldersFirst(const QStringList &paths);

/// Inserts one item per path (title from the path, icon spec and command
/// the path), folders first, before record `before` of the menu file
/// (0: at its end); the file is written whole and safely. Before a listed
/// item (`before` above kv::ListedItemBase, `beforeEntry` the folder entry
/// that listed it) they go in front of that entry, while its record is
/// still that entry (Korvane2::ItemStillThere; else
/// Korvane2::ModifyMismatchMessage).
/// A path too long for its field refuses the whole drop, and so do more
/// files than the menu has room for (Korvane2::FullMenuMessage). Returns ""
/// on success, else the message to show.
QString insertDroppedFiles(const QString &menuFile, int before, const QStringList &paths,
                           const MenuRecord &beforeEntry = {});

/// What a drop shows when the menu file it goes to is gone: "Error: File
/// not found - 53".
QString dropTargetGoneMessage();
/// What a drop shows when the file it goes to could not be written: the
/// error, then `file` and the reason the file seam gave for its last
/// failure (platform::withFileAndReason).
QString dropWriteFailureMessage(const QString &file);

/// The box that refuses dropped files when one of them, each an item's
/// icon spec and command, does not fit its fields uncut, naming the first
/// (Korvane2::PathTooLongMessage); "" when all fit.
QString pathTooLongMessage(const QStringList &paths);

/// The box that refuses a drop of `data`'s files (or its web link, one new
/// entry) into the menu file `menuFile` as the drop comes, so that the
/// source is answered with a refusal: a path too long for its field
/// (pathTooLongMessage), or more entries than the menu has room
/// for (Korvane2::FullMenuMessage). "" when the menu takes them, or when
/// `data` holds nothing to add. Only reads; the write checks again.
QString dropRefusal(const DropData &data, const QString &menuFile);
/// The same for the single-button strip, whose names have room for
/// Korvane2::SingleButtonRoom() more buttons (kv::menuFileLimitMessage).
QString stripDropRefusal(const DropData &data);

/// The data of the drag under way, read from its source once for the whole
/// drag, whichever of the program's widgets and windows it crosses: the
/// toolbar's strips, the menu window, the Customize tree all read through
/// the one keeper, dragData(). The source hands the data over anew at every
/// read (a file manager's whole selection each time), so a drag is read at
/// the first position whose data a hovering drag takes (DropData::hoverable)
/// and kept; a read that brings nothing to take, as from a source slow to
/// answer, is not kept: the next position reads again. The read is kept for
/// the data object it came from; another object is another drag.
///
/// The toolkit hands every drag from another program over as one and the
/// same data object, so the object does not tell one drag from the next,
/// and the toolkit sends a leave and an entry at every edge the pointer
/// crosses between widgets or windows. What tells the drags apart is their
/// start: every drag source takes the drag's selection as a drag starts,
/// and where the display reports that (platform::watchDragStarts, on X11),
/// each start forgets the read (dragStarted()), in order with the events
/// of the drags before and after it. Then a leave of one of the program's
/// windows forgets nothing: the program may get round to it only once the
/// pointer has gone on (a menu being built, a loaded machine), and the
/// pointer's place then, or the windows shown then, say nothing of where
/// the drag went. Where the display reports no starts, a leave forgets the
/// read unless the drag goes on over another window of the program: the
/// button still held and the pointer over another of its windows when the
/// leave is handled.
///
/// The read is also forgotten at the drop (end(), called by the drop
/// handler that read it; a drop taken by any other widget of the program
/// forgets it once that drop is handled), and once the drag is seen to be
/// over: while another program drags, it holds the pointer, and the
/// program's windows get none of the pointer's own events; the pointer's
/// enter, a move, a press or a release reaching one of them (once the
/// source lets the pointer go, the window under it gets an enter, then
/// moves) shows the drag is over. One that comes while the read waits for
/// the drag's entry into a window after a leave forgets it (a drag
/// cancelled while crossing, Escape before the source saw the pointer reach
/// the next window, brings no entry); one that comes before the leave, as
/// from a source that lets the pointer go before it tells of the leave,
/// makes that leave forget it. A drag's own events (entry, move, leave,
/// drop) never forget it.
class DragDataCache {
  public:
    /// The drag's data: the kept read, else a fresh one.
    DropData read(const QMimeData &data);
    /// The drag ended: the next read reads afresh.
    void end();
    /// A window of the program that the drag left (the toolkit's window,
    /// not a widget inside it): the read waits for the drag's entry into
    /// another window; where the display reports no drag starts, it is
    /// forgotten unless the drag goes on over another window of the program.
    void leftWindow(const QWindow *window);
    /// A drag started on the display: a read kept is an earlier drag's.
    void dragStarted();
    /// A drag entered a window of the program: a read kept across a leave
    /// waits no more.
    void enteredWindow();
    /// One of the pointer's own events (enter, move, press, release), which
    /// no drag sends, reached a window of the program.
    void pointerEvent();
    /// The kept read, counted from 1 at each read kept; 0 while none is.
    quint64 keptRead() const { return m_kept ? m_serial : 0; }

    /// The mouse buttons held (1 left, 2 right, 4 middle, added), asked at
    /// a window's leave; the pointer's buttons unless a test sets its own.
    static void setButtonsForTest(std::function<int()> buttons);
    /// Whether the display reports each drag's start (dragStarted): as the
    /// program's watch found at the first read, unless a test says.
    static void setStartsReportedForTest(std::optional<bool> reported);

  private:
    std::optional<DropData> m_kept;
    const QMimeData *m_keptFrom = nullptr;
    quint64 m_serial = 0;
    bool m_awaitingEntry = false; // kept across a leave into another window
    bool m_pointerSeen = false;   // a pointer event came since the read
};

/// The program's one keeper of the drag's data.
DragDataCache &dragData();

/// Starts watching the program's windows for a drag's entry, leave and
/// drop and for the pointer's own events, and hands the toolkit each
/// drag's messages in the order they were sent (platform/DragDelivery.h).
/// The drop targets start it as they are set up, before any drag comes:
/// the first drag the program meets may meet it lagging, its messages to
/// two windows waiting together. A read starts it too; once is enough.
void watchDrags();

/// Hands a window's drag events (enter, move, leave, drop) to `handler`,
/// and only those: the window's other events also come while it is being
/// taken apart, when a drop handler must not run. The handler runs no
/// pending events (platform::NoEventPump): the toolkit makes a widget the
/// drag's target only once its entry's handler has returned, and a drop
/// taken meanwhile (one that came right behind the position, as from a
/// source the program lagged behind) would find no target and be refused.
/// Owned by the window.
class DragEventRelay final : public QObject {
  public:
    DragEventRelay(QObject *window, std::function<bool(QEvent *)> handler)
        : QObject(window), m_handler(std::move(handler)) {}
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop: {
            const platform::NoEventPump noPump;
            return m_handler(event);
        }
        default:
            return false;
        }
    }

  private:
    std::function<bool(QEvent *)> m_handler;
};

} // namespace kv
