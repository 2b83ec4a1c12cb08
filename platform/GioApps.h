#pragma once
// The desktop's applications as GIO knows them from the freedesktop rules
// (desktop entries, mimeapps.list, the shared MIME database). Only the
// platform stand-ins use this; no GIO type leaks out of it.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>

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

/// The application mimeapps.list names the default for a MIME type, where
/// its entry is installed, whether or not it can start: GIO passes over a
/// default whose program is missing or may not be run (defaultForType then
/// finds none), and the person would learn nothing of it. Nothing when no
/// installed entry is named.
std::optional<AppEntry> configuredDefaultForType(const QString &mimeType);

/// Why the desktop's applications could not be looked up at the last
/// question ("" when they could): GIO is asked only once the system has
/// made a thread, which GIO's first question needs (where it cannot, GLib
/// would end the program); until then the desktop reads as one without
/// applications.
QString applicationsUnavailable();
/// How the system is asked whether a thread can be made: 0 when it can,
/// else the errno. A test sets one that fails; nullptr puts the real one
/// back. Either way GIO is asked again at the next question.
using ThreadCheck = int (*)();
void setThreadCheck(ThreadCheck check);

/// The applications registered for a MIME type, the default first.
QList<AppEntry> appsForType(const QString &mimeType);
/// Every application the desktop would show in its menus, by name.
QList<AppEntry> allApps();

/// The entry of a desktop id, when it is installed.
std::optional<AppEntry> findApp(const QString &desktopId);

/// Starts the application of `entry` (a desktop id, or a desktop entry's
/// full path) with `targets`, each one file path or address, handed over
/// as it stands. Started in `folder` when that is an existing folder, else
/// in the entry's Path=. False when the entry cannot be read or its
/// program does not start; `why`, when given, then says why.
bool launch(const QString &entry, const QStringList &targets, const QString &folder, QString *why = nullptr);

/// What became of the start of a desktop entry.
struct EntryStart {
    bool started = false;
    QString missingFolder; // not "" when nothing started because the folder it starts in is missing
    QString refusal;       // not "" when nothing started for another reason it names
    QString refusedFile;   // the entry the refusal is about, where the entry itself is at fault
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
/// first and its arguments reach the program as written. Nothing starts
/// when that folder is missing: the result names it. Not started, with the
/// reason, when the entry cannot be read or its program does not start.
EntryStart startEntry(const QString &entry, const QStringList &targets, const Via &via = {});

/// What an entry gives the field codes of its Exec besides the files.
struct ExecEntry {
    QString file; // the entry's own file (%k)
    QString name; // its Name, as the user's locale reads it (%c)
    QString icon; // its Icon (%i gives "--icon" and it)
    /// X-GIO-NoFuse=true: %u and %U hand local files over as file://
    /// addresses; otherwise as their paths, as GIO's launcher does.
    bool addressesOnly = false;
};

/// The command lines, program first, that the Exec value `exec` gives for
/// `targets` (each a file path or an address), by the desktop's launchers'
/// rule: %f a file's path (an address that is no file is left out), %F
/// every file's, %u a file's path or an address, %U all of them, %i
/// "--icon" and the entry's icon, %c its name, %k its file, %% a "%";
/// other codes (the deprecated %d %D %n %N %v %m) are dropped. A value
/// that takes one file (%f, %u) is started once per file, one without a
/// file code gets each file at its end. The value is split into its
/// arguments by the Exec rules first (desktopentry::execArguments), and
/// then each argument's codes are filled: what a code gives stays inside
/// its argument, whatever it holds, and a code that is a whole argument
/// gives whole arguments (one per file for %F and %U). A file code that
/// would put a file's name or an address inside a quoted argument (sh -c
/// 'cat %f', "--file=%f") gives nothing: the value gives no command line,
/// and `why` says so; %k, %c and %i put their text there as it stands
/// where it holds only characters that no shell reads, wherever in a
/// script it stands (sh -c 'cd "$(dirname "%k")"'), and give nothing
/// otherwise, `why` naming the code. No command line for a value that is
/// blank; nothing when its quoting is broken (`why` then says that).
std::optional<QList<QStringList>> execCommands(const QString &exec, const QStringList &targets,
                                               const ExecEntry &entry, QString *why = nullptr);

enum class SpawnResult { Started, NotFound, NotExecutable, Failed };
/// What became of a spawn: Started, or why nothing started.
struct Spawned {
    SpawnResult result = SpawnResult::Failed;
    /// The report's reason: the program rule's where it has one
    /// (kernelRefusal, naming the file at fault), else the system's own
    /// words ("\"x\" cannot be started: Exec format error", "...: Resource
    /// temporarily unavailable"); "" once started.
    QString reason;
    bool started() const { return result == SpawnResult::Started; }
};
/// Starts `program` (a path) with `arguments`, each one argument, no shell,
/// in `folder` when that is an existing folder, its standard input empty,
/// leading a session of its own (no signal to this process's group, and no
/// hang-up of its terminal, reaches it), with no descriptor of this process
/// but its standard output and error, every signal at its default and an
/// empty signal mask. No child is left to this process. The kernel alone
/// decides: the program's own exec is asked, and its refusal comes back
/// (NotFound where the file is gone, NotExecutable where the kernel will
/// not run it, Failed where no process could be made or the folder not
/// entered), never handed to /bin/sh as GLib's spawn would. The exec's
/// answer is waited for no longer than programfile_detail::ExecAnswerMs:
/// an exec that has not answered by then (the program on a file system
/// that does not answer) counts as Started, and a refusal that comes later
/// is told then, from the event loop of the calling thread, the way of the
/// routes (LateRoute) around the start. The reason is worded from what the
/// start's child found of the program's files once its exec was refused,
/// never by reading them in this process.
Spawned spawn(const QString &program, const QStringList &arguments, const QString &folder);

/// A start's refusal as the person is told it.
struct Refusal {
    QString file;   // what the report names: the file chosen (the program, a
                    // shortcut, an entry, a document), else the program
    QString reason; // why, naming the file at fault
    /// `file` is a document, folder or address whose application may not
    /// start: another application may still open it.
    bool application = false;
    /// What the start came to (NotFound, NotExecutable, Failed).
    SpawnResult result = SpawnResult::NotExecutable;
    /// Why the program itself is not there (SpawnResult::NotFound), in
    /// the system's words' number (ENOENT, ENOTDIR); 0 where it is.
    int missing = 0;
};

/// While it lives, on this thread, a refusal of a start made meanwhile
/// (spawn) that comes after the start returned goes the way an early one
/// goes: each route's `shape` turns it as the code around the start turns
/// the start's answer (the file the report names, the words of its
/// reason), innermost first, up to the innermost route with a `tell`,
/// which tells it as that route tells an early refusal. Without such a
/// route, the late-refusal tell (setLateRefusalTell) tells it. Both are
/// copied at the start: they capture what they need by value.
class LateRoute {
  public:
    using Shape = std::function<void(Refusal &)>;
    using Tell = std::function<void(const Refusal &)>;
    explicit LateRoute(Shape shape, Tell tell = {});
    ~LateRoute();
    LateRoute(const LateRoute &) = delete;
    LateRoute &operator=(const LateRoute &) = delete;

    /// The routes in force on this thread, innermost first.
    static const LateRoute *innermost();
    const LateRoute *outer() const { return m_outer; }
    const Shape &shape() const { return m_shape; }
    const Tell &tell() const { return m_tell; }

  private:
    Shape m_shape;
    Tell m_tell;
    const LateRoute *m_outer;
};

/// Where a start's refusal that comes after spawn() returned is told when
/// no route of its start tells it: `tell` gets the refusal, from a call of
/// its own from the event loop. The program shows it in its message box
/// (refusalReport); nullptr puts back a Korvane message box of this
/// library's own (the shell library's).
void setLateRefusalTell(std::function<void(const Refusal &refusal)> tell);

/// How many starts made by this thread have not been heard from to their
/// end (their exec not yet answered, or the reason not yet told).
int lateRefusalsPending();

/// Tests: forgets every start not yet heard from and every refusal not
/// yet told, so that nothing of one test reaches the next.
void forgetLateRefusals();

/// The call that makes the process a start runs in: fork(2) unless a test
/// sets one that fails (nullptr puts fork(2) back). It is called in this
/// process, and again in the child that starts the program.
using ForkCall = pid_t (*)();
void setForkCall(ForkCall call);

/// Whether `text` begins with an address scheme ("http:", "network:").
/// A scheme has at least two characters, so "C:" never counts.
bool hasScheme(const QString &text, QString *scheme = nullptr);

} // namespace platform::gio
