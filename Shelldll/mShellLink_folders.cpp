// The special folders on a freedesktop desktop. The user's own folders come
// from xdg-user-dirs, the rest from the XDG base directories (both through
// platform/XdgDirs.h, as the program and KVSHELL2 find them); the shell's
// virtual folders (Control Panel, Printers, Recycle Bin, Drives, Network)
// have no folder on disk and so no path.
#include "Shelldll/KvShellAbi.h"
#include "Shelldll/mShellLink.h"

#include <QDir>
#include <QFileInfo>

namespace mShellLink {

std::optional<QString> specialFolderPath(int folder) {
    namespace xdg = platform::xdg;
    namespace csidl = platform::csidl;
    switch (folder) {
    case csidl::Desktop:
    case csidl::DesktopDirectory:
        return xdg::desktopDir();
    case csidl::Personal:
        return xdg::documentsDir();
    case csidl::Templates:
        return xdg::templatesDir();
    case csidl::Programs:
    case csidl::StartMenu:
        return xdg::dataHome() + QStringLiteral("/applications");
    case csidl::CommonPrograms:
    case csidl::CommonStartMenu:
        return QStringLiteral("/usr/share/applications");
    case csidl::Startup: {
        // Desktops create the autostart folder only when the first program
        // is set to start with the session; the start-up link goes there.
        const QString autostart = xdg::autostartDir();
        QDir().mkpath(autostart);
        return autostart;
    }
    case csidl::CommonStartup:
        // The first system configuration folder, where session-wide
        // autostart entries live.
        return xdg::configDirs().value(0) + QStringLiteral("/autostart");
    case csidl::Recent: {
        // KDE keeps a folder of links to recent documents, as the shell
        // does; elsewhere the recent folder of the data home stands for it.
        const QString kde = xdg::dataHome() + QStringLiteral("/RecentDocuments");
        return QFileInfo(kde).isDir() ? kde : xdg::dataHome() + QStringLiteral("/recent");
    }
    case csidl::Fonts:
        return xdg::dataHome() + QStringLiteral("/fonts");
    case csidl::AppData:
        return xdg::configHome();
    case csidl::Favorites:
        return xdg::dataHome() + QStringLiteral("/favorites");
    case csidl::SendTo:
        return xdg::dataHome() + QStringLiteral("/sendto");
    case csidl::NetHood:
        return xdg::dataHome() + QStringLiteral("/nethood");
    case csidl::PrintHood:
        return xdg::dataHome() + QStringLiteral("/printhood");
    case csidl::Controls:
    case csidl::Printers:
    case csidl::BitBucket:
    case csidl::Drives:
    case csidl::Network:
    // Linux keeps no desktop shared by all users.
    case csidl::CommonDesktopDirectory:
    default:
        return std::nullopt;
    }
}

} // namespace mShellLink
