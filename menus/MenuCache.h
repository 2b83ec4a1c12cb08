#pragma once
// The built menus. Every menu built once stays under its menu key ("Q1",
// "F2", ...; keys ignore case) until the toolbar drops it: its description,
// its pages, its items and its expanded folder entries. One store keeps the
// four under one key, so they are added and dropped together; the window's
// current-menu references share the stored objects, so what the window
// changes through them (the page a menu was left on) stays with the menu.
//
// The four caches keep their names as views on the store (MenuInfoCache,
// MenuPageCache, MenuItemCache, MenuFolderCache): removing a key or
// dropping a view empties that part; a key whose description is gone is
// built again at its next opening.

#include "app/MenuRecord.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>
#include <map>
#include <memory>

namespace kvmenus {

/// One built menu's description.
struct clsMenuInfo {
    int Labels = 0; // items
    int Slides = 0; // pages after the first
    QString Key;
    QString File;
    double Height = 0, Width = 0; // the window's, twips
    double MenuHeight = 0;        // the height available for items on a page
    int CurMenu = 0;              // the page to open on
    QStringList CharArray;        // first letter and page of each item; element 0 empty
};

/// One page: its items and, once rendered, the picture of its icon column
/// (only what the window's painting copies, not the whole page).
struct clsMenu {
    int FirstLabel = 0;
    int LastLabel = 0;
    int Init = 0; // 1: rendered, icons drawn
    QImage MenuPicture;
};

/// One item as the window shows it.
struct clsLabel {
    QString Title; // the caption, ampersands doubled
    QString Tag;   // the item's tag: flag, command, NUL, icon spec, NUL, record number
    double Top = 0;
};

/// One expanded folder entry of a menu.
struct clsFolder {
    QString FolderName; // the entry's command, options included
    QString FileName;   // the menu file it belongs to
    int RecStart = 0, RecEnd = 0, RecTotal = 0;
    int16_t UpdateFolder = 0; // -1: compared with the disk at every opening
    int Record = 0;           // the entry's record in the menu file
    kv::MenuRecord Entry{};   // that record as the build read it: the entry that listed the items
};

using PageList = std::map<int, std::shared_ptr<clsMenu>>; // by page number from 0
using ItemList = QVector<clsLabel>;                       // element 0 is item 1
using FolderList = QVector<clsFolder>;

struct MenuCacheEntry {
    std::shared_ptr<clsMenuInfo> info;
    std::shared_ptr<PageList> pages;
    std::shared_ptr<ItemList> items;
    std::shared_ptr<FolderList> folders;
    bool complete() const { return info && pages && items && folders; }
};

enum class CachePart { Info, Pages, Items, Folders };

class MenuCacheStore {
  public:
    static QString fold(const QString &key) { return key.toLower(); }

    /// The entry of a key, or null.
    MenuCacheEntry *find(const QString &key) {
        auto it = m_entries.find(fold(key));
        return it == m_entries.end() ? nullptr : &it.value();
    }
    /// Adds the four parts of a built menu under its key.
    void add(const QString &key, MenuCacheEntry entry) {
        for (bool &d : m_dropped)
            d = false;
        m_entries.insert(fold(key), std::move(entry));
    }
    bool has(CachePart part, const QString &key) const {
        auto it = m_entries.constFind(fold(key));
        return it != m_entries.cend() && slotSet(it.value(), part);
    }
    void clearPart(CachePart part, const QString &key) {
        ++m_removals;
        m_dropped[size_t(part)] = false;
        auto it = m_entries.find(fold(key));
        if (it == m_entries.end())
            return;
        resetSlot(it.value(), part);
        if (!it->info && !it->pages && !it->items && !it->folders)
            m_entries.erase(it);
    }
    void dropPart(CachePart part) {
        ++m_removals;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            resetSlot(it.value(), part);
            if (!it->info && !it->pages && !it->items && !it->folders)
                it = m_entries.erase(it);
            else
                ++it;
        }
        m_dropped[size_t(part)] = true;
    }
    bool isDropped(CachePart part) const { return m_dropped[size_t(part)]; }
    /// Any value under a key fills the part (tests use it for placeholders).
    void fillPart(CachePart part, const QString &key) {
        m_dropped[size_t(part)] = false;
        MenuCacheEntry &e = m_entries[fold(key)];
        switch (part) {
        case CachePart::Info:
            e.info = std::make_shared<clsMenuInfo>();
            break;
        case CachePart::Pages:
            e.pages = std::make_shared<PageList>();
            break;
        case CachePart::Items:
            e.items = std::make_shared<ItemList>();
            break;
        case CachePart::Folders:
            e.folders = std::make_shared<FolderList>();
            break;
        }
    }
    int size() const { return int(m_entries.size()); }
    /// How many times a key or a whole part was dropped so far: a build
    /// sees whether its menu may have been dropped while it ran.
    int removals() const { return m_removals; }
    void clear() {
        ++m_removals;
        m_entries.clear();
        for (bool &d : m_dropped)
            d = true;
    }

  private:
    static bool slotSet(const MenuCacheEntry &e, CachePart part) {
        switch (part) {
        case CachePart::Info:
            return bool(e.info);
        case CachePart::Pages:
            return bool(e.pages);
        case CachePart::Items:
            return bool(e.items);
        case CachePart::Folders:
            return bool(e.folders);
        }
        return false;
    }
    static void resetSlot(MenuCacheEntry &e, CachePart part) {
        switch (part) {
        case CachePart::Info:
            e.info.reset();
            break;
        case CachePart::Pages:
            e.pages.reset();
            break;
        case CachePart::Items:
            e.items.reset();
            break;
        case CachePart::Folders:
            e.folders.reset();
            break;
        }
    }

    QHash<QString, MenuCacheEntry> m_entries;
    std::array<bool, 4> m_dropped{true, true, true, true};
    int m_removals = 0;
};

/// One of the four caches, seen by its own name.
class MenuCacheView {
  public:
    MenuCacheView(MenuCacheStore &store, CachePart part) : m_store(store), m_part(part) {}

    struct Filler {
        MenuCacheStore &store;
        CachePart part;
        template <class V> void insert(const QString &key, const V &) { store.fillPart(part, key); }
    };
    /// The cache, created empty when it was dropped.
    Filler use() { return Filler{m_store, m_part}; }
    bool contains(const QString &key) const { return m_store.has(m_part, key); }
    /// Removes one key; a key the cache does not hold changes nothing.
    void remove(const QString &key) { m_store.clearPart(m_part, key); }
    /// Drops the whole cache.
    void drop() { m_store.dropPart(m_part); }
    bool isDropped() const { return m_store.isDropped(m_part); }

  private:
    MenuCacheStore &m_store;
    CachePart m_part;
};

} // namespace kvmenus
