#pragma once
// Tick boxes of a tree's items: read, set, and the state a click at a point
// leaves. Items are addressed directly, never looked up by their text, so
// two items with the same text each keep their own tick box.

#include <QPoint>

class QTreeWidget;
class QTreeWidgetItem;

namespace mTreeView {

/// Whether the item's tick box is ticked; false for no item or an item
/// without a tick box.
bool IsTreeItemChecked(const QTreeWidgetItem *item);
/// Ticks or unticks the item's tick box. False when there is no item or
/// it has no tick box.
bool SetTreeItemChecked(QTreeWidgetItem *item, bool checked);
/// Whether `pos` (the tree's viewport pixels) lies on `item`'s tick box.
bool IsOnTickBox(QTreeWidget *tree, QTreeWidgetItem *item, const QPoint &pos);
/// The tick state of the item at `pos`, inverted when `pos` lies on its
/// tick box (the state a click there leaves); false when no item is there.
bool GetCheckAfterClick(QTreeWidget *tree, const QPoint &pos);

} // namespace mTreeView
