// Korvane's entry point: the program reads no command line of its own.
#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Korvane2_main.h"
#include "customize/CustomizeEntry.h"
#include "dialogs/InstallDialogs.h"
#include "netsearch/NetSearchWindows.h"
#include "platform/DisplayFailureWatch.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/StartWarmUp.h"
#include "platform/X11Windows.h"
#include "toolbar/frmMinimize.h"
#include "toolbar/frmMinimize_host.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Korvane is an X11 program. Without a display Qt would abort with a hint
// to reinstall; the user needs to hear what is missing. An unset DISPLAY is
// told at once; a display that cannot be reached is told when Qt's own
// connection fails (DisplayFailureWatch), so no start pays for a second one.
bool haveDisplay() {
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith("xcb"))
        return true; // another platform was asked for explicitly
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "%s\n", platform::noDisplayLine({}).toLocal8Bit().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    if (!haveDisplay())
        return 1;
    std::optional<platform::DisplayFailureWatch> displayWatch(std::in_place);
    QApplication app(argc, argv);
    displayWatch.reset();
    // What the first window and the first button icon would wait for is
    // begun on a helper thread while the start reads its settings and
    // prepares the splash.
    platform::StartWarmUp warmUp;
    warmUp.start();
    // Qt titles an untitled window with the application name; it must not
    // be "Korvane", the title by which a second start finds this copy.
    QApplication::setApplicationName(QStringLiteral("korvane-launcher"));
    // The program ends only through the exit of its minimised-mode window,
    // never because its last visible window was hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    // A pipe, device or oversized file where Korvane keeps its files is
    // left unread; the user hears which.
    platform::fs::setSkipHook(kv::reportSkippedFile);
    kvtoolbar::installProgramHost();
    kvnetsearch::InstallWindows(frmMinimize::unloaders());
    kvcust::installCustomizeWindow();
    kvdialogs::installDialogs();
    // A logout, kill or Ctrl+C runs the normal exit: settings and the
    // toolbar's position are saved as when the user chooses Exit.
    kvtoolbar::exitOnTerminationSignals();
    return Korvane2::Run([] { return platform::execOutermostLoop(); });
}
