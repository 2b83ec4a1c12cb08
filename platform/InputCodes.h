#pragma once
// The one translation of the toolkit's keys, mouse buttons and modifiers
// into the numbers Korvane's handlers take: key codes (Esc 27, Left 37,
// F5 116, ...), character codes, mouse-button bits (left 1, right 2,
// middle 4) and shift bits (Shift 1, Ctrl 2, Alt 4).

#include <QPointF>
#include <QString>
#include <Qt>
#include <cstdint>

class QMouseEvent;
class QWidget;

namespace platform {

namespace button {
constexpr int Left = 1;
constexpr int Right = 2;
constexpr int Middle = 4;
} // namespace button

namespace shift {
constexpr int Shift = 1;
constexpr int Ctrl = 2;
constexpr int Alt = 4;
} // namespace shift

namespace key {
constexpr int16_t Back = 8;
constexpr int16_t Tab = 9;
constexpr int16_t Return = 13;
constexpr int16_t Shift = 16;
constexpr int16_t Control = 17;
constexpr int16_t Menu = 18; // Alt
constexpr int16_t Pause = 19;
constexpr int16_t Escape = 27;
constexpr int16_t Space = 32;
constexpr int16_t PageUp = 33;
constexpr int16_t PageDown = 34;
constexpr int16_t End = 35;
constexpr int16_t Home = 36;
constexpr int16_t Left = 37;
constexpr int16_t Up = 38;
constexpr int16_t Right = 39;
constexpr int16_t Down = 40;
constexpr int16_t Insert = 45;
constexpr int16_t Delete = 46;
constexpr int16_t F1 = 112; // F1 to F24 follow on
constexpr int16_t F5 = 116;
} // namespace key

/// The button that changed in a press or release; 0 for any other.
int buttonOf(Qt::MouseButton button);
/// The buttons held during a move.
int buttonsOf(Qt::MouseButtons buttons);
/// Shift, Ctrl and Alt held.
int shiftOf(Qt::KeyboardModifiers modifiers);

/// Where a mouse event's point on the screen lies in `widget` as the widget
/// stands now, in pixels. A window that moves under the pointer (the
/// toolbar, dragged by its surface) is handed events the display made
/// before its last move, each placed in the window where it stood then:
/// taken as they stand and added to the window's new place, the drag ran
/// ahead of the pointer whenever the program lagged behind it.
QPointF placeNow(const QWidget *widget, const QMouseEvent *event);

/// The key code of a toolkit key: letters 65-90 and digits 48-57 as on the
/// main keyboard (also from the keypad), the keys named in `key`, F1 to
/// F24; 0 for a key without one.
int16_t keyCodeOf(int qtKey);
/// The character code a key press types: the code of its one character
/// when that is below 256 (Enter 13, Esc 27, Backspace 8 among them);
/// 0 when it types none or more than one.
int16_t keyAsciiOf(const QString &text);

} // namespace platform
