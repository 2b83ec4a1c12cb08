#pragma once
// A throw-away home for one test: HOME and the XDG folders point into a
// temporary directory, so listings are deterministic and no real user
// file is read or touched. The old environment comes back afterwards,
// for GLib's reads too.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/GlibDirs.h"

namespace kvtest {

class TempDesktop {
  public:
    TempDesktop() {
        for (const char *v : kVars)
            m_saved.append({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
        qputenv("HOME", root().toUtf8());
        qputenv("XDG_CONFIG_HOME", (root() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (root() + "/.local/share").toUtf8());
        qputenv("XDG_DATA_DIRS", (root() + "/sys/share").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root() + "/sys/xdg").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        // The system's MIME database and icon themes stay visible: file
        // types and icons are the machine's own, its applications are not.
        QDir().mkpath(root() + "/sys/share");
        for (const char *shared : {"mime", "icons"})
            QFile::link(QStringLiteral("/usr/share/") + shared, root() + "/sys/share/" + shared);
        glibFollowsTheEnvironment();
    }
    ~TempDesktop() {
        for (const Saved &s : m_saved)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
        glibFollowsTheEnvironment();
    }
    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return root() + u'/' + relative; }
    /// Writes a file, creating its folders.
    QString write(const QString &relative, const QByteArray &bytes) const {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return p;
    }
    QString mkdir(const QString &relative) const {
        QDir().mkpath(path(relative));
        return path(relative);
    }

  private:
    static constexpr const char *kVars[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                            "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"};
    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_saved;
    QTemporaryDir m_dir;
};

} // namespace kvtest
