#include "tests/support/GlibDirs.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <dlfcn.h>
#include <glib.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// GLib's own way for test programs to move the folders it has read
// (exported since GLib 2.60; g_test_init's isolated folders use it). GIO
// reads the desktop entries anew once the configuration folder differs.
extern "C" void g_set_user_dirs(const char *first_dir_type, ...);

namespace kvtest {
namespace {

QByteArray orDefault(const char *name, const QByteArray &home, const char *underHome) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? home + underHome : value;
}

// A colon-separated list as a NULL-ended array; `keep` owns the texts.
QList<const char *> listOf(const QByteArray &value, QList<QByteArray> &keep) {
    keep = value.split(':');
    keep.removeAll(QByteArray());
    QList<const char *> out;
    for (const QByteArray &part : keep)
        out.append(part.constData());
    out.append(nullptr);
    return out;
}

// GLib keeps the folders it replaces, as callers may hold them: kept on
// purpose, they are no leak of ours for the leak check at the exit.
void keptByGlib() {
#if defined(__SANITIZE_ADDRESS__)
    for (const void *kept :
         {static_cast<const void *>(g_get_home_dir()), static_cast<const void *>(g_get_user_cache_dir()),
          static_cast<const void *>(g_get_user_config_dir()),
          static_cast<const void *>(g_get_user_data_dir()),
          static_cast<const void *>(g_get_user_runtime_dir()),
          static_cast<const void *>(g_get_system_config_dirs()),
          static_cast<const void *>(g_get_system_data_dirs())})
        __lsan_ignore_object(kept);
#endif
}

} // namespace

void glibFollowsTheEnvironment() {
    keptByGlib();
    const QByteArray home = qgetenv("HOME");
    const QByteArray cache = orDefault("XDG_CACHE_HOME", home, "/.cache");
    const QByteArray config = orDefault("XDG_CONFIG_HOME", home, "/.config");
    const QByteArray data = orDefault("XDG_DATA_HOME", home, "/.local/share");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR").isEmpty() ? cache : qgetenv("XDG_RUNTIME_DIR");
    QList<QByteArray> configKeep, dataKeep;
    const QList<const char *> configDirs = listOf(
        qEnvironmentVariableIsEmpty("XDG_CONFIG_DIRS") ? QByteArray("/etc/xdg") : qgetenv("XDG_CONFIG_DIRS"),
        configKeep);
    const QList<const char *> dataDirs =
        listOf(qEnvironmentVariableIsEmpty("XDG_DATA_DIRS") ? QByteArray("/usr/local/share:/usr/share")
                                                            : qgetenv("XDG_DATA_DIRS"),
               dataKeep);
    g_set_user_dirs("HOME", home.constData(), "XDG_CACHE_HOME", cache.constData(), "XDG_CONFIG_HOME",
                    config.constData(), "XDG_DATA_HOME", data.constData(), "XDG_RUNTIME_DIR",
                    runtime.constData(), "XDG_CONFIG_DIRS", configDirs.constData(), "XDG_DATA_DIRS",
                    dataDirs.constData(), static_cast<const char *>(nullptr));
    // Every home a test makes links the system's MIME database, and
    // nothing else: GIO reads that one, set once, so that no home's
    // removal takes the file types away from the tests that come after.
    // GIO is loaded here, as the program loads it, by name.
    static const bool mimeSet = [] {
        void *gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        using SetMimeDirs = void (*)(const char *const *dirs);
        const auto set =
            gio ? reinterpret_cast<SetMimeDirs>(dlsym(gio, "g_content_type_set_mime_dirs")) : nullptr;
        const char *const dirs[] = {"/usr/share/mime", nullptr};
        if (set)
            set(dirs);
        return set != nullptr;
    }();
    (void)mimeSet;
}

} // namespace kvtest
