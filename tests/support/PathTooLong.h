#pragma once
// The box that refuses to store a path its menu record would cut short,
// as the tests of every writer of an item expect it.

#include "platform/ShownName.h"

#include <QString>

namespace kvtest {

/// The box naming `path`, the item added (or, `changed`, edited) not.
inline QString pathTooLongBox(const QString &path, bool changed = false) {
    return QStringLiteral("The path \"%1\" is too long to be kept in a menu item. The item was not %2.")
        .arg(platform::shownName(path), changed ? QStringLiteral("changed") : QStringLiteral("added"));
}

} // namespace kvtest
