#include "platform/ShellExecute.h"

#include "platform/DesktopEntryExec.h"
#include "platform/DesktopEntryFile.h"
#include "platform/FileSeam.h"
#include "platform/GioApps.h"
#include "platform/ProgramFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {
namespace {

Shell *g_shell = nullptr;

// Locations that are no files but that a file manager shows.
bool isFileManagerLocation(const QString &scheme) {
    static const QStringList schemes{QStringLiteral("network"),  QStringLiteral("trash"),
                                     QStringLiteral("computer"), QStringLiteral("recent"),
                                     QStringLiteral("smb"),      QStringLiteral("sftp")};
    return schemes.contains(scheme);
}

bool isInternetShortcut(const QString &path) {
    return path.endsWith(QStringLiteral(".url"), Qt::CaseInsensitive);
}

// The reason a start that met more links and entries than it follows gives.
QString tooManyHopsReason() {
    return QStringLiteral("It leads through more than %1 shortcuts and links")
        .arg(DesktopShell::kMaxLinkHops);
}

// A desktop entry's [Desktop Entry] group (empty when it cannot be read).
QHash<QString, QString> desktopEntryValues(const QString &path) {
    const auto bytes = fs::read(path);
    return bytes ? desktopentry::parse(*bytes) : QHash<QString, QString>();
}

// The application that opens a file of `mimeType`: the desktop's default,
// else the default set for it whose program cannot start, which is then
// told, where GIO passes over it.
std::optional<gio::AppEntry> applicationForType(const QString &mimeType) {
    auto app = gio::defaultForType(mimeType);
    if (!app && gio::applicationsUnavailable().isEmpty())
        app = gio::configuredDefaultForType(mimeType);
    return app;
}

// The application that opens a location of `scheme`: its scheme's
// handler, else, for a location a file manager shows, the file manager.
std::optional<gio::AppEntry> applicationForScheme(const QString &scheme) {
    auto app = gio::defaultForScheme(scheme);
    if (!app && isFileManagerLocation(scheme))
        app = applicationForType(QStringLiteral("inode/directory"));
    return app;
}

// Finds a relative name in the folder, then a bare name on the PATH.
QString locate(const QString &file, const QString &folder) {
    if (QDir::isAbsolutePath(file))
        return file;
    if (!folder.isEmpty() && QFileInfo::exists(fs::join(folder, file)))
        return fs::join(folder, file);
    if (QFileInfo::exists(file))
        return QFileInfo(file).absoluteFilePath();
    if (!file.contains(u'/')) {
        const QString onPath = QStandardPaths::findExecutable(file);
        if (!onPath.isEmpty())
            return onPath;
    }
    return {};
}

} // namespace

Shell &shell() {
    static DesktopShell desktop;
    return g_shell ? *g_shell : desktop;
}

void setShell(Shell *s) { g_shell = s; }

QString internetShortcutAddress(const QByteArray &contents) {
    bool inSection = false;
    for (QByteArray line : contents.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('['))
            inSection = line.toLower() == "[internetshortcut]";
        else if (inSection && line.toLower().startsWith("url="))
            return QString::fromUtf8(line.mid(4)).trimmed();
    }
    return {};
}

QString refusalReport(const Shell &shell) {
    if (!shell.missingFolder().isEmpty())
        return desktopentry::missingFolderReport(shell.missingFolder());
    if (shell.refusal().isEmpty())
        return {};
    return refusalReport(gio::Refusal{shell.refusedFile(), shell.refusal(), shell.refusedApplication()});
}

QString refusalReport(const gio::Refusal &refusal) {
    if (refusal.application)
        return notOpenedReport(refusal.file, refusal.reason);
    return unavailableReport(startRefused(refusal.file, refusal.reason));
}

KvError startRefused(const QString &file, const QString &reason) {
    KvError e(err::FileNotFound, errorDescription(err::FileNotFound));
    e.File = file;
    e.Reason = reason;
    return e;
}

KvError startFolderMissing(const QString &folder) {
    KvError e(err::PathNotFound, errorDescription(err::PathNotFound));
    e.File = folder;
    return e;
}

int DesktopShell::execute(const QString &file, const QStringList &arguments, const QString &folder, int) {
    m_missingFolder.clear();
    m_refusal.clear();
    m_refusedFile.clear();
    m_refusedApplication = false;
    // A refusal heard after the start returned is about the file given,
    // where nothing on the way named another, as one heard at once.
    const gio::LateRoute route([file](gio::Refusal &refusal) {
        if (refusal.file.isEmpty())
            refusal.file = file;
    });
    const int result = open(file, arguments, folder, kMaxLinkHops);
    if (!m_refusal.isEmpty() && m_refusedFile.isEmpty())
        m_refusedFile = file;
    return result;
}

int DesktopShell::refuse(const QString &reason, const QString &about) {
    m_refusal = reason;
    m_refusedFile = about;
    return se::AccessDenied;
}

int DesktopShell::open(const QString &file, const QStringList &arguments, const QString &folder,
                       int linksLeft, const gio::Via *via) {
    if (file.isEmpty())
        return se::FileNotFound;

    QString scheme;
    if (gio::hasScheme(file, &scheme) && scheme != QStringLiteral("file"))
        return openWith(applicationForScheme(scheme), file, folder);
    const QString path = locate(scheme == QStringLiteral("file") ? QUrl(file).toLocalFile() : file, folder);
    if (path.isEmpty())
        return se::FileNotFound;
    const QFileInfo info(path);
    if (!info.exists())
        return se::FileNotFound;

    if (info.isDir()) {
        return openWith(applicationForType(QStringLiteral("inode/directory")), path, folder);
    }

    if (isInternetShortcut(path)) {
        const auto bytes = fs::read(path);
        const QString address = bytes ? internetShortcutAddress(*bytes) : QString();
        QString urlScheme;
        if (!gio::hasScheme(address, &urlScheme))
            return se::NoAssociation;
        return openWith(applicationForScheme(urlScheme), address, folder);
    }

    // A desktop entry is this desktop's shortcut: it starts where the
    // desktop's own launchers start it, in its Path= or the user's home,
    // never in the folder given, which for an entry is at best the folder
    // that holds it (an applications folder). Where its Path= is missing,
    // nothing starts.
    if (desktopentry::isEntryFile(path)) {
        const QHash<QString, QString> entry = desktopEntryValues(path);
        if (entry.value(QStringLiteral("Type")) == QLatin1String("Link")) {
            // A link to a location opens what it points at. Links may point
            // at links (a file:// address is the path it names), so only a
            // few are followed: a link that leads back to itself, however
            // spelled, ends as a failed start instead of recursing.
            const QString target = entry.value(QStringLiteral("URL"));
            if (target.isEmpty())
                return se::NoAssociation;
            if (linksLeft <= 0)
                return refuse(tooManyHopsReason());
            const desktopentry::StartFolder start = desktopentry::startFolder(entry);
            if (start.missing) {
                m_missingFolder = start.folder;
                return se::PathNotFound;
            }
            return open(target, arguments, start.folder, linksLeft - 1);
        }
        // An entry whose Exec names another desktop entry (a shortcut to an
        // entry, as the shell-link library writes one, or an entry made so
        // by hand) starts that entry by this same rule: a spawn of the other
        // entry's file would only be refused. Its own arguments go to the
        // program as written, in front of those of the shortcuts before it
        // (`via`) and of the files; the first working folder (Path=) met on
        // the way goes first. Such hops count with the links'.
        const QString exec = entry.value(QStringLiteral("Exec"));
        const desktopentry::ExecProgram program = desktopentry::execProgram(exec, {});
        if (!program.path.isEmpty() && desktopentry::isEntryFile(program.path)) {
            if (linksLeft <= 0)
                return refuse(tooManyHopsReason());
            gio::Via next;
            next.shortcut =
                via && !via->shortcut.value(QStringLiteral("Path")).isEmpty() ? via->shortcut : entry;
            next.arguments = desktopentry::execFields(exec).value_or(QStringList()).mid(1);
            if (via)
                next.arguments += via->arguments;
            return open(program.path, arguments, folder, linksLeft - 1, &next);
        }
        // A shortcut to a document or a folder (the shell-link library
        // writes every shortcut to a path as an application whose Exec
        // names it) opens its target as the target chosen itself opens: a
        // document with its application, a folder in the file manager, in
        // the shortcut's working folder. Another program's desktop entry
        // names a program in its Exec, and is started as it says.
        if (desktopentry::isShortcutName(path) && !program.path.isEmpty() &&
            QFileInfo::exists(program.path) &&
            (QFileInfo(program.path).isDir() || !isProgramFile(program.path, {}))) {
            if (linksLeft <= 0)
                return refuse(tooManyHopsReason());
            const desktopentry::StartFolder start =
                via ? desktopentry::startFolder(via->shortcut, entry) : desktopentry::startFolder(entry);
            if (start.missing) {
                m_missingFolder = start.folder;
                return se::PathNotFound;
            }
            return open(program.path, arguments, start.folder, linksLeft - 1);
        }
        // Any other program is started by its own exec: the kernel decides,
        // and its refusal comes back with the reason.
        const gio::EntryStart started = gio::startEntry(path, arguments, via ? *via : gio::Via{});
        if (!started.missingFolder.isEmpty()) {
            m_missingFolder = started.missingFolder;
            return se::PathNotFound;
        }
        if (!started.started)
            return refuse(started.refusal.isEmpty() ? QStringLiteral("It could not be started")
                                                    : started.refusal,
                          started.refusedFile);
        return se::Started;
    }

    // A file made to be a program starts as one: the kernel alone decides
    // whether it runs, and its refusal is told with the reason. Any other
    // file, an executable document included, opens with its application,
    // as a file manager would open it.
    if (isProgramFile(path, folder)) {
        const gio::Spawned spawned = gio::spawn(path, arguments, folder);
        return spawned.started() ? se::Started : refuse(spawned.reason);
    }

    const auto app = applicationForType(gio::contentType(path));
    // A shortcut is a desktop entry: one that is none, and that no
    // application opens either, is no shortcut that could start.
    if (!app && desktopentry::isShortcutName(path))
        m_refusal = QStringLiteral("It is no desktop entry, and nothing opens a file of its type");
    return openWith(app, path, folder);
}

int DesktopShell::openWith(const std::optional<gio::AppEntry> &app, const QString &target,
                           const QString &folder) {
    // Where the desktop's applications could not be looked up at all
    // (no thread could be made), nothing is known to open it: said so.
    if (!app) {
        const QString unavailable = gio::applicationsUnavailable();
        return unavailable.isEmpty() ? se::NoAssociation : refuse(unavailable);
    }
    // The application may not start (its program is none, or is gone):
    // said with the file, folder or address, which another application
    // may still open.
    QString why;
    const gio::LateRoute route([target](gio::Refusal &refusal) {
        refusal.file = target;
        refusal.application = true;
    });
    if (gio::launch(app->file.isEmpty() ? app->id : app->file, {target}, folder, &why))
        return se::Started;
    if (!why.isEmpty()) {
        refuse(why, target);
        m_refusedApplication = true;
    }
    return se::AccessDenied;
}

int DesktopShell::findExecutable(const QString &file, QString &program) {
    program.clear();
    const QString path = locate(file, {});
    if (path.isEmpty() || !QFileInfo::exists(path))
        return se::FileNotFound;
    if (isProgramFile(path, {})) {
        program = path;
        return se::Started;
    }
    if (desktopentry::isEntryFile(path)) {
        program = path;
        return se::Started;
    }
    const auto app = isInternetShortcut(path) ? gio::defaultForScheme(QStringLiteral("http"))
                                              : gio::defaultForType(gio::contentType(path));
    if (!app)
        return se::NoAssociation;
    program = app->file.isEmpty() ? QStandardPaths::findExecutable(app->id) : app->file;
    if (program.isEmpty())
        program = app->id;
    return se::Started;
}

} // namespace platform
