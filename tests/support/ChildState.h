#pragma once
// What a process this one started got of it, as the kernel shows it in
// /proc: its signals and its descriptors.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

namespace kvtest {

/// `path` opened for reading at a descriptor of 200 or more (above a
/// shell's own, the one it reads its script from included) and left
/// without close-on-exec, as a lock may be: a descriptor no child may keep.
/// -1 where it cannot be opened.
inline int openWithoutCloseOnExec(const QString &path) {
    const int opened = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (opened < 0)
        return -1;
    const int held = ::fcntl(opened, F_DUPFD, 200);
    ::close(opened);
    return held;
}

/// A shell script that records in `file` the signal lines of the /proc
/// status of a program it runs (SigIgn, SigBlk, ...: what the script's
/// own process was started with, as every program it runs inherits it)
/// and the targets of the script's descriptors ("ls -l" of its fd
/// folder). The record appears whole.
inline QByteArray stateRecorder(const QString &file) {
    const QByteArray f = QFile::encodeName(file);
    return "#!/bin/sh\n{ grep '^Sig' /proc/self/status; ls -l /proc/$$/fd; } > '" + f + ".tmp' && mv '" + f +
           ".tmp' '" + f + "'\n";
}

/// The value of the line `name` ("SigIgn") of a record stateRecorder()
/// wrote: "0000000000000000" where no signal is ignored.
inline QByteArray recordedField(const QByteArray &record, const QByteArray &name) {
    for (const QByteArray &line : record.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

/// For its life, this thread's signals as a launcher's may be: SIGPIPE
/// ignored (as once the session bus is open), SIGQUIT ignored (as where a
/// shell ran the program in the background), SIGUSR2 blocked.
class OddSignals {
  public:
    OddSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &m_pipe);
        ::sigaction(SIGQUIT, &ignore, &m_quit);
        sigset_t blocked;
        ::sigemptyset(&blocked);
        ::sigaddset(&blocked, SIGUSR2);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &m_mask);
    }
    ~OddSignals() {
        ::sigaction(SIGPIPE, &m_pipe, nullptr);
        ::sigaction(SIGQUIT, &m_quit, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }
    OddSignals(const OddSignals &) = delete;
    OddSignals &operator=(const OddSignals &) = delete;

  private:
    struct sigaction m_pipe {
    }, m_quit{};
    sigset_t m_mask{};
};

/// What process `pid` holds open beyond its standard three descriptors:
/// each descriptor's target ("pipe:[1234]", a file's path).
inline QStringList heldDescriptors(pid_t pid) {
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    QStringList targets;
    for (const QString &fd : QDir(folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.toInt() <= 2)
            continue;
        char target[4096];
        const ssize_t size =
            ::readlink(QFile::encodeName(folder + u'/' + fd).constData(), target, sizeof target - 1);
        targets << QString::fromLocal8Bit(target, size > 0 ? size : 0) + QStringLiteral(" (%1)").arg(fd);
    }
    return targets;
}

/// Whether process `pid` is gone, reaped by its parent: no zombie.
inline bool processGone(pid_t pid) { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

} // namespace kvtest
