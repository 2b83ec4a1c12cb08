// Which window stands for the running copy: one whose mark names a live
// process of this user that the kernel lists as holding the locks it
// names, whatever title, class or _NET_WM_PID other windows carry, and
// whatever program file the process runs.
#include "platform/RunningCopies.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child of the test that takes an flock(2) lock on each of `paths` (and,
// with `anonymous`, on a file of no name), turns into another user when
// told, and holds them until it is killed (a sibling forked later shares
// every pipe it could wait on). The files are opened here and shared with
// the child, which takes the locks on them (the kernel lists the process
// that takes a lock): the child runs only calls that are safe after a
// fork. The constructor returns once the locks are taken.
class LockingChild {
  public:
    LockingChild(const QList<QByteArray> &paths, bool anonymous, bool asAnotherUser = false) {
        std::vector<int> fds;
        for (const QByteArray &path : paths)
            fds.push_back(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (anonymous)
            fds.push_back(::memfd_create("test lock", MFD_CLOEXEC));
        for (int fd : fds)
            m_files << platform::lockedFileName(fd);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            for (int fd : fds)
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                    ::_exit(1);
            if (asAnotherUser &&
                (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
                ::_exit(1);
            ::close(ready[1]);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        // The end the child holds closes once it is ready, or at its end.
        for (char c; ::read(ready[0], &c, 1) < 0 && errno == EINTR;) {
        }
        ::close(ready[0]);
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd); // the child's share keeps its locks
    }
    ~LockingChild() { end(); }
    void end() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
    }
    qint64 pid() const { return m_pid; }
    /// Whether it holds its locks: it has not ended (a failure ends it).
    bool alive() const {
        siginfo_t info{};
        return m_pid > 0 && ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    /// The files it holds locks on (as lockedFileName names them), in the
    /// order given, the file of no name last.
    const QList<QByteArray> &files() const { return m_files; }

  private:
    pid_t m_pid = -1;
    QList<QByteArray> m_files;
};

} // namespace

TEST(RunningCopies, TheCopyIsTheProcessOfThisUserTheKernelListsAsHoldingALockItsMarkNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&](const char *name) { return QFile::encodeName(dir.filePath(QLatin1String(name))); };
    // The copy: locks on two files, one of them removed since (as a cleaner
    // of old temporary files does), and on a file of no name.
    LockingChild copy({path("runtime lock"), path("cache lock")}, true);
    ASSERT_EQ(copy.files().size(), 3);
    ASSERT_TRUE(copy.alive()) << "the child failed to lock";
    ASSERT_EQ(::unlink(path("cache lock").constData()), 0);
    const QByteArray runtimeLock = copy.files()[0], removedLock = copy.files()[1], noName = copy.files()[2];
    // Another user's process holding a lock; a lock of this process's own.
    LockingChild others({path("others lock")}, false, true);
    ASSERT_EQ(others.files().size(), 1);
    ASSERT_TRUE(others.alive()) << "the child failed to lock or to change its user";
    const int ownFd = ::open(path("own lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(ownFd, LOCK_EX | LOCK_NB), 0);
    const QByteArray ownLock = platform::lockedFileName(ownFd);
    const int freeFd = ::open(path("free file").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const QByteArray freeFile = platform::lockedFileName(freeFd);
    ASSERT_FALSE(freeFile.isEmpty());

    const qint64 pid = copy.pid(), self = ::getpid();
    const QByteArray who = QByteArray::number(pid);
    const struct {
        const char *what;
        QByteArray mark;
        qint64 maker;
        bool copy;
    } cases[] = {
        {"the copy's mark, its maker unknown (a client over TCP)", who + ' ' + runtimeLock, 0, true},
        {"the copy's mark on its own window", who + ' ' + runtimeLock, pid, true},
        {"as the program writes it", platform::runningCopyMark(pid, {runtimeLock, removedLock}), pid, true},
        {"a lock on a file removed since", who + ' ' + removedLock, 0, true},
        {"a lock on a file of no name", who + ' ' + noName, 0, true},
        {"one file of the mark locked", who + ' ' + freeFile + ' ' + runtimeLock, 0, true},
        {"the copy's mark on another process's window", who + ' ' + runtimeLock, self, false},
        {"a file the process holds no lock on", who + ' ' + freeFile, 0, false},
        {"a lock another process holds", who + ' ' + ownLock, 0, false},
        {"this very process", QByteArray::number(self) + ' ' + ownLock, 0, false},
        {"another user's process", QByteArray::number(others.pid()) + ' ' + others.files()[0], 0, false},
        {"no mark", {}, pid, false},
        {"a process alone", who, 0, false},
        {"no process", "0 " + runtimeLock, 0, false},
        {"a negative process", "-" + who + ' ' + runtimeLock, 0, false},
        {"not a file's name", who + " 00:2c", 0, false},
        {"a name of more parts", who + ' ' + runtimeLock + ":1", 0, false},
        {"more files than a copy holds",
         who + ' ' + freeFile + ' ' + freeFile + ' ' + freeFile + ' ' + freeFile + ' ' + runtimeLock, 0,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::isRunningCopy(c.mark, c.maker), c.copy) << c.mark.toStdString();
    }
    // Ended, however it ended: the kernel lists no lock of it any more.
    copy.end();
    EXPECT_FALSE(platform::isRunningCopy(who + ' ' + runtimeLock, 0));
    EXPECT_FALSE(platform::isRunningCopy(who + ' ' + noName, 0));
    ::close(ownFd);
    ::close(freeFd);
}

TEST(RunningCopies, OnlyLiveProcessesOfThisUserAreThisUsers) {
    EXPECT_TRUE(platform::isThisUsersProcess(::getpid()));
    EXPECT_FALSE(platform::isThisUsersProcess(0));
    LockingChild others({}, false, true);
    EXPECT_FALSE(platform::isThisUsersProcess(others.pid()));
    LockingChild mine({}, false);
    const qint64 pid = mine.pid();
    EXPECT_TRUE(platform::isThisUsersProcess(pid));
    mine.end();
    EXPECT_FALSE(platform::isThisUsersProcess(pid)) << "ended and reaped";
}
