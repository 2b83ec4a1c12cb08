#include "platform/DesktopEntries.h"

#include "platform/ShownApplications.h"
#include "platform/XdgDirs.h"

namespace platform {

QStringList applicationsInCategory(const QString &category) {
    QStringList out;
    for (const desktopentry::ShownApplication &app :
         desktopentry::shownApplications(xdg::applicationFolders(), category))
        out << app.path;
    return out;
}

QStringList shownApplications() { return applicationsInCategory(QString()); }

} // namespace platform
