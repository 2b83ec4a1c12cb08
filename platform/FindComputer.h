#pragma once
// Synthetic key presses, as the desktop's "Find Computer" chord asks for:
// Ctrl, the left Windows key and F pressed, then released in the same
// order. On Linux no desktop binds that chord, so the keyboard service
// recognises it and does what users expect of it: it opens the network
// location ("network:///") in the file manager through the shell. Other
// keys are not synthesised.

#include <QList>
#include <QSet>

namespace platform {

namespace vk {
constexpr int Control = 17;
constexpr int LeftWindows = 91;
constexpr int F = 70;
} // namespace vk

/// The flag that makes a key event a release.
constexpr int KeyUpFlag = 2;

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    /// One synthetic key event: a virtual key, pressed or (KeyUpFlag)
    /// released.
    virtual void keyEvent(int virtualKey, int flags) = 0;
};

Keyboard &keyboard();
/// Installs `k` (not owned); nullptr restores the desktop's.
void setKeyboard(Keyboard *k);

/// Watches the events for the Find Computer chord; the chord opens
/// "network:///" through the shell once its keys are all released.
class DesktopKeyboard : public Keyboard {
  public:
    void keyEvent(int virtualKey, int flags) override;

  private:
    QSet<int> m_down;
    bool m_chord = false;
};

class KeyboardDouble : public Keyboard {
  public:
    KeyboardDouble() { setKeyboard(this); }
    ~KeyboardDouble() override { setKeyboard(nullptr); }
    struct Event {
        int virtualKey;
        int flags;
        bool operator==(const Event &) const = default;
    };
    QList<Event> events;
    void keyEvent(int virtualKey, int flags) override { events.append({virtualKey, flags}); }
};

} // namespace platform
