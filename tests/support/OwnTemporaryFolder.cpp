#include "tests/support/OwnTemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace kvtest {
namespace {

class OwnTemporaryFolder {
  public:
    explicit OwnTemporaryFolder(const char *program)
        : m_dir(QDir::tempPath() + QStringLiteral("/kvtest-") +
                QFileInfo(QFile::decodeName(program)).fileName() + QStringLiteral("-XXXXXX")) {
        if (!m_dir.isValid())
            return;
        // Tables Korvane keeps in the user's configuration and cache
        // folders (the class registrations, the icon numbers of earlier
        // versions), and what it keeps in the runtime folder (the
        // single-instance lock, the listings' folders), are private to
        // this process. Fixtures may point them elsewhere.
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QLatin1String(UserFolders[0]))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QLatin1String(UserFolders[1]))));
        const QByteArray runtime = QFile::encodeName(m_dir.filePath(QLatin1String(UserFolders[2])));
        ::mkdir(runtime.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }

    // The process is ending: what the tests left behind, and a folder
    // that could not be removed, are told and end it with status 1.
    ~OwnTemporaryFolder() {
        if (!m_dir.isValid())
            return;
        QStringList left =
            QDir(m_dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const char *own : UserFolders)
            left.removeAll(QLatin1String(own));
        if (!left.isEmpty())
            std::fprintf(stderr, "The tests left behind in the temporary folder: %s\n",
                         qPrintable(left.join(QStringLiteral(", "))));
        const bool removed = m_dir.remove();
        if (!removed)
            std::fprintf(stderr, "The temporary folder %s could not be removed.\n", qPrintable(m_dir.path()));
        if (!left.isEmpty() || !removed) {
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }

    bool isValid() const { return m_dir.isValid(); }

  private:
    static constexpr const char *UserFolders[] = {"config", "cache", "runtime"};
    QTemporaryDir m_dir;
};

} // namespace

bool useOwnTemporaryFolder(const char *program) {
    static OwnTemporaryFolder folder(program);
    return folder.isValid();
}

} // namespace kvtest
