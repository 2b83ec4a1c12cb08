#pragma once
// The launcher: every item's command starts here. The command's text alone
// says what it names: a built-in module keyword, a special-folder item, an
// Internet shortcut, a web address, a shell link, or a file or program.
// Trouble is reported in message boxes; nothing is returned.

#include <QString>

namespace Korvane2 {

/// Starts a command (a menu record's FileExe, a fixed command line or a
/// path).
void RunItem(const QString &command);

/// Starts a command with a dropped file as its one argument.
void RunItemWithFile(const QString &command, const QString &droppedFile);

/// The web address in an Internet shortcut: from the first line holding
/// "url=" and "http://" (or "https://"), that line from the address on;
/// otherwise, or when the file cannot be read, the path itself.
QString ReadUrlFromShortcut(const QString &path);

/// For a command that begins with "/", its text up to and including its
/// last "/" (arguments included); "" for any other command.
QString GetWorkingFolder(const QString &path);

/// Opens the desktop's Find Computer search (the network location).
void OpenFindComputer();

} // namespace Korvane2
