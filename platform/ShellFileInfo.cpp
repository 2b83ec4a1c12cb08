#include "platform/ShellFileInfo.h"

#include "platform/DesktopEntryFile.h"
#include "platform/FileSeam.h"

namespace platform {
namespace {

// The localized Name= of the [Desktop Entry] group, or "" when it has none.
QString desktopEntryName(const QString &path) {
    const auto bytes = fs::read(path);
    return bytes ? desktopentry::parse(*bytes).value(QStringLiteral("Name")) : QString();
}

} // namespace

QString shellDisplayName(const QString &path) {
    if (path.isEmpty() || !fs::exists(path))
        return {};
    QString name = fs::withoutSlash(path);
    if (name == QLatin1String("/"))
        return name;
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) && !fs::isFolder(path)) {
        const QString entryName = desktopEntryName(path);
        if (!entryName.isEmpty())
            return entryName;
    }
    return name;
}

} // namespace platform
