// The Menu Buttons page: every menu file's button as a node with a tick box
// (ticked: shown; unticked: hidden), renamed in place and reordered with Up,
// Down or a drag. Nothing reaches the disk until Apply.
#include "dialogs/frmProperties.h"

#include "app/AppPaths.h"
#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/MenuRecord.h"
#include "dialogs/MenuButtonsApply.h"
#include "dialogs/mTreeView.h"
#include "platform/FileSeam.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"
#include "toolbar/frmToolbar.h"

#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

namespace fs = platform::fs;
namespace mb = kvdialogs::menubuttons;
using kvdialogs::role::Exe;
using kvdialogs::role::Image;
using kvdialogs::role::Key;
using kvdialogs::role::Name;
using kvdialogs::role::Path;
using kvdialogs::role::Title;
using platform::skipOnError;

// ---- the list widget -------------------------------------------------------

namespace kvdialogs {

ButtonTree::ButtonTree(frmProperties *owner, QWidget *parent) : QTreeWidget(parent), m_owner(owner) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
}

void ButtonTree::mousePressEvent(QMouseEvent *event) {
    m_owner->TreeView1_MouseDown(itemAt(event->position().toPoint()));
    QTreeWidget::mousePressEvent(event);
}

void ButtonTree::mouseDoubleClickEvent(QMouseEvent *event) {
    // The list's own handling toggles a tick box under the pointer; the
    // dialog's handler toggles it from anywhere else on the node.
    QTreeWidget::mouseDoubleClickEvent(event);
    m_owner->TreeView1_DblClick(event->position().toPoint());
}

void ButtonTree::dropEvent(QDropEvent *event) {
    m_owner->TreeView1_DragDrop(itemAt(event->position().toPoint()));
    // The move is done; the drag must not remove anything on its own.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

} // namespace kvdialogs

// ---- switching pages ----------------------------------------------------------

void frmProperties::TabStrip1_Click() {
    const QString key = TabStrip1->tabData(TabStrip1->currentIndex()).toString();
    if (key == QStringLiteral("buttons")) {
        MenuButtonsPage = true;
        cmdUp->setEnabled(true);
        cmdDown->setEnabled(true);
        Frame1->hide();
        Picture1->hide();
        TreeView1->show();
        if (!TreeFilled) {
            drawImages();
            FillMenuButtonTree();
            TreeFilled = true;
        }
        TreeView1->setFocus();
    } else if (key == QStringLiteral("item")) {
        MenuButtonsPage = false;
        cmdUp->setEnabled(false);
        cmdDown->setEnabled(false);
        Frame1->show();
        Picture1->show();
        TreeView1->hide();
        txtTitle->setFocus();
    }
}

// ---- images ----------------------------------------------------------------------

void frmProperties::drawImages() {
    const QPalette pal = QApplication::palette();
    const auto image = [](const std::function<void(QPainter &)> &draw) {
        QPixmap pix(16, 16);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        draw(p);
        return QIcon(pix);
    };
    ImageList1.insert(QStringLiteral("button"), image([&](QPainter &p) {
                          p.fillRect(0, 0, 16, 16, pal.color(QPalette::Button));
                          p.setPen(Qt::black);
                          p.drawRect(0, 0, 15, 15);
                          p.setPen(pal.color(QPalette::Light));
                          p.drawLine(1, 1, 14, 1);
                          p.drawLine(1, 1, 1, 14);
                          p.setPen(pal.color(QPalette::Dark));
                          p.drawLine(14, 1, 14, 14);
                          p.drawLine(1, 14, 14, 14);
                      }));
    ImageList1.insert(QStringLiteral("unknown"), image([](QPainter &p) {
                          p.setPen(Qt::black);
                          p.drawRect(2, 4, 12, 8);
                      }));
    ImageList1.insert(QStringLiteral("sep"), image([](QPainter &p) { p.fillRect(1, 7, 15, 3, Qt::black); }));
}

void frmProperties::SetNodeIcon(const QString &iconSpec, QTreeWidgetItem *node) {
    QString text = iconSpec.trimmed();
    if (kv::parseSpecialItem(text).hasItem) {
        int index = 0;
        const auto &lookup = kvtoolbar::iconSource().specialFolderIndex;
        if (lookup && !skipOnError([&] { index = lookup(text); }))
            index = 0;
        text = QString::number(index);
    } else {
        text = text.toLower();
    }
    if (text.isEmpty())
        return; // keeps "unknown"
    if (text.startsWith(QStringLiteral("\\icons\\"))) {
        text = kv::programFolderPath(text);
    } else if (text == QStringLiteral("http")) {
        text = kv::G().WebIconFile;
    }
    const auto give = [&](const QString &key) {
        node->setData(0, Image, key);
        node->setIcon(0, ImageList1.value(key));
    };
    if (text == QStringLiteral("menulineseparator"))
        return give(QStringLiteral("sep"));
    if (text == QStringLiteral("button") || text == QStringLiteral("unknown"))
        return give(text);
    // Each icon is drawn once per opening, then shared by every node showing it.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const bool isIndex = digits.match(text).hasMatch();
    const QString key =
        isIndex ? QStringLiteral("i") + QString::number(text.toInt()) : QStringLiteral("f") + text;
    if (ImageList1.contains(key))
        return give(key);
    const kvtoolbar::IconSource &source = kvtoolbar::iconSource();
    QImage icon;
    skipOnError([&] {
        if (isIndex && source.forIndex)
            icon = source.forIndex(text.toInt(), 16);
        else if (!isIndex && source.forPath)
            icon = source.forPath(text, 16);
    });
    if (!icon.isNull()) {
        ImageList1.insert(key, QIcon(QPixmap::fromImage(icon)));
        return give(key);
    }
    if (!ImageList1.contains(QStringLiteral("qmark"))) {
        QImage fallback;
        skipOnError([&] {
            if (source.forPath)
                fallback = source.forPath(fs::resolve(kv::G().IconsDir, QStringLiteral("W95MBX02.ICO")), 16);
        });
        ImageList1.insert(QStringLiteral("qmark"), QIcon(QPixmap::fromImage(fallback)));
    }
    give(QStringLiteral("qmark"));
}

// ---- filling ----------------------------------------------------------------------

QTreeWidgetItem *frmProperties::addNode(const QString &text, int index) {
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable |
                   Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren);
    node->setData(0, Key, QStringLiteral("B") + QString::number(++ButtonKeyCount));
    TreeView1->insertTopLevelItem(index, node);
    return node;
}

void frmProperties::FillMenuButtonTree() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TreeView1->clear();
    ButtonKeyCount = 0;
    const QString &menus = kv::G().MenusDir;
    QVector<QPair<QTreeWidgetItem *, QString>> specs;
    for (const QString &name : kv::menuFiles(menus, kv::MnuExt)) {
        const QString path = fs::join(menus, name);
        const kv::MenuRecord record = kv::readRecord(path, 1).value_or(kv::MenuRecord{});
        QTreeWidgetItem *node = addNode(record.FileTitle, TreeView1->topLevelItemCount());
        node->setData(0, Path, path);
        node->setData(0, Title, record.FileTitle);
        node->setData(0, Name, record.FileName);
        node->setData(0, Exe, record.FileExe);
        node->setData(0, Image, QStringLiteral("unknown"));
        node->setIcon(0, ImageList1.value(QStringLiteral("unknown")));
        mTreeView::SetTreeItemChecked(node, record.FileExe.trimmed().toLower() != QStringLiteral("/h"));
        specs.append({node, record.FileName});
    }
    for (const auto &[node, spec] : specs)
        SetNodeIcon(spec, node);
    CurrentNode = nullptr;
    LastPressed = nullptr;
    QApplication::restoreOverrideCursor();
}

void frmProperties::CheckNodes() { MenuButtonsApplied = false; }

// ---- editing the list -------------------------------------------------------------

void frmProperties::moveNode(QTreeWidgetItem *node, int newIndex) {
    // The node is made again under the next key, keeping text, image, tick
    // and file; it becomes the selected node.
    const int from = TreeView1->indexOfTopLevelItem(node);
    QTreeWidgetItem *taken = TreeView1->takeTopLevelItem(from);
    taken->setData(0, Key, QStringLiteral("B") + QString::number(++ButtonKeyCount));
    TreeView1->insertTopLevelItem(newIndex, taken);
    TreeView1->setCurrentItem(taken);
    LastPressed = taken;
    CurrentNode = nullptr;
}

void frmProperties::cmdUp_Click() {
    QTreeWidgetItem *node = TreeView1->currentItem();
    const int index = node ? TreeView1->indexOfTopLevelItem(node) : -1;
    if (index <= 0) {
        platform::ui().beep();
        return;
    }
    CheckNodes();
    moveNode(node, index - 1);
}

void frmProperties::cmdDown_Click() {
    QTreeWidgetItem *node = TreeView1->currentItem();
    const int index = node ? TreeView1->indexOfTopLevelItem(node) : -1;
    if (index < 0 || index >= TreeView1->topLevelItemCount() - 1) {
        platform::ui().beep();
        return;
    }
    CheckNodes();
    moveNode(node, index + 1);
}

void frmProperties::TreeView1_MouseDown(QTreeWidgetItem *node) {
    if (!node) {
        CurrentNode = nullptr;
        LastPressed = nullptr;
        return;
    }
    // A second press on the node pressed last edits its text in place; the
    // first press on a node only selects it.
    TreeView1->setEditTriggers(node == LastPressed ? QAbstractItemView::SelectedClicked
                                                   : QAbstractItemView::NoEditTriggers);
    LastPressed = node;
    TreeView1->setCurrentItem(node);
    CurrentNode = node;
    MenuButtonsApplied = false;
}

void frmProperties::TreeView1_DblClick(const QPoint &pos) {
    QTreeWidgetItem *node = TreeView1->itemAt(pos);
    if (!node || node != CurrentNode)
        return;
    // On the tick box itself the list's own click handling has set it.
    if (!mTreeView::IsOnTickBox(TreeView1, node, pos))
        mTreeView::SetTreeItemChecked(node, !mTreeView::IsTreeItemChecked(node));
    MenuButtonsApplied = false;
}

void frmProperties::TreeView1_DragDrop(QTreeWidgetItem *target) {
    QTreeWidgetItem *dragged = CurrentNode;
    // Nodes are told apart by identity, so same-titled buttons reorder too.
    if (target && dragged && target != dragged) {
        CheckNodes();
        int to = TreeView1->indexOfTopLevelItem(target);
        if (TreeView1->indexOfTopLevelItem(dragged) < to)
            --to; // the dragged node leaves its place first
        moveNode(dragged, to);
    }
}

// ---- Apply ----------------------------------------------------------------------------

bool frmProperties::ApplyMenuButtons() {
    // The rebuild below ends by giving the toolbar the focus; after Apply
    // the keys typed next belong to this dialog.
    const platform::FocusKeeper keepFocus(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CheckNodes();
    QVector<mb::ButtonEntry> entries;
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *node = TreeView1->topLevelItem(i);
        mb::ButtonEntry e;
        e.path = node->data(0, Path).toString();
        e.asRead = {node->data(0, Title).toString(), node->data(0, Name).toString(),
                    node->data(0, Exe).toString()};
        e.title = node->text(0);
        e.hidden = !mTreeView::IsTreeItemChecked(node);
        entries.append(e);
    }
    const mb::ApplyResult result = mb::apply(kv::G().MenusDir, entries);
    QApplication::restoreOverrideCursor();
    if (result.outcome == mb::Outcome::Stale) {
        boxOverDialog(mb::StaleMessage, platform::mb::Information);
        return false;
    }
    if (result.outcome == mb::Outcome::Written) {
        QStringList oldPaths;
        for (const mb::ButtonEntry &e : entries)
            oldPaths << e.path;
        followRenamedItem(oldPaths, result.newPaths);
        // The nodes now name the new files with what they hold.
        for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *node = TreeView1->topLevelItem(i);
            const QString path = result.newPaths.value(i);
            const kv::MenuRecord record = kv::readRecord(path, 1).value_or(kv::MenuRecord{});
            node->setData(0, Path, path);
            node->setData(0, Title, record.FileTitle);
            node->setData(0, Name, record.FileName);
            node->setData(0, Exe, record.FileExe);
        }
    }
    // The toolbar shows what the files hold, after a failure too.
    skipOnError([] { Korvane2::editHost().InitNewButtons(); });
    if (result.outcome == mb::Outcome::Failed) {
        // The old files stand as the list read them: the list keeps the
        // user's order, titles and ticks for another Apply.
        reportWriteFailure(result.error);
        return false;
    }
    followMenuKey();
    return true;
}

void frmProperties::followRenamedItem(const QStringList &oldPaths, const QStringList &newPaths) {
    // Each file is looked up by the name it had before the renumbering
    // only, never by a name another file has just taken.
    const int renamed = int(oldPaths.indexOf(ItemFile));
    if (renamed >= 0 && renamed < newPaths.size())
        ItemFile = newPaths[renamed];
}

void frmProperties::followMenuKey() {
    // A menu key names the toolbar's button by its number among the
    // buttons it shows, which the rebuild after a renumbering changes.
    if (!ItemKey.startsWith(u'F') || !platform::isLoaded<frmToolbar>())
        return;
    const frmToolbar &toolbar = platform::form<frmToolbar>();
    for (int n = 2; n <= toolbar.MenuButtonCount && n < toolbar.lblButton.size(); ++n) {
        if (toolbar.lblButton[n].Tag == ItemFile) {
            ItemKey = QStringLiteral("F") + QString::number(n);
            return;
        }
    }
}
