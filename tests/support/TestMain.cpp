// The main of every unit-test executable: a Qt application on the
// offscreen platform, with no display of the caller's to reach, a temporary folder of its own that must be
// empty at the end, and a listener that gives each test a fresh program state (globals, windows, screen
// metrics, UI services, file failures, the kept read of a drag's data, the starts not yet heard from).
#include "app/DropData.h"
#include "app/Globals.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/GioApps.h"
#include "platform/KvTimer.h"
#include "platform/SystemImageList.h"
#include "platform/TerminationSignals.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "tests/support/OwnTemporaryFolder.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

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
        platform::resetTermination();
        // A start's answer that a test did not wait for reaches no other.
        platform::gio::forgetLateRefusals();
    }
};
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test reads or changes the desktop of whoever runs it, nor does a
    // program a test starts: the display the caller's session names is
    // none of theirs. A test that needs one names its own.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    testing::InitGoogleTest(&argc, argv);
    // A death test run again in a fresh copy of this program (its
    // threadsafe style) lives in the folders of the copy that waits for
    // it, which it inherits: it ends inside the test and could never
    // remove folders of its own.
    if (GTEST_FLAG_GET(internal_run_death_test).empty() && !kvtest::useOwnTemporaryFolder(argv[0])) {
        std::fprintf(stderr, "No temporary folder could be made for the tests.\n");
        return 1;
    }
    QApplication app(argc, argv);
    // Timers tick only when a test fires them.
    platform::KvTimer::setRealTicking(false);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return RUN_ALL_TESTS();
}
