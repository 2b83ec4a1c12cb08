#include "platform/StartWarmUp.h"

#include <QDBusConnection>
#include <QGuiApplication>

namespace platform {

bool firstWindowWantsSessionBus(const QString &platformName, const QByteArray &accessibilityBusAddress) {
    return platformName == QLatin1String("xcb") && accessibilityBusAddress.isEmpty();
}

void StartWarmUp::start() {
    if (m_thread.joinable())
        return;
    m_sessionBus = firstWindowWantsSessionBus(QGuiApplication::platformName(), qgetenv("AT_SPI_BUS_ADDRESS"));
    if (m_sessionBus)
        m_thread = std::thread([] { (void)QDBusConnection::sessionBus(); });
}

StartWarmUp::~StartWarmUp() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform
