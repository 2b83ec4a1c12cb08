#pragma once
// Points HOME and the XDG base directories at a fresh temporary folder for
// one test, so that registrations and links never touch the real user's
// configuration; puts the old values back afterwards.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <utility>
#include <vector>

namespace kvtest {

class TempHome {
  public:
    TempHome() {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"}) {
            std::optional<QByteArray> old;
            if (qEnvironmentVariableIsSet(name))
                old = qgetenv(name);
            m_saved.emplace_back(name, old);
        }
        QDir().mkpath(config());
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
    }
    ~TempHome() {
        for (const auto &[name, old] : m_saved) {
            if (old)
                qputenv(name, *old);
            else
                qunsetenv(name);
        }
    }
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString config() const { return home() + QStringLiteral("/.config"); }
    /// A path inside the home folder.
    QString path(const QString &relative) const { return home() + u'/' + relative; }

    void write(const QString &relative, const QByteArray &bytes) const {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    QByteArray read(const QString &relative) const {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

} // namespace kvtest
