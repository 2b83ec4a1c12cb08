// Drags in the tree: a node moved onto another, and files or a web address
// dropped from other programs onto the selected entry.
#include "customize/frmCust.h"

#include "app/DropData.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "platform/FileAttributes.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"
#include "toolbar/frmToolbar.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

using platform::skipOnError;

namespace {

bool keyStarts(const QString &key, const QString &prefix) {
    return key.startsWith(prefix, Qt::CaseInsensitive);
}

// Clears a flag on every way out of a routine.
struct ResetOnExit {
    int16_t &flag;
    ~ResetOnExit() { flag = 0; }
};

} // namespace

const QString frmCust::NodeMimeType = QStringLiteral("application/x-korvane-customize-node");

QString frmCust::WebAddressOf(const QString &text) {
    // Only the first line, trimmed, and only a whole http or https address.
    const QString line = text.section(u'\n', 0, 0).section(u'\r', 0, 0).trimmed();
    if (!line.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
        !line.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return {};
    const QUrl url = QUrl::fromUserInput(line);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return {};
    return QString::fromLatin1(url.toEncoded());
}

void frmCust::TreeView1_DragDrop(Node *target, Node *dragged) {
    if (PickerShown == 1 || Timer1.Enabled())
        return;
    NodeDragActive = 0;
    if (!target || !dragged)
        return;
    if (isRoot(dragged) || target == dragged || dragged->Unreadable) {
        platform::ui().beep();
        return;
    }
    SelIndex = Tree.IndexOf(target);
    CurNode = dragged;
    if (keyStarts(dragged->Key, QStringLiteral("B"))) {
        MoveButtonNode(0);
    } else if (keyStarts(dragged->Key, QStringLiteral("M"))) {
        MoveItemNode(0);
    }
}

QStringList frmCust::droppedPathsUsed(const Node *sel, const QStringList &paths) const {
    if (paths.size() > 1 && !keyStarts(sel->Key, QStringLiteral("B")))
        return paths;
    return paths.mid(0, 1);
}

QString frmCust::dropTooLong(const Node *sel, const QStringList &paths, const QString &address) const {
    // Each path is an entry's icon spec and its command, refused as a menu
    // refuses it; the whole drop goes, before any entry changes.
    if (!paths.isEmpty())
        if (QString tooLong = kv::pathTooLongMessage(droppedPathsUsed(sel, paths)); !tooLong.isEmpty())
            return tooLong;
    if (!address.isEmpty() && !kv::fitsField(address, kv::ExeWidth))
        return Korvane2::LongAddressMessage;
    return {};
}

void frmCust::TreeView1_OLEDragDrop(const QStringList &paths, const QString &text,
                                    const QStringList &unreadable, const QString &linkTitle) {
    Node *sel = SelectedItem();
    if (!sel || isRoot(sel)) {
        Timer1.Tag = QStringLiteral("MSG");
        StartGuard();
        return;
    }
    if (sel->Unreadable) {
        platform::ui().beep();
        return;
    }
    kv::reportUnreadableNames(unreadable);
    const QString address = WebAddressOf(text);
    // A path or an address its record would cut short would start the
    // wrong thing: the drop is refused with the box a menu shows, and the
    // entry keeps what it had.
    if (const QString tooLong = dropTooLong(sel, paths, address); !tooLong.isEmpty()) {
        platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
        return;
    }
    if (!paths.isEmpty() && takesFiles(sel, paths.size())) {
        AddingFiles = 1; // a dropped file replaces a separator as well
        ResetOnExit addingDone{AddingFiles};
        if (keyStarts(sel->Key, QStringLiteral("B")) || paths.size() == 1) {
            SetFileFields(paths.first());
        } else {
            InsertAfter = 1;
            ResetOnExit insertDone{InsertAfter};
            // Folders first, then files, each group in text order.
            QStringList folders, files;
            for (const QString &path : paths)
                (platform::fileAttributes(path) == platform::attr::Directory ? folders : files) << path;
            if (folders.size() > 1)
                ShowForms::SortText(folders, 0, int(folders.size()) - 1);
            if (files.size() > 1)
                ShowForms::SortText(files, 0, int(files.size()) - 1);
            const QStringList sorted = folders + files;
            for (int i = 0; i < sorted.size(); ++i) {
                SetFileFields(sorted[i]);
                if (i + 1 == sorted.size())
                    break;
                Node *current = SelectedItem();
                if (current && current->Parent &&
                    current->Parent->Key.compare(QStringLiteral("QM2"), Qt::CaseInsensitive) == 0)
                    mnuPopupInsertButton_Click();
                else
                    mnuPopupInsertMenuItem_Click();
            }
        }
        Dirty = 1;
    }
    if (!address.isEmpty()) {
        txtCommand->setText(address);
        txtTitle->setText(linkTitle);
        txtFile->setText(QStringLiteral("http"));
        cmdOK_Click();
    }
}

bool frmCust::treeDragEvent(QEvent *event) {
    auto *drag = static_cast<QDropEvent *>(event);
    const QMimeData *data = drag->mimeData();
    if (!data) {
        drag->ignore();
        return true;
    }
    if (data->hasFormat(NodeMimeType))
        return treeNodeDragEvent(drag);
    // Another program's drag: files or a web address for the selected
    // entry. Neither the guard nor a picker's click holds it back: they
    // keep a click under way from dragging a node, and the toolkit sends no
    // more moves to a tree that refused a drag's entry, so a file dragged
    // in within the guard's second would be refused for its whole pass.
    // Its data is read as the toolbar reads it, once for the whole drag: a
    // file whose name is no text is left out, to be named.
    const kv::DropData dropped = kv::dragData().read(*data);
    if (event->type() == QEvent::Drop)
        kv::dragData().end();
    const bool takes = dropped.offersFiles || !WebAddressOf(dropped.text).isEmpty();
    Qt::DropAction action = takes ? kv::dropActionFor(dropped, drag->possibleActions()) : Qt::IgnoreAction;
    // A read can fail (a source slow to answer on a loaded machine): the
    // entry is judged by the formats and actions offered, each move and the
    // drop by the data, so a failed read refuses that position only.
    if (action == Qt::IgnoreAction && event->type() == QEvent::DragEnter && kv::mayCarryDrop(*data))
        action = kv::dropActionFor(kv::DropData{}, drag->possibleActions());
    if (action == Qt::IgnoreAction) {
        drag->ignore();
        return true;
    }
    drag->setDropAction(action);
    if (event->type() != QEvent::Drop) {
        // The drag's source window, which titles a dropped web address, is
        // the one active at its first hover, as on the toolbar.
        frmToolbar::NoteDragSource();
        drag->accept();
        return true;
    }
    // One that a box or a beep refuses is answered as refused.
    const bool taken = dropTaken(dropped.files, dropped.text);
    drag->setAccepted(taken);
    // A web address is titled as on every target, now, while the drag's
    // source is known: the zone timer forgets an ended drag's source.
    const QString linkTitle =
        taken && !WebAddressOf(dropped.text).isEmpty() ? frmToolbar::DroppedLinkTitle(dropped) : QString();
    QTimer::singleShot(0, this,
                       [this, paths = dropped.files, unreadable = dropped.unreadable, text = dropped.text,
                        linkTitle] { TreeView1_OLEDragDrop(paths, text, unreadable, linkTitle); });
    return true;
}

bool frmCust::treeNodeDragEvent(QDropEvent *drag) {
    // A node dragged inside the tree: nothing while the guard runs or a
    // picker's click is under way.
    if (PickerShown == 1 || Timer1.Enabled()) {
        drag->ignore();
        return true;
    }
    if (drag->type() != QEvent::Drop) {
        drag->acceptProposedAction();
        return true;
    }
    drag->setDropAction(Qt::MoveAction);
    drag->accept();
    const QString key = QString::fromUtf8(drag->mimeData()->data(NodeMimeType));
    const QString targetKey = [&] {
        Node *n = Tree.nodeFor(TreeView1->indexAt(drag->position().toPoint()));
        return n ? n->Key : QString();
    }();
    // The move runs from the event loop, once the drag has ended.
    QTimer::singleShot(0, this,
                       [this, key, targetKey] { TreeView1_DragDrop(Tree.Find(targetKey), Tree.Find(key)); });
    return true;
}
