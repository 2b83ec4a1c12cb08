#include "platform/GioApps.h"

#include "platform/DesktopEntryExec.h"
#include "platform/DesktopEntryFile.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFile.h"
#include "platform/ShellExecute.h"
#include "platform/ShownName.h"
#include "platform/XdgDirs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

// Qt's keyword macros collide with member names in the GIO headers.
#undef signals
#undef slots
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::gio {
namespace {

// GIO and GObject are loaded at their first use, not with the program:
// with the libraries they bring (libmount, libselinux, libffi...) they
// cost every start milliseconds of loading and set-up before main, and
// most runs never ask them. GLib itself comes with Qt and is called
// directly.
#define KV_GIO_CALLS(X)                                                                                      \
    X(g_app_info_get_all)                                                                                    \
    X(g_app_info_get_all_for_type)                                                                           \
    X(g_app_info_get_default_for_type)                                                                       \
    X(g_app_info_get_default_for_uri_scheme)                                                                 \
    X(g_app_info_get_id)                                                                                     \
    X(g_app_info_get_name)                                                                                   \
    X(g_app_info_should_show)                                                                                \
    X(g_content_type_from_mime_type)                                                                         \
    X(g_content_type_get_mime_type)                                                                          \
    X(g_content_type_guess)                                                                                  \
    X(g_desktop_app_info_get_filename)                                                                       \
    X(g_desktop_app_info_get_type)                                                                           \
    X(g_desktop_app_info_new)                                                                                \
    X(g_object_unref)                                                                                        \
    X(g_type_check_instance_is_a)

constexpr char GioLibraryName[] = "libgio-2.0.so.0";

struct GioCalls {
#define KV_DECLARE(name) decltype(&::name) name = nullptr;
    KV_GIO_CALLS(KV_DECLARE)
#undef KV_DECLARE
    bool loaded = false;
};

// Every call resolved, or none: a GIO that cannot be loaded reads as a
// desktop without applications and types.
const GioCalls &gioCalls() {
    static const GioCalls calls = [] {
        GioCalls c;
        void *lib = dlopen(GioLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        bool all = true;
#define KV_RESOLVE(name)                                                                                     \
    c.name = reinterpret_cast<decltype(c.name)>(dlsym(lib, #name));                                          \
    all = all && c.name;
        KV_GIO_CALLS(KV_RESOLVE)
#undef KV_RESOLVE
        if (!all)
            return GioCalls{}; // the library stays loaded; nothing of it is called
        c.loaded = true;
        return c;
    }();
    return calls;
}

QByteArray local(const QString &text) { return QFile::encodeName(text); }
QString fromUtf8(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

AppEntry entryOf(const GioCalls &gio, GAppInfo *info) {
    AppEntry e;
    e.id = fromUtf8(gio.g_app_info_get_id(info));
    e.name = fromUtf8(gio.g_app_info_get_name(info));
    if (gio.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance *>(info),
                                       gio.g_desktop_app_info_get_type()))
        e.file =
            QFile::decodeName(gio.g_desktop_app_info_get_filename(reinterpret_cast<GDesktopAppInfo *>(info)));
    return e;
}

QList<AppEntry> entriesOf(const GioCalls &gio, GList *list) {
    QList<AppEntry> out;
    for (GList *l = list; l; l = l->next)
        out.append(entryOf(gio, static_cast<GAppInfo *>(l->data)));
    g_list_free_full(list, gio.g_object_unref);
    return out;
}

// The file of the desktop id `id` in the applications folders, the first
// found in their order: an id names its file below such a folder, a "-"
// standing for each folder on the way. "" where none is installed.
QString installedEntryFile(const QString &id) {
    if (id.isEmpty() || id.contains(u'/'))
        return {};
    for (const QString &apps : xdg::applicationFolders()) {
        QString relative = id;
        for (qsizetype dash = 0; dash >= 0; dash = relative.indexOf(u'-', dash + 1)) {
            if (dash > 0)
                relative[dash] = u'/';
            const QString file = apps + u'/' + relative;
            if (QFileInfo(file).isFile())
                return file;
        }
    }
    return {};
}

ThreadCheck g_threadCheck = nullptr;
std::atomic<bool> g_appsAnswered{false};
std::atomic<int> g_appsError{0};

// Makes a thread that ends at once: 0 when one could be made, else why not.
int makeAThread() {
    pthread_t thread;
    const int error = ::pthread_create(
        &thread, nullptr, [](void *) -> void * { return nullptr; }, nullptr);
    if (error == 0)
        ::pthread_join(thread, nullptr);
    return error;
}

// Whether GIO may be asked about the desktop's applications. GIO reads the
// applications folders and watches them from a thread of its own, which it
// makes at its first such question and cannot do without: where no thread
// can be made (the user's limit of processes reached), GLib ends the whole
// program. Until GIO has been asked once, the system is asked first
// whether a thread can be made; where it cannot, GIO is not asked, and
// applicationsUnavailable() says why.
const GioCalls *appsCalls() {
    const GioCalls &gio = gioCalls();
    if (!gio.loaded)
        return nullptr;
    if (!g_appsAnswered.load()) {
        const int error = g_threadCheck ? g_threadCheck() : makeAThread();
        g_appsError = error;
        if (error != 0)
            return nullptr;
        g_appsAnswered = true;
    }
    return &gio;
}

} // namespace

void setThreadCheck(ThreadCheck check) {
    g_threadCheck = check;
    g_appsAnswered = false;
    g_appsError = 0;
}

QString applicationsUnavailable() {
    const int error = g_appsError.load();
    if (error == 0)
        return {};
    return QStringLiteral("The desktop's applications cannot be looked up: %1")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

bool hasScheme(const QString &text, QString *scheme) {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    if (scheme)
        *scheme = m.captured(1).toLower();
    return true;
}

QString contentType(const QString &path) {
    // The first bytes of a regular file only: opening a pipe would wait for
    // a writer, for ever.
    const GioCalls &gio = gioCalls();
    if (!gio.loaded)
        return {};
    const QByteArray head = fs::readHead(path, 4096).value_or(QByteArray());
    gboolean uncertain = FALSE;
    char *type =
        gio.g_content_type_guess(local(path).constData(), reinterpret_cast<const guchar *>(head.constData()),
                                 gsize(head.size()), &uncertain);
    char *mime = type ? gio.g_content_type_get_mime_type(type) : nullptr;
    QString out = fromUtf8(mime ? mime : type);
    g_free(mime);
    g_free(type);
    return out;
}

std::optional<AppEntry> defaultForType(const QString &mimeType) {
    const GioCalls *calls = appsCalls();
    if (!calls)
        return std::nullopt;
    const GioCalls &gio = *calls;
    char *type = gio.g_content_type_from_mime_type(mimeType.toUtf8().constData());
    GAppInfo *info = gio.g_app_info_get_default_for_type(type ? type : mimeType.toUtf8().constData(), FALSE);
    g_free(type);
    if (!info)
        return std::nullopt;
    AppEntry e = entryOf(gio, info);
    gio.g_object_unref(info);
    return e;
}

std::optional<AppEntry> defaultForScheme(const QString &scheme) {
    const GioCalls *calls = appsCalls();
    if (!calls)
        return std::nullopt;
    const GioCalls &gio = *calls;
    GAppInfo *info = gio.g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info)
        return std::nullopt;
    AppEntry e = entryOf(gio, info);
    gio.g_object_unref(info);
    return e;
}

std::optional<AppEntry> configuredDefaultForType(const QString &mimeType) {
    // The lists in the order the desktop's rules read them: the desktops'
    // own list before the common one, the user's folders before the
    // system's, configuration before data.
    QStringList desktops;
    for (const QString &d : desktopentry::currentDesktops())
        desktops << d.toLower() + QStringLiteral("-mimeapps.list");
    desktops << QStringLiteral("mimeapps.list");
    QStringList folders{xdg::configHome()};
    folders << xdg::configDirs() << xdg::applicationFolders();
    constexpr qint64 ListLimit = qint64(1) << 20;
    for (const QString &folder : folders)
        for (const QString &name : desktops) {
            const std::optional<QByteArray> list = fs::readRegularFile(folder + u'/' + name, ListLimit);
            if (!list)
                continue;
            bool inDefaults = false;
            for (const QByteArray &raw : list->split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(u'[')) {
                    inDefaults = line == QLatin1String("[Default Applications]");
                    continue;
                }
                if (!inDefaults || line.section(u'=', 0, 0).trimmed() != mimeType)
                    continue;
                for (const QString &id : line.section(u'=', 1).split(u';', Qt::SkipEmptyParts)) {
                    const QString file = installedEntryFile(id.trimmed());
                    if (!file.isEmpty())
                        return AppEntry{id.trimmed(), desktopentry::read(file).value(QStringLiteral("Name")),
                                        file};
                }
            }
        }
    return std::nullopt;
}

QList<AppEntry> appsForType(const QString &mimeType) {
    const GioCalls *calls = appsCalls();
    if (!calls)
        return {};
    const GioCalls &gio = *calls;
    char *type = gio.g_content_type_from_mime_type(mimeType.toUtf8().constData());
    QList<AppEntry> out =
        entriesOf(gio, gio.g_app_info_get_all_for_type(type ? type : mimeType.toUtf8().constData()));
    g_free(type);
    return out;
}

QList<AppEntry> allApps() {
    QList<AppEntry> out;
    const GioCalls *calls = appsCalls();
    if (!calls)
        return out;
    const GioCalls &gio = *calls;
    GList *all = gio.g_app_info_get_all();
    for (GList *l = all; l; l = l->next)
        if (gio.g_app_info_should_show(static_cast<GAppInfo *>(l->data)))
            out.append(entryOf(gio, static_cast<GAppInfo *>(l->data)));
    g_list_free_full(all, gio.g_object_unref);
    std::sort(out.begin(), out.end(), [](const AppEntry &a, const AppEntry &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

std::optional<AppEntry> findApp(const QString &desktopId) {
    const GioCalls *calls = appsCalls();
    if (!calls)
        return std::nullopt;
    const GioCalls &gio = *calls;
    GDesktopAppInfo *info = gio.g_desktop_app_info_new(desktopId.toUtf8().constData());
    if (!info)
        return std::nullopt;
    AppEntry e = entryOf(gio, reinterpret_cast<GAppInfo *>(info));
    gio.g_object_unref(info);
    return e;
}

namespace {

ForkCall g_fork = nullptr;

// The reason an entry that cannot be read, or is no application, is not
// started.
QString unreadableEntryReason(const QString &entry) {
    return QStringLiteral("\"%1\" is no desktop entry that can be started").arg(shownName(entry));
}

// The reason an entry without a command line is not started.
QString noCommandReason(const QString &entry) {
    return QStringLiteral("\"%1\" names no program to start: it has no command line (Exec=)")
        .arg(shownName(entry));
}

// The file of the desktop entry `entry` (a full path, or a desktop id GIO
// finds in the applications folders, else one installed there that GIO
// passes over because its program is missing or may not run, which its
// start then tells); "" where there is none.
QString entryFileOf(const QString &entry) {
    if (entry.startsWith(u'/'))
        return entry;
    const std::optional<AppEntry> app = findApp(entry);
    return app ? app->file : installedEntryFile(entry);
}

// A program's command line and the folder it starts in, made before a
// fork: between fork and exec only async-signal-safe calls run, since
// another thread of this process may hold a lock (the allocator's) at the
// fork.
struct ExecLine {
    QList<QByteArray> bytes;
    std::vector<char *> argv;
    QByteArray dir;   // empty where the program starts in this process's folder
    QString startsIn; // the folder given, where it is one
};

ExecLine execLine(const QString &program, const QStringList &arguments, const QString &folder) {
    ExecLine line;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        line.dir = local(folder);
        line.startsIn = folder;
    }
    line.bytes.append(local(program));
    for (const QString &a : arguments)
        line.bytes.append(a.toUtf8());
    for (QByteArray &b : line.bytes)
        line.argv.push_back(b.data());
    line.argv.push_back(nullptr);
    return line;
}

// How far a child came before a start failed, told through a close-on-exec
// pipe, which the exec closes where it goes through.
enum Stage { EnterFolder = 1, Exec, Fork, Trace };
struct Failure {
    int stage;
    int error;
};

// A start's whole report: how far it came, then, where its exec was
// refused, what the child found of the files on the program's way (the
// looks it made, no more), from which the reason is worded.
struct Report {
    Failure failure;
    programfile_detail::FileLooks looks;
};
static_assert(offsetof(Report, looks) == sizeof(Failure), "the looks follow the failure in the pipe");
constexpr size_t LooksStart = offsetof(programfile_detail::FileLooks, looks);

// What a child's exec needs to say why it was refused, made before the
// fork: the room for the looks (written in the child's copy), and the
// size of a page.
struct RefusalRoom {
    std::unique_ptr<Report> report = std::make_unique<Report>();
    long pageSize = ::sysconf(_SC_PAGESIZE);
};

void writeAll(int fd, const void *bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t told = ::write(fd, static_cast<const char *>(bytes) + done, size - done);
        if (told < 0 && errno == EINTR)
            continue;
        if (told <= 0)
            return;
        done += size_t(told);
    }
}

[[noreturn]] void failInChild(int report, Stage stage) {
    const Failure failure{stage, errno};
    writeAll(report, &failure, sizeof failure);
    ::_exit(127);
}

// In a child whose exec of `program` was refused: tells the failure at
// once, then looks at the files on the program's way (which may take as
// long as their file system) and tells what it found.
[[noreturn]] void execRefusedInChild(int report, const char *program, RefusalRoom &room) {
    const Failure failure{Exec, errno};
    writeAll(report, &failure, sizeof failure);
    programfile_detail::FileLooks &looks = room.report->looks;
    programfile_detail::recordLooks(program, looks, room.pageSize);
    writeAll(report, &looks, LooksStart + size_t(looks.count) * sizeof(programfile_detail::FileLook));
    ::_exit(127);
}

// The looks of the `have` bytes of `report` that came: as many as came
// whole.
const programfile_detail::FileLooks &looksThatCame(Report &report, size_t have) {
    programfile_detail::FileLooks &looks = report.looks;
    const size_t came = have > sizeof(Failure) + LooksStart
                            ? (have - sizeof(Failure) - LooksStart) / sizeof(programfile_detail::FileLook)
                            : 0;
    looks.count = std::clamp(looks.count, 0, int(std::min<size_t>(came, programfile_detail::MaxLooks)));
    return looks;
}

// What a start of `program` in `folder` (`startsIn`: that folder where it
// is one) that failed at `failure` comes to, its reason worded from the
// `looks` its child made of the program's files.
Spawned failedStart(const QString &program, const QString &folder, const QString &startsIn,
                    const Failure &failure, const programfile_detail::FileLooks &looks) {
    switch (failure.stage) {
    case EnterFolder:
        return {SpawnResult::Failed, QStringLiteral("\"%1\" cannot be started in the folder \"%2\": %3")
                                         .arg(shownName(program), shownName(folder),
                                              QString::fromLocal8Bit(std::strerror(failure.error)))};
    case Exec:
        break;
    default:
        return {SpawnResult::Failed, cannotStartReason(program, failure.error)};
    }
    // The kernel refused the exec: its reason, told in the rule's words
    // where the rule has them (the folder the program starts in is where a
    // script's relative interpreter is found).
    const QString reason = recordedRefusalReason(program, startsIn, failure.error, looks);
    switch (failure.error) {
    case ENOENT:
        // The file is gone, or what it leads to (an interpreter, a loader).
        return {looks.count > 0 && !fs::isMissing(looks.looks[0].statError) ? SpawnResult::NotExecutable
                                                                             : SpawnResult::NotFound,
                reason};
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
    case EMFILE:
    case ENFILE:
    case ETXTBSY:
        return {SpawnResult::Failed, reason};
    default:
        return {SpawnResult::NotExecutable, reason};
    }
}

// Asks the kernel whether it runs `program` with `arguments` in `folder`
// as a spawn would start it, without running any of it: the program's own
// exec, in a child that has asked this process to trace it, so that an
// exec the kernel takes stops the child before the first instruction of
// the program (or of its loader or interpreter) runs, and the child is
// ended there; a refused exec comes back with its errno, told as a spawn
// tells it. Nothing is handed to a shell. Where the exec cannot be watched
// (tracing refused, as under a seccomp filter or Yama's strictest scope,
// or this process traced itself) or gives no answer in time, the program
// rule, which models the kernel's refusals, answers instead, where the
// program file answers a read in time; where it does not either, the
// start goes on.
Spawned askKernelToRun(const QString &program, const QStringList &arguments, const QString &folder) {
    ExecLine line = execLine(program, arguments, folder);
    RefusalRoom room;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {SpawnResult::Failed, cannotStartReason(program, errno)};
    const pid_t child = programfile_detail::forkForQuestion();
    if (child == 0) {
        // A process group of its own: a stop sent to this program's group
        // (Ctrl+Z in its terminal, a machine that holds it a while) would
        // hold the child, once traced, until it is killed, and the question
        // would go unanswered. Out of the group, it ends with this program
        // all the same, wherever it stands (stopped at its exec, a tracee
        // let go would run the program).
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            failInChild(report[1], Trace);
        if (!line.dir.isEmpty() && ::chdir(line.dir.constData()) != 0)
            failInChild(report[1], EnterFolder);
        children::closeDescriptorsBut(report[1]);
        children::signalsAtDefault();
        ::execv(line.argv[0], line.argv.data());
        execRefusedInChild(report[1], line.argv[0], room);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return {SpawnResult::Failed, cannotStartReason(program, forkError)};
    }
    Report &answer = *room.report;
    size_t have = 0;
    const programfile_detail::ExecOutcome outcome = programfile_detail::awaitExecAnswer(
        child, report[0], &answer, sizeof answer, sizeof answer.failure, &have);
    ::close(report[0]);
    if (outcome == programfile_detail::ExecOutcome::WentThrough)
        return {SpawnResult::Started, {}};
    if (outcome == programfile_detail::ExecOutcome::Failed && answer.failure.stage != Trace)
        return failedStart(program, folder, line.startsIn, answer.failure, looksThatCame(answer, have));
    // The rule reads the program file: where its file system did not
    // answer the exec in time, and does not answer a read either, nobody
    // waits for it here. The start goes on, and the terminal's own exec
    // decides.
    if (outcome == programfile_detail::ExecOutcome::Late && !programfile_detail::fileAnswers(program))
        return {SpawnResult::Started, {}};
    const QString rule = kernelRefusal(program, line.startsIn);
    if (rule.isEmpty())
        return {SpawnResult::Started, {}};
    return {QFileInfo::exists(program) ? SpawnResult::NotExecutable : SpawnResult::NotFound, rule};
}

// The terminals the desktop's launchers look for, in their order, each
// with what goes between it and the command line it runs.
constexpr struct {
    const char *program, *option;
} Terminals[] = {
    {"xdg-terminal-exec", nullptr}, {"kgx", "-e"},   {"gnome-terminal", "--"}, {"mate-terminal", "-x"},
    {"xfce4-terminal", "-x"},       {"tilix", "-e"}, {"konsole", "-e"},        {"nxterm", "-e"},
    {"color-xterm", "-e"},          {"rxvt", "-e"},  {"dtterm", "-e"},         {"xterm", "-e"}};

// The terminal the program of an entry with Terminal=true runs in, and
// what goes between it and the program's command line: the first of
// Terminals on the PATH; nothing where none is.
QStringList terminalCommand() {
    for (const auto &terminal : Terminals) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(terminal.program));
        if (found.isEmpty())
            continue;
        return terminal.option ? QStringList{found, QLatin1String(terminal.option)} : QStringList{found};
    }
    return {};
}

// The reason the program `program` of an entry with Terminal=true is not
// started where no terminal is installed: which were looked for.
QString noTerminalReason(const QString &program) {
    QStringList names;
    for (const auto &terminal : Terminals)
        names << QLatin1String(terminal.program);
    const QString last = names.takeLast();
    return QStringLiteral("\"%1\" runs in a terminal, and none is found on the PATH (looked for %2 and %3)")
        .arg(shownName(program), names.join(QStringLiteral(", ")), last);
}

// Starts the program of the entry `file`, whose [Desktop Entry] group is
// `values`, with `targets` in `folder` ("" for this process's folder):
// once per command line its Exec gives (with a shortcut's `arguments` in
// it, as written), in a terminal where it asks for one. Every start is
// the spawn's own exec, so the kernel decides and its refusal comes back
// (a terminal's program is asked of the kernel before the terminal
// starts); nothing is handed to a shell. The refusal says why nothing (more)
// started; refusedFile names the entry where the entry itself is at
// fault, and is "" where the reason names the program.
EntryStart startCommands(const QString &file, const QHash<QString, QString> &values,
                         const QStringList &arguments, const QStringList &targets, const QString &folder) {
    const auto entryAtFault = [&](const QString &why) { return EntryStart{false, {}, why, file}; };
    if (values.value(QStringLiteral("Type")) != QLatin1String("Application"))
        return entryAtFault(unreadableEntryReason(file));
    // The desktop's launchers start no entry whose TryExec program is not
    // installed; the reason names that program, which the user can install.
    const QString tryExec = values.value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty()) {
        const QString found = findProgram(tryExec, folder);
        if (found.isEmpty() || !QFileInfo::exists(found))
            return entryAtFault(QStringLiteral("\"%1\" needs the program \"%2\", which is not installed")
                                    .arg(shownName(file), shownName(tryExec)));
        if (!QFileInfo(found).isExecutable())
            return entryAtFault(QStringLiteral("\"%1\" needs the program \"%2\", which is not executable")
                                    .arg(shownName(file), shownName(found)));
    }
    const QString exec = values.value(QStringLiteral("Exec"));
    if (exec.trimmed().isEmpty())
        return entryAtFault(noCommandReason(file));
    QString why;
    const std::optional<QList<QStringList>> commands =
        execCommands(desktopentry::execWithArguments(exec, arguments), targets,
                     {file, values.value(QStringLiteral("Name")), values.value(QStringLiteral("Icon")),
                      values.value(QStringLiteral("X-GIO-NoFuse")) == QLatin1String("true")},
                     &why);
    if (!commands)
        return entryAtFault(why);
    if (commands->isEmpty())
        return entryAtFault(noCommandReason(file));
    const bool inTerminal = values.value(QStringLiteral("Terminal")) == QLatin1String("true");
    for (const QStringList &command : *commands) {
        QStringList line = command;
        if (inTerminal) {
            // The terminal's own exec would start the program, and hand a
            // file the kernel refuses to /bin/sh: the kernel is asked here,
            // with what the terminal will run, before any terminal opens,
            // and the terminal is given the program found.
            const QString program = findProgram(command.front(), folder);
            if (program.isEmpty())
                return {false, {}, missingProgramReason(command.front()), {}};
            const Spawned answer = askKernelToRun(program, command.mid(1), folder);
            if (!answer.started())
                return {false, {}, answer.reason, {}};
            const QStringList terminal = terminalCommand();
            if (terminal.isEmpty())
                return {false, {}, noTerminalReason(program), {}};
            line = terminal + QStringList{program} + command.mid(1);
        }
        const QString program = findProgram(line.front(), folder);
        if (program.isEmpty())
            return {false, {}, missingProgramReason(line.front()), {}};
        const Spawned spawned = spawn(program, line.mid(1), folder);
        if (!spawned.started())
            return {false, {}, spawned.reason, {}};
    }
    return {true, {}, {}, {}};
}

// One target as a field code gives it: `code` 'f' a file's path, nothing
// for an address that is no file; 'u' a file's path, or its file://
// address where `addressesOnly`, and an address as it stands.
std::optional<QString> targetField(QChar code, const QString &target, bool addressesOnly) {
    QString scheme;
    QString path;
    if (!hasScheme(target, &scheme))
        path = QFileInfo(target).absoluteFilePath();
    else if (scheme == QLatin1String("file"))
        path = QUrl(target).toLocalFile();
    if (!path.isEmpty())
        return code == u'u' && addressesOnly ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path;
    if (code == u'u')
        return target;
    return std::nullopt;
}

// What the field code `code` stands for, said in the reason an entry is
// not started for it.
QString codeStandsFor(QChar code) {
    switch (code.unicode()) {
    case 'f':
    case 'F':
        return QStringLiteral("a file's name");
    case 'k':
        return QStringLiteral("its own path, which holds characters a shell reads,");
    case 'c':
        return QStringLiteral("its name (Name=), which holds characters a shell reads,");
    case 'i':
        return QStringLiteral("its icon (Icon=), which holds characters a shell reads,");
    default:
        return QStringLiteral("a file's name or an address");
    }
}

// The reason the entry `entry` is not started where a code stands inside a
// quoted argument (or one with an escaped character) of its Exec and gives
// text that could become a shell's words there: a file code always (a
// file's name comes from outside), %k, %c and %i where their text is not
// readsAsItself. Such an argument is often a shell script (sh -c 'cat
// %f'), where a name holding ";" or "$(...)" would run as commands, and
// the desktop entry rules leave the code's meaning there undefined.
QString quotedCodeReason(const QString &entry, QChar code) {
    return QStringLiteral("\"%1\" has the field code %%2 inside a quoted argument of its command line "
                          "(Exec=), where the desktop entry rules leave it undefined and %3 could become "
                          "part of a command")
        .arg(shownName(entry), QString(code), codeStandsFor(code));
}

// Whether `text`, put bare into a shell's script, reads as itself wherever
// the script stands it: at its top level, inside double or single quotes,
// backquotes or $( ), a here-document, a case pattern, an assignment,
// braces or ${...}, at the start of a word, in any POSIX shell, bash or
// zsh, interactive or not. The entry's own path, name and icon inside a
// quoted argument are put there only so; the script cannot be read to
// learn where they stand, and quoting them fits only one place (a single-
// quoted word inside the script's double quotes hands the shell its
// $(...), and hands a program that is no shell the quotes).
// Taken: letters and digits of any script (their UTF-8 bytes are all
// above 0x7F, which no shell reads), and "/", ".", "_" and "@" anywhere;
// "-", "+", "%", "=" and ":" but not first (an option, a job, zsh's
// =command, a modifier after $name); "~" neither first nor after "=" or
// ":" (a home folder, in assignments and in bash's words that look like
// one); never two dots in a row (bash's {1..9} makes words).
// Every other character some shell reads somewhere: blanks, tabs and
// newlines part words; quotes and "\" end or escape; "$" and "`" expand
// inside double quotes too; ; & | < > ( ) run and redirect; * ? [ ] glob;
// { } and "," make words in braces; "!" is history in an interactive
// bash; "#" begins a comment; "^" is old shells' pipe and zsh's pattern;
// bash mistakes control characters for its own markers (\x01, \x7f).
bool readsAsItself(const QString &text) {
    static const QString anywhere = QStringLiteral("/._@");
    static const QString notFirst = QStringLiteral("-+%=:");
    const QList<uint> chars = text.toUcs4();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const char32_t before = i > 0 ? chars[i - 1] : 0;
        if (c >= 0x80) {
            if (!QChar::isLetterOrNumber(c) && !QChar::isMark(c))
                return false;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            continue;
        } else if (c == u'.' && before == u'.') {
            return false;
        } else if (c == u'~') {
            if (i == 0 || before == u'=' || before == u':')
                return false;
        } else if (!anywhere.contains(QChar(c)) && !(i > 0 && notFirst.contains(QChar(c)))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QList<QStringList>> execCommands(const QString &exec, const QStringList &targets,
                                               const ExecEntry &entry, QString *why) {
    QList<QStringList> commands;
    const std::optional<QList<desktopentry::ExecArgument>> arguments = desktopentry::execArguments(exec);
    if (!arguments) {
        if (why)
            *why = desktopentry::unreadableExecReason(entry.file);
        return std::nullopt;
    }
    if (arguments->isEmpty())
        return commands;
    qsizetype next = 0;
    do {
        const qsizetype first = next;
        QStringList command;
        QChar refused;
        for (const desktopentry::ExecArgument &argument : *arguments) {
            // A code inside quotes (or beside an escaped character) is left
            // for a shell or the program to read again: a file's name or an
            // address, which comes from outside, is refused there, never
            // pasted into the argument; the entry's own path, name and icon
            // are put there as they stand where every shell reads them as
            // themselves, and refused otherwise: a folder's or the entry
            // file's name can come from outside too (an unpacked archive).
            const bool inQuotes = argument.quoted && !desktopentry::isWholeFieldCode(argument);
            command << desktopentry::fillArgument(argument, [&](QChar code) -> std::optional<QStringList> {
                QStringList given;
                switch (code.unicode()) {
                case 'f':
                case 'u':
                    if (next < targets.size())
                        if (const auto field = targetField(code, targets[next++], entry.addressesOnly))
                            given << *field;
                    break;
                case 'F':
                case 'U':
                    for (; next < targets.size(); ++next)
                        if (const auto field =
                                targetField(code.toLower(), targets[next], entry.addressesOnly))
                            given << *field;
                    break;
                case 'i':
                    if (!entry.icon.isEmpty())
                        given << QStringLiteral("--icon") << entry.icon;
                    break;
                case 'c':
                    given << entry.name;
                    break;
                case 'k':
                    if (!entry.file.isEmpty())
                        given << entry.file;
                    break;
                default: // deprecated or unknown: dropped
                    return given;
                }
                if (!inQuotes || given.isEmpty())
                    return given;
                if (QStringLiteral("fFuU").contains(code) || !readsAsItself(given.last())) {
                    if (refused.isNull())
                        refused = code;
                    return given;
                }
                return QStringList{given.join(u' ')};
            });
        }
        if (!refused.isNull()) {
            if (why)
                *why = quotedCodeReason(entry.file, refused);
            return std::nullopt;
        }
        // A command line without a file code gets the files one at a time
        // at its end.
        if (next == first && next < targets.size())
            if (const auto field = targetField(u'f', targets[next++], entry.addressesOnly))
                command << *field;
        if (command.isEmpty())
            return commands;
        commands << command;
    } while (next < targets.size());
    return commands;
}

namespace {

// The [Desktop Entry] values of `entry` (entryFileOf), its file in `file`;
// nothing where it cannot be read, `why` then saying so.
std::optional<QHash<QString, QString>> readEntry(const QString &entry, QString &file, QString &why) {
    file = entryFileOf(entry);
    const std::optional<QByteArray> bytes =
        file.isEmpty() ? std::nullopt : fs::readRegularFile(file, desktopentry::EntryReadLimit);
    if (!bytes) {
        why = unreadableEntryReason(file.isEmpty() ? entry : file);
        return std::nullopt;
    }
    return desktopentry::parse(*bytes);
}

} // namespace

bool launch(const QString &entry, const QStringList &targets, const QString &folder, QString *why) {
    QString file;
    EntryStart started;
    if (const auto values = readEntry(entry, file, started.refusal)) {
        const QString dir =
            !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : values->value(QStringLiteral("Path"));
        started = startCommands(file, *values, {}, targets, dir);
    }
    if (why)
        *why = started.refusal;
    return started.started;
}

EntryStart startEntry(const QString &entry, const QStringList &targets, const Via &via) {
    QString file, why;
    const std::optional<QHash<QString, QString>> read = readEntry(entry, file, why);
    if (!read)
        return {false, {}, why, {}};
    const QHash<QString, QString> &values = *read;
    const desktopentry::StartFolder start = via.shortcut.isEmpty()
                                                ? desktopentry::startFolder(values)
                                                : desktopentry::startFolder(via.shortcut, values);
    if (start.missing)
        return {false, start.folder, {}, {}};
    return startCommands(file, values, via.arguments, targets, start.folder);
}

void setForkCall(ForkCall call) { g_fork = call; }

namespace {

// A Korvane message box, where this process shows widgets.
void tellInABox(const Refusal &refusal) {
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        showMessageBox(refusalReport(refusal), mb::OKOnly | mb::Critical, BoxTitle);
}

std::function<void(const Refusal &)> &lateRefusalTell() {
    static std::function<void(const Refusal &)> tell = tellInABox;
    return tell;
}

thread_local const LateRoute *t_innermostRoute = nullptr;

// How long the looks of a start whose exec was refused are waited for once
// the refusal has come: they take as long as the program's file system
// takes to answer a few reads; after that the refusal is told in the
// system's own words.
constexpr int LooksWaitMs = 10000;

// The way a late refusal goes: the shapes of the routes in force at the
// start, innermost first, and the tell of the innermost route that has
// one (none: the late-refusal tell).
struct Way {
    std::vector<LateRoute::Shape> shapes;
    LateRoute::Tell tell;
};

Way wayOfThisStart() {
    Way way;
    for (const LateRoute *route = LateRoute::innermost(); route; route = route->outer()) {
        if (route->shape())
            way.shapes.push_back(route->shape());
        if (route->tell()) {
            way.tell = route->tell();
            break;
        }
    }
    return way;
}

class LateReport;

// The starts of this thread not yet heard from, and the refusals heard
// and not yet told; forgotten together (tests).
struct Pending {
    QList<LateReport *> reports;
    int tells = 0;
    quint64 generation = 0;
};
thread_local Pending t_pending;

// The report of a start whose exec had not answered when the start
// returned, heard on this thread's event loop (the toolbar's) when it
// comes. A refusal is worded from what the child found of the program's
// files (never by reading them here: the file system may hold each read
// for seconds), gone the way of the start's routes, and told from a call
// of its own from the event loop, never from inside the call that hears
// it. It lives as long as the application where it is heard on the
// application's thread, and closes the pipe with it.
class LateReport final : public QSocketNotifier {
  public:
    // `begun`: the `have` bytes of the report that came so far.
    LateReport(int fd, std::unique_ptr<Report> begun, size_t have, const QString &program,
               const QString &folder, const QString &startsIn, Way way)
        : QSocketNotifier(fd, QSocketNotifier::Read, owner()), m_report(std::move(begun)), m_have(have),
          m_program(program), m_folder(folder), m_startsIn(startsIn), m_way(std::move(way)) {
        t_pending.reports.append(this);
        QObject::connect(this, &QSocketNotifier::activated, this, [this] { heard(); });
        m_looksWait.setSingleShot(true);
        QObject::connect(&m_looksWait, &QTimer::timeout, this, [this] { end(); });
        if (m_have >= sizeof(Failure))
            m_looksWait.start(LooksWaitMs);
    }
    ~LateReport() override {
        t_pending.reports.removeOne(this);
        ::close(int(socket()));
    }

  private:
    static QObject *owner() {
        QCoreApplication *application = QCoreApplication::instance();
        return application && application->thread() == QThread::currentThread() ? application : nullptr;
    }

    void heard() {
        const ssize_t got = ::read(int(socket()), reinterpret_cast<char *>(m_report.get()) + m_have,
                                   sizeof(Report) - m_have);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (got > 0) {
            const bool failed = m_have < sizeof(Failure) && m_have + size_t(got) >= sizeof(Failure);
            m_have += size_t(got);
            if (failed)
                m_looksWait.start(LooksWaitMs);
            if (m_have < sizeof(Report))
                return;
        }
        end();
    }

    // The pipe closed, or the looks were waited for long enough.
    void end() {
        setEnabled(false);
        m_looksWait.stop();
        t_pending.reports.removeOne(this);
        deleteLater();
        if (m_have == 0 || m_done)
            return; // started: the exec closed the pipe
        m_done = true;
        const Spawned refused =
            m_have < sizeof(Failure)
                ? Spawned{SpawnResult::Failed, cannotStartReason(m_program, EIO)}
                : failedStart(m_program, m_folder, m_startsIn, m_report->failure, looksThatCame(*m_report, m_have));
        const programfile_detail::FileLooks &looks = m_report->looks;
        const int notThere = refused.result != SpawnResult::NotFound ? 0
                             : looks.count > 0 && looks.looks[0].statError != 0 ? looks.looks[0].statError
                                                                                 : ENOENT;
        Refusal refusal{{}, refused.reason, false, refused.result, notThere};
        for (const LateRoute::Shape &shape : m_way.shapes)
            shape(refusal);
        if (refusal.file.isEmpty())
            refusal.file = m_program;
        ++t_pending.tells;
        QTimer::singleShot(0, [refusal, tell = m_way.tell, generation = t_pending.generation] {
            if (generation != t_pending.generation)
                return;
            --t_pending.tells;
            if (tell)
                tell(refusal);
            else
                lateRefusalTell()(refusal);
        });
    }

    std::unique_ptr<Report> m_report;
    size_t m_have;
    QString m_program, m_folder, m_startsIn;
    Way m_way;
    QTimer m_looksWait;
    bool m_done = false;
};

} // namespace

LateRoute::LateRoute(Shape shape, Tell tell)
    : m_shape(std::move(shape)), m_tell(std::move(tell)), m_outer(t_innermostRoute) {
    t_innermostRoute = this;
}

LateRoute::~LateRoute() { t_innermostRoute = m_outer; }

const LateRoute *LateRoute::innermost() { return t_innermostRoute; }

void setLateRefusalTell(std::function<void(const Refusal &refusal)> tell) {
    lateRefusalTell() = tell ? std::move(tell) : tellInABox;
}

int lateRefusalsPending() { return int(t_pending.reports.size()) + t_pending.tells; }

void forgetLateRefusals() {
    const QList<LateReport *> reports = t_pending.reports;
    for (LateReport *report : reports)
        delete report;
    t_pending.tells = 0;
    ++t_pending.generation;
}

Spawned spawn(const QString &program, const QStringList &arguments, const QString &folder) {
    children::reapEnded();
    ExecLine line = execLine(program, arguments, folder);
    RefusalRoom room;
    // The program reads nothing of this process's standard input.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing < 0)
        return {SpawnResult::Failed, cannotStartReason(program, errno)};
    // The program's own exec is asked, not a shell after it: the kernel's
    // refusal comes back through this pipe, which the exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(nothing);
        return {SpawnResult::Failed, cannotStartReason(program, error)};
    }
    // The middle child starts the program and ends at once: the program,
    // no child of this process, is reaped by the system, never left a
    // zombie here.
    const pid_t middle = children::forkWithSignalsHeld(g_fork);
    if (middle == 0) {
        // A process group of its own, before it makes the program's
        // process: a stop sent to this program's group (Ctrl+Z, a machine
        // or a shell that holds it a while) reaches the program only while
        // it is still in the group, and the program, in a session of its
        // own a moment later, would never hear the group's continue. This
        // process is waited for, and continued should such a stop have
        // come on its way out of the group.
        ::setpgid(0, 0);
        // Nothing of this process's but the report pipe and the program's
        // standard input reaches the program's process: a descriptor held
        // open through a slow exec (a lock) would be held as long.
        children::closeDescriptorsBut(report[1], nothing);
        // A process forked from a process with threads may call fork again
        // (_Fork runs no handlers, which could take a lock held at the
        // first fork).
        const pid_t child = g_fork ? g_fork() : ::_Fork();
        if (child < 0)
            failInChild(report[1], Fork);
        if (child > 0)
            ::_exit(0);
        // The program leads a session of its own, as the desktop's
        // launchers start programs: a signal to this process's group or
        // the hang-up of its terminal (Ctrl+C, the terminal closed) never
        // reaches it, and it has no terminal to lose.
        if (::setsid() < 0)
            failInChild(report[1], Fork);
        if (!line.dir.isEmpty() && ::chdir(line.dir.constData()) != 0)
            failInChild(report[1], EnterFolder);
        if (nothing == STDIN_FILENO) {
            if (::fcntl(nothing, F_SETFD, 0) < 0)
                failInChild(report[1], Fork);
        } else if (::dup2(nothing, STDIN_FILENO) < 0 || ::close(nothing) < 0) {
            failInChild(report[1], Fork);
        }
        children::signalsAtDefault();
        ::execv(line.argv[0], line.argv.data());
        execRefusedInChild(report[1], line.argv[0], room);
    }
    const int forkError = errno;
    ::close(report[1]);
    ::close(nothing);
    if (middle < 0) {
        ::close(report[0]);
        return {SpawnResult::Failed, cannotStartReason(program, forkError)};
    }
    ::setpgid(middle, middle);
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(middle, &status, WUNTRACED);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != middle || !WIFSTOPPED(status))
            break;
        ::kill(middle, SIGCONT);
    }
    // The exec answers within milliseconds; one that does not (the
    // program on a file system that does not answer) holds the click no
    // longer than the bound: the start goes on, and its refusal, should it
    // come, is told when it comes. So is a refusal whose looks at the
    // program's files have not come by then.
    Report &answer = *room.report;
    const programfile_detail::ReportRead read = programfile_detail::readReport(
        report[0], &answer, sizeof answer, QDeadlineTimer(programfile_detail::ExecAnswerMs));
    if (!read.closed && read.have < sizeof answer && QAbstractEventDispatcher::instance()) {
        new LateReport(report[0], std::move(room.report), read.have, program, folder, line.startsIn,
                       wayOfThisStart());
        return {SpawnResult::Started, {}};
    }
    // A thread without an event loop hears the answer here.
    size_t have = read.have;
    bool closed = read.closed;
    while (!closed && have < sizeof answer) {
        const ssize_t got = ::read(report[0], reinterpret_cast<char *>(&answer) + have, sizeof answer - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            closed = true;
        else
            have += size_t(got);
    }
    ::close(report[0]);
    if (have == 0)
        return {SpawnResult::Started, {}};
    if (have < sizeof answer.failure)
        return {SpawnResult::Failed, cannotStartReason(program, EIO)};
    return failedStart(program, folder, line.startsIn, answer.failure, looksThatCame(answer, have));
}

} // namespace platform::gio
