/*
 * Keeps the nodes as a tree of owned children under a list of roots, alongside two indexes:
 * m_order, every node in the order it was added, and m_keys, the nodes by lower-cased key. Add and
 * Remove wrap each change to the tree in the row notifications a view needs, and update both
 * indexes between the begin and end calls. Clear drops all three at once. The Qt overrides reach a
 * node through an index's internal pointer, and indexFor rebuilds an index from a node by its row.
 * In-place edits go through setData, which asks afterLabelEdit before SetText.
 */
#include "customize/CustTreeModel.h"

#include <QMimeData>
#include <algorithm>

namespace kvcust {

int CustTreeModel::Node::row() const {
    // Top-level rows are found by the model, which owns the roots.
    if (!Parent)
        return -1;
    const auto &siblings = Parent->Children;
    // The row is found by comparing addresses along the parent's children, so the cost grows with
    // the number of siblings.
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return int(i);
    return -1;
}

CustTreeModel::CustTreeModel(QObject *parent) : QAbstractItemModel(parent) {}
CustTreeModel::~CustTreeModel() = default;

std::vector<std::unique_ptr<CustTreeModel::Node>> &CustTreeModel::siblingsOf(Node *parent) {
    return parent ? parent->Children : m_roots;
}

CustTreeModel::Node *CustTreeModel::Add(Node *relative, Relation relation, const QString &key,
                                        const QString &text, const QString &image) {
    // Keys are compared lower-cased, so "qm" blocks "QM". An empty key is never refused, so any
    // number of placeholders may exist.
    if (!key.isEmpty() && m_keys.contains(key.toLower()))
        return nullptr;
    Node *parent = nullptr;
    int row = 0;
    if (!relative) {
        row = int(m_roots.size());
    } else if (relation == Relation::Last || relation == Relation::First) {
        parent = relative;
        row = relation == Relation::Last ? int(relative->Children.size()) : 0;
    } else {
        parent = relative->Parent;
        int at = parent ? relative->row()
                        : int(std::find_if(m_roots.begin(), m_roots.end(),
                                           [&](const auto &n) { return n.get() == relative; }) -
                              m_roots.begin());
        // Next lands after the relative and Previous takes its row, pushing it down: a relative at
        // row 2 gives row 3 for Next and row 2 for Previous.
        row = relation == Relation::Next ? at + 1 : at;
    }
    auto node = std::make_unique<Node>();
    node->Key = key;
    node->Text = text;
    node->Image = image;
    node->Parent = parent;
    Node *added = node.get();
    // The parent's index and the row must be given before the vector changes. endInsertRows waits
    // until m_order and m_keys also hold the node, so anything reacting to the insert can already
    // find it by key or index.
    beginInsertRows(parent ? indexFor(parent) : QModelIndex(), row, row);
    auto &siblings = siblingsOf(parent);
    siblings.insert(siblings.begin() + row, std::move(node));
    // The node is appended here whatever its place in the tree, so a node added as First child
    // still takes index Count().
    m_order.push_back(added);
    if (!key.isEmpty())
        m_keys.insert(key.toLower(), added);
    endInsertRows();
    return added;
}

// Drops the node and all its descendants from both indexes, leaving the ownership in the tree
// untouched. Each erase scans m_order.
void CustTreeModel::forget(Node *node) {
    for (auto &child : node->Children)
        forget(child.get());
    m_order.erase(std::remove(m_order.begin(), m_order.end(), node), m_order.end());
    if (!node->Key.isEmpty())
        m_keys.remove(node->Key.toLower());
}

void CustTreeModel::Remove(Node *node) {
    if (!node)
        return;
    // The index has to be taken before beginRemoveRows and before anything is erased.
    const QModelIndex at = indexFor(node);
    beginRemoveRows(at.parent(), at.row(), at.row());
    // forget runs before the erase, because erasing the owning pointer destroys the node and its
    // subtree, whose keys forget still has to read.
    forget(node);
    auto &siblings = siblingsOf(node->Parent);
    siblings.erase(siblings.begin() + at.row());
    endRemoveRows();
}

void CustTreeModel::Clear() {
    beginResetModel();
    // Clearing the roots destroys every node, so the two raw-pointer indexes must be emptied in
    // the same reset.
    m_roots.clear();
    m_order.clear();
    m_keys.clear();
    endResetModel();
}

CustTreeModel::Node *CustTreeModel::Find(const QString &key) const {
    return key.isEmpty() ? nullptr : m_keys.value(key.toLower(), nullptr);
}

int CustTreeModel::IndexOf(const Node *node) const {
    const auto it = std::find(m_order.begin(), m_order.end(), node);
    // For example, after adding A, B and C and then removing B, C's index drops from 3 to 2. A
    // null or removed node gives 0.
    return it == m_order.end() ? 0 : int(it - m_order.begin()) + 1;
}

CustTreeModel::Node *CustTreeModel::At(int index) const {
    // Index 1 maps to m_order[0]; both 0 and Count()+1 give nullptr.
    return index >= 1 && index <= Count() ? m_order[size_t(index - 1)] : nullptr;
}

// These helpers only look inside Parent->Children, so a top-level node gets nullptr. front() and
// back() always have an element, because the parent's list holds at least the node itself.
CustTreeModel::Node *CustTreeModel::FirstSibling(Node *node) {
    return node && node->Parent ? node->Parent->Children.front().get() : nullptr;
}
CustTreeModel::Node *CustTreeModel::LastSibling(Node *node) {
    return node && node->Parent ? node->Parent->Children.back().get() : nullptr;
}
CustTreeModel::Node *CustTreeModel::NextSibling(Node *node) {
    if (!node || !node->Parent)
        return nullptr;
    const int row = node->row();
    // The last child yields nullptr.
    return row + 1 < int(node->Parent->Children.size()) ? node->Parent->Children[size_t(row + 1)].get()
                                                        : nullptr;
}
CustTreeModel::Node *CustTreeModel::PreviousSibling(Node *node) {
    if (!node || !node->Parent)
        return nullptr;
    const int row = node->row();
    return row > 0 ? node->Parent->Children[size_t(row - 1)].get() : nullptr;
}
CustTreeModel::Node *CustTreeModel::FirstChild(Node *node) {
    return node && !node->Children.empty() ? node->Children.front().get() : nullptr;
}

// This sets the text directly without asking afterLabelEdit. dataChanged makes views repaint the
// node.
void CustTreeModel::SetText(Node *node, const QString &text) {
    if (!node)
        return;
    node->Text = text;
    const QModelIndex at = indexFor(node);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

void CustTreeModel::SetImage(Node *node, const QString &image) {
    if (!node)
        return;
    node->Image = image;
    const QModelIndex at = indexFor(node);
    emit dataChanged(at, at, {Qt::DecorationRole});
}

QModelIndex CustTreeModel::indexFor(const Node *node) const {
    if (!node)
        return {};
    int row = 0;
    // A child takes its row from the parent's list. A root is looked up in m_roots, and one no
    // longer there gives an invalid index.
    if (node->Parent) {
        row = node->row();
    } else {
        const auto it =
            std::find_if(m_roots.begin(), m_roots.end(), [&](const auto &n) { return n.get() == node; });
        if (it == m_roots.end())
            return {};
        row = int(it - m_roots.begin());
    }
    // createIndex stores a non-const pointer; nodeFor casts it back.
    return createIndex(row, 0, const_cast<Node *>(node));
}

CustTreeModel::Node *CustTreeModel::nodeFor(const QModelIndex &index) const {
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex CustTreeModel::index(int row, int column, const QModelIndex &parent) const {
    if (column != 0 || row < 0)
        return {};
    // A valid parent's internal pointer is taken as its node without further checks.
    const auto &siblings = parent.isValid() ? nodeFor(parent)->Children : m_roots;
    if (row >= int(siblings.size()))
        return {};
    return createIndex(row, 0, siblings[size_t(row)].get());
}

QModelIndex CustTreeModel::parent(const QModelIndex &child) const {
    const Node *node = nodeFor(child);
    // A root's null Parent gives an invalid index, which Qt reads as the top level.
    return node ? indexFor(node->Parent) : QModelIndex();
}

int CustTreeModel::rowCount(const QModelIndex &parent) const {
    // Only column 0 has children, as Qt expects of tree models.
    if (parent.column() > 0)
        return 0;
    return parent.isValid() ? int(nodeFor(parent)->Children.size()) : int(m_roots.size());
}

int CustTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant CustTreeModel::data(const QModelIndex &index, int role) const {
    const Node *node = nodeFor(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->Text;
    case Qt::DecorationRole:
        // With no picture table set, or an image key it lacks, the node shows no icon.
        if (m_images) {
            const auto it = m_images->constFind(node->Image);
            if (it != m_images->constEnd())
                return *it;
        }
        return {};
    default:
        return {};
    }
}

bool CustTreeModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    Node *node = nodeFor(index);
    if (!node || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // When no callback is set, any text is taken. When the callback refuses, false is returned and
    // the old text stays.
    if (afterLabelEdit && !afterLabelEdit(node, text))
        return false;
    SetText(node, text);
    return true;
}

Qt::ItemFlags CustTreeModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid item can be dragged and dropped on. The existing comment explains why only
    // non-root items are editable.
    const Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // The top-level nodes ("Menu Buttons", "Single Buttons") keep their
    // names: no click, key or command opens a text box on them.
    const Node *node = nodeFor(index);
    return node && node->Parent ? flags | Qt::ItemIsEditable : flags;
}

QStringList CustTreeModel::mimeTypes() const { return {DragMimeType}; }

QMimeData *CustTreeModel::mimeData(const QModelIndexList &indexes) const {
    // An empty DragMimeType turns dragging off entirely.
    if (indexes.isEmpty() || DragMimeType.isEmpty() || (canDrag && !canDrag()))
        return nullptr;
    // Only the first selected node is carried. A key-less placeholder cannot be dragged, because
    // the UTF-8 key is the whole payload.
    const Node *node = nodeFor(indexes.first());
    if (!node || node->Key.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(DragMimeType, node->Key.toUtf8());
    return data;
}

} // namespace kvcust
