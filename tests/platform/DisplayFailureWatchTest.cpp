/*
 * Tests DisplayFailureWatch, which holds Qt's log messages while alive and, when destroyed, passes
 * them in order to the handler installed before it. When a qt.qpa.xcb message says no display
 * could be reached, the later fatal error ends the process with one line naming the display and
 * status 1. Any other fatal error prints the held messages and aborts.
 */
#include "platform/DisplayFailureWatch.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

// Declared only to log under these names; the xcb name is the one the failure check accepts.
Q_LOGGING_CATEGORY(xcbCategory, "qt.qpa.xcb")
Q_LOGGING_CATEGORY(otherCategory, "qt.qpa.plugin")

TEST(DisplayFailureWatch, RecognisesOnlyTheFailedConnection) {
    struct Case {
        QtMsgType type;
        const char *category;
        const char *message;
        bool failure;
    };
    // A failure needs the qt.qpa.xcb category, a warning or critical message and the connect text,
    // with or without a display name after it. Debug messages, other or missing categories and
    // other xcb errors do not count.
    const Case cases[] = {
        {QtWarningMsg, "qt.qpa.xcb", "could not connect to display :999", true},
        {QtCriticalMsg, "qt.qpa.xcb", "could not connect to display ", true},
        {QtWarningMsg, "qt.qpa.xcb", "QXcbConnection: XCB error: 3 (BadWindow)", false},
        {QtWarningMsg, "qt.qpa.plugin", "could not connect to display :999", false},
        {QtDebugMsg, "qt.qpa.xcb", "could not connect to display :999", false},
        {QtWarningMsg, nullptr, "could not connect to display :999", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::isDisplayConnectFailure(c.type, c.category, QString::fromLatin1(c.message)),
                  c.failure)
            << c.message;
}

TEST(DisplayFailureWatch, NamesTheDisplayThatCouldNotBeReached) {
    EXPECT_EQ(platform::noDisplayLine(":7"),
              QStringLiteral("korvane: no X11 display at :7: Korvane needs an X11 session, or XWayland."));
    EXPECT_EQ(platform::noDisplayLine({}),
              QStringLiteral("korvane: no X11 display: Korvane needs an X11 session, or XWayland."));
}

struct Seen {
    QtMsgType type;
    QByteArray category;
    QString message;
};
// Global because a Qt message handler is a plain function and cannot capture.
QList<Seen> seen;
void record(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    seen.append({type, QByteArray(context.category), message});
}

TEST(DisplayFailureWatch, PassesHeldMessagesOnInOrderWhenItEnds) {
    seen.clear();
    const QtMessageHandler before = qInstallMessageHandler(record);
    {
        platform::DisplayFailureWatch watch;
        qCWarning(otherCategory) << "first";
        qWarning("second");
        EXPECT_TRUE(seen.isEmpty()); // held while the application is built
    }
    qWarning("after");
    qInstallMessageHandler(before);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].category, QByteArray("qt.qpa.plugin"));
    EXPECT_EQ(seen[0].message, QStringLiteral("first"));
    EXPECT_EQ(seen[1].message, QStringLiteral("second"));
    EXPECT_EQ(seen[2].message, QStringLiteral("after"));
}

// The expression is anchored, so the child's standard error must be exactly the one line naming
// DISPLAY's :999.
TEST(DisplayFailureWatchDeathTest, AFailedConnectionEndsWithOneLineAndStatusOne) {
    EXPECT_EXIT(
        {
            qputenv("DISPLAY", ":999");
            platform::DisplayFailureWatch watch;
            qCWarning(xcbCategory) << "could not connect to display :999";
            qFatal("This application failed to start because no Qt platform plugin could be initialized.");
        },
        testing::ExitedWithCode(1),
        "^korvane: no X11 display at :999: Korvane needs an X11 session, or XWayland.\n$");
}

TEST(DisplayFailureWatchDeathTest, AnotherFatalErrorStillAbortsAfterTheHeldMessages) {
    EXPECT_DEATH(
        {
            platform::DisplayFailureWatch watch;
            qWarning("held warning");
            qFatal("something else broke");
        },
        "held warning\n(.|\n)*something else broke");
}

} // namespace
