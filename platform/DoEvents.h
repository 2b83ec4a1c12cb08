#pragma once
// The one place where a handler yields to the event loop. Timer ticks and
// input may run inside it, so callers guard their state with flags.
//
// It also keeps the books of such pumps: which operation is in the middle
// of its work with events running inside it. Work that closes windows (the
// program's exit) must never run there: the operation would go on with
// what was closed under it. Such work waits (runOutsidePumps) until the
// outermost event loop runs it.

#include <functional>

namespace platform {

/// Processes pending events, then returns; does nothing while a
/// NoEventPump lives.
void DoEvents();

/// While one lives, DoEvents runs no pending events. A handler that
/// another program waits on holds one: a drag's handlers (the source waits
/// for the answer to each of its messages, and the toolkit must have made
/// one message's target its own before it meets the next: a drop taken in
/// the middle of the hover that makes a widget the drag's target finds no
/// target and is refused), and the questions a drop's handler asks.
class NoEventPump {
  public:
    NoEventPump();
    ~NoEventPump();
    NoEventPump(const NoEventPump &) = delete;
    NoEventPump &operator=(const NoEventPump &) = delete;
};

/// While one lives, an operation is in the middle of its work and lets
/// events run there. DoEvents holds one for each of its turns, a wait that
/// runs events in a loop of its own holds one, and the start holds one for
/// its whole procedure. A nested event loop (a modal box or dialog, a
/// pop-up menu's wait) counts without one: the toolkit keeps its level.
class PumpScope {
  public:
    PumpScope();
    ~PumpScope();
    PumpScope(const PumpScope &) = delete;
    PumpScope &operator=(const PumpScope &) = delete;
};

/// Whether the code running now runs inside a pump: some operation below it
/// on the stack holds a PumpScope, or waits in a nested event loop.
bool insidePump();

/// Runs `work` once from the outermost event loop, at a turn where no
/// operation is inside a pump, never from the caller itself. Until then,
/// each turn of the event loop that finds itself inside a pump calls
/// `whileInside` (when given), which answers whether it closed something
/// (then the next turn comes at once; an operation that closes nothing is
/// looked at again every 50 ms while it waits in a nested loop, and when
/// its last pump ends). Works that wait run in the order given.
void runOutsidePumps(std::function<void()> work, std::function<bool()> whileInside = {});

/// Tests: drops the works that wait.
void forgetWaitingWork();

/// Runs the program's event loop (QApplication::exec), the outermost one,
/// and returns its status. Where no such loop runs (the tests), the code
/// that calls processEvents outside any pump plays it.
int execOutermostLoop();

/// How many times DoEvents ran events since the last reset; tests use it
/// to see that a routine yielded where it must.
int doEventsCount();
void resetDoEventsCount();

} // namespace platform
