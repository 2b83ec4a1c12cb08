#pragma once
// The program's file and folder pickers.

#include <QString>
#include <cstdint>

namespace BrowseFolder {

/// The open-file dialog with one filter, "All Files (*.*)": one file, or
/// several when `several` is above 0. A chosen link file is returned as
/// itself, not as its target. Returns the raw file buffer
/// (OpenFileApi::ShowOpenDialog) or "" when cancelled.
QString ChooseFiles(const QString &startFolder = {}, const QString &title = {}, int16_t several = 0,
                    quintptr owner = 0);

/// The folder browser, opened with `startFolder` selected when that is an
/// existing folder (else at its default place). Returns the chosen folder,
/// "" when cancelled.
QString BrowseForFolder(const QString &title, const QString &startFolder);

} // namespace BrowseFolder
