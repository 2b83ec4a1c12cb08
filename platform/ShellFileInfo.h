#pragma once
// What the desktop shell tells about a file: for now its display name.

#include <QString>

namespace platform {

/// The name the desktop shows for `path`: the localized Name= of a
/// desktop entry (".desktop"), otherwise the file's own name ("/" for the
/// root). Empty when nothing exists at `path`.
QString shellDisplayName(const QString &path);

} // namespace platform
