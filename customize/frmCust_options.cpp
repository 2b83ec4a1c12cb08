// The Options menu: each entry changes its option and keeps its tick (and
// its partner's) in step. None writes the settings file itself; the next
// full rebuild of the toolbar saves the option string.
#include "customize/frmCust.h"

#include "app/BrowseFolder.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/Korvane2_links.h"
#include "app/Korvane2_main.h"
#include "app/Korvane2_text.h"
#include "app/Options.h"
#include "app/ShowForms_windows.h"
#include "platform/BrowserPrograms.h"
#include "platform/DesktopEntryFile.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"
#include "toolbar/frmToolbar.h"

#include <QAction>
#include <QApplication>

namespace fs = platform::fs;
using platform::skipOnError;

namespace {

// Handles clicks on the Options menu, choosing the action by the clicked entry's object name.
// Simple on/off options and two-entry choices are driven by two small tables that map each entry
// to an option position, set it with SetOption and keep the ticks in step. The remaining entries
// are handled one by one. The browser choice writes or deletes openurl.ini in AppDir, the custom
// web icon writes httpicon.ini, and the startup entries create or remove a link in the autostart
// folder. File failures show the last file error and leave the ticks and cached values unchanged.
const QString OpenUrlIni = QStringLiteral("openurl.ini");
const QString HttpIconIni = QStringLiteral("httpicon.ini");

void info(const QString &text) { platform::ui().msgBox(text, platform::mb::Information); }

// "Error: Path/File access error - 75", then the file of the operation that
// just failed and the system's reason.
void reportFileFailure() {
    const platform::KvError e = platform::lastFileFailure(platform::err::PathFileAccessError);
    info(platform::withFileAndReason(platform::formatError(e), e));
}

// Clears every cached browser field in Globals. Both browser entries call it, but only after their
// file step has succeeded.
void forgetBrowser() {
    kv::Globals &g = kv::G();
    g.BrowserPath.clear();
    g.BrowserDdeService.clear();
    g.UseDde = 0;
    g.UseUrlFile = 0;
}

// The wait cursor is set and restored around InitNewButtons, so it brackets the whole rebuild.
void rebuildToolbar() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    skipOnError([] { Korvane2::editHost().InitNewButtons(); });
    QApplication::restoreOverrideCursor();
}

void adjustToolbar() {
    skipOnError([] { Korvane2::editHost().AdjustToolbarPosition(); });
}

// Returns the picked path cut at its first null and trimmed. If the call inside skipOnError
// assigns nothing, the path stays empty, and callers read empty as no choice.
QString chooseOne(const QString &startFolder, const QString &title, quintptr owner) {
    QString path;
    skipOnError([&] {
        path = Korvane2::TrimAtNull(BrowseFolder::ChooseFiles(startFolder, title, 0, owner)).trimmed();
    });
    return path;
}

} // namespace

// Searches OptionEntries by objectName and returns nullptr when nothing matches. The callers below
// use the result without checking it, so every name they pass must belong to an entry.
QAction *frmCust::optionEntry(const QString &name) const {
    for (QAction *entry : OptionEntries)
        if (entry->objectName() == name)
            return entry;
    return nullptr;
}

// Ticks `on` and unticks `off`; both names must exist in OptionEntries.
void frmCust::tickPair(const char *on, const char *off) {
    optionEntry(QString::fromLatin1(on))->setChecked(true);
    optionEntry(QString::fromLatin1(off))->setChecked(false);
}

// A name matching no branch does nothing. Each table match returns at once, so an entry is handled
// by only one table or branch.
void frmCust::OptionEntry_Click(const QString &name) {
    // Entries that rebuild the toolbar leave the toolbar with the focus;
    // the keys typed next belong to this window.
    const platform::FocusKeeper keepFocus(this);
    kv::Globals &g = kv::G();
    auto is = [&](const char *entry) { return name == QLatin1String(entry); };
    // Entries whose tick shows "position n is <on>": a click flips both.
    const struct {
        const char *entry;
        int position;
        bool tickedWhenOn;
    } flips[] = {
        {"mnuOptionRightPosition", 13, false}, {"mnuOptionLeftPosition", 27, false},
        {"mnuOptionStartupScreen", 9, false},  {"mnuOptionShowExtension", 10, true},
        {"mnuOptionWebLink", 18, false},
    };
    // The new tick is the inverse of the current one, and the stored option is whether that tick
    // equals tickedWhenOn. Example: ShowExtension ticked, clicked, gives ticked=false and
    // SetOption(10, false). RightPosition unticked, clicked, gives ticked=true and SetOption(13,
    // false).
    for (const auto &f : flips) {
        if (!is(f.entry))
            continue;
        QAction *entry = optionEntry(name);
        const bool ticked = !entry->isChecked();
        entry->setChecked(ticked);
        Korvane2::SetOption(f.position, ticked == f.tickedWhenOn);
        // Positions 13 and 27 are the only table entries that also re-place the toolbar.
        if (f.position == 13 || f.position == 27)
            adjustToolbar();
        return;
    }
    // Pairs: the chosen one ticked, its partner not, the position set.
    const struct {
        const char *entry, *partner;
        int position;
        bool on;
    } pairs[] = {
        {"mnuOptionDoubleClick", "mnuOptionSingleClick", 11, false},
        {"mnuOptionSingleClick", "mnuOptionDoubleClick", 11, true},
        {"mnuOptionKorvanePopup", "mnuOptionSystemPopup", 19, false},
        {"mnuOptionSystemPopup", "mnuOptionKorvanePopup", 19, true},
    };
    // Example: clicking SingleClick ticks it, unticks DoubleClick and sets position 11 to true.
    for (const auto &p : pairs) {
        if (!is(p.entry))
            continue;
        tickPair(p.entry, p.partner);
        Korvane2::SetOption(p.position, p.on);
        return;
    }

    if (is("mnuOptionDefaultBrowser")) {
        // An existing openurl.ini, under whatever name findName returns for it, is deleted first.
        // If the delete fails, the ticks and cached browser fields stay as they were.
        const QString existing = fs::findName(g.AppDir, OpenUrlIni);
        if (!existing.isEmpty() && !fs::remove(fs::join(g.AppDir, existing))) {
            reportFileFailure();
            return;
        }
        forgetBrowser();
        tickPair("mnuOptionDefaultBrowser", "mnuOptionAlternateBrowser");
    } else if (is("mnuOptionAlternateBrowser")) {
        QString startMenu;
        skipOnError([&] { startMenu = BrowseFolder::StartMenuFolder(); });
        QString path = chooseOne(startMenu, QStringLiteral("Select the browser that you want to use."),
                                 quintptr(winId()));
        if (path.isEmpty())
            return;
        // The shortcut is replaced by its target only when a target came back; otherwise the
        // picked path itself is used.
        if (platform::desktopentry::isShortcutName(path)) {
            QString target;
            skipOnError([&] { Korvane2::GetShortcutTarget(path, target); });
            if (!target.isEmpty())
                path = target;
        }
        // A chosen desktop entry (the applications folders are the Start
        // Menu here) stands for the program it starts; it also tells
        // whether that program is a browser.
        platform::BrowserFamily family = platform::BrowserFamily::None;
        if (path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive)) {
            family = platform::browserFamily(path);
            const QString program = platform::desktopEntryProgram(path);
            if (!program.isEmpty())
                path = program;
        }
        // The program path decides the family only when the desktop entry gave none, or when no
        // desktop entry was picked.
        if (family == platform::BrowserFamily::None)
            family = platform::browserFamily(path);
        QString service;
        // Matches on the path text are checked before the family, so order matters. A path
        // containing "Explore" gets IExplore even when its family is Mozilla. A family of None
        // with no name match is refused.
        if (path.contains(QStringLiteral("Explore"), Qt::CaseInsensitive))
            service = QStringLiteral("IExplore");
        else if (path.contains(QStringLiteral("Netscape"), Qt::CaseInsensitive))
            service = QStringLiteral("NSShell");
        else if (family == platform::BrowserFamily::Mozilla)
            service = QStringLiteral("NSShell");
        else if (family == platform::BrowserFamily::Other)
            service = QStringLiteral("IExplore");
        else {
            info(
                QStringLiteral("Unsupported browser. Korvane works only with web browsers such as Firefox or "
                               "Chromium, or a desktop entry that starts one."));
            return;
        }
        // The old choice stays until the new one is written.
        const QByteArray text = (QStringLiteral("Command=") + path + QStringLiteral("\r\nApplication=") +
                                 service + QStringLiteral("\r\n"))
                                    .toUtf8();
        if (!fs::writeCanonical(g.AppDir, OpenUrlIni, text)) {
            reportFileFailure();
            return;
        }
        tickPair("mnuOptionAlternateBrowser", "mnuOptionDefaultBrowser");
        forgetBrowser();
    } else if (is("mnuOptionToolbarFixed")) {
        tickPair("mnuOptionToolbarFixed", "mnuOptionToolbarMovable");
        // Fixed turns position 4 off and re-places the toolbar. Movable turns it on and rebuilds
        // the toolbar only when SingleButtonCount is 0.
        Korvane2::SetOption(4, false);
        g.ToolbarMovable = kv::False;
        adjustToolbar();
    } else if (is("mnuOptionToolbarMovable")) {
        tickPair("mnuOptionToolbarMovable", "mnuOptionToolbarFixed");
        Korvane2::SetOption(4, true);
        g.ToolbarMovable = kv::True;
        if (g.SingleButtonCount == 0)
            rebuildToolbar();
    } else if (is("mnuOptionHideToolbar")) {
        // The new state comes from the stored position 15, not from the tick. The toolbar's
        // visibility changes only while AutoHide is set and the toolbar form is loaded.
        const bool on = !Korvane2::OptionOn(15);
        Korvane2::SetOption(15, on);
        optionEntry(name)->setChecked(on);
        if (g.AutoHide && platform::isLoaded<frmToolbar>())
            skipOnError([&] { platform::form<frmToolbar>().setVisible(!on); });
    } else if (is("mnuOptionToolbarHeightIcon") || is("mnuOptionToolbarHeight")) {
        // Both entries toggle position 28. When it is on, Height is ticked; when it is off,
        // HeightIcon is ticked. The toolbar is rebuilt either way.
        const bool on = !Korvane2::OptionOn(28);
        Korvane2::SetOption(28, on);
        if (on)
            tickPair("mnuOptionToolbarHeight", "mnuOptionToolbarHeightIcon");
        else
            tickPair("mnuOptionToolbarHeightIcon", "mnuOptionToolbarHeight");
        rebuildToolbar();
    } else if (is("mnuOptionSet") || is("mnuOptionRemove")) {
        // Set and Remove act as commands rather than options, so their tick is cleared at once.
        optionEntry(name)->setChecked(false);
        QString folder;
        skipOnError([&] { folder = Korvane2::startHost().StartupFolder(); });
        if (folder.isEmpty()) {
            info(QStringLiteral("The autostart folder cannot be found."));
            return;
        }
        const QString link = fs::join(folder, Korvane2::StartupLinkName);
        if (is("mnuOptionSet")) {
            // The working folder is AppDir without a trailing slash, unless it is only "/".
            // Example: "/opt/app/" becomes "/opt/app", while "/" stays "/".
            QString working = g.AppDir;
            if (working.size() > 1 && working.endsWith(u'/'))
                working.chop(1);
            bool made = false;
            skipOnError([&] {
                made =
                    Korvane2::startHost().CreateShortcut(link, g.AppDir + Korvane2::ExecutableName, working);
            });
            info(made ? QStringLiteral("Korvane has been set as a startup program")
                      : QStringLiteral("Cannot set Korvane as a startup program."));
        } else if (!fs::exists(link)) {
            info(QStringLiteral("Korvane is not in the autostart folder."));
        } else if (fs::remove(link)) {
            info(QStringLiteral("Korvane has been removed from the autostart folder. Next time you log in, "
                                "Korvane will not run."));
        } else {
            reportFileFailure();
        }
    } else if (is("mnuOptionLargeIcons")) {
        // SkipIconPreload stays True for the whole toggle and goes back to False afterwards. The
        // tick flips before ToggleLargeIcons runs.
        g.SkipIconPreload = kv::True;
        QAction *entry = optionEntry(name);
        entry->setChecked(!entry->isChecked());
        skipOnError([] { ShowForms::ToggleLargeIcons(); });
        g.SkipIconPreload = kv::False;
    } else if (is("mnuOptionShowDate")) {
        g.ShowDate = g.ShowDate ? kv::False : kv::True;
        optionEntry(name)->setChecked(g.ShowDate != 0);
        // When the toolbar is loaded, DoLabelDate runs and position 21 is not set here. Otherwise
        // position 21 is set directly from ShowDate.
        if (platform::isLoaded<frmToolbar>())
            skipOnError([] { platform::form<frmToolbar>().DoLabelDate(); });
        else
            Korvane2::SetOption(21, g.ShowDate != 0);
    } else if (is("mnuOptionDefaultHTML")) {
        // If position 12 is already off, the entry stays ticked and nothing else happens. If it is
        // on, it is turned off, the pair ticks swap and the toolbar is rebuilt.
        optionEntry(name)->setChecked(!Korvane2::OptionOn(12));
        if (!Korvane2::OptionOn(12))
            return;
        Korvane2::SetOption(12, false);
        tickPair("mnuOptionDefaultHTML", "mnuOptionCustomHTML");
        rebuildToolbar();
    } else if (is("mnuOptionCustomHTML")) {
        // The tick is first made to match the current option, so cancelling the picker leaves the
        // entry truthful.
        optionEntry(name)->setChecked(Korvane2::OptionOn(12));
        const QString path = chooseOne(g.IconsDir, QStringLiteral("Select one file."), quintptr(winId()));
        if (path.isEmpty())
            return;
        // The file first: the option and the ticks follow only a written file.
        if (!fs::writeCanonical(g.AppDir, HttpIconIni, (path + QStringLiteral("\r\n")).toUtf8())) {
            reportFileFailure();
            return;
        }
        Korvane2::SetOption(12, true);
        tickPair("mnuOptionCustomHTML", "mnuOptionDefaultHTML");
        rebuildToolbar();
    } else if (is("mnuOptionReset")) {
        optionEntry(name)->setChecked(false);
        // These are the three tip positions the Properties panel checks before its pickers, so
        // clearing them makes every tip show again.
        for (int pos : {5, 6, 7})
            Korvane2::SetOption(pos, false);
        info(QStringLiteral("Help tip dialog has been reset."));
    }
}
