#include "app/Korvane2_main.h"

#include "app/AppPaths.h"
#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Options.h"
#include "app/frmStartup.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/KvError.h"
#include "platform/SystemImageList.h"
#include "platform/UiServices.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QWidget>

namespace fs = platform::fs;
using platform::skipOnError;

namespace Korvane2 {
namespace {

StartHost *g_host = nullptr;

// The settings file's name while the clean-up deletes the .dat files.
const QString SettingsAsideName = QStringLiteral("TTTTTTTT");

// Deletes every *.dat file of `folder` in listing order, stopping at the
// first that cannot be deleted. `keep` is never deleted: it protects the
// settings file even when it could not be put aside.
void deleteDatFiles(const QString &folder, const QString &keep) {
    for (const QString &name : fs::list(folder, QStringLiteral("*.dat"))) {
        if (!keep.isEmpty() && name.compare(keep, Qt::CaseInsensitive) == 0)
            continue;
        if (!fs::remove(fs::join(folder, name)))
            return;
    }
}

// A settings file that an earlier clean-up put aside and never brought
// back (the program was ended in between) is the only copy of the user's
// settings: bring it back before reading, or this start would take itself
// for a first start.
void recoverSettingsPutAside(const QString &appDir) {
    const QString aside = fs::findName(appDir, SettingsAsideName);
    if (aside.isEmpty() || !fs::findName(appDir, SettingsFileName).isEmpty())
        return;
    fs::rename(fs::join(appDir, aside), fs::join(appDir, SettingsFileName));
}

} // namespace

void setStartHost(StartHost *host) { g_host = host; }

StartHost &startHost() {
    if (!g_host)
        throw platform::KvError(platform::err::ObjectRequired,
                                platform::errorDescription(platform::err::ObjectRequired));
    return *g_host;
}

int16_t ActivateWindowByTitle(const QString &title) {
    platform::DesktopWindows &desktop = platform::desktopWindows();
    if (title.compare(ProgramTitle, Qt::CaseInsensitive) == 0) {
        // The running copy's window, known by the mark it carries: any
        // program's window may bear the title, and so may a box of a start
        // that found the copy running.
        const QList<platform::TopLevelWindow> copy = desktop.findAnotherCopy(ProgramTitle);
        if (copy.isEmpty())
            return 0;
        // The running copy's restore handler also brings it back from the
        // taskbar, so one message serves both states.
        for (const platform::TopLevelWindow &window : copy)
            desktop.sendSizeRestored(window.id);
        return -1;
    }
    const std::optional<platform::TopLevelWindow> found = desktop.findByTitle(title);
    if (!found)
        return 0;
    desktop.activate(found->id);
    return -1;
}

void CleanUpForNewVersion() {
    kv::Globals &g = kv::G();
    const QString appDir = g.AppDir;
    const QString settings = fs::resolve(appDir, SettingsFileName);
    const QString aside = fs::join(appDir, SettingsAsideName);
    skipOnError([&] { fs::rename(settings, aside); });
    platform::DoEvents();
    skipOnError([&] { deleteDatFiles(appDir, SettingsFileName); });
    skipOnError([&] {
        const QString icons = fs::findName(appDir, QStringLiteral("Icons"));
        if (!icons.isEmpty() && fs::isFolder(fs::join(appDir, icons)))
            deleteDatFiles(fs::join(appDir, icons), {});
    });
    skipOnError([&] {
        if (fs::findName(appDir, QStringLiteral("netsrch.ini")).isEmpty()) {
            const QString shipped = fs::findName(appDir, QStringLiteral("anetsrch.org"));
            if (!shipped.isEmpty())
                fs::copy(fs::join(appDir, shipped), fs::join(appDir, QStringLiteral("netsrch.ini")));
        }
    });
    // Brought back whatever it is: a link put aside may lead to a file the
    // deletions above removed, and must not stay behind as a stray.
    skipOnError([&] { fs::rename(aside, fs::join(appDir, SettingsFileName)); });
    for (int pos : {32, 21, 24, 16})
        SetOption(pos, true);
    skipOnError([] { SaveOptions(); });
}

void FirstStartQuestions() {
    kv::Globals &g = kv::G();
    platform::DoEvents();
    skipOnError([&] {
        StartHost &host = startHost();
        const QString folder = host.StartupFolder();
        if (folder.isEmpty())
            return;
        const QString link = fs::join(folder, StartupLinkName);
        if (fs::exists(link))
            return;
        if (platform::ui().msgBox(StartupQuestion, platform::mb::YesNo | platform::mb::Question,
                                  platform::appTitle()) != platform::mb::Yes)
            return;
        QString workingFolder = g.AppDir;
        if (workingFolder.size() > 1 && workingFolder.endsWith(u'/'))
            workingFolder.chop(1);
        host.CreateShortcut(link, g.AppDir + ExecutableName, workingFolder);
    });
    platform::DoEvents();
    // A logout or kill meanwhile answered nothing: the next start asks.
    if (g.ExitBySignal)
        return;
    SetOption(1, true);
    skipOnError([] { SaveOptions(); });
    skipOnError([&] {
        const QString help = fs::findName(g.AppDir, HelpFileName);
        if (!help.isEmpty())
            startHost().ShowHelp(fs::join(g.AppDir, help), FirstStartHelpContext);
    });
}

bool Main() {
    kv::Globals &g = kv::G();
    // The icon theme is chosen before the first window or box shows: set
    // at a later icon lookup, it would change the look of boxes mid-run.
    platform::ensureIconTheme();
    platform::setAppTitle(QStringLiteral("xyz"));
    bool another = false;
    skipOnError([&] { another = startHost().AnotherInstanceRunning(); });
    if (another) {
        int16_t found = 0;
        skipOnError([&] { found = ActivateWindowByTitle(ProgramTitle); });
        // Captioned with the application title of this moment, "xyz": a box
        // of a process that is no running copy bears no title a start
        // looks for.
        if (!found)
            platform::ui().msgBox(AlreadyRunningMessage, platform::mb::OKOnly | platform::mb::Information,
                                  platform::appTitle());
        return false;
    }
    platform::setAppTitle(ProgramTitle);

    if (g.AppDir.isEmpty())
        g.AppDir = kv::programFolder();
    // The icon numbers that the folder's menu files and listings hold are
    // those of the folder's own table, whoever runs the program.
    platform::useIconTableOf(g.AppDir);
    skipOnError([&] { recoverSettingsPutAside(g.AppDir); });
    skipOnError([] { ReadOptions(); });

    g.StartingUp = kv::True;
    skipOnError([] { ShowForms::ShowStartupProgress(); });
    platform::DoEvents();

    // Settings that could not be read are no first start: deleting the
    // .dat files or asking the first-start questions would lose them.
    if (!OptionOn(32) && !g.SettingsUnreadable)
        CleanUpForNewVersion();

    skipOnError([] { startHost().InitWebLinkIcon(); });
    skipOnError([&] { startHost().RegisterShellLinkLibrary(g.AppDir + QStringLiteral("libKVSHELL1.so")); });
    skipOnError([] { startHost().LoadToolbar(); });
    skipOnError([] { startHost().LoadMinimizeWindow(); });
    if (!OptionOn(9))
        skipOnError([] { platform::unload<frmStartup>(); });
    // One box for every write of the start that failed (a read-only
    // program folder fails them all), before any question is asked.
    kv::showStartWriteFailures();

    if (!OptionOn(1) && !g.SettingsUnreadable)
        FirstStartQuestions();
    g.StartingUp = kv::False;
    kv::showStartWriteFailures();
    return true;
}

int Run(const std::function<int()> &eventLoop) {
    bool started = false;
    {
        // The start runs events at its steps, as an operation does: an exit
        // a signal asked for meanwhile runs from the event loop once the
        // start is over.
        platform::PumpScope start;
        started = Main();
    }
    const kv::Globals &g = kv::G();
    const int status = started && !g.ExitDone ? eventLoop() : 0;
    // The program has ended: a window still loaded (the hover tip, About)
    // goes. An exit the user chose says here, where nothing can end it any
    // more, that the settings of the run could not be saved.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    kv::showExitSaveFailures();
    return status;
}

} // namespace Korvane2
