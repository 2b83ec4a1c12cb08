#pragma once
// The mouse buttons held anywhere on the screen, also over other programs'
// windows: 1 left, 2 right, 4 middle, added. On X11 one query of the
// pointer; without a display, what the toolkit saw last.

namespace platform {

int mouseButtonsDown();

} // namespace platform
