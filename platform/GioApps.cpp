#include "platform/GioApps.h"

#include "platform/FileSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Qt's keyword macros collide with member names in the GIO headers.
#undef signals
#undef slots
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

namespace platform::gio {
namespace {

QByteArray local(const QString &text) { return QFile::encodeName(text); }
QString fromUtf8(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

template <class T> struct Unref {
    void operator()(T *p) const { g_object_unref(p); }
};
template <class T> using GPtr = std::unique_ptr<T, Unref<T>>;

AppEntry entryOf(GAppInfo *info) {
    AppEntry e;
    e.id = fromUtf8(g_app_info_get_id(info));
    e.name = fromUtf8(g_app_info_get_name(info));
    if (G_IS_DESKTOP_APP_INFO(info))
        e.file = QFile::decodeName(g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)));
    return e;
}

QList<AppEntry> entriesOf(GList *list) {
    QList<AppEntry> out;
    for (GList *l = list; l; l = l->next)
        out.append(entryOf(G_APP_INFO(l->data)));
    g_list_free_full(list, g_object_unref);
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
    GPtr<GFile> file(g_file_new_for_path(local(QFileInfo(target).absoluteFilePath()).constData()));
    char *uri = g_file_get_uri(file.get());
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
    const QByteArray head = fs::readHead(path, 4096).value_or(QByteArray());
    gboolean uncertain = FALSE;
    char *type =
        g_content_type_guess(local(path).constData(), reinterpret_cast<const guchar *>(head.constData()),
                             gsize(head.size()), &uncertain);
    char *mime = type ? g_content_type_get_mime_type(type) : nullptr;
    QString out = fromUtf8(mime ? mime : type);
    g_free(mime);
    g_free(type);
    return out;
}

std::optional<AppEntry> defaultForType(const QString &mimeType) {
    char *type = g_content_type_from_mime_type(mimeType.toUtf8().constData());
    GAppInfo *info = g_app_info_get_default_for_type(type ? type : mimeType.toUtf8().constData(), FALSE);
    g_free(type);
    if (!info)
        return std::nullopt;
    AppEntry e = entryOf(info);
    g_object_unref(info);
    return e;
}

std::optional<AppEntry> defaultForScheme(const QString &scheme) {
    GAppInfo *info = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info)
        return std::nullopt;
    AppEntry e = entryOf(info);
    g_object_unref(info);
    return e;
}

QList<AppEntry> appsForType(const QString &mimeType) {
    char *type = g_content_type_from_mime_type(mimeType.toUtf8().constData());
    QList<AppEntry> out = entriesOf(g_app_info_get_all_for_type(type ? type : mimeType.toUtf8().constData()));
    g_free(type);
    return out;
}

QList<AppEntry> allApps() {
    QList<AppEntry> out;
    GList *all = g_app_info_get_all();
    for (GList *l = all; l; l = l->next)
        if (g_app_info_should_show(G_APP_INFO(l->data)))
            out.append(entryOf(G_APP_INFO(l->data)));
    g_list_free_full(all, g_object_unref);
    std::sort(out.begin(), out.end(), [](const AppEntry &a, const AppEntry &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

std::optional<AppEntry> findApp(const QString &desktopId) {
    GDesktopAppInfo *info = g_desktop_app_info_new(desktopId.toUtf8().constData());
    if (!info)
        return std::nullopt;
    AppEntry e = entryOf(G_APP_INFO(info));
    g_object_unref(info);
    return e;
}

bool launch(const QString &entry, const QStringList &targets, const QString &folder) {
    GDesktopAppInfo *info = entry.startsWith(u'/')
                                ? g_desktop_app_info_new_from_filename(local(entry).constData())
                                : g_desktop_app_info_new(entry.toUtf8().constData());
    if (!info)
        return false;
    GPtr<GDesktopAppInfo> owner(info);

    QList<QByteArray> uris;
    for (const QString &t : targets)
        uris.append(toUri(t).toUtf8());
    GList *list = nullptr;
    for (QByteArray &u : uris)
        list = g_list_append(list, u.data());

    const QByteArray dir = QFileInfo(folder).isDir() && !folder.isEmpty() ? local(folder) : QByteArray();
    GError *error = nullptr;
    const gboolean ok = g_desktop_app_info_launch_uris_as_manager(
        info, list, nullptr, G_SPAWN_SEARCH_PATH, dir.isEmpty() ? nullptr : enterFolder,
        dir.isEmpty() ? nullptr : const_cast<char *>(dir.constData()), nullptr, nullptr, &error);
    g_list_free(list);
    if (error)
        g_error_free(error);
    return ok;
}

SpawnResult spawn(const QString &program, const QStringList &arguments, const QString &folder) {
    const QFileInfo info(program);
    if (!info.exists())
        return SpawnResult::NotFound;
    if (info.isDir() || !info.isExecutable())
        return SpawnResult::NotExecutable;

    QList<QByteArray> bytes{local(program)};
    for (const QString &a : arguments)
        bytes.append(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    const QByteArray dir = QFileInfo(folder).isDir() && !folder.isEmpty() ? local(folder) : QByteArray();
    GError *error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself.
    const gboolean ok = g_spawn_async(dir.isEmpty() ? nullptr : dir.constData(), argv.data(), nullptr,
                                      G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
    if (ok)
        return SpawnResult::Started;
    SpawnResult result = SpawnResult::Failed;
    if (error->domain == G_SPAWN_ERROR) {
        if (error->code == G_SPAWN_ERROR_NOENT)
            result = SpawnResult::NotFound;
        else if (error->code == G_SPAWN_ERROR_NOEXEC || error->code == G_SPAWN_ERROR_ACCES ||
                 error->code == G_SPAWN_ERROR_ISDIR)
            result = SpawnResult::NotExecutable;
    }
    g_error_free(error);
    return result;
}

} // namespace platform::gio
