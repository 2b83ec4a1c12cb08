#include "platform/GioApps.h"

#include "platform/DesktopEntryExec.h"
#include "platform/DesktopEntryFile.h"
#include "platform/FileSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Qt's keyword macros collide with member names in the GIO headers.
#undef signals
#undef slots
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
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
    X(g_app_info_get_commandline)                                                                            \
    X(g_app_info_get_default_for_type)                                                                       \
    X(g_app_info_get_default_for_uri_scheme)                                                                 \
    X(g_app_info_get_id)                                                                                     \
    X(g_app_info_get_name)                                                                                   \
    X(g_app_info_should_show)                                                                                \
    X(g_content_type_from_mime_type)                                                                         \
    X(g_content_type_get_mime_type)                                                                          \
    X(g_content_type_guess)                                                                                  \
    X(g_desktop_app_info_get_filename)                                                                       \
    X(g_desktop_app_info_get_string)                                                                         \
    X(g_desktop_app_info_get_type)                                                                           \
    X(g_desktop_app_info_launch_uris_as_manager)                                                             \
    X(g_desktop_app_info_new)                                                                                \
    X(g_desktop_app_info_new_from_filename)                                                                  \
    X(g_desktop_app_info_new_from_keyfile)                                                                   \
    X(g_file_get_uri)                                                                                        \
    X(g_file_new_for_path)                                                                                   \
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

template <class T> struct Unref {
    void operator()(T *p) const { gioCalls().g_object_unref(p); }
};
template <class T> using GPtr = std::unique_ptr<T, Unref<T>>;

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

// Runs in the child between fork and exec: only async-signal-safe calls.
void enterFolder(gpointer folder) {
    if (folder && chdir(static_cast<const char *>(folder)) != 0)
        _exit(127);
}

QString toUri(const QString &target) {
    if (hasScheme(target))
        return target;
    const GioCalls &gio = gioCalls();
    GPtr<GFile> file(gio.g_file_new_for_path(local(QFileInfo(target).absoluteFilePath()).constData()));
    char *uri = gio.g_file_get_uri(file.get());
    QString out = fromUtf8(uri);
    g_free(uri);
    return out;
}

} // namespace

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
    const GioCalls &gio = gioCalls();
    if (!gio.loaded)
        return std::nullopt;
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
    const GioCalls &gio = gioCalls();
    if (!gio.loaded)
        return std::nullopt;
    GAppInfo *info = gio.g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info)
        return std::nullopt;
    AppEntry e = entryOf(gio, info);
    gio.g_object_unref(info);
    return e;
}

QList<AppEntry> appsForType(const QString &mimeType) {
    const GioCalls &gio = gioCalls();
    if (!gio.loaded)
        return {};
    char *type = gio.g_content_type_from_mime_type(mimeType.toUtf8().constData());
    QList<AppEntry> out =
        entriesOf(gio, gio.g_app_info_get_all_for_type(type ? type : mimeType.toUtf8().constData()));
    g_free(type);
    return out;
}

QList<AppEntry> allApps() {
    const GioCalls &gio = gioCalls();
    QList<AppEntry> out;
    if (!gio.loaded)
        return out;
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
    const GioCalls &gio = gioCalls();
    if (!gio.loaded)
        return std::nullopt;
    GDesktopAppInfo *info = gio.g_desktop_app_info_new(desktopId.toUtf8().constData());
    if (!info)
        return std::nullopt;
    AppEntry e = entryOf(gio, reinterpret_cast<GAppInfo *>(info));
    gio.g_object_unref(info);
    return e;
}

namespace {

GDesktopAppInfo *appInfo(const GioCalls &gio, const QString &entry) {
    return entry.startsWith(u'/') ? gio.g_desktop_app_info_new_from_filename(local(entry).constData())
                                  : gio.g_desktop_app_info_new(entry.toUtf8().constData());
}

// Starts the program of `info` (read from the entry `name`) with
// `targets`. Its program is judged first, where the child will look for it
// (in `folder`, else the entry's Path=): GIO hands a file the kernel will
// not run to /bin/sh, which runs its lines as commands. False with the
// reason when the program is refused or GIO fails; `gioReason`, when
// given, then says whether the reason is GIO's own, which names no file.
bool launchInfo(const GioCalls &gio, GDesktopAppInfo *info, const QString &name, const QStringList &targets,
                const QString &folder, QString &why, bool *gioReason = nullptr) {
    const QByteArray dir = QFileInfo(folder).isDir() && !folder.isEmpty() ? local(folder) : QByteArray();
    char *entryPath = gio.g_desktop_app_info_get_string(info, "Path");
    const QString childFolder = dir.isEmpty() ? fromUtf8(entryPath) : folder;
    g_free(entryPath);
    why = desktopentry::execProgramRefusal(
        fromUtf8(gio.g_app_info_get_commandline(reinterpret_cast<GAppInfo *>(info))), name, childFolder);
    if (!why.isEmpty())
        return false;

    QList<QByteArray> uris;
    for (const QString &t : targets)
        uris.append(toUri(t).toUtf8());
    GList *list = nullptr;
    for (QByteArray &u : uris)
        list = g_list_append(list, u.data());

    GError *error = nullptr;
    const gboolean ok = gio.g_desktop_app_info_launch_uris_as_manager(
        info, list, nullptr, G_SPAWN_SEARCH_PATH, dir.isEmpty() ? nullptr : enterFolder,
        dir.isEmpty() ? nullptr : const_cast<char *>(dir.constData()), nullptr, nullptr, &error);
    g_list_free(list);
    if (!ok)
        why = error && error->message && *error->message ? fromUtf8(error->message)
                                                         : QStringLiteral("It could not be started");
    if (gioReason)
        *gioReason = !ok;
    if (error)
        g_error_free(error);
    return ok;
}

// The reason an entry GIO will not read is not started.
QString unreadableEntryReason(const QString &entry) {
    return QStringLiteral("\"%1\" is no desktop entry that can be started").arg(shownName(entry));
}

} // namespace

bool launch(const QString &entry, const QStringList &targets, const QString &folder, QString *why) {
    const GioCalls &gio = gioCalls();
    if (!gio.loaded)
        return false;
    GPtr<GDesktopAppInfo> info(appInfo(gio, entry));
    QString reason = info ? QString() : unreadableEntryReason(entry);
    const bool ok = info && launchInfo(gio, info.get(), entry, targets, folder, reason);
    if (why)
        *why = reason;
    return ok;
}

EntryStart startEntry(const QString &entry, const QStringList &targets, const Via &via) {
    const GioCalls &gio = gioCalls();
    if (!gio.loaded)
        return {};
    // A desktop id is read in the file GIO found for it.
    GPtr<GDesktopAppInfo> info;
    QString file = entry;
    if (!entry.startsWith(u'/')) {
        info.reset(appInfo(gio, entry));
        if (!info)
            return {false, {}, unreadableEntryReason(entry), {}};
        file = QFile::decodeName(gio.g_desktop_app_info_get_filename(info.get()));
    }
    const std::optional<QByteArray> bytes = fs::readRegularFile(file, desktopentry::EntryReadLimit);
    const QHash<QString, QString> values = bytes ? desktopentry::parse(*bytes) : QHash<QString, QString>();
    const desktopentry::StartFolder start = via.shortcut.isEmpty()
                                                ? desktopentry::startFolder(values)
                                                : desktopentry::startFolder(via.shortcut, values);
    if (start.missing)
        return {false, start.folder, {}, {}};
    if ((!via.shortcut.isEmpty() || !via.arguments.isEmpty()) && bytes) {
        // GIO enters the entry's own Path= before the child moves on to the
        // shortcut's folder, and fails where that Path= is missing: the
        // entry is started as read, with the shortcut's folder as its Path=
        // and the shortcut's arguments in its Exec, where they reach the
        // program as written instead of as files.
        GKeyFile *keys = g_key_file_new();
        if (g_key_file_load_from_data(keys, bytes->constData(), gsize(bytes->size()),
                                      G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
            g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_PATH,
                                  start.folder.toUtf8().constData());
            // Read from bytes, the entry is no file to GIO: its own file
            // (%k) is put in here.
            gchar *exec =
                g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
            if (exec && *exec)
                g_key_file_set_string(
                    keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC,
                    desktopentry::execWithEntryFile(
                        desktopentry::execWithArguments(fromUtf8(exec), via.arguments), file)
                        .toUtf8()
                        .constData());
            g_free(exec);
            info.reset(gio.g_desktop_app_info_new_from_keyfile(keys));
        }
        g_key_file_free(keys);
    } else if (!info) {
        info.reset(appInfo(gio, entry));
    }
    if (!info) {
        // GIO reads no entry whose program it cannot find: the reason is
        // the program's where it has one.
        const QString why =
            desktopentry::execProgramRefusal(values.value(QStringLiteral("Exec")), file, start.folder);
        return {false, {}, why.isEmpty() ? unreadableEntryReason(file) : why, {}};
    }
    QString why;
    bool gioReason = false;
    const bool started = launchInfo(gio, info.get(), file, targets, start.folder, why, &gioReason);
    return {started, {}, why, gioReason ? file : QString()};
}

SpawnResult spawn(const QString &program, const QStringList &arguments, const QString &folder) {
    const QFileInfo info(program);
    if (!info.exists())
        return SpawnResult::NotFound;
    // A file the kernel does not run by itself (from the folder it starts
    // in, where a script's relative interpreter is found) is not started.
    const QString startsIn = QFileInfo(folder).isDir() ? folder : QString();
    if (!kernelRefusal(program, startsIn).isEmpty())
        return SpawnResult::NotExecutable;

    // Everything the children use is made before the fork: between fork and
    // exec only async-signal-safe calls run, since another thread of this
    // process may hold a lock (the allocator's) at the fork.
    QList<QByteArray> bytes{local(program)};
    for (const QString &a : arguments)
        bytes.append(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFileInfo(folder).isDir() && !folder.isEmpty() ? local(folder) : QByteArray();
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    // The program reads nothing of this process's standard input.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing < 0)
        return SpawnResult::Failed;
    // The program's own exec is asked, not a shell after it: the kernel's
    // refusal comes back through this pipe, which the exec closes.
    struct Failure {
        int stage; // 1 entering the folder, 2 the exec, 3 the fork
        int error;
    };
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(nothing);
        return SpawnResult::Failed;
    }
    const auto fail = [&](int stage) {
        const Failure failure{stage, errno};
        [[maybe_unused]] const ssize_t told = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    };
    // The middle child starts the program and ends at once: the program,
    // no child of this process, is reaped by the system, never left a
    // zombie here.
    const pid_t middle = ::fork();
    if (middle == 0) {
        const pid_t child = ::_Fork();
        if (child < 0)
            fail(3);
        if (child > 0)
            ::_exit(0);
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0)
            fail(1);
        if (nothing == STDIN_FILENO ? ::fcntl(nothing, F_SETFD, 0) < 0 : ::dup2(nothing, STDIN_FILENO) < 0)
            fail(2);
        // No descriptor of this process but the standard three reaches the
        // program (a lock held open would outlive this process in it).
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (long fd = 3; fd < openMax; ++fd)
                ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        ::execv(argv[0], argv.data());
        fail(2);
    }
    ::close(report[1]);
    ::close(nothing);
    if (middle < 0) {
        ::close(report[0]);
        return SpawnResult::Failed;
    }
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    Failure failure{};
    ssize_t got;
    while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == 0)
        return SpawnResult::Started;
    if (got != ssize_t(sizeof failure) || failure.stage != 2)
        return SpawnResult::Failed;
    switch (failure.error) {
    case ENOENT:
        return SpawnResult::NotFound;
    case ENOEXEC:
    case EACCES:
    case EISDIR:
        return SpawnResult::NotExecutable;
    default:
        return SpawnResult::Failed;
    }
}

} // namespace platform::gio
