#include "app/ShowForms_contextmenu.h"

#include "app/FolderSpec.h"
#include "app/Kvshell2Binding.h"
#include "app/MinimizePort.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QFileInfo>
#include <QString>
#include <QWidget>

namespace ShowForms {

namespace {

// Items the shell has no menu for: addresses, the "?" search items,
// special folders and the program's built-in modules.
bool hasShellMenu(const QString &text) {
    if (text.isEmpty())
        return false;
    if (kv::parseSpecialItem(text).isSpecial)
        return false;
    for (const char *prefix : {"http", "?"})
        if (text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return false;
    for (const char *module : {"NetSearch", "FileFind", "FindComputer"})
        if (text.compare(QLatin1String(module), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

} // namespace

int16_t ShowItemContextMenu(QWidget *window, const QString &path, double x, double y) {
    const int xPx = platform::twipsToPxX(x);
    const int yPx = platform::twipsToPxY(y);
    QString text = path.trimmed();
    // A drive letter stands for its root folder.
    if (text.size() == 2 && text.endsWith(u':'))
        text += u'/';
    if (hasShellMenu(text)) {
        // A folder spec ("/data/*.txt/S") stands for its folder; a file
        // whose own name holds "*" is that file.
        if (const kv::FolderSpec spec = kv::parseFolderSpec(text); spec.isSpec && !QFileInfo::exists(text))
            text = spec.folder;
        QByteArray buffer = text.toUtf8();
        buffer.append('\0');
        const int32_t owner = window ? int32_t(window->winId()) : kv::shell2::DesktopWindow;
        try {
            return kv::shell2::DoExplorerMenu(owner, buffer, xPx, yPx) != 0 ? -1 : 0;
        } catch (const platform::KvError &e) {
            platform::ui().msgBox(e.Description, platform::mb::Information);
            return 0;
        }
    }
    if (kv::MinimizePort *popup = kv::minimizePort()) {
        popup->DoButtonMenu();
        popup->ShowPopupMenu(window, x, y);
    }
    return 0;
}

} // namespace ShowForms
