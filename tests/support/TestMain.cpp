// The main of every unit-test executable: a Qt application on the
// offscreen platform, and a listener that gives each test a fresh program
// state (globals, windows, screen metrics, UI services, file failures, the
// kept read of a drag's data).
#include "platform/KvTimer.h"
#include "app/DropData.h"
#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/SystemImageList.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QTemporaryDir>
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
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tables Korvane keeps in the user's configuration and cache folders
    // (the class registrations, the icon numbers of earlier versions), and
    // what it keeps in the runtime folder (the single-instance lock, the
    // listings' folders), are private to this test process: tests running
    // side by side never share them, and the real user's folders are never
    // touched. Fixtures may point them elsewhere.
    QTemporaryDir userFolders;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(userFolders.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(userFolders.filePath(QStringLiteral("cache"))));
    const QByteArray runtime = QFile::encodeName(userFolders.filePath(QStringLiteral("runtime")));
    ::mkdir(runtime.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Timers tick only when a test fires them.
    platform::KvTimer::setRealTicking(false);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return RUN_ALL_TESTS();
}
