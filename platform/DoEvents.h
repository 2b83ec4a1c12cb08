#pragma once
// The one place where a handler yields to the event loop. Timer ticks and
// input may run inside it, so callers guard their state with flags.

namespace platform {

/// Processes pending events, then returns.
void DoEvents();

/// How many times DoEvents ran since the last reset; tests use it to see
/// that a routine yielded where it must.
int doEventsCount();
void resetDoEventsCount();

} // namespace platform
