/*
 * Maps window names to the functions that open them. A non-empty function installs an entry and an
 * empty one removes it. openWindow runs a copy of the stored function and reports false when no
 * entry exists.
 */
#include "app/WindowEntries.h"

#include <QHash>

namespace kv {

namespace {
QHash<QString, std::function<void()>> &entries() {
    static QHash<QString, std::function<void()>> table;
    return table;
}
} // namespace

void setWindowEntry(const QString &window, std::function<void()> open) {
    if (open)
        entries().insert(window, std::move(open));
    else
        entries().remove(window);
}

bool hasWindowEntry(const QString &window) { return entries().contains(window); }

bool openWindow(const QString &window) {
    const auto it = entries().constFind(window);
    if (it == entries().constEnd())
        return false;
    // A copy: the entry may replace itself while the window loads.
    const std::function<void()> open = *it;
    open();
    return true;
}

void clearWindowEntries() { entries().clear(); }

} // namespace kv
