#include "app/Korvane2_launcher.h"

#include "app/FolderSpec.h"
#include "app/Korvane2_links.h"
#include "app/Korvane2_web.h"
#include "app/NetSearchPort.h"
#include "app/sFolder.h"
#include "platform/CommandLine.h"
#include "platform/Dde.h"
#include "platform/DesktopEntryFile.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/FindComputer.h"
#include "platform/GioApps.h"
#include "platform/KvError.h"
#include "platform/OpenWithDialog.h"
#include "platform/ProgramFile.h"
#include "platform/ShellExecute.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <cerrno>
#include <cstring>

namespace Korvane2 {
namespace {

using platform::KvError;

bool isUnavailable(int number) {
    return number == platform::err::FileNotFound || number == platform::err::BadFileName;
}

// The handling shared by both launchers: a missing program or a name that
// cannot be a file is reported, naming the file that was not found when
// the error knows it; so is the missing folder a desktop entry starts in;
// for anything else the user may choose a program for the file, when
// there is one: the document the error names (a command line's first
// word, an item a file was dropped on), else `file`.
void handleFailure(int number, const QString &file, const KvError *error = nullptr) {
    if (number == platform::err::PathNotFound && error) {
        platform::ui().msgBox(platform::desktopentry::missingFolderReport(error->File),
                              platform::mb::Critical);
        return;
    }
    if (isUnavailable(number)) {
        platform::ui().msgBox(platform::unavailableReport(error ? *error : KvError(number, {})),
                              platform::mb::Critical);
        return;
    }
    const QString offered = error && !error->File.isEmpty() ? error->File : file;
    if (!offered.isEmpty() && platform::fs::exists(offered))
        platform::openWith().openWith(offered);
}

// Tells a start's refusal: a document, folder or address whose
// application may not start in the words every route uses
// (platform::refusalReport), then offered to another program; any other
// as a failure naming the file and the reason. The one way a refusal is
// told, heard at once or after the start returned.
void tellRefusal(const platform::gio::Refusal &refusal, const QString &command) {
    if (refusal.application) {
        platform::ui().msgBox(platform::refusalReport(refusal), platform::mb::Critical);
        platform::openWith().openWith(refusal.file);
        return;
    }
    const KvError e = platform::startRefused(refusal.file, refusal.reason);
    handleFailure(e.Number, command, &e);
}

// While it lives, a refusal heard after its start returned is told as the
// launcher tells one heard at once.
struct LauncherRoute : platform::gio::LateRoute {
    explicit LauncherRoute(const QString &command)
        : LateRoute({}, [command](const platform::gio::Refusal &refusal) { tellRefusal(refusal, command); }) {}
};

// Asks the shell to start `file`. A desktop entry that starts in a missing
// folder has started nothing and is reported so, with nothing else tried.
// So is a desktop entry, shortcut or program the shell refused, naming the
// file the shell's reason is about (its target or program, and what is
// wrong with it), and a shortcut the shell cannot start at all: running
// either as a command line or offering it to Open With means nothing. A
// document, folder or address whose application may not start is told
// with the reason, in the words every route uses (platform::refusalReport),
// and offered to another program. Returns whether the caller may still
// try the command-line run: where the shell failed without a word.
bool startThroughShell(const QString &file, const QStringList &arguments, const QString &folder) {
    platform::Shell &shell = platform::shell();
    const int result = shell.execute(file, arguments, folder, platform::sw::ShowNormal);
    if (result == platform::se::PathNotFound)
        throw platform::startFolderMissing(shell.missingFolder());
    if (result > 32)
        return false;
    if (shell.refusedApplication()) {
        tellRefusal({shell.refusedFile(), shell.refusal(), true}, file);
        return false;
    }
    if (!shell.refusal().isEmpty())
        throw platform::startRefused(shell.refusedFile(), shell.refusal());
    if (platform::desktopentry::isShortcutName(file))
        throw platform::startRefused(file, result == platform::se::FileNotFound
                                               ? platform::notThereReason(file)
                                               : QStringLiteral("It could not be started"));
    return true;
}

// The words of a command for the command-line run. A path that names an
// existing file as a whole is that one file: split at its blanks it would
// name some other file or none, and a document nothing opens would be
// reported missing instead of offered to Open With.
QStringList commandWords(const QString &command) {
    if (command.startsWith(u'/') && platform::fs::exists(command))
        return {command};
    return platform::splitCommandLine(command);
}

// Whether the program of `command`, a command of more than one word, may
// hold blanks the user did not quote: its first word is a path written
// without quotes ("/home/me/not here.txt"). A bare name is a program
// looked for on the PATH ("kvnosuch prog arg"), and a quoted first word
// is the program as the user grouped it.
bool programMayHoldBlanks(const QString &command) {
    qsizetype end = 0;
    while (end < command.size() && command[end] != u' ' && command[end] != u'\t')
        ++end;
    const QStringView first = QStringView(command).left(end);
    return first.contains(u'/') && !first.contains(u'"');
}

// The command-line run of `command`, with `dropped` after its words where
// a file was dropped on it: one argument whatever it holds, never spliced
// into the command's text, where its blanks and quotes would split it. A
// program that is not there is named as the program looked for, but where
// its name may hold blanks (programMayHoldBlanks): split at its blanks, a
// missing "/home/me/not here.txt" would be told as "/home/me/not", a file
// the user never named, so the command is named as the user wrote it.
void runCommandLine(const QString &command, const QString &dropped = {}) {
    QStringList words = commandWords(command);
    const bool oneWord = words.size() == 1;
    if (!dropped.isEmpty())
        words << dropped;
    const auto namedAsWritten = [oneWord, program = words.front(), command](const QString &file, bool missing) {
        return missing && !oneWord && file == program && programMayHoldBlanks(command) ? command : file;
    };
    // A program found missing after its start returned is named as one
    // found missing at once (the refusal knows it is missing: nothing is
    // asked of its file system here).
    const platform::gio::LateRoute route([namedAsWritten](platform::gio::Refusal &refusal) {
        refusal.file = namedAsWritten(refusal.file, refusal.missing != 0);
    });
    try {
        platform::commandRunner().run(words, {}, platform::sw::ShowNormal);
    } catch (KvError &e) {
        if (e.Number == platform::err::FileNotFound)
            e.File = namedAsWritten(e.File, !platform::fs::exists(e.File));
        throw;
    }
}

void runFindFiles() {
    const QString command = QStringLiteral("[FindFolder(") + QStringLiteral("\"\"") + QStringLiteral(",0)]");
    std::unique_ptr<platform::DdeLink> link;
    try {
        link = platform::dde().open(QStringLiteral("Folders"), QStringLiteral("AppProperties"));
    } catch (const KvError &e) {
        // On this desktop the only answer is a file-search program; when
        // none is installed the user needs its name, not the conversation's.
        if (e.Number == platform::NoDdeAnswer) {
            QStringList names = platform::FileSearchService::defaultToolNames();
            const QString last = names.takeLast();
            platform::ui().msgBox(
                QStringLiteral("Find Files needs a file-search program, and none is installed. Korvane can "
                               "use %1 or %2: install one of them to search for files.")
                    .arg(names.join(QStringLiteral(", ")), last),
                platform::mb::Critical);
            return;
        }
        platform::ui().msgBox(QStringLiteral("Cannot run File Find module. Error: ") + e.Description,
                              platform::mb::Critical);
        return;
    }
    platform::skipOnError([&] { link->execute(command); });
}

// What RunItem does once the command is trimmed; errors go to its caller.
void runCommand(QString &command) {
    if (kv::parseSpecialItem(command).isSpecial) {
        sFolder::OpenSpecialFolderItem(command, QString(), 1, 0, 0, 0, 0, QString());
        return;
    }
    if (command.startsWith(u'?'))
        command.remove(0, 1);

    const QString keyword = command.toLower();
    if (keyword == QStringLiteral("netsearch")) {
        kv::ShowNetSearch();
        return;
    }
    if (keyword == QStringLiteral("findcomputer")) {
        OpenFindComputer();
        return;
    }
    if (keyword == QStringLiteral("filefind")) {
        runFindFiles();
        return;
    }

    if (command.endsWith(QStringLiteral(".url"), Qt::CaseInsensitive))
        command = ReadUrlFromShortcut(command);
    if (IsWebAddress(command)) {
        OpenUrl(command);
        return;
    }

    if (platform::desktopentry::isShortcutName(command)) {
        QString target;
        startThroughShell(command, {}, GetShortcutTarget(command, target).trimmed());
        return;
    }

    const QString folder = GetWorkingFolder(command).trimmed();
    if (startThroughShell(command, {}, folder))
        runCommandLine(command);
}

} // namespace

void RunItem(const QString &command) {
    platform::DoEvents();
    QString cmd = command.trimmed();
    if (cmd.isEmpty()) {
        platform::ui().msgBox(
            QStringLiteral("Empty string in the File Field. Check your entries in the Customize page."),
            platform::mb::Information);
        return;
    }
    const LauncherRoute route(cmd);
    try {
        runCommand(cmd);
    } catch (const KvError &e) {
        handleFailure(e.Number, cmd, &e);
    } catch (const std::exception &) {
        handleFailure(0, cmd);
    }
}

void RunItemWithFile(const QString &command, const QString &droppedFile) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    platform::DoEvents();
    const QString cmd = command.trimmed();
    const QString file = droppedFile.trimmed();
    const LauncherRoute route(file);
    try {
        if (kv::parseSpecialItem(cmd).isSpecial) {
            sFolder::OpenSpecialFolderItem(cmd, QString(), 1, 0, 0, 0, 0, u'"' + file + u'"');
        } else if (startThroughShell(cmd, {file}, {})) {
            runCommandLine(cmd, file);
        }
    } catch (const KvError &e) {
        handleFailure(e.Number, file, &e);
    } catch (const std::exception &) {
        handleFailure(0, file);
    }
    QApplication::restoreOverrideCursor();
}

QString ReadUrlFromShortcut(const QString &path) {
    const auto bytes = platform::fs::read(path);
    if (!bytes)
        return path;
    for (const QByteArray &raw : bytes->split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.contains(QStringLiteral("url="), Qt::CaseInsensitive))
            continue;
        const qsizetype http = line.indexOf(QStringLiteral("http://"), 0, Qt::CaseInsensitive);
        const qsizetype https = line.indexOf(QStringLiteral("https://"), 0, Qt::CaseInsensitive);
        if (http < 0 && https < 0)
            continue;
        return line.mid(http < 0 ? https : https < 0 ? http : std::min(http, https));
    }
    return path;
}

QString GetWorkingFolder(const QString &path) {
    if (!path.startsWith(u'/'))
        return {};
    return path.left(path.lastIndexOf(u'/') + 1);
}

void OpenFindComputer() {
    using namespace platform;
    for (const int key : {vk::Control, vk::LeftWindows, vk::F})
        skipOnError([&] { keyboard().keyEvent(key, 0); });
    for (const int key : {vk::Control, vk::LeftWindows, vk::F})
        skipOnError([&] { keyboard().keyEvent(key, KeyUpFlag); });
}

} // namespace Korvane2
