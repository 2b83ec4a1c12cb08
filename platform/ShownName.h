#pragma once
// How a report names a file whose name came from outside (a record on
// disk, a listing, a drop): in a bounded form, so that no name can make a
// message box too long to lay out, and with its control and formatting
// characters shown escaped, so that no name can break or reorder the
// lines of the report it stands in.

#include <QString>

namespace platform {

/// The longest name shown whole, in characters; a longer one keeps its
/// start and its end (where a path keeps its file name) around "…".
constexpr qsizetype ShownNameLength = 160;

/// `name` as a report shows it: at most ShownNameLength characters of it,
/// each control, formatting, line or paragraph separator character written
/// as "\xHH" (or "\uHHHH" above 0xFF).
QString shownName(const QString &name);

} // namespace platform
