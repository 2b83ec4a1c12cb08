// The main of every unit-test executable: a Qt application on the
// offscreen platform, a temporary folder of its own that must be empty at
// the end, and a listener that gives each test a fresh program state
// (globals, windows, screen metrics, UI services, file failures, the kept
// read of a drag's data).
#include "app/DropData.h"
#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/KvTimer.h"
#include "platform/SystemImageList.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
class FreshState : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { reset(); }
    void OnTestEnd(const testing::TestInfo &) override { reset(); }
    static void reset() {
        platform::unloadAllForms();
        kv::resetGlobals();
        platform::resetScreenMetrics();
        platform::setScreenMetrics(platform::ScreenMetrics{});
        platform::setUiServices(nullptr);
        platform::fs::clearFailureHook();
        platform::iconindex::reset();
        kv::dragData().end();
        kv::DragDataCache::setButtonsForTest(nullptr);
    }
};

// The temporary folder of this test program and of every program it
// starts: a folder of its own inside the caller's, given to them all as
// TMPDIR. Besides the user's folders it makes there, whatever is in it when
// the process ends was left behind by a test, and fails the run; the whole
// folder is removed. Tests running side by side each have their own, so
// another program's files never count.
class OwnTemporaryFolder {
  public:
    // Made before any test runs and so ended after every object that
    // lives as long as the process (the desktop sandbox's folder).
    static bool make(const char *program) {
        static OwnTemporaryFolder folder(program);
        return folder.m_dir.isValid();
    }

  private:
    explicit OwnTemporaryFolder(const char *program)
        : m_dir(QDir::tempPath() + QStringLiteral("/kvtest-") +
                QFileInfo(QFile::decodeName(program)).fileName() + QStringLiteral("-XXXXXX")) {
        if (!m_dir.isValid())
            return;
        // Tables Korvane keeps in the user's configuration and cache
        // folders (the class registrations, the icon numbers of earlier
        // versions), and what it keeps in the runtime folder (the
        // single-instance lock, the listings' folders), are private to
        // this test process: tests running side by side never share them,
        // and the real user's folders are never touched. Fixtures may
        // point them elsewhere.
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QLatin1String(UserFolders[0]))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QLatin1String(UserFolders[1]))));
        const QByteArray runtime = QFile::encodeName(m_dir.filePath(QLatin1String(UserFolders[2])));
        ::mkdir(runtime.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }

    // The process is ending: what the tests left behind, and a folder
    // that could not be removed, are told on standard error and end it
    // with status 1.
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

    static constexpr const char *UserFolders[] = {"config", "cache", "runtime"};
    QTemporaryDir m_dir;
};
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // A death test run again in a fresh copy of this program (its
    // threadsafe style) lives in the folders of the copy that waits for
    // it, which it inherits: it ends inside the test and could never
    // remove folders of its own.
    if (GTEST_FLAG_GET(internal_run_death_test).empty() && !OwnTemporaryFolder::make(argv[0])) {
        std::fprintf(stderr, "No temporary folder could be made for the tests.\n");
        return 1;
    }
    QApplication app(argc, argv);
    // Timers tick only when a test fires them.
    platform::KvTimer::setRealTicking(false);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return RUN_ALL_TESTS();
}
