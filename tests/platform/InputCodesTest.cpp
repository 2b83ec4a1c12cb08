// The one translation of the toolkit's keys, buttons and modifiers into
// the numbers the handlers take.
#include "platform/InputCodes.h"

#include <gtest/gtest.h>

using namespace platform;

// Each toolkit key maps to its handler code. Return and Enter both give 13, the first and last F,
// letter and digit keys mark the range ends, and keys with no code (Exclam, Eacute, unknown) give
// 0.
TEST(InputCodes, KeysTakeTheirCodes) {
    struct Case {
        int qt;
        int16_t code;
    };
    for (const Case c : {Case{Qt::Key_Escape, 27}, Case{Qt::Key_Return, 13}, Case{Qt::Key_Enter, 13},
                         Case{Qt::Key_Left, 37},   Case{Qt::Key_Up, 38},     Case{Qt::Key_Right, 39},
                         Case{Qt::Key_Down, 40},   Case{Qt::Key_PageUp, 33}, Case{Qt::Key_PageDown, 34},
                         Case{Qt::Key_Home, 36},   Case{Qt::Key_End, 35},    Case{Qt::Key_F1, 112},
                         Case{Qt::Key_F5, 116},    Case{Qt::Key_F12, 123},   Case{Qt::Key_Space, 32},
                         Case{Qt::Key_Delete, 46}, Case{Qt::Key_Insert, 45}, Case{Qt::Key_Backspace, 8},
                         Case{Qt::Key_Tab, 9},     Case{Qt::Key_A, 65},      Case{Qt::Key_Z, 90},
                         Case{Qt::Key_0, 48},      Case{Qt::Key_9, 57},      Case{Qt::Key_Control, 17},
                         Case{Qt::Key_Shift, 16},  Case{Qt::Key_Alt, 18},    Case{Qt::Key_Exclam, 0},
                         Case{Qt::Key_Eacute, 0},  Case{Qt::Key_unknown, 0}})
        EXPECT_EQ(keyCodeOf(c.qt), c.code) << c.qt;
}

// A single character gives its code point only below 256. So "é" gives 233 while "€" (U+20AC)
// gives 0, and empty text or two characters also give 0.
TEST(InputCodes, CharactersTakeTheirCodesBelow256) {
    struct Case {
        QString text;
        int16_t code;
    };
    for (const Case &c :
         {Case{"a", 97}, Case{"A", 65}, Case{"~", 126}, Case{" ", 32}, Case{"\r", 13}, Case{"\x1b", 27},
          Case{"\u00e9", 233}, Case{"\u20ac", 0}, Case{"", 0}, Case{"ab", 0}})
        EXPECT_EQ(keyAsciiOf(c.text), c.code) << c.text.toStdString();
}

// Left, right and middle buttons give bits 1, 2 and 4, and buttonsOf ORs them, so left plus middle
// is 5. Any other button gives 0. For modifiers, Shift with Alt gives 5, Control gives 2, and Meta
// and Keypad add nothing.
TEST(InputCodes, ButtonsAndModifiersAreBitSets) {
    EXPECT_EQ(buttonOf(Qt::LeftButton), 1);
    EXPECT_EQ(buttonOf(Qt::RightButton), 2);
    EXPECT_EQ(buttonOf(Qt::MiddleButton), 4);
    EXPECT_EQ(buttonOf(Qt::BackButton), 0);
    EXPECT_EQ(buttonsOf(Qt::LeftButton | Qt::MiddleButton), 5);
    EXPECT_EQ(buttonsOf(Qt::NoButton), 0);
    EXPECT_EQ(shiftOf(Qt::ShiftModifier | Qt::AltModifier), 5);
    EXPECT_EQ(shiftOf(Qt::ControlModifier), 2);
    EXPECT_EQ(shiftOf(Qt::MetaModifier | Qt::KeypadModifier), 0);
}
