/*
 * Hands synthetic key events to the keyboard setKeyboard installed, else a desktop one that tracks
 * held keys and marks the chord once Ctrl, left Windows and F are all down.
 */
#include "platform/FindComputer.h"

#include "platform/ShellExecute.h"

namespace platform {
namespace {
Keyboard *g_keyboard = nullptr;
}

Keyboard &keyboard() {
    static DesktopKeyboard desktop;
    return g_keyboard ? *g_keyboard : desktop;
}

void setKeyboard(Keyboard *k) { g_keyboard = k; }

void DesktopKeyboard::keyEvent(int virtualKey, int flags) {
    if (!(flags & KeyUpFlag)) {
        m_down.insert(virtualKey);
        if (m_down.contains(vk::Control) && m_down.contains(vk::LeftWindows) && m_down.contains(vk::F))
            m_chord = true;
        return;
    }
    m_down.remove(virtualKey);
    // Fires only when the last held key, of any kind, goes up, and once per chord, since the flag
    // is cleared here.
    if (m_chord && m_down.isEmpty()) {
        m_chord = false;
        shell().execute(QStringLiteral("network:///"), {}, {}, sw::ShowNormal);
    }
}

} // namespace platform
