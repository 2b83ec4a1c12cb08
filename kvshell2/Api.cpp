// The two entry points behind the exported functions.
#include "kvshell2/Shell2.h"
#include "platform/SystemImageList.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <cstdint>

namespace kvshell2 {

namespace {

QString fromBuffer(const char *text) { return text ? QString::fromUtf8(text).trimmed() : QString(); }

QPoint clientToScreen(int32_t owner, int32_t x, int32_t y) {
    if (owner != 0 && qobject_cast<QApplication *>(QCoreApplication::instance()))
        if (QWidget *w = QWidget::find(WId(uint32_t(owner))))
            return w->mapToGlobal(QPoint(x, y));
    return QPoint(x, y);
}

// A special folder as the program's entries name it ("CSIDL_DESKTOP"); a
// number no special folder has, as that number.
QString specialFolderName(int32_t folder) {
    const QString name = csidl::nameOf(folder);
    return name.isEmpty() ? QString::number(folder) : name;
}

// A dropped file comes wrapped in double quotes; it is one argument.
QString unquote(QString text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

int32_t doExplorerMenu(int32_t owner, char *path, int32_t x, int32_t y) {
    try {
        const QString p = fromBuffer(path);
        if (p.isEmpty() || !QFileInfo::exists(p))
            return 0;
        return runContextMenu(itemForPath(p), clientToScreen(owner, x, y)) ? 1 : 0;
    } catch (...) {
        return 0; // nothing may cross into the caller
    }
}

int32_t doSpecialFolder(int32_t owner, int32_t folder, int32_t mode, int32_t x, int32_t y, char *text,
                        char *item, int32_t *value) {
    try {
        switch (mode) {
        case 0: {
            const QString file = fromBuffer(text);
            if (file.isEmpty())
                return 0;
            return writeListing(file, folder, listFolder(folder)) ? 1 : 0;
        }
        case 1: {
            // Opening tells the user when it starts nothing; so is an item
            // the folder no longer holds (a listing shown earlier), with
            // the folder it was looked for in.
            const QString name = fromBuffer(item);
            const auto found = findItem(folder, name);
            if (!found) {
                presenter().tell(notStartedReport(
                    name,
                    QStringLiteral("The folder \"%1\" holds no such item").arg(specialFolderName(folder))));
                return 0;
            }
            QString extra = fromBuffer(text);
            if (extra == QLatin1String("HIDE"))
                extra.clear();
            return actions().open(*found, unquote(extra)) ? 1 : 0;
        }
        case 2: {
            const auto found = findItem(folder, fromBuffer(item));
            if (!found)
                return 0;
            return runContextMenu(*found, QPoint(x, y)) ? 1 : 0;
        }
        case 3: {
            const auto found = findItem(folder, fromBuffer(item));
            const int n = found ? platform::iconindex::lookupOrAdd(found->identity) : 0;
            if (value)
                *value = n < 0 ? 0 : n;
            return found ? 1 : 0;
        }
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}

} // namespace kvshell2
