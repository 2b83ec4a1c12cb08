#pragma once
// The desktop's applications as GIO knows them from the freedesktop rules
// (desktop entries, mimeapps.list, the shared MIME database). Only the
// platform stand-ins use this; no GIO type leaks out of it.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::gio {

struct AppEntry {
    QString id;   // desktop id, "firefox-esr.desktop"
    QString name; // the name the desktop shows
    QString file; // full path of the desktop entry; "" when it has none
};

/// The MIME type of a file, from its name and first bytes ("" when unknown).
QString contentType(const QString &path);

/// The default application for a MIME type, or for an address scheme
/// ("http" asks for x-scheme-handler/http). Nothing when none is set.
std::optional<AppEntry> defaultForType(const QString &mimeType);
std::optional<AppEntry> defaultForScheme(const QString &scheme);

/// The applications registered for a MIME type, the default first.
QList<AppEntry> appsForType(const QString &mimeType);
/// Every application the desktop would show in its menus, by name.
QList<AppEntry> allApps();

/// The entry of a desktop id, when it is installed.
std::optional<AppEntry> findApp(const QString &desktopId);

/// Starts the application of `entry` (a desktop id, or a desktop entry's
/// full path) with `targets`, each one file path or address, handed over
/// as it stands. Started in `folder` when that is an existing folder.
/// False when the entry cannot be read or its program may not or cannot be
/// started (desktopentry::execProgramRefusal, checked before GIO is asked:
/// nothing is ever handed to /bin/sh); `why`, when given, then says why
/// where that is known.
bool launch(const QString &entry, const QStringList &targets, const QString &folder, QString *why = nullptr);

/// What became of the start of a desktop entry.
struct EntryStart {
    bool started = false;
    QString missingFolder; // not "" when nothing started because the folder it starts in is missing
    QString refusal;       // not "" when nothing started for another reason it names
    QString refusedFile;   // the entry the refusal is about, where its reason (GIO's) names no file
};

/// A shortcut through which an entry is started.
struct Via {
    /// The shortcut's [Desktop Entry] group: its working folder (Path=)
    /// goes before the entry's. Empty for an entry started directly.
    QHash<QString, QString> shortcut;
    /// The shortcut's own arguments, each one argument handed to the
    /// program as written, in front of the files (execWithArguments).
    QStringList arguments;
};

/// Starts the desktop entry `entry` (a desktop id, or a desktop entry's
/// full path) itself, with `targets` as launch() hands them over (they
/// fill the entry's field codes), in the folder the entry starts in
/// (desktopentry::startFolder: its Path=, else the user's home), whoever
/// asks. Through a shortcut (`via`), the shortcut's working folder goes
/// first and its arguments reach the program. Nothing starts when that
/// folder is missing: the result names it. Not started, with the reason,
/// when the entry cannot be read or its program may not or cannot be
/// started, as for launch().
EntryStart startEntry(const QString &entry, const QStringList &targets, const Via &via = {});

enum class SpawnResult { Started, NotFound, NotExecutable, Failed };
/// Starts `program` (a path) with `arguments`, each one argument, no shell,
/// in `folder` when that is an existing folder, its standard input empty.
/// No child is left to this process. Only what the kernel runs starts
/// (platform::isKernelProgram), and the start asks the kernel itself: a
/// file the rule refuses, or whose exec the kernel refuses, is
/// NotExecutable (NotFound where the exec finds nothing), never run by
/// /bin/sh as GLib's spawn would.
SpawnResult spawn(const QString &program, const QStringList &arguments, const QString &folder);

/// Whether `text` begins with an address scheme ("http:", "network:").
/// A scheme has at least two characters, so "C:" never counts.
bool hasScheme(const QString &text, QString *scheme = nullptr);

} // namespace platform::gio
