/*
 * Turns the toolkit's mouse buttons, modifiers, keys and typed text into the fixed numbers
 * declared in InputCodes.h, and places a mouse event in a widget by its screen point. Each
 * function stands alone and keeps no state.
 */
#include "platform/InputCodes.h"

#include <QMouseEvent>
#include <QWidget>

namespace platform {

// Only left, right and middle have codes; any other button, such as a side button, gives 0.
int buttonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return button::Left;
    case Qt::RightButton:
        return button::Right;
    case Qt::MiddleButton:
        return button::Middle;
    default:
        return 0;
    }
}

// The bits add up, so left and middle held together give 1 | 4 = 5.
int buttonsOf(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? button::Left : 0) | (b & Qt::RightButton ? button::Right : 0) |
           (b & Qt::MiddleButton ? button::Middle : 0);
}

int shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? shift::Shift : 0) | (m & Qt::ControlModifier ? shift::Ctrl : 0) |
           (m & Qt::AltModifier ? shift::Alt : 0);
}

// Qt numbers letters and digits by their characters (Key_A is 0x41 = 65), so they pass through
// unchanged. F-keys count on from F1: Key_F5 gives 112 + 4 = 116.
int16_t keyCodeOf(int k) {
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return int16_t(k); // the toolkit numbers them by their characters too
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return int16_t(key::F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace:
        return key::Back;
    case Qt::Key_Tab:
    // Shift+Tab arrives as Backtab and still counts as Tab.
    case Qt::Key_Backtab:
        return key::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return key::Return;
    case Qt::Key_Shift:
        return key::Shift;
    case Qt::Key_Control:
        return key::Control;
    case Qt::Key_Alt:
        return key::Menu;
    case Qt::Key_Pause:
        return key::Pause;
    case Qt::Key_Escape:
        return key::Escape;
    case Qt::Key_Space:
        return key::Space;
    case Qt::Key_PageUp:
        return key::PageUp;
    case Qt::Key_PageDown:
        return key::PageDown;
    case Qt::Key_End:
        return key::End;
    case Qt::Key_Home:
        return key::Home;
    case Qt::Key_Left:
        return key::Left;
    case Qt::Key_Up:
        return key::Up;
    case Qt::Key_Right:
        return key::Right;
    case Qt::Key_Down:
        return key::Down;
    case Qt::Key_Insert:
        return key::Insert;
    case Qt::Key_Delete:
        return key::Delete;
    default:
        return 0;
    }
}

int16_t keyAsciiOf(const QString &text) {
    // A NUL or a character above 255 gives 0: "é" gives 233, "€" gives 0.
    if (text.size() != 1 || text[0].unicode() == 0 || text[0].unicode() > 255)
        return 0;
    return int16_t(text[0].unicode());
}

QPointF placeNow(const QWidget *widget, const QMouseEvent *event) {
    // The event's global point is mapped through the widget's current place, not the local
    // position stored in the event.
    return widget->mapFromGlobal(event->globalPosition());
}

} // namespace platform
