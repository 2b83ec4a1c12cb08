#include "tests/support/GlibDirs.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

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

} // namespace

void glibFollowsTheEnvironment() {
    const QByteArray home = qgetenv("HOME");
    const QByteArray cache = orDefault("XDG_CACHE_HOME", home, "/.cache");
    const QByteArray config = orDefault("XDG_CONFIG_HOME", home, "/.config");
    const QByteArray data = orDefault("XDG_DATA_HOME", home, "/.local/share");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR").isEmpty() ? cache : qgetenv("XDG_RUNTIME_DIR");
    QList<QByteArray> configKeep, dataKeep;
    const QList<const char *> configDirs =
        listOf(qEnvironmentVariableIsEmpty("XDG_CONFIG_DIRS") ? QByteArray("/etc/xdg") : qgetenv("XDG_CONFIG_DIRS"),
               configKeep);
    const QList<const char *> dataDirs =
        listOf(qEnvironmentVariableIsEmpty("XDG_DATA_DIRS") ? QByteArray("/usr/local/share:/usr/share")
                                                           : qgetenv("XDG_DATA_DIRS"),
               dataKeep);
    g_set_user_dirs("HOME", home.constData(), "XDG_CACHE_HOME", cache.constData(), "XDG_CONFIG_HOME",
                    config.constData(), "XDG_DATA_HOME", data.constData(), "XDG_RUNTIME_DIR", runtime.constData(),
                    "XDG_CONFIG_DIRS", configDirs.constData(), "XDG_DATA_DIRS", dataDirs.constData(),
                    static_cast<const char *>(nullptr));
}

} // namespace kvtest
