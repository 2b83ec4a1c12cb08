/*
 * Holds back every Qt message while a watch is active and passes them on later, in order, through
 * the handler that was installed before it. Qt's failure to reach the X11 display only sets a
 * flag; when a fatal message follows, the program prints one line and exits with status 1. The
 * handler and release share the `active` pointer under `lock`.
 */
#include "platform/DisplayFailureWatch.h"

#include <QMutex>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
// Qt's XCB reader thread may report while the application is built.
QBasicMutex lock;
DisplayFailureWatch *active = nullptr;
} // namespace

bool isDisplayConnectFailure(QtMsgType type, const char *category, const QString &message) {
    return type != QtDebugMsg && type != QtInfoMsg && category && qstrcmp(category, "qt.qpa.xcb") == 0 &&
           message.startsWith(QLatin1String("could not connect to display"));
}

QString noDisplayLine(const QByteArray &display) {
    return QStringLiteral("korvane: no X11 display%1%2: Korvane needs an X11 session, or XWayland.")
        .arg(display.isEmpty() ? QString() : QStringLiteral(" at "), QString::fromLocal8Bit(display));
}

DisplayFailureWatch::DisplayFailureWatch() {
    active = this;
    m_previous = qInstallMessageHandler(&DisplayFailureWatch::handle);
}

DisplayFailureWatch::~DisplayFailureWatch() { release(); }

void DisplayFailureWatch::release() {
    QList<Held> held;
    {
        const QMutexLocker locker(&lock);
        // A second release, such as the destructor running after a fatal message already released,
        // finds `active` changed and does nothing.
        if (active != this)
            return;
        qInstallMessageHandler(m_previous);
        active = nullptr;
        held = std::move(m_held);
    }
    // The held messages are printed after the lock is dropped.
    for (const Held &h : held) {
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         h.category.isEmpty() ? nullptr : h.category.constData());
        qt_message_output(h.type, context, h.message);
    }
}

void DisplayFailureWatch::handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    QMutexLocker locker(&lock);
    DisplayFailureWatch *watch = active;
    if (!watch) {
        locker.unlock();
        qt_message_output(type, context, message);
        return;
    }
    // The connect warning is only flagged and still held, so it is printed if no fatal message
    // follows.
    if (isDisplayConnectFailure(type, context.category, message))
        watch->m_connectFailed = true;
    if (type != QtFatalMsg) {
        watch->m_held.append({type, QByteArray(context.category), message});
        return;
    }
    const bool connectFailed = watch->m_connectFailed;
    locker.unlock();
    if (connectFailed) {
        std::fprintf(stderr, "%s\n", noDisplayLine(qgetenv("DISPLAY")).toLocal8Bit().constData());
        std::fflush(stderr);
        // _Exit skips the default fatal handling and its abort, and drops every held message.
        std::_Exit(1);
    }
    // Another fatal error: what came before it, then the error itself (the
    // default handling ends the program after this returns).
    watch->release();
    qt_message_output(type, context, message);
}

} // namespace platform
