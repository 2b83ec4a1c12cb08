// Files, folders and web links dragged from other programs onto the
// toolbar (XDND through the toolkit's drag and drop). The drop handlers
// read the data, accept the drop and return at once: the drag source waits
// for them. Writing files, messages and the Web Link dialog follow from
// the event loop, each drop's work once, with the target it had at the drop.
// While such a drag hovers a menu button, that button's menu opens under it
// (the main menu's never), so the drop can land on one of its items.
//
// XDND does not say which mouse button made a drag, and when the drop
// arrives the button is already up. Each hover records the buttons held
// (the toolkit asks the X server); a drop counts as a right-button drop
// when the right button alone was held at the last hover, otherwise as a
// left-button drop. A drop is taken only with an action the source
// offers: a copy (for a web link alone, a link), never a move.
#include "app/DropData.h"
#include "platform/InputCodes.h"
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/Korvane2_launcher.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/WebLinkRequest.h"
#include "app/frmHelp.h"
#include "platform/FileSeam.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "platform/X11Windows.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <utility>

using platform::skipOnError;

// ---- the toolbar's drop targets ------------------------------------------------------

using Korvane2::hideTip;

bool frmToolbar::stripDragEvent(bool singleStrip, QEvent *event) {
    kv::Globals &g = kv::G();
    // The zone timer follows a drag: it closes a menu the drag opened and
    // takes drops again once the buttons are up.
    wakeZoneTimer();
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        OleDragButton = int16_t(platform::buttonsOf(e->buttons()));
        const kv::DropData data =
            g.DropsDisabled || !e->mimeData() ? kv::DropData{} : kv::dragData().read(*e->mimeData());
        if (!data.hoverable) {
            g.DropsDisabled = kv::True;
            g.DragSourceKnown = kv::False;
            e->ignore();
            return true;
        }
        // A source that offers no action we take gets the no-drop pointer.
        const Qt::DropAction action = kv::dropActionFor(data, e->possibleActions());
        if (action == Qt::IgnoreAction) {
            e->ignore();
            return true;
        }
        NoteDragSource();
        e->setDropAction(action);
        e->accept();
        // The hover's work only starts timers and tips: nothing here waits
        // or shows a window while the source waits for the answer. A drag
        // always holds a button; when XDND does not say which, the left.
        const int16_t button = OleDragButton ? OleDragButton : int16_t(platform::button::Left);
        const int16_t shift = int16_t(platform::shiftOf(e->modifiers()));
        const float x = float(platform::pxToTwipsX(e->position().x()));
        const float y = float(platform::pxToTwipsY(e->position().y()));
        if (singleStrip)
            picSingleButton_OLEDragOver(button, shift, x, y);
        else
            picToolbar_OLEDragOver(button, shift, x, y);
        // Each place is answered as its drop will be: where nothing would
        // take it, the no-drop pointer. The entry itself stays accepted
        // (the toolkit sends no more moves to a strip that refused it, and
        // the drag may go on to a place that takes it): the move that
        // always follows it answers for its place.
        const int16_t dropButton = OleDragButton == 2 ? int16_t(2) : int16_t(1);
        if (event->type() == QEvent::DragMove &&
            (singleStrip ? singleStripTakesNothing(data, dropButton, x, y)
                         : menuStripTakesNothing(data, dropButton, x)))
            e->ignore();
        return true;
    }
    case QEvent::DragLeave:
        // The pointer left the strip, perhaps only for the window's own
        // area or the other strip: the drag's data stays kept (kv::dragData
        // forgets it where the drag really ends).
        OleDragButton = 0;
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const kv::DropData data = e->mimeData() ? kv::dragData().read(*e->mimeData()) : kv::DropData{};
        kv::dragData().end();
        // The buttons the last hover saw: this event's are already up.
        const int16_t button = std::exchange(OleDragButton, int16_t(0)) == 2 ? int16_t(2) : int16_t(1);
        const Qt::DropAction action = kv::dropActionFor(data, e->possibleActions());
        if (action == Qt::IgnoreAction) {
            e->ignore();
            return true;
        }
        const float x = float(platform::pxToTwipsX(e->position().x()));
        const float y = float(platform::pxToTwipsY(e->position().y()));
        e->setDropAction(action);
        // A drop that nothing takes (no button under it, a right-button
        // drop on a menu button) or that a box refuses is answered as
        // refused: the source must not count it as copied.
        const bool taken = singleStrip ? picSingleButton_OLEDragDrop(data, button, x, y)
                                       : picToolbar_OLEDragDrop(data, button, x);
        if (taken)
            e->accept();
        else
            e->ignore();
        return true;
    }
    default:
        return false;
    }
}

void frmToolbar::forgetEndedDragSource() {
    kv::Globals &g = kv::G();
    if (!g.DragSourceKnown || g.DragOverToolbar)
        return;
    // Only the menu buttons' hover keeps DragOverToolbar; over the single
    // buttons and the Customize tree the drag's kept read says that it goes
    // on. XDND sends a position only when the pointer moves, so a drag held
    // still over a target brings no hover that could take the source again
    // before it is dropped.
    const quint64 read = kv::dragData().keptRead();
    if (read == 0 || read != g.DragSourceRead)
        g.DragSourceKnown = kv::False;
}

void frmToolbar::NoteDragSource() {
    kv::Globals &g = kv::G();
    forgetEndedDragSource();
    if (g.DragSourceKnown)
        return;
    // At the first hover the active window is the drag's source.
    g.DragSourceKnown = kv::True;
    g.DragSourceRead = kv::dragData().keptRead();
    skipOnError([&] { g.DragSourceWindow = QString::number(platform::desktopWindows().activeWindow()); });
}

void frmToolbar::picToolbar_OLEDragOver(int16_t Button, int16_t Shift, float X, float Y) {
    kv::Globals &g = kv::G();
    // Menu mode needs the toolbar active: another program's active window
    // closes the open menu at the next tick.
    skipOnError([&] {
        if (kvtoolbar::activeWindow() != this) {
            platform::requestActivation(this);
            picToolbar->setFocus();
        }
    });
    g.DragOverToolbar = kv::True;
    skipOnError([&] { GetCurButton(); });
    if (CurButton == 1) {
        // The main menu never opens under a drag: its items take no drops.
        skipOnError([&] { ResetMenu(); });
        return;
    }
    // The tracking timer opens the hovered button's menu under it.
    MenuMode = kv::True;
    skipOnError([&] { picToolbar_MouseMove(Button, Shift, X, Y); });
}

void frmToolbar::picSingleButton_OLEDragOver(int16_t Button, int16_t, float X, float Y) {
    kv::Globals &g = kv::G();
    if (g.DragOverToolbar) {
        // The drag came over from the menu buttons: their menu closes.
        g.DragOverToolbar = kv::False;
        skipOnError([&] { ResetMenu(); });
    }
    skipOnError([&] { picSingleButton_MouseMove(Button, 0, X, Y); });
}

bool frmToolbar::refuseDrop(const kv::DropData &data) {
    if (data.unsupported()) {
        Timer1.Tag = QStringLiteral("MSG2");
        DropPending = kv::True;
        wakeZoneTimer();
        return true;
    }
    if (kv::G().CustomizeOpen) {
        Timer1.Tag = QStringLiteral("MSG");
        DropPending = kv::True;
        wakeZoneTimer();
        return true;
    }
    return false;
}

void frmToolbar::queueWebLink(const kv::WebLinkRequest &request) {
    // Each drop's link waits in its own call: a second drop before it ran
    // neither replaces nor cancels it.
    QTimer::singleShot(0, this, [this, request] {
        kv::setPendingWebLink(request);
        runDropWork(QString());
    });
}

void frmToolbar::tellRefusedDrop(const QStringList &unreadable, const QString &refusal) {
    QTimer::singleShot(0, this, [this, unreadable, refusal] {
        skipOnError([&] { ResetMenu(); });
        kv::reportUnreadableNames(unreadable);
        if (!refusal.isEmpty())
            platform::ui().msgBox(refusal, platform::mb::OKOnly | platform::mb::Exclamation);
    });
}

bool frmToolbar::menuStripTakesNothing(const kv::DropData &data, int16_t Button, float X) const {
    // Right-button drops on the menu buttons are ignored.
    if (Button == 2)
        return true;
    // Customize open and data no item holds are told by a box.
    if (data.unsupported() || kv::G().CustomizeOpen)
        return false;
    // The main menu's button, the gaps and the ends take no drops, and
    // text that is no web address is ignored.
    return ButtonAt(X) < 2 || (!data.offersFiles && data.link.isEmpty());
}

bool frmToolbar::singleStripTakesNothing(const kv::DropData &data, int16_t Button, float X, float Y) const {
    if (data.unsupported() || kv::G().CustomizeOpen)
        return false;
    if (data.offersFiles && Button == 2) {
        // The command of the button under it opens the first file: off the
        // buttons, or on a separator, there is none.
        const int under = SingleButtonAt(X, Y);
        return under < 1 || kv::isSeparator(SingleButtonIcon.value(under));
    }
    return !data.offersFiles && data.link.isEmpty();
}

bool frmToolbar::picToolbar_OLEDragDrop(const kv::DropData &data, int16_t Button, float X) {
    kv::Globals &g = kv::G();
    skipOnError([] { hideTip(); });
    g.DragOverToolbar = kv::False;
    if (menuStripTakesNothing(data, Button, X)) {
        if (Button == 2)
            skipOnError([&] { ResetMenu(); });
        return false;
    }
    if (refuseDrop(data))
        return false;
    const int16_t n = int16_t(ButtonAt(X));
    const QString path = lblButton[n].Tag;
    // Told by its box from the event loop, and answered as refused now.
    const QString refusal = kv::dropRefusal(data, path);
    if (!refusal.isEmpty() || (data.offersFiles && data.files.isEmpty())) {
        tellRefusedDrop(data.unreadable, refusal);
        return false;
    }
    if (!data.offersFiles) {
        // The menu the hovering drag opened closes before the dialog comes.
        skipOnError([&] { ResetMenu(); });
        kv::WebLinkRequest request;
        request.target = kv::WebLinkRequest::Target::MenuButton;
        request.address = data.link;
        request.title = DroppedLinkTitle(data);
        request.file = path;
        request.buttonNumber = n;
        queueWebLink(request);
        return true;
    }
    const QStringList files = data.files, unreadable = data.unreadable;
    QTimer::singleShot(0, this, [this, path, files, unreadable, n] {
        skipOnError([&] { ResetMenu(); });
        kv::reportUnreadableNames(unreadable);
        const QString message = kv::insertDroppedFiles(path, 0, files);
        if (!message.isEmpty()) {
            platform::ui().msgBox(message, platform::mb::OKOnly | platform::mb::Exclamation);
            return;
        }
        skipOnError([&] { RefreshMenu(QStringLiteral("F") + QString::number(n)); });
    });
    return true;
}

bool frmToolbar::picSingleButton_OLEDragDrop(const kv::DropData &data, int16_t Button, float X, float Y) {
    kv::Globals &g = kv::G();
    skipOnError([] { hideTip(); });
    skipOnError([&] { ResetMenu(); });
    if (singleStripTakesNothing(data, Button, X, Y))
        return false;
    if (refuseDrop(data))
        return false;
    // The button the hover's tip names: the same hit test at the same place.
    const int16_t under = int16_t(SingleButtonAt(X, Y));
    if (data.offersFiles && Button == 2) {
        // The button's command opens the first file.
        if (data.files.isEmpty()) {
            tellRefusedDrop(data.unreadable, QString());
            return false;
        }
        const QString command = SingleButtonExe.value(under);
        const QStringList files = data.files, unreadable = data.unreadable;
        QTimer::singleShot(0, this, [command, files, unreadable] {
            kv::reportUnreadableNames(unreadable);
            skipOnError([&] { Korvane2::RunItemWithFile(command, files.first()); });
        });
        return true;
    }
    // Told by its box from the event loop, and answered as refused now.
    const QString refusal = kv::stripDropRefusal(data);
    if (!refusal.isEmpty() || (data.offersFiles && data.files.isEmpty())) {
        tellRefusedDrop(data.unreadable, refusal);
        return false;
    }
    if (data.offersFiles) {
        const QString before = under > 0 ? SingleButtonFile.value(under) : QString();
        const QStringList files = data.files, unreadable = data.unreadable;
        QTimer::singleShot(0, this, [this, before, files, unreadable] {
            kv::reportUnreadableNames(unreadable);
            insertDroppedButtons(before, files);
        });
        return true;
    }
    kv::WebLinkRequest request;
    request.address = data.link;
    request.title = DroppedLinkTitle(data);
    if (under > 0) {
        request.target = kv::WebLinkRequest::Target::SingleButton;
        request.contextKey = QStringLiteral("SingleButtons");
        request.file = SingleButtonFile.value(under);
        request.record = 1;
    } else {
        request.target = kv::WebLinkRequest::Target::NewSingleButton;
        request.file = g.MenusDir;
    }
    queueWebLink(request);
    return true;
}

void frmToolbar::insertDroppedButtons(const QString &before, const QStringList &files) {
    if (const QString tooLong = kv::pathTooLongMessage(files); !tooLong.isEmpty()) {
        platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
        return;
    }
    QVector<kv::MenuRecord> dropped;
    for (const QString &f : files)
        dropped.append({Korvane2::TitleFromPath(f), f, f});
    // The whole drop is one write of the set: after a failure or a kill the
    // strip holds all of the dropped files or none.
    const bool written = before.isEmpty() ? addSingleButtons(dropped)
                                          : writeSingleButtons(stripRecords(before, dropped, false));
    if (written)
        skipOnError([&] {
            picSingleButton->setWidth(picSingleButton->Width() +
                                      double(files.size()) * IconSize *
                                          platform::screenMetrics().twipsPerPixelX);
        });
    skipOnError([&] { DoSingleButtons(); });
    skipOnError([&] { AdjustSingleButtons(); });
    skipOnError([&] { AdjustToolbarPosition(); });
}

void frmToolbar::installDropHandlers() {
    // The program's windows are watched for drags from the first on.
    kv::watchDrags();
    const auto relay = [this](kvtoolbar::ToolbarStrip *strip, bool single) {
        strip->setAcceptDrops(true);
        strip->installEventFilter(
            new kv::DragEventRelay(strip, [this, single](QEvent *e) { return stripDragEvent(single, e); }));
    };
    relay(picToolbar, false);
    relay(picSingleButton, true);
}

void frmToolbar::SetURLFlag() {
    DropPending = kv::True;
    wakeZoneTimer();
}
