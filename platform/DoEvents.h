#pragma once
// The one place where a handler yields to the event loop. Timer ticks and
// input may run inside it, so callers guard their state with flags.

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

/// How many times DoEvents ran events since the last reset; tests use it
/// to see that a routine yielded where it must.
int doEventsCount();
void resetDoEventsCount();

} // namespace platform
