/*
 * Reads and sets column 0's tick box, and works out what a click leaves by asking the tree's style
 * where it draws the item's tick box; items without the user-checkable flag count as unticked and
 * refuse changes.
 */
#include "dialogs/mTreeView.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

namespace mTreeView {

bool IsTreeItemChecked(const QTreeWidgetItem *item) {
    return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::Checked;
}

bool SetTreeItemChecked(QTreeWidgetItem *item, bool checked) {
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable))
        return false;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

bool IsOnTickBox(QTreeWidget *tree, QTreeWidgetItem *item, const QPoint &pos) {
    if (!tree || !item || !(item->flags() & Qt::ItemIsUserCheckable))
        return false;
    const QModelIndex index = tree->indexFromItem(item);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    // Column 0's cell rect, with the item's tick box and enabled state set, so the style places
    // the box where it would paint it.
    option.rect = tree->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.state |= QStyle::State_Enabled;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    return box.contains(pos);
}

bool GetCheckAfterClick(QTreeWidget *tree, const QPoint &pos) {
    QTreeWidgetItem *item = tree ? tree->itemAt(pos) : nullptr;
    if (!item)
        return false;
    const bool checked = IsTreeItemChecked(item);
    // Example: a ticked item clicked on its box gives false; clicked on its text, it stays true.
    return IsOnTickBox(tree, item, pos) ? !checked : checked;
}

} // namespace mTreeView
