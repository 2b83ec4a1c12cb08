#pragma once
// The ways a desktop ends a program without asking it: SIGTERM (kill, a
// service manager, a logout), SIGINT (Ctrl+C in a terminal) and SIGHUP (the
// session or terminal going away). Each is turned into an ordinary call
// from the event loop, so the program can run its normal exit.

#include <functional>

namespace platform {

/// From now on, SIGTERM, SIGINT and SIGHUP call `onSignal` from the event
/// loop (the handler itself only writes to a pipe). A second call replaces
/// the function. Needs a QCoreApplication.
void runOnTerminationSignals(std::function<void()> onSignal);

} // namespace platform
