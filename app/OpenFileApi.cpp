#include "app/OpenFileApi.h"

#include "platform/UiServices.h"
#include "platform/XdgDirs.h"

#include <QDir>
#include <QFileInfo>

namespace OpenFileApi {

namespace {

// "Text\0pattern\0Text\0pattern\0" as the UI services' "Text|pattern|...".
QString pairsFilter(const QString &filter) {
    QStringList parts = filter.split(QChar(0));
    while (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    if (parts.size() % 2)
        parts.removeLast(); // a display text without its pattern
    return parts.join(u'|');
}

// Moves pair `index` (from 1) to the front, so the dialog shows it first.
QString selectFirst(const QString &pairs, int index) {
    QStringList parts = pairs.split(u'|');
    const int i = (index - 1) * 2;
    if (index <= 1 || i + 1 >= parts.size())
        return pairs;
    const QString text = parts.takeAt(i), pattern = parts.takeAt(i);
    parts.prepend(pattern);
    parts.prepend(text);
    return parts.join(u'|');
}

// The folder the dialog opens in. Given a path that is no folder, the
// dialog would open the nearest folder above it with the rest typed in as
// the file's name, or the program's working folder: such a start is the
// home folder instead.
QString startFolderOf(const QString &initialFolder) {
    if (initialFolder.isEmpty())
        return QDir::currentPath();
    return QFileInfo(initialFolder).isDir() ? initialFolder : platform::xdg::home();
}

} // namespace

QString FileBuffer(const QStringList &paths, bool multiSelect) {
    if (paths.isEmpty())
        return {};
    QString buffer;
    if (multiSelect && paths.size() > 1) {
        const QString folder = QFileInfo(paths.first()).absolutePath();
        buffer = folder + QChar(0);
        for (const QString &p : paths) {
            const QFileInfo info(p);
            // The buffer names files of one folder; the dialog never
            // returns others, and a name cannot carry a folder.
            if (info.absolutePath() != folder)
                return {};
            buffer += info.fileName() + QChar(0);
        }
        buffer += QChar(0);
    } else {
        buffer = paths.first() + QChar(0);
    }
    if (buffer.size() > FileBufferSize)
        return {}; // the system dialog fails when the choice outgrows its buffer
    return buffer.leftJustified(FileBufferSize, QChar(0));
}

QString ShowOpenDialog(int flags, const QString &initialFolder, const QString &filter, int filterIndex,
                       const QString &defaultExt, const QString &title, quintptr owner) {
    (void)defaultExt; // only a save dialog completes names; this one picks existing files
    (void)owner;
    platform::OpenFileRequest request;
    request.title = title;
    request.startFolder = startFolderOf(initialFolder);
    request.filter = selectFirst(pairsFilter(filter), filterIndex);
    request.multiSelect = flags & OFN_ALLOWMULTISELECT;
    return FileBuffer(platform::ui().openFiles(request), request.multiSelect);
}

} // namespace OpenFileApi
