#pragma once
// Starts whose answer comes after they returned, as on a loaded machine:
// HeldStarts holds the process of every program started meanwhile before
// its exec (through the starts' fork seam, gio::setForkCall), until the
// test lets it go: the start returns as started once its bound has passed,
// and what the exec then answers is heard after it returned.

#include "platform/GioApps.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

/// How long a test waits for a start's answer: however late it comes on a
/// loaded machine, or with the test's processes held a moment.
constexpr int AnswerWaitMs = 120000;

/// Runs the event loop until `done` or AnswerWaitMs; whether `done`.
inline bool pumpUntil(const std::function<bool()> &done) {
    const QDeadlineTimer deadline(AnswerWaitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
    return done();
}

/// Holds every program's process started while it lives before its exec,
/// until release(). Used by one thread at a time.
class HeldStarts {
  public:
    HeldStarts() {
        const QByteArray gate = QFile::encodeName(m_folder.path() + QStringLiteral("/gate"));
        EXPECT_EQ(::mkfifo(gate.constData(), 0600), 0);
        std::strncpy(s_gate, gate.constData(), sizeof s_gate - 1);
        s_starter = ::getpid();
        platform::gio::setForkCall(&forkHeld);
    }
    ~HeldStarts() {
        release();
        platform::gio::setForkCall(nullptr);
        if (m_open >= 0)
            ::close(m_open);
    }
    HeldStarts(const HeldStarts &) = delete;
    HeldStarts &operator=(const HeldStarts &) = delete;

    /// Lets every start held go on, and those to come.
    void release() {
        if (m_open < 0)
            m_open = ::open(s_gate, O_RDWR | O_CLOEXEC);
    }

  private:
    // The fork of a start: in this process, the process that makes the
    // program's; in that one, the program's, which waits for the gate to
    // open before it goes on to its exec (an open of a FIFO for reading
    // waits for a writer).
    static pid_t forkHeld() {
        const bool programs = ::getpid() != s_starter;
        const pid_t child = ::fork();
        if (child == 0 && programs) {
            const int gate = ::open(s_gate, O_RDONLY);
            if (gate >= 0)
                ::close(gate);
        }
        return child;
    }

    static inline char s_gate[PATH_MAX] = {};
    static inline pid_t s_starter = 0;
    QTemporaryDir m_folder;
    int m_open = -1;
};

} // namespace kvtest
