#pragma once
// The mouse buttons held anywhere on the screen, also over other programs'
// windows: 1 left, 2 right, 4 middle, added. On X11 one query of the
// pointer; without a display, what the toolkit saw last.

class QWidget;

namespace platform {

int mouseButtonsDown();

/// Whether a press may still be on its way to the toolkit: the X server
/// holds a button down that the toolkit has not seen pressed, and the
/// program has not yet handled every event the server sent it before it
/// was asked. A reader of the pointer that acts on where it is (the menu
/// mode's tick) waits while this holds: the press came before the pointer
/// moved on, and what it presses must stand as it stood. It asks a question
/// of the server, whose answer comes after those events; once the answer
/// has come, a button whose press the program neither read from the server
/// nor handed to its widgets went to another program's window and is waited
/// for no more (a press read but not yet handed on is still on its way). Always false without
/// a display.
bool pressOnItsWay();

} // namespace platform
