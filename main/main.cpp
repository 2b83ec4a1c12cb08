// Korvane's entry point: the program reads no command line of its own.
#include "app/Korvane2_main.h"
#include "netsearch/NetSearchWindows.h"
#include "toolbar/frmMinimize.h"
#include "customize/CustomizeEntry.h"
#include "dialogs/InstallDialogs.h"
#include "toolbar/frmMinimize_host.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Qt titles an untitled window with the application name; it must not
    // be "Korvane", the title by which a second start finds this copy.
    QApplication::setApplicationName(QStringLiteral("korvane-launcher"));
    // The program ends only through the exit of its minimised-mode window,
    // never because its last visible window was hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    kvtoolbar::installProgramHost();
    kvnetsearch::InstallWindows(frmMinimize::unloaders());
    kvcust::installCustomizeWindow();
    kvdialogs::installDialogs();
    if (!Korvane2::Main())
        return 0;
    return QApplication::exec();
}
