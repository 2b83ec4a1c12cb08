/*
 * Keeps each listing's newest bytes for the run. A successful safe write drops any copy held in
 * memory, and a failed one keeps the bytes in a table keyed by the cleaned path. Reads look in
 * that table before the file.
 */
#include "app/StoredListings.h"

#include <QDir>
#include <QHash>

namespace kv {
namespace {

namespace fs = platform::fs;

// The listings this run could not write, by their file's path.
QHash<QString, QByteArray> &inMemory() {
    static QHash<QString, QByteArray> listings;
    return listings;
}

// The path is cleaned so that spellings such as "Menus//X" and "Menus/./X" share one entry.
QString key(const QString &path) { return QDir::cleanPath(path); }

} // namespace

bool storeListing(const QString &path, const QByteArray &bytes) {
    if (fs::writeSafely(path, bytes)) {
        inMemory().remove(key(path));
        return true;
    }
    inMemory().insert(key(path), bytes);
    return false;
}

std::optional<QByteArray> storedListing(const QString &path, qint64 limit) {
    if (const auto it = inMemory().constFind(key(path)); it != inMemory().cend())
        return *it;
    return fs::readOwn(path, limit);
}

void listingOnDisk(const QString &path) { inMemory().remove(key(path)); }

} // namespace kv
