// SIGTERM, SIGINT and SIGHUP reach the program as calls from its event loop.
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>

TEST(TerminationSignals, EachArrivesAsACallFromTheEventLoop) {
    int calls = 0;
    bool insideHandler = false;
    platform::runOnTerminationSignals([&] {
        ++calls;
        insideHandler = QCoreApplication::instance() != nullptr;
    });
    int expected = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        ASSERT_EQ(std::raise(sig), 0); // without the handler, the test process would end here
        EXPECT_EQ(calls, expected) << "called inside the signal handler";
        ++expected;
        for (int round = 0; round < 100 && calls < expected; ++round)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(calls, expected);
    }
    EXPECT_TRUE(insideHandler);
    platform::runOnTerminationSignals(nullptr);
}
