#pragma once
// Work the start would otherwise wait for on its main thread, begun on a
// helper thread right after the application object is built, while the
// start reads its settings and prepares the splash. Qt's accessibility
// bridge connects to the session bus when the first window shows and waits
// for the connection (where no bus address is set, that wait includes a run
// of dbus-launch); opened here first, the bridge finds the connection made
// or in progress and shares it. The connection is Qt's own shared, locked
// state: nothing is kept here. (Loading the .ico image plugin here as well
// was measured slower: the helper then holds Qt's plugin lock while the
// main thread needs it.)
#include <QByteArray>
#include <QString>
#include <thread>

namespace platform {

// Whether the first window will ask for the session bus: only the X11
// platform has the bridge, and a bridge given its own bus address by
// AT_SPI_BUS_ADDRESS never asks the session bus.
bool firstWindowWantsSessionBus(const QString &platformName, const QByteArray &accessibilityBusAddress);

class StartWarmUp {
  public:
    // Starts the helper thread where the first window will want the bus
    // (needs the application object).
    void start();
    // Joins the helper thread.
    ~StartWarmUp();
    bool started() const { return m_thread.joinable(); }
    bool wantsSessionBus() const { return m_sessionBus; }

  private:
    std::thread m_thread;
    bool m_sessionBus = false;
};

} // namespace platform
