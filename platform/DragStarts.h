#pragma once
// The start of every drag on the display, whichever program drags. An XDND
// drag source takes the drag's selection (XdndSelection) as each drag
// starts, before it tells any window of the drag; the X server reports each
// taking to the clients that asked (XFixes selection events), in the order
// it handles the source's requests. So the start of the next drag reaches
// a program before anything that drag sends it, however far behind the
// program is with its events, and a drag's own messages never tell one
// drag from the next.

#include <functional>

namespace platform {

/// Calls `started` from the event loop each time a drag starts on the
/// display (another program's or our own), in order with the events that
/// drag and the ones before it send. Returns whether the display reports
/// the starts (an X11 display with XFixes); without that nothing is ever
/// called. There is one watch for the program: a later call replaces the
/// function, which must outlive the application object.
bool watchDragStarts(std::function<void()> started);

} // namespace platform
