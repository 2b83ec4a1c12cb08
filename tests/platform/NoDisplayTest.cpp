// Under the unit tests' offscreen platform the platform layer reaches no X
// display, whatever $DISPLAY names: a test never reads or changes the
// desktop of whoever runs it (before, the page-title search of a dropped
// web link took a window of the caller's desktop for the page's).
#include "platform/X11Windows.h"

#include <QImage>
#include <QWidget>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A stand-in for an X server where $DISPLAY names one: a listener on
// 127.0.0.1, port 6000 and a display number, that counts the connections
// made to it and closes each at once (a client then fails at once instead
// of waiting for the server's answer).
class CountingListener {
  public:
    CountingListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int n = 40; m_fd >= 0 && n < 100 && m_number < 0; ++n) {
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(uint16_t(6000 + n));
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 && ::listen(m_fd, 16) == 0)
                m_number = n;
        }
        if (m_number < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this] {
            for (;;) {
                pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                    return;
                if (const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); client >= 0) {
                    ++m_connections;
                    ::close(client);
                }
            }
        });
    }
    ~CountingListener() {
        if (m_thread.joinable()) {
            ::close(m_stop[1]);
            m_thread.join();
            ::close(m_stop[0]);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The display number, -1 where no port was free.
    int number() const { return m_number; }
    int connections() const { return m_connections; }

  private:
    int m_fd = -1, m_number = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace

TEST(NoDisplay, ThePlatformLayerReachesNoDisplayUnderAnotherPlatform) {
    CountingListener server;
    ASSERT_GE(server.number(), 0) << "no port of 6040 to 6099 was free";
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qputenv("DISPLAY", "127.0.0.1:" + QByteArray::number(server.number()));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        platform::DesktopWindows &windows = platform::desktopWindows();
        EXPECT_FALSE(windows.findByTitle(QStringLiteral("Untitled 1 - Mousepad")));
        EXPECT_TRUE(windows.findAnotherCopy(QStringLiteral("Korvane")).isEmpty());
        EXPECT_TRUE(windows.clientWindows().isEmpty());
        EXPECT_EQ(windows.activeWindow(), 0u);
        EXPECT_FALSE(windows.focusAwaitsWindowManager());
        windows.sendSizeRestored(1);
        windows.activate(1);
        QWidget window;
        EXPECT_FALSE(platform::markAsRunningCopy(window));
        EXPECT_FALSE(platform::setServerBackground(&window, QImage(4, 4, QImage::Format_RGB32)));
        EXPECT_FALSE(platform::keepOutOfTaskLists(window));
    }
    saved ? qputenv("DISPLAY", *saved) : qunsetenv("DISPLAY");
    EXPECT_EQ(server.connections(), 0);
}
