#pragma once
// A file system that does not answer, for the tests of starts: the FUSE
// file system of tests/support/slowfs (kv_slow_fs) mounted on a folder of
// the test's, holding one program file whose exec (or, with HoldAll, every
// open) it holds until released, as a hung network share holds it. The
// process held waits whatever signal it gets, SIGKILL included.
//
// Mounting needs the right to mount (root, as the tests run here);
// available() is false where it cannot be had, and the test skips.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kvtest {

class SlowFileSystem {
  public:
    enum Hold { ExecOnly, HoldAll };

    /// Mounts the file system on `mountPoint` (made where missing), its
    /// one file `name` holding `bytes`, every exec of it held (every open
    /// with HoldAll), each for `maxHoldSeconds` at most: a start that
    /// waits for the file system fails its test after that long, rather
    /// than hanging.
    SlowFileSystem(const QString &mountPoint, const QString &name, const QByteArray &bytes,
                   Hold hold = ExecOnly, int maxHoldSeconds = 20)
        : m_mountPoint(mountPoint), m_file(mountPoint + u'/' + name) {
        QDir().mkpath(mountPoint);
        const QString source = mountPoint + QStringLiteral(".bytes");
        QFile out(source);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return;
        out.close();
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        QList<QByteArray> words{KV_SLOW_FS,
                                QFile::encodeName(mountPoint),
                                QFile::encodeName(name),
                                QFile::encodeName(source),
                                "--max-hold",
                                QByteArray::number(maxHoldSeconds)};
        if (hold == HoldAll)
            words << "--hold-all";
        std::vector<char *> argv;
        for (QByteArray &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        m_output = pipe[0];
        if (error != 0) {
            m_pid = -1;
            return;
        }
        m_ready = waitFor([this] { return m_lines.contains("ready"); });
    }

    ~SlowFileSystem() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (m_output >= 0)
            ::close(m_output);
        QFile::remove(m_mountPoint + QStringLiteral(".bytes"));
    }

    SlowFileSystem(const SlowFileSystem &) = delete;
    SlowFileSystem &operator=(const SlowFileSystem &) = delete;

    /// Whether it is mounted and answering.
    bool available() const { return m_ready; }
    /// The full path of its one file.
    QString file() const { return m_file; }

    /// Waits until `count` opens have been held in all (a wait on a
    /// result: at most 30 s); the processes that opened them, oldest
    /// first, or fewer where they did not come.
    QList<pid_t> waitForHeld(int count) {
        waitFor([&] { return held().size() >= count; });
        return held();
    }
    /// Every open held so far, by the process that made it.
    QList<pid_t> held() {
        read(0);
        QList<pid_t> pids;
        for (const QByteArray &line : m_lines)
            if (line.startsWith("held "))
                pids << pid_t(line.mid(5).toInt());
        return pids;
    }
    /// Answers every open held, and those to come, until hold().
    void release() { steer(SIGUSR1, "answering"); }
    /// Holds the opens to come again.
    void hold() { steer(SIGUSR2, "holding"); }
    /// Answers every open held now, and holds those to come.
    void answerHeld() { steer(SIGHUP, "answered held"); }

  private:
    // Sends `sig` and waits until the file system says it heard it.
    void steer(int sig, const QByteArray &heard) {
        const qsizetype before = m_lines.count(heard);
        ::kill(m_pid, sig);
        waitFor([&] { return m_lines.count(heard) > before; });
    }

    template <typename Done> bool waitFor(Done done) {
        const QDeadlineTimer deadline(30000);
        while (!done()) {
            if (deadline.hasExpired() || !read(int(deadline.remainingTime())))
                return done();
        }
        return true;
    }

    // Reads the lines the file system has written, waiting at most `ms`
    // for the first; false where it has ended.
    bool read(int ms) {
        if (m_output < 0)
            return false;
        for (int wait = ms;; wait = 0) {
            pollfd ready{m_output, POLLIN, 0};
            if (::poll(&ready, 1, wait) <= 0)
                return true;
            char chunk[4096];
            const ssize_t got = ::read(m_output, chunk, sizeof chunk);
            if (got <= 0)
                return false;
            m_partial.append(chunk, got);
            qsizetype end;
            while ((end = m_partial.indexOf('\n')) >= 0) {
                m_lines << m_partial.left(end);
                m_partial.remove(0, end + 1);
            }
        }
    }

    QString m_mountPoint, m_file;
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_ready = false;
    QByteArray m_partial;
    QList<QByteArray> m_lines;
};

} // namespace kvtest
