#pragma once
// The Customize tree as a model: nodes with a key, a text, a tag and an
// image key, addressed three ways as the window's commands need them:
//  - by key, ignoring case ("QM", "QM2", "B7", "M12"); a key-less node is
//    a placeholder that only stands for items not yet loaded;
//  - by index, 1-based in the order the nodes were added among the nodes
//    still in the tree: removing a node shifts the later indexes down, and
//    a re-created node (moved, pasted, restored) takes the last index;
//  - by position among its siblings.
// The window shows it through a view; the tests drive it without pixels.

#include <QAbstractItemModel>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kvcust {

class CustTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    struct Node {
        QString Key, Text, Tag, Image;
        // The menu file behind this button could not be read: the node only
        // stands for the file, which every save leaves as it is.
        bool Unreadable = false;
        Node *Parent = nullptr;
        std::vector<std::unique_ptr<Node>> Children;
        int row() const;
    };
    /// Where a new node goes, relative to an existing one: as its last or
    /// first child, or as its next or previous sibling.
    enum class Relation { Last, First, Next, Previous };

    explicit CustTreeModel(QObject *parent = nullptr);
    ~CustTreeModel() override;

    /// Adds a node; `relative` null adds a top-level node at the end. An
    /// existing key is refused (nullptr), as the keyed collection would.
    Node *Add(Node *relative, Relation relation, const QString &key, const QString &text,
              const QString &image = {});
    /// Removes the node with everything under it.
    void Remove(Node *node);
    void Clear();

    Node *Find(const QString &key) const;
    int Count() const { return int(m_order.size()); }
    /// 1-based index in adding order; 0 for a node not in the tree.
    int IndexOf(const Node *node) const;
    /// The node of an index, or nullptr outside 1..Count().
    Node *At(int index) const;

    static Node *FirstSibling(Node *node);
    static Node *LastSibling(Node *node);
    static Node *NextSibling(Node *node);
    static Node *PreviousSibling(Node *node);
    static Node *FirstChild(Node *node);
    const std::vector<std::unique_ptr<Node>> &Roots() const { return m_roots; }

    void SetText(Node *node, const QString &text);
    void SetImage(Node *node, const QString &image);

    /// The pictures nodes name by their image key (not owned).
    void setImages(const QHash<QString, QPixmap> *images) { m_images = images; }

    /// Asked when the user finished editing a node's text in place: true
    /// takes the new text, false keeps the old one.
    std::function<bool(Node *, const QString &)> afterLabelEdit;

    /// Dragging a node carries its key under this type; `canDrag` may
    /// refuse a drag before it starts.
    QString DragMimeType;
    std::function<bool()> canDrag;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }

    QModelIndex indexFor(const Node *node) const;
    Node *nodeFor(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

  private:
    std::vector<std::unique_ptr<Node>> &siblingsOf(Node *parent);
    void forget(Node *node);
    std::vector<std::unique_ptr<Node>> m_roots;
    std::vector<Node *> m_order;
    QHash<QString, Node *> m_keys; // lower-case key
    const QHash<QString, QPixmap> *m_images = nullptr;
};

} // namespace kvcust
