#pragma once
// The program's file and folder pickers.

#include <QString>
#include <cstdint>

namespace BrowseFolder {

/// The open-file dialog with one filter, "All Files (*.*)": one file, or
/// several when `several` is above 0. A chosen link file is returned as
/// itself, not as its target. Returns the raw file buffer
/// (OpenFileApi::ShowOpenDialog) or "" when cancelled. A start folder that
/// is not an existing folder opens the home folder.
QString ChooseFiles(const QString &startFolder = {}, const QString &title = {}, int16_t several = 0,
                    quintptr owner = 0);

/// Where a file picker opens for the Start Menu: the user's applications
/// folder when it exists, else the first system applications folder that
/// exists, where the installed programs' entries lie; else the user's
/// folder as it is named (the picker then opens in the home folder).
/// Throws platform::KvError when the shell-link library cannot be reached.
QString StartMenuFolder();

/// The folder browser, opened with `startFolder` selected when that is an
/// existing folder (else at its default place). Returns the chosen folder,
/// "" when cancelled.
QString BrowseForFolder(const QString &title, const QString &startFolder);

} // namespace BrowseFolder
