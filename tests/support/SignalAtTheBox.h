#pragma once
// The turns of a program's exit by a termination signal, for the tests
// that send one in the middle of an operation: the outermost event loop's
// turns (the test itself pumps, outside any pump) until the exit has run,
// and a user who waits at the program's message boxes and sends the
// signal while one stands.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <functional>

namespace kvtest {

/// Turns of the outermost event loop until `log` holds "end" (the exit's
/// own mark), at most 100; then what the exit left for deletion goes.
inline void outermostTurnsUntilTheEnd(const QStringList &log) {
    for (int round = 0; round < 100 && !log.contains(QStringLiteral("end")); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Once a message box stands, logs `mark` and raises SIGTERM `times`
/// times (a logout may repeat itself); a box the signal does not close is
/// answered with the button `answer` picks after 500 turns of its loop, and
/// "box still open" logged, so that no test hangs. Watches from its making
/// to its end.
class SignalAtTheBox {
  public:
    SignalAtTheBox(QStringList &log, QString mark, int times,
                   std::function<QAbstractButton *(QMessageBox &)> answer) {
        m_user.setInterval(0);
        QObject::connect(&m_user, &QTimer::timeout,
                         [&log, mark = std::move(mark), times, answer = std::move(answer), this] {
                             auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                             if (!box)
                                 return;
                             if (!log.contains(mark)) {
                                 log << mark;
                                 for (int n = 0; n < times; ++n)
                                     std::raise(SIGTERM);
                             } else if (++m_turns > 500) {
                                 log << QStringLiteral("box still open");
                                 answer(*box)->click();
                             }
                         });
        m_user.start();
    }

  private:
    QTimer m_user;
    int m_turns = 0;
};

} // namespace kvtest
