/*
 * Turns SIGTERM, SIGINT and SIGHUP into an event-loop call through a pipe: the handler writes one
 * byte, and a socket notifier on the read end drains it and calls requestExit. requestExit marks
 * the request and runs the onRequest hook. It then passes the exit to runOutsidePumps, with
 * closeWaitingBoxes in the second function. Each installation or reset bumps a generation count,
 * so an exit still waiting from before is dropped.
 */
#include "platform/TerminationSignals.h"

#include "platform/DoEvents.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Read and write ends; -1 until the first installation makes the pipe, which later ones reuse.
int g_pipe[2] = {-1, -1};
std::function<void()> g_exit, g_onRequest;
bool g_requested = false;
// Counts the installations: an exit requested under an earlier one is not
// run by a later one.
int g_generation = 0;

void onSignalArrived(int) {
    // Only what is safe in a signal handler: one byte into the pipe.
    const int saved = errno;
    const char byte = 1;
    // On a full non-blocking pipe the write fails, but unread bytes already wake the notifier.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    // Restores errno so the interrupted code sees its own value.
    errno = saved;
}

void requestExit() {
    // g_requested keeps a second signal from asking again.
    if (!g_exit || g_requested)
        return;
    g_requested = true;
    if (g_onRequest)
        g_onRequest();
    const int generation = g_generation;
    runOutsidePumps(
        [generation] {
            if (generation == g_generation && g_exit)
                g_exit();
        },
        [generation] { return generation == g_generation && closeWaitingBoxes(); });
}

} // namespace

void runOnTerminationSignals(std::function<void()> exit, std::function<void()> onRequest) {
    g_exit = std::move(exit);
    g_onRequest = std::move(onRequest);
    g_requested = false;
    ++g_generation;
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        // Drains every byte, so a burst of signals gives one call.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        requestExit();
    });
    struct sigaction action {};
    action.sa_handler = onSignalArrived;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes slow system calls the signal broke, instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

bool terminationRequested() { return g_requested; }

void resetTermination() {
    g_exit = nullptr;
    g_onRequest = nullptr;
    g_requested = false;
    ++g_generation;
    forgetWaitingWork();
}

bool closeWaitingBoxes() {
    bool closed = false;
    // Each closed window hands its place to the one below it; one that
    // refuses to close ends the round.
    for (int round = 0; round < 32; ++round) {
        QPointer<QWidget> window = QApplication::activePopupWidget();
        // A pop-up lies above any modal window, so it is closed first.
        const bool popup = window;
        if (!window)
            window = QApplication::activeModalWidget();
        if (!window)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(window.data()); dialog && !popup)
            dialog->reject();
        else
            window->close();
        closed = true;
        // The QPointer becomes null if closing deleted the window; one still active refused to
        // close.
        if (window && (popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget()) == window)
            break;
    }
    return closed;
}

} // namespace platform
