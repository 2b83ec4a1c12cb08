/*
 * Gives the program's file and folder pickers: an open-file dialog, the folder where a Start Menu
 * picker opens, and a folder browser, each handing its request to the platform's dialogs.
 */
#include "app/BrowseFolder.h"

#include "app/Korvane2_links.h"
#include "app/OpenFileApi.h"
#include "platform/FileSeam.h"
#include "platform/UiServices.h"
#include "platform/XdgDirs.h"

#include <QFileInfo>

namespace BrowseFolder {

QString ChooseFiles(const QString &startFolder, const QString &title, int16_t several, quintptr owner) {
    using namespace OpenFileApi;
    int flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_NODEREFERENCELINKS;
    if (several > 0)
        flags |= OFN_ALLOWMULTISELECT;
    // The filter is a NUL-separated description and pattern pair, ending in a NUL; index 1 selects
    // that single pair.
    const QString filter = QStringLiteral("All Files (*.*)") + QChar(0) + QStringLiteral("*.*") + QChar(0);
    return ShowOpenDialog(flags, startFolder, filter, 1, {}, title, owner);
}

QString StartMenuFolder() {
    constexpr int CsidlStartMenu = 11;
    const QString own = Korvane2::GetSpecialFolderPath(CsidlStartMenu);
    if (platform::fs::isFolder(own))
        return own;
    // Most users have no applications folder of their own.
    for (const QString &folder : platform::xdg::applicationFolders(false))
        if (platform::fs::isFolder(folder))
            return folder;
    // With no folder existing, the user's path is still returned even though it is missing.
    return own;
}

QString BrowseForFolder(const QString &title, const QString &startFolder) {
    platform::BrowseFolderRequest request;
    request.title = title;
    // A start folder that is empty or not a folder leaves the request's startFolder unset.
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        request.startFolder = startFolder;
    return platform::ui().browseFolder(request);
}

} // namespace BrowseFolder
