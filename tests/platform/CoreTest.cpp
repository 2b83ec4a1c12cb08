/*
 * Checks the platform core through its public calls. It covers KvTimer's gating of ticks by
 * interval, enable flag and sleep, and its guard against re-entry. It also covers the form
 * registry's load on first use and cancellable unload, error texts with and without a failed file,
 * and ScriptedUi's queued answers. The registry and frmSample's counters outlive each test, so the
 * form test resets the counters itself.
 */
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/KvError.h"
#include "platform/KvTimer.h"

#include "tests/support/ScriptedUi.h"

#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform;

TEST(KvTimer, TicksOnlyWhileEnabledWithAnInterval) {
    KvTimer t;
    int ticks = 0;
    // fire() runs onTimer only when it returns true, so ticks counts the true returns.
    t.onTimer = [&] { ++ticks; };
    EXPECT_FALSE(t.fire()); // interval 0: never ticks
    t.setInterval(100);
    EXPECT_TRUE(t.fire());
    t.setEnabled(false);
    EXPECT_FALSE(t.fire());
    t.setEnabled(true);
    EXPECT_TRUE(t.fire());
    EXPECT_EQ(ticks, 2);
}

TEST(KvTimer, ASleepingTimerKeepsItsSettingsAndTicksAgainOnceWoken) {
    KvTimer t;
    int ticks = 0;
    t.onTimer = [&] { ++ticks; };
    t.setInterval(300);
    // Each way of waking it: wake() itself, and setting Enabled or Interval.
    const std::function<void()> wakers[] = {[&] { t.wake(); }, [&] { t.setEnabled(true); },
                                            [&] { t.setInterval(100); }};
    for (const auto &wakeUp : wakers) {
        t.sleep();
        EXPECT_TRUE(t.isSleeping());
        EXPECT_FALSE(t.isTicking());
        // Sleeping leaves Enabled and Interval as they were, yet isTicking is false and fire()
        // does nothing.
        EXPECT_TRUE(t.Enabled());
        EXPECT_GT(t.Interval(), 0);
        EXPECT_FALSE(t.fire());
        wakeUp();
        EXPECT_FALSE(t.isSleeping());
        EXPECT_TRUE(t.fire());
    }
    EXPECT_EQ(ticks, 3);
    // Switched off while asleep, it stays off when woken.
    t.sleep();
    t.setEnabled(false);
    t.wake();
    EXPECT_FALSE(t.fire());
}

TEST(KvTimer, HandlerNeverReentersItself) {
    KvTimer t;
    t.setInterval(1);
    int depth = 0, maxDepth = 0;
    t.onTimer = [&] {
        maxDepth = std::max(maxDepth, ++depth);
        t.fire(); // a tick arriving inside the handler, as through DoEvents
        --depth;
    };
    EXPECT_TRUE(t.fire());
    // The nested fire() did not run the handler again, so depth never passed 1.
    EXPECT_EQ(maxDepth, 1);
}

namespace {
class frmSample : public Form {
  public:
    // Static so the test can read and reset them across the forms the registry creates and
    // deletes; a nonzero cancelNext cancels the next unload.
    static inline int loads = 0, unloads = 0;
    static inline int cancelNext = 0;
    void Form_Load() override { ++loads; }
    void Form_Unload(int &cancel) override {
        ++unloads;
        cancel = cancelNext;
    }
};
} // namespace

TEST(FormRegistry, LoadsOnFirstUseAndUnloadsOnRequest) {
    frmSample::loads = frmSample::unloads = frmSample::cancelNext = 0;
    EXPECT_FALSE(isLoaded<frmSample>());
    frmSample &a = form<frmSample>();
    frmSample &b = form<frmSample>();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(frmSample::loads, 1);
    frmSample::cancelNext = 1;
    EXPECT_FALSE(unload<frmSample>());
    EXPECT_TRUE(isLoaded<frmSample>());
    frmSample::cancelNext = 0;
    EXPECT_TRUE(unload<frmSample>());
    EXPECT_FALSE(isLoaded<frmSample>());
    DoEvents(); // the deferred delete runs from the event loop
    form<frmSample>();
    // The unload let go of the form, so this use builds a new one and Form_Load has run twice.
    EXPECT_EQ(frmSample::loads, 2);
}

TEST(Errors, SkipOnErrorSwallowsAndReports) {
    int reached = 0;
    EXPECT_FALSE(skipOnError([&] { throw KvError(err::FileNotFound, errorDescription(err::FileNotFound)); }));
    EXPECT_TRUE(skipOnError([&] { ++reached; }));
    EXPECT_EQ(reached, 1);
    // The text is "Error: <description> - <number>", here for 53.
    EXPECT_EQ(formatError(KvError(53, errorDescription(53))), "Error: File not found - 53");
}

TEST(Errors, AFileFailureNamesTheFileAndTheSystemsReasonAfterTheFixedText) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("Menus/BMENU001.MNU");
    // The Menus folder is missing, so remove fails with ENOENT, which lastFileFailure records
    // together with the path.
    ASSERT_FALSE(fs::remove(missing));
    const KvError e = lastFileFailure(err::PathFileAccessError);
    EXPECT_EQ(withFileAndReason(formatError(e), e),
              QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": %2.")
                  .arg(missing, QString::fromLocal8Bit(strerror(ENOENT))));
    // A failure of no file keeps the fixed text alone.
    const KvError plain(err::ObjectRequired, errorDescription(err::ObjectRequired));
    EXPECT_EQ(withFileAndReason(QStringLiteral("Fixed."), plain), QStringLiteral("Fixed."));
}

TEST(ScriptedUi, AnswersBoxesInOrder) {
    kvtest::ScriptedUi ui;
    ui.expectMsgBox("Save?", mb::No).expectPopup("Paste");
    EXPECT_EQ(platform::ui().msgBox("Save?", mb::YesNo), mb::No);
    // Answered with the index of "Paste", the separator counted: Cut 0, "-" 1, Paste 2.
    EXPECT_EQ(platform::ui().popupMenu({{"Cut"}, {"-"}, {"Paste"}}, {}), 2);
    EXPECT_EQ(ui.shownBoxes.size(), 1);
}
