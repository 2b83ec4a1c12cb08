#pragma once
// Small text helpers that many windows share.

#include <QString>
#include <QStringList>

namespace Korvane2 {

/// The text before its first NUL, trimmed of blanks.
QString TrimAtNull(const QString &text);
/// Every "&" doubled, for captions where "&" marks an access key.
QString EscapeAmpersands(const QString &text);
/// Each "&&" made "&" (pairs do not overlap); line feeds removed.
QString UnescapeAmpersands(const QString &text);
/// The title proposed for a file or folder added to a menu.
QString TitleFromPath(const QString &path);
/// The key of the menu window's icon cache for a file.
QString GetIconKey(const QString &path);
/// The desktop's large icon size in pixels; 0 when it cannot be had.
int GetShellIconSize();

} // namespace Korvane2

namespace ShowForms {

/// Sorts list[low..high] in place, ignoring case in the user's locale order.
void SortText(QStringList &list, int low, int high);

} // namespace ShowForms
