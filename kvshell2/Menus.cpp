// Context menus of files, folders and special-folder items, and the
// desktop actions behind them (GIO's default applications; programs
// started directly with their arguments, never through a shell).
#include "kvshell2/Shell2.h"

#include "platform/DesktopEntryExec.h"
#include "platform/DesktopEntryFile.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFile.h"
#include "platform/ShownName.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <optional>
#include <unistd.h>

namespace kvshell2 {

namespace {

enum Command { Open = 1, OpenContainingFolder, CopyPath, Properties, OpenWithFirst = 100 };

class QtPresenter final : public MenuPresenter {
  public:
    int choose(const QList<MenuEntry> &menu, const QPoint &screenPos) override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return 0; // no widgets in this process: nothing to show
        QMenu top;
        fill(top, menu);
        QAction *chosen = top.exec(screenPos);
        return chosen ? chosen->data().toInt() : 0;
    }

    // A Korvane box like the program's reports of a failed start: its
    // caption, error icon and OK button.
    void tell(const QString &text) override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return; // no widgets in this process: nothing to show
        platform::showMessageBox(text, platform::mb::OKOnly | platform::mb::Critical, platform::BoxTitle);
    }

  private:
    static void fill(QMenu &m, const QList<MenuEntry> &entries) {
        for (const MenuEntry &e : entries) {
            if (e.caption == QLatin1String("-")) {
                m.addSeparator();
            } else if (!e.children.isEmpty()) {
                fill(*m.addMenu(e.caption), e.children);
            } else {
                m.addAction(e.caption)->setData(e.id);
            }
        }
    }
};

struct GErrorFree {
    GError *error = nullptr;
    ~GErrorFree() {
        if (error)
            g_error_free(error);
    }
};

GFile *fileFor(const QString &pathOrUri) {
    const QByteArray bytes = pathOrUri.toUtf8();
    if (pathOrUri.startsWith(u'/'))
        return g_file_new_for_path(QFile::encodeName(pathOrUri).constData());
    return g_file_new_for_uri(bytes.constData());
}

// Why the application GIO would start may not start; "" when it may. Its
// program is judged as every entry's program is (execProgramRefusal), since
// GIO would hand a file the kernel does not run to /bin/sh.
QString refusalOf(GAppInfo *app) {
    if (!app || !G_IS_DESKTOP_APP_INFO(app))
        return {};
    GDesktopAppInfo *entry = G_DESKTOP_APP_INFO(app);
    const char *file = g_desktop_app_info_get_filename(entry);
    char *path = g_desktop_app_info_get_string(entry, G_KEY_FILE_DESKTOP_KEY_PATH);
    const QString folder = path ? QString::fromUtf8(path) : QString();
    g_free(path);
    const char *exec = g_app_info_get_commandline(app);
    return platform::desktopentry::execProgramRefusal(exec ? QString::fromUtf8(exec) : QString(),
                                                      file ? QFile::decodeName(file) : QString(), folder);
}

bool launchApp(GAppInfo *app, const QString &withFile, GErrorFree &e) {
    if (!app)
        return false;
    if (const QString refusal = refusalOf(app); !refusal.isEmpty()) {
        e.error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, refusal.toUtf8().constData());
        return false;
    }
    GList *files = nullptr;
    if (!withFile.isEmpty())
        files = g_list_append(files, fileFor(withFile));
    const bool ok = g_app_info_launch(app, files, nullptr, &e.error);
    g_list_free_full(files, g_object_unref);
    return ok;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
void enterStartFolder(gpointer folder) {
    if (chdir(static_cast<const char *>(folder)) != 0)
        _exit(127);
}

// GIO's reason for a failed start, where it gave one.
QString reasonOf(const GErrorFree &e) {
    return e.error && e.error->message && *e.error->message ? QString::fromUtf8(e.error->message)
                                                            : QStringLiteral("It could not be started");
}

// A desktop entry starts where the desktop's own launchers start it, in its
// Path= or the user's home (the rule the program's shell follows too), not
// in whatever folder this process happens to stand in; where its Path= is
// missing, it starts nothing, and the report names that folder, as the
// program's does. Returns the report of a failure, nothing once started.
std::optional<QString> launchEntry(const QString &entryFile, const QString &withFile) {
    const QHash<QString, QString> entry = platform::desktopentry::read(entryFile);
    const platform::desktopentry::StartFolder start = platform::desktopentry::startFolder(entry);
    if (start.missing)
        return platform::desktopentry::missingFolderReport(start.folder);
    GDesktopAppInfo *app = g_desktop_app_info_new_from_filename(QFile::encodeName(entryFile).constData());
    if (!app) {
        // GIO reads no entry whose program it cannot find: the reason is
        // the program's where it has one.
        QString why = platform::desktopentry::execProgramRefusal(entry.value(QStringLiteral("Exec")), entryFile,
                                                                 start.folder);
        if (why.isEmpty())
            why = QFileInfo::exists(entryFile) ? QStringLiteral("It is no desktop entry that can be started")
                                               : QStringLiteral("No such file or directory");
        return notStartedReport(entryFile, why);
    }
    QByteArray folder = QFileInfo(start.folder).isDir() ? QFile::encodeName(start.folder) : QByteArray();
    // Its program is judged as the program's shell judges one: GIO would
    // hand a file the kernel does not run to /bin/sh.
    const QString refusal = platform::desktopentry::execProgramRefusal(
        QString::fromUtf8(g_app_info_get_commandline(G_APP_INFO(app))), entryFile, start.folder);
    if (!refusal.isEmpty()) {
        g_object_unref(app);
        return notStartedReport(entryFile, refusal);
    }
    char *uri = nullptr;
    if (!withFile.isEmpty()) {
        GFile *file = fileFor(withFile);
        uri = g_file_get_uri(file);
        g_object_unref(file);
    }
    GList *uris = uri ? g_list_append(nullptr, uri) : nullptr;
    GErrorFree e;
    const bool ok = g_desktop_app_info_launch_uris_as_manager(
        app, uris, nullptr, G_SPAWN_SEARCH_PATH, folder.isEmpty() ? nullptr : enterStartFolder,
        folder.isEmpty() ? nullptr : folder.data(), nullptr, nullptr, &e.error);
    g_list_free(uris);
    g_free(uri);
    g_object_unref(app);
    if (!ok)
        return notStartedReport(entryFile, reasonOf(e));
    return std::nullopt;
}

bool isProgramFile(const QString &path) {
    const QFileInfo fi(path);
    if (!fi.isFile() || !fi.isExecutable())
        return false;
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(fi);
    // Its type may come from its name alone: only what the kernel runs is
    // spawned, never a text that GLib would run with /bin/sh.
    return (type.inherits(QStringLiteral("application/x-executable")) ||
            type.inherits(QStringLiteral("application/x-sharedlib"))) &&
           platform::isKernelProgram(path);
}

class GioActions final : public DesktopActions {
  public:
    // Every Open that starts nothing is told here, once, whichever way the
    // item was to start.
    bool open(const Item &item, const QString &withFile) override {
        const std::optional<QString> failure = start(item, withFile);
        if (failure)
            presenter().tell(*failure);
        return !failure;
    }

    QList<AppChoice> appsFor(const QString &path) override {
        QList<AppChoice> out;
        static const QMimeDatabase db;
        const QMimeType type = QFileInfo(path).isDir() ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                                                       : db.mimeTypeForFile(path);
        GList *apps = g_app_info_get_all_for_type(type.name().toUtf8().constData());
        for (GList *l = apps; l; l = l->next) {
            GAppInfo *app = G_APP_INFO(l->data);
            const char *id = g_app_info_get_id(app);
            if (!id || !g_app_info_should_show(app))
                continue;
            out.append({QString::fromUtf8(id), QString::fromUtf8(g_app_info_get_name(app))});
        }
        g_list_free_full(apps, g_object_unref);
        return out;
    }

    // A program chosen under Open With that starts nothing (it failed, or
    // is no longer installed) is told in the program's words: the file,
    // and the program by the name the menu showed.
    bool openWith(const AppChoice &choice, const QString &path) override {
        GDesktopAppInfo *app = g_desktop_app_info_new(choice.id.toUtf8().constData());
        GErrorFree e;
        const bool ok = launchApp(G_APP_INFO(app), path, e);
        if (app)
            g_object_unref(app);
        if (!ok)
            presenter().tell(platform::notOpenedWithReport(path, choice.name));
        return ok;
    }

    void copyText(const QString &text) override {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        if (QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    }

    void showProperties(const Item &item) override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        QStringList lines;
        lines << QStringLiteral("Name: %1").arg(item.name);
        if (item.kind == Item::Kind::Uri) {
            lines << QStringLiteral("Address: %1").arg(item.target);
        } else {
            const QFileInfo fi(item.target);
            static const QMimeDatabase db;
            const QMimeType type =
                fi.isDir() ? db.mimeTypeForName(QStringLiteral("inode/directory")) : db.mimeTypeForFile(fi);
            lines << QStringLiteral("Type: %1").arg(type.comment())
                  << QStringLiteral("Location: %1").arg(fi.absolutePath());
            if (fi.isFile())
                lines << QStringLiteral("Size: %1").arg(QLocale().formattedDataSize(fi.size()));
            lines << QStringLiteral("Modified: %1")
                         .arg(QLocale().toString(fi.lastModified(), QLocale::LongFormat));
        }
        platform::showMessageBox(lines.join(u'\n'), platform::mb::OKOnly | platform::mb::Information,
                                 QStringLiteral("%1 Properties").arg(item.name));
    }

  private:
    // Starts the item; the report of its failure, nothing once started.
    static std::optional<QString> start(const Item &item, const QString &withFile) {
        const bool isEntry =
            item.kind == Item::Kind::Application ||
            (item.target.endsWith(QLatin1String(".desktop")) && QFileInfo(item.target).isFile());
        if (isEntry)
            return launchEntry(item.target, withFile);
        if (item.kind == Item::Kind::Path && isProgramFile(item.target)) {
            // A program starts directly; a dropped file is its one argument.
            QByteArray program = QFile::encodeName(item.target);
            QByteArray arg = QFile::encodeName(withFile);
            QByteArray folder = QFile::encodeName(QFileInfo(item.target).absolutePath());
            char *argv[] = {program.data(), withFile.isEmpty() ? nullptr : arg.data(), nullptr};
            GErrorFree e;
            if (!g_spawn_async(folder.constData(), argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                               &e.error))
                return notStartedReport(item.target, reasonOf(e));
            return std::nullopt;
        }
        GFile *file = fileFor(item.target);
        // The application that opens it is judged before it is asked to.
        GAppInfo *handler = g_file_query_default_handler(file, nullptr, nullptr);
        const QString refusal = refusalOf(handler);
        if (handler)
            g_object_unref(handler);
        if (!refusal.isEmpty()) {
            g_object_unref(file);
            return notStartedReport(item.target, refusal);
        }
        char *uri = g_file_get_uri(file);
        GErrorFree e;
        const bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &e.error);
        g_free(uri);
        g_object_unref(file);
        if (!ok)
            return notStartedReport(item.target, reasonOf(e));
        return std::nullopt;
    }
};

MenuPresenter *g_presenter = nullptr;
DesktopActions *g_actions = nullptr;

} // namespace

MenuPresenter &presenter() {
    static QtPresenter real;
    return g_presenter ? *g_presenter : real;
}
DesktopActions &actions() {
    static GioActions real;
    return g_actions ? *g_actions : real;
}
void setPresenter(MenuPresenter *p) { g_presenter = p; }
void setActions(DesktopActions *a) { g_actions = a; }

QString notStartedReport(const QString &what, const QString &reason) {
    return platform::notOpenedReport(what, reason);
}

bool runContextMenu(const Item &item, const QPoint &screenPos) {
    QList<MenuEntry> menu;
    menu.append({QStringLiteral("Open"), Open, {}});
    QList<AppChoice> apps;
    const bool onDisk = item.kind != Item::Kind::Uri;
    if (item.kind == Item::Kind::Path) {
        apps = actions().appsFor(item.target);
        if (!apps.isEmpty()) {
            MenuEntry with{QStringLiteral("Open With"), 0, {}};
            for (int i = 0; i < apps.size(); ++i)
                with.children.append({apps[i].name, OpenWithFirst + i, {}});
            menu.append(with);
        }
        menu.append({QStringLiteral("Open Containing Folder"), OpenContainingFolder, {}});
    }
    menu.append({QStringLiteral("-"), 0, {}});
    menu.append({onDisk ? QStringLiteral("Copy Path") : QStringLiteral("Copy Address"), CopyPath, {}});
    menu.append({QStringLiteral("-"), 0, {}});
    menu.append({QStringLiteral("Properties"), Properties, {}});

    const int chosen = presenter().choose(menu, screenPos);
    switch (chosen) {
    case 0:
        return false;
    case Open:
        return actions().open(item, {});
    case OpenContainingFolder: {
        Item folder;
        folder.kind = Item::Kind::Path;
        folder.target = QFileInfo(item.target).absolutePath();
        return actions().open(folder, {});
    }
    case CopyPath:
        actions().copyText(item.target);
        return true;
    case Properties:
        actions().showProperties(item);
        return true;
    default:
        if (chosen >= OpenWithFirst && chosen - OpenWithFirst < apps.size())
            return actions().openWith(apps[chosen - OpenWithFirst], item.target);
        return false;
    }
}

} // namespace kvshell2
