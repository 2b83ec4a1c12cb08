#pragma once
// Folder entries of a menu: a menu entry whose command is a folder spec
// (app/FolderSpec.h) is replaced, when its menu is built, by the list of
// the folder's files, written into the expanded menu file beside the menu
// file. A watched entry (option "U") is compared with the disk whenever
// its cached menu opens again.
//
// What is listed: the folder's plain files (regular, writable by their
// owner, not dot files) whose names match the pattern, ignoring case,
// together with the shortcuts named after the pattern and ".lnk"; each
// path once; names ending in ".DIR" left out, and files no entry holds
// exactly (a name that is not valid UTF-8 or ends in a blank, a path
// longer than its field) left out and counted. The watch check counts by
// exactly the same rules, so an unchanged folder never looks changed.

#include "app/MenuRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

namespace mFolder {

/// The extension of the program's shortcut files.
inline const QString ShortcutExt = QStringLiteral(".lnk");
/// Record numbers and counts of an expanded menu file are 16-bit.
constexpr int MaxExpandedRecords = 32767;

/// Writes the records of an expanded menu file whole (a safe rewrite; a
/// file that holds them already is left alone); false, leaving the file
/// as it was, on failure or past the 16-bit limit.
bool WriteExpandedFile(const QString &path, const QVector<kv::MenuRecord> &records);

/// The names (as found) that the listing of `folder` for `pattern`
/// takes, in ascending order ignoring case.
QStringList ListedNames(const QString &folder, const QString &pattern);

/// The number of files the listing of `folder` for `pattern` shows.
int32_t CountFolderFiles(const QString &folder, const QString &pattern);

/// The path up to and including its last '/', or "" when it has none.
QString FolderOfPath(const QString &path);

/// Lists one folder entry into the records of an expanded menu file held
/// in memory: first copies menu records `first` to `last` (titles made
/// "title NUL number"), then appends the entry's items. The entry is menu
/// record last + 1. Failures show a message and end the listing; the
/// records appended so far stay.
void ExpandFolderInto(QVector<kv::MenuRecord> &expanded, const QVector<kv::MenuRecord> &menu,
                      int16_t &itemCount, const QString &spec, int16_t first, int16_t last,
                      int16_t &itemStart, int16_t &itemEnd, int16_t &watch);

/// The same on the files: appends to the expanded menu file of
/// `menuPath`, which comes back holding that file's path. The file is
/// written whole or left as it was.
void ExpandFolder(QString &menuPath, int16_t &itemCount, const QString &spec, int16_t &first, int16_t &last,
                  int16_t &itemStart, int16_t &itemEnd, int16_t &watch);

/// Whether a watched entry changed since it was listed: `count` comes
/// back 0 when it did, unchanged when not. `menuPath` comes back holding
/// the expanded file's path. An `itemStart` of 0 tests every record from 2.
void FolderChanged(QString &menuPath, int16_t &count, const QString &spec, int16_t &itemStart,
                   int16_t &itemEnd);

} // namespace mFolder
