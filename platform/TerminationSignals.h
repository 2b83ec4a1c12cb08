#pragma once
// The ways a desktop ends a program without asking it: SIGTERM (kill, a
// service manager, a logout), SIGINT (Ctrl+C in a terminal) and SIGHUP (the
// session or terminal going away). Each is turned into an ordinary call
// from the event loop, so the program can run its normal exit.
//
// A signal only asks for the exit. The exit closes every window, so it runs
// from the outermost event loop once no operation is in the middle of its
// work with events running inside it (DoEvents.h): a signal met inside a
// rebuild of the toolbar, a save, a menu's build or a box lets that
// operation end first, and nothing it goes on with has been closed under
// it. Meanwhile nobody is asked anything: the boxes, dialogs, pickers and
// pop-up menus that stand open are closed with their cancel answer, and no
// new one is shown.

#include <functional>

namespace platform {

/// From now on, SIGTERM, SIGINT and SIGHUP end the program by `exit`. The
/// first of them makes terminationRequested() true and calls `onRequest`
/// (when given) from the event loop, wherever events run; `exit` then runs
/// once, from the outermost event loop, at its first turn where no
/// operation is inside a pump. Later signals change nothing. The handler
/// itself only writes to a pipe. A second call replaces both functions and
/// forgets a request whose exit has not run (tests). Needs a
/// QCoreApplication.
void runOnTerminationSignals(std::function<void()> exit, std::function<void()> onRequest = {});

/// True from the first termination signal on: the UI services then answer
/// every box, picker and pop-up menu with its cancel answer at once.
bool terminationRequested();

/// Tests: forgets a request and its exit not yet run; signals change
/// nothing until the next runOnTerminationSignals.
void resetTermination();

/// Closes every box, dialog and pop-up menu that waits for the user, each
/// with its cancel answer (a dialog is rejected, a pop-up menu chooses
/// nothing); true when one was open.
bool closeWaitingBoxes();

} // namespace platform
