#include "platform/StartWarmUp.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QImageReader>

namespace platform {

bool firstWindowWantsSessionBus(const QString &platformName, const QByteArray &accessibilityBusAddress) {
    return platformName == QLatin1String("xcb") && accessibilityBusAddress.isEmpty();
}

bool loadIconImagePlugin() {
    // An empty buffer asked for as .ico: Qt looks through its plugins and
    // loads the one for the format to ask it; the answer is "no".
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    QImageReader reader(&empty, QByteArrayLiteral("ico"));
    (void)reader.canRead();
    return QImageReader::supportedImageFormats().contains(QByteArrayLiteral("ico"));
}

void StartWarmUp::start() {
    if (m_thread.joinable())
        return;
    m_sessionBus = firstWindowWantsSessionBus(QGuiApplication::platformName(), qgetenv("AT_SPI_BUS_ADDRESS"));
    m_thread = std::thread([bus = m_sessionBus] {
        if (bus)
            (void)QDBusConnection::sessionBus();
        (void)loadIconImagePlugin();
    });
}

StartWarmUp::~StartWarmUp() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform
