#include "dialogs/InstallDialogs.h"

#include "app/AppPaths.h"
#include "app/Globals.h"
#include "app/WindowEntries.h"
#include "dialogs/MenuButtonsApply.h"
#include "dialogs/frmLibrary.h"
#include "dialogs/frmProperties.h"
#include "dialogs/frmURL.h"
#include "platform/FileSeam.h"
#include "toolbar/frmMinimize.h"
#include "toolbar/frmToolbar.h"

namespace fs = platform::fs;

namespace kvdialogs {

namespace {

// The pop-up commands "Properties" and "FolderProperties" have made the
// entry to edit the context item: it goes into the boxes and becomes the
// dialog's own copy. An open dialog takes the new entry on the page it shows.
void openProperties() {
    const kv::Globals &g = kv::G();
    frmProperties &dialog = platform::form<frmProperties>();
    dialog.txtTitle->setText(g.ContextTitle);
    dialog.txtIcon->setText(kv::shownIconSpec(g.ContextFileName));
    dialog.txtCommand->setText(g.ContextFileExe);
    dialog.setLabel1(g.ContextTitle);
    dialog.DrawIcon(g.ContextFileName);
    dialog.SetFileItem();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

} // namespace

void installDialogs() {
    installLibraryEntry();
    kv::setWindowEntry(QStringLiteral("frmProperties"), openProperties);
    kv::setWindowEntry(QStringLiteral("frmWebLink"), finishWebLink);
    frmToolbar::webLinkDialog() = runWebLink;
    frmMinimize::unloaders()[QStringLiteral("frmProperties")] = [] { platform::unload<frmProperties>(); };
    // Windows that close the Library with themselves find it here too.
    frmMinimize::unloaders()[QStringLiteral("frmLibrary")] = [] { platform::unload<frmLibrary>(); };
    const QString app = kv::programFolder();
    const QString menus = fs::findName(app, QStringLiteral("Menus"));
    if (!menus.isEmpty())
        menubuttons::finishInterruptedRenames(fs::join(app, menus));
}

} // namespace kvdialogs
