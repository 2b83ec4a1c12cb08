#pragma once
// A desktop of the test's own: the window manager's client list and the
// active window as the test sets them, installed as the program's
// platform::desktopWindows() while it lives.

#include "platform/X11Windows.h"

#include <QList>
#include <optional>

namespace kvtest {

class FakeDesktop : public platform::DesktopWindows {
  public:
    FakeDesktop() { platform::setDesktopWindows(this); }
    ~FakeDesktop() override { platform::setDesktopWindows(nullptr); }
    /// The client list, topmost first.
    QList<platform::ClientWindow> windows;
    /// The active window; 0: none.
    quint32 active = 0;
    QList<platform::ClientWindow> clientWindows() override { return windows; }
    quint32 activeWindow() override { return active; }
    std::optional<platform::TopLevelWindow> findByTitle(const QString &) override { return std::nullopt; }
    void sendSizeRestored(quint32) override {}
    void activate(quint32) override {}
};

} // namespace kvtest
