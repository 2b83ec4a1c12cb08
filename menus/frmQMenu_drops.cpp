// Files, folders and web addresses dragged from other programs into an
// open menu (XDND through the toolkit's drag and drop). While the drag
// hovers, the item under it highlights; the drop goes in front of the
// highlighted item. The handler reads the data, accepts and returns; the
// menu file is written, and the Web Link dialog shown, from the event loop.
// The main menu takes no drops: its items are the program's commands.
// As on the toolbar, a right-button drop is told by the buttons the last
// hover saw, and a drop is taken only with an action the source offers.
#include "menus/frmQMenu.h"

#include "app/DropData.h"
#include "app/Globals.h"
#include "app/ItemMove.h"
#include "app/Korvane2_edit.h"
#include "app/Korvane2_launcher.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/SingleButtonSet.h"
#include "platform/InputCodes.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTimer>

#include <utility>

using platform::skipOnError;

namespace {

bool isMainMenu(const QString &key) { return key.compare(QLatin1String("Q1"), Qt::CaseInsensitive) == 0; }

} // namespace

void frmQMenu::installDropHandlers() {
    setAcceptDrops(true);
    installEventFilter(new kv::DragEventRelay(this, [this](QEvent *e) { return menuDragEvent(e); }));
}

bool frmQMenu::menuDragEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        DragButton = int16_t(platform::buttonsOf(e->buttons()));
        DragHovering = true;
        Qt::DropAction action = Qt::IgnoreAction;
        kv::DropData data;
        if (!isMainMenu(CurMenuKey) && e->mimeData()) {
            data = kv::dragData().read(*e->mimeData());
            if (data.hoverable)
                action = kv::dropActionFor(data, e->possibleActions());
            // The data comes from the source, and a read can fail (a source
            // slow to answer on a loaded machine). The toolkit sends no more
            // moves to a window that refused the drag's entry: the entry is
            // judged by the formats and actions offered, each move by the
            // data, so a failed read refuses that position only.
            if (action == Qt::IgnoreAction && event->type() == QEvent::DragEnter &&
                kv::mayCarryDrop(*e->mimeData()))
                action = kv::dropActionFor(kv::DropData{}, e->possibleActions());
        }
        if (action == Qt::IgnoreAction) {
            e->ignore();
            return true;
        }
        skipOnError([&] {
            Form_MouseMove(1, 0, float(platform::pxToTwipsX(e->position().x())),
                           float(platform::pxToTwipsY(e->position().y())));
        });
        e->setDropAction(action);
        e->accept();
        // Each place is answered as its drop will be: where nothing would
        // take it (no item under it), the no-drop pointer. The entry stays
        // accepted, since the drag may go on to an item: the move that
        // always follows it answers for its place. While the menu is being
        // built the item under the drag is known only at the build's end.
        if (event->type() == QEvent::DragMove && !MenuBuilding &&
            takesNothing(data, DragButton == 2 ? int16_t(2) : int16_t(1), HighlightedItem))
            e->ignore();
        return true;
    }
    case QEvent::DragLeave:
        // The drag's data stays kept: the drag may only be crossing into
        // the toolbar (kv::dragData forgets it where the drag really ends).
        DragButton = 0;
        DragHovering = false;
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        DragHovering = false;
        // The buttons the last hover saw: this event's are already up.
        const int16_t button = std::exchange(DragButton, int16_t(0)) == 2 ? int16_t(2) : int16_t(1);
        const kv::DropData data =
            e->mimeData() && !isMainMenu(CurMenuKey) ? kv::dragData().read(*e->mimeData()) : kv::DropData{};
        kv::dragData().end();
        if (isMainMenu(CurMenuKey)) {
            e->ignore();
            return true;
        }
        const Qt::DropAction action = kv::dropActionFor(data, e->possibleActions());
        if (action == Qt::IgnoreAction) {
            e->ignore();
            return true;
        }
        e->setDropAction(action);
        // A drop that nothing takes (no item under it) or that a box
        // refuses is answered as refused: the source must not count it as
        // copied.
        if (Form_OLEDragDrop(data, button, float(platform::pxToTwipsX(e->position().x())),
                             float(platform::pxToTwipsY(e->position().y()))))
            e->accept();
        else
            e->ignore();
        return true;
    }
    default:
        return false;
    }
}

bool frmQMenu::takesNothing(const kv::DropData &data, int16_t Button, int item) const {
    // The main menu's items are the program's commands.
    if (isMainMenu(CurMenuKey))
        return true;
    // Data no item holds is told by a box.
    if (data.unsupported())
        return false;
    // A right-button file drop opens the file with the item under it.
    if (data.offersFiles && Button == 2)
        return item < 1;
    // A drop while Customize is open is told by a box.
    if (kv::G().CustomizeOpen)
        return false;
    // Where no item is highlighted (the menu's edge, the arrows) nothing
    // takes it, and text that is no web address is ignored.
    return item < 1 || (!data.offersFiles && data.link.isEmpty());
}

bool frmQMenu::Form_OLEDragDrop(const kv::DropData &data, int16_t Button, float X, float Y) {
    kv::Globals &g = kv::G();
    g.DragOverToolbar = kv::False;
    ToolbarPort &tb = toolbarPort();
    const int item = HighlightedItem;
    if (takesNothing(data, Button, item))
        return false;
    const auto deferMessage = [&](const char *tag) {
        if (tb.DeferDropMessage)
            tb.DeferDropMessage(QString::fromLatin1(tag));
        if (tb.ResetMenu)
            skipOnError([&] { tb.ResetMenu(); });
        Timer1.setEnabled(false);
    };
    if (data.unsupported()) {
        deferMessage("MSG2");
        return false;
    }
    if (data.offersFiles && Button == 2) {
        // The item's command opens the first file.
        if (data.files.isEmpty()) {
            const QStringList unreadable = data.unreadable;
            QTimer::singleShot(0, this, [unreadable] { kv::reportUnreadableNames(unreadable); });
            return false;
        }
        QString command = GetExeName(item);
        bool numericIcon = false;
        (void)GetIconName(item).toInt(&numericIcon);
        if (command.startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive) && numericIcon)
            command += u'\\' + Korvane2::UnescapeAmpersands(Lbl[item].Caption);
        const QStringList files = data.files, unreadable = data.unreadable;
        if (tb.ResetMenu)
            skipOnError([&] { tb.ResetMenu(); });
        QTimer::singleShot(0, this, [command, files, unreadable] {
            kv::reportUnreadableNames(unreadable);
            skipOnError([&] { Korvane2::RunItemWithFile(command, files.first()); });
        });
        return true;
    }
    if (g.CustomizeOpen) {
        deferMessage("MSG");
        return false;
    }
    // A listed item's number names its folder entry, in front of which the
    // drop goes while that record is still the entry that listed the item.
    const kv::ContextItem target = ItemContext(item);
    const int record = target.record;
    const QString file = target.file, key = target.key;
    const kv::MenuRecord entry = target.entry;
    // A drop a box refuses is told from the event loop and answered as
    // refused now.
    const QString refusal = kv::dropRefusal(data, file);
    const bool refused = !refusal.isEmpty() || (data.offersFiles && data.files.isEmpty());
    if (data.offersFiles || refused) {
        const QStringList files = data.files, unreadable = data.unreadable;
        QTimer::singleShot(
            0, this, [this, file, key, record, entry, files, unreadable, refusal, refused, X, Y] {
                kv::reportUnreadableNames(unreadable);
                const QString message =
                    refused ? refusal : kv::insertDroppedFiles(file, record, files, entry);
                if (!message.isEmpty())
                    platform::ui().msgBox(message, platform::mb::OKOnly | platform::mb::Exclamation);
                else if (!refused && toolbarPort().RefreshMenu)
                    skipOnError([&] { toolbarPort().RefreshMenu(key); });
                Timer1.setEnabled(true);
                skipOnError([&] { Form_MouseMove(0, 0, X, Y); });
            });
        return !refused;
    }
    kv::WebLinkRequest request;
    request.target = kv::WebLinkRequest::Target::MenuItem;
    request.address = data.link;
    request.title = tb.LinkTitle ? tb.LinkTitle(data) : data.linkTitle;
    request.contextKey = key;
    request.file = file;
    request.record = int16_t(record);
    request.entry = entry;
    if (tb.QueueWebLink)
        tb.QueueWebLink(request);
    return true;
}

// ---- an item dragged with Ctrl and released on an item of this menu ---------------

using kv::ContextItem;

bool frmQMenu::takesItemDrop() {
    // The main menu's items are the program's commands.
    if (isMainMenu(CurMenuKey))
        return false;
    // Where no item is highlighted (the menu's edge, the arrows) the item
    // has nowhere to go, and dropped on itself it stays where it is.
    const int item = HighlightedItem;
    if (item < 1 || item >= Lbl.size())
        return false;
    const ContextItem source = kv::contextItem();
    const ContextItem target = ItemContext(item);
    return target.file.compare(source.file, Qt::CaseInsensitive) != 0 || target.record != source.record;
}

void frmQMenu::DoItemDrag(int16_t Shift) {
    kv::Globals &g = kv::G();
    if (g.NoDropTarget || !takesItemDrop())
        return;
    const ContextItem source = kv::contextItem();
    const ContextItem target = ItemContext(HighlightedItem);
    const bool sameFile = target.file.compare(source.file, Qt::CaseInsensitive) == 0;
    // A single button taken from a strip whose files changed since it was
    // built is not the button the strip showed: told as every writer of the
    // strip tells it, and the strip built again, before anything else.
    if (Korvane2::IsSingleButtonKey(source.key) && !Korvane2::SingleButtonsStillAsBuilt())
        return;
    // Whatever the drag found, a source that changed on disk since is not
    // touched, nor does anything go in front of a listed item whose number
    // no longer names the folder entry that listed it: nothing is pasted or
    // deleted.
    if (!Korvane2::ItemStillThere(source)) {
        Korvane2::ShowDragMismatch(Korvane2::DragSide::Source);
        return;
    }
    if (target.record > kv::ListedItemBase && !Korvane2::ItemStillThere(target)) {
        Korvane2::ShowDragMismatch(Korvane2::DragSide::Target);
        return;
    }
    const auto refresh = [&] {
        if (toolbarPort().RefreshMenu)
            skipOnError([&] { toolbarPort().RefreshMenu(target.key); });
    };
    if (Shift & 2) {
        kv::setContextItem(target);
        Korvane2::PasteItem();
        refresh();
        return;
    }
    const int insertion =
        target.record > kv::ListedItemBase ? target.record - kv::ListedItemBase : target.record;
    if (Korvane2::IsMovableSource(source)) {
        // Out of the source and into this menu as one write: the item is
        // never in both places, nor in neither.
        if (const QString tooLong = Korvane2::PathTooLongMessage(g.ClipFileName, g.ClipFileExe);
            !tooLong.isEmpty()) {
            platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
            return;
        }
        kv::staged::Failure failure;
        const Korvane2::MoveTarget to{Korvane2::MoveTarget::Kind::MenuItem, target.file, target.record,
                                      target.entry};
        switch (Korvane2::MoveItem(source, {g.ClipTitle, g.ClipFileName, g.ClipFileExe}, to, &failure)) {
        case Korvane2::MoveOutcome::Moved:
            Korvane2::ShowItemMoved(source);
            refresh();
            return;
        case Korvane2::MoveOutcome::NotHere:
            Korvane2::ShowDragMismatch(Korvane2::DragSide::Source);
            return;
        case Korvane2::MoveOutcome::TargetChanged:
            Korvane2::ShowDragMismatch(Korvane2::DragSide::Target);
            return;
        case Korvane2::MoveOutcome::Failed:
            Korvane2::ReportMoveFailure(failure);
            return;
        case Korvane2::MoveOutcome::Refused:
            platform::ui().msgBox(Korvane2::FullMenuMessage(target.file),
                                  platform::mb::OKOnly | platform::mb::Exclamation);
            return;
        case Korvane2::MoveOutcome::StripChanged:
            return; // told, and the strip built again
        case Korvane2::MoveOutcome::NotMovable:
            break;
        }
    }
    const int targetCount = kv::recordCount(target.file);
    const int sourceCount = kv::recordCount(source.file);
    if (sameFile && insertion > source.record) {
        // The source stands before the target: it keeps its number.
        kv::setContextItem(target);
        Korvane2::PasteItem();
        if (kv::recordCount(target.file) == targetCount)
            return; // nothing pasted: the source stays where it is
        kv::setContextItem(source);
        Korvane2::DeleteItem(0);
    } else {
        // Deleted first: a source after the target, or in another file,
        // never shifts the target's number.
        kv::setContextItem(source);
        Korvane2::DeleteItem(0);
        if (source.record <= kv::ListedItemBase && kv::recordCount(source.file) == sourceCount)
            return; // not deleted: nothing is pasted, so nothing is doubled
        kv::setContextItem(target);
        Korvane2::PasteItem();
    }
    refresh();
}
