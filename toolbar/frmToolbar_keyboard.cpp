// The toolbar's keyboard: while the toolbar is the active window, Esc
// closes the menu, Left and Right move the pointer onto the neighbouring
// menu button (the tracking then shows its menu), Enter opens or closes,
// and the keys that work inside a menu are handed to the menu window.
#include "toolbar/frmToolbar.h"

#include "app/Pointer.h"
#include "platform/InputCodes.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "toolbar/MenuWindowPort.h"

#include <QKeyEvent>

using platform::skipOnError;
namespace key = platform::key;

void frmToolbar::keyPressEvent(QKeyEvent *event) {
    // The window sees every key before its controls.
    Form_KeyDown(platform::keyCodeOf(event->key()), int16_t(platform::shiftOf(event->modifiers())));
    if (const int16_t ascii = platform::keyAsciiOf(event->text()))
        Form_KeyPress(ascii);
}

void frmToolbar::Form_KeyDown(int16_t KeyCode, int16_t) {
    if (KeyCode == key::Escape)
        skipOnError([&] { ResetMenu(); });
    if (kvtoolbar::activeWindow() != this || CurButton <= 0)
        return;
    const platform::ScreenMetrics &m = platform::screenMetrics();
    const int y = platform::roundHalfEven((Top() + Height() / 2) / m.twipsPerPixelY);
    // The pointer goes to the middle of button n; the tracking does the rest.
    const auto pointAt = [&](int n) {
        if (n < 1 || n >= lblButton.size())
            return;
        const int x =
            platform::roundHalfEven((Left() + lblButton[n].Left + lblButton[n].Width / 2) / m.twipsPerPixelX);
        Korvane2::SetCursorPos(QPoint(x, y));
    };
    if (KeyCode == key::Left) {
        int n = CurButton - 1;
        if (n <= 0)
            n = MenuButtonCount;
        skipOnError([&] { pointAt(n); });
    }
    if (KeyCode == key::Right && CurButton <= MenuButtonCount) {
        int n = CurButton + 1;
        if (n > MenuButtonCount)
            n = 1;
        skipOnError([&] { pointAt(n); });
    }
    if (KeyCode == key::Return) {
        if (MenuMode)
            skipOnError([&] { ResetMenu(); });
        else
            skipOnError([&] { picToolbar_MouseDown(platform::button::Left, 0, 1, 1); });
    }
    kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();
    if (menu.visible() && (KeyCode == key::F5 || KeyCode == key::Down || KeyCode == key::Up ||
                           KeyCode == key::PageUp || KeyCode == key::PageDown))
        skipOnError([&] { menu.keyDown(KeyCode); });
}

void frmToolbar::Form_KeyPress(int16_t KeyAscii) {
    kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();
    if (menu.visible() && KeyAscii > 32 && KeyAscii < 127)
        menu.keyPress(KeyAscii);
}

void frmToolbar::ActivateKeyDown(int16_t &nKey) {
    platform::requestActivation(this);
    // A tag that is no number leaves the key unanswered.
    bool ok = false;
    const int shown = kvtoolbar::menuWindow().tag().toInt(&ok);
    if (!ok)
        return;
    CurButton = int16_t(shown);
    Form_KeyDown(nKey, 0);
}
