#pragma once
// A collection of built menus keyed by menu key ("Q1", "F2", ...). The
// toolbar removes one key or drops the whole collection; a dropped
// collection is created empty again at its next use.

#include <QHash>
#include <QString>
#include <optional>

namespace kvmenus {

template <class T> class MenuCache {
  public:
    /// The collection, created empty when it was dropped.
    QHash<QString, T> &use() {
        if (!m_items)
            m_items.emplace();
        return *m_items;
    }
    bool contains(const QString &key) const { return m_items && m_items->contains(key); }
    /// Removes one key; a key the collection does not hold changes nothing.
    void remove(const QString &key) { use().remove(key); }
    /// Drops the whole collection.
    void drop() { m_items.reset(); }
    bool isDropped() const { return !m_items.has_value(); }

  private:
    std::optional<QHash<QString, T>> m_items;
};

} // namespace kvmenus
