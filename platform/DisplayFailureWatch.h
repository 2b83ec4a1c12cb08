#pragma once
// Korvane is an X11 program. When Qt cannot reach the display it warns and
// then aborts with advice to reinstall; the user needs to hear what is
// missing. Instead of a test connection to the display before Qt makes its
// own (a second connection set up and torn down at every start), the watch
// holds back what Qt reports while the application object is built: Qt's
// failure to connect becomes one clear line and status 1; anything else is
// passed on as it came once the watch ends.
#include <QList>
#include <QMessageLogContext>
#include <QString>

namespace platform {

// Qt's report that its X11 connection failed.
bool isDisplayConnectFailure(QtMsgType type, const char *category, const QString &message);

// The line a start without a reachable display prints ("" = no DISPLAY set).
QString noDisplayLine(const QByteArray &display);

class DisplayFailureWatch {
  public:
    // Holds back Qt's messages from here on.
    DisplayFailureWatch();
    // Passes the held messages on, in order, and stops holding.
    ~DisplayFailureWatch();
    DisplayFailureWatch(const DisplayFailureWatch &) = delete;
    DisplayFailureWatch &operator=(const DisplayFailureWatch &) = delete;

  private:
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString message;
    };
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void release();

    QtMessageHandler m_previous = nullptr;
    QList<Held> m_held;
    bool m_connectFailed = false;
};

} // namespace platform
