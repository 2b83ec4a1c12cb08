#pragma once
// The main-menu file: the fixed items of the first toolbar button's menu.

#include "app/MenuRecord.h"

#include <QString>
#include <QVector>

namespace ShowForms {

inline const QString MainMenuFileName = QStringLiteral("mainmenu.dat");

/// The thirteen records of mainmenu.dat: record 1 for the button itself,
/// then the items in the commands' order.
QVector<kv::MenuRecord> MainMenuRecords();

/// Writes mainmenu.dat into `folder` anew: thirteen records, 7410 bytes.
/// The menu window numbers the items that are not separators from 1 and
/// runs command n for item n, so the order here is the commands' order.
/// Throws platform::KvError when the file cannot be written; an existing
/// file then stays as it was.
void WriteMainMenu(const QString &folder);

} // namespace ShowForms
