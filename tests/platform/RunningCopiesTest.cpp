// Which window stands for the running copy on this display: one whose mark
// names a live process of this user that holds, through a descriptor of
// its own, the lock of this display's key (its lock file in either place,
// removed since or not, or its file of no name), whatever title, class or
// _NET_WM_PID other windows carry, whatever program file the process runs,
// and whatever files the mark names.
#include "platform/RunningCopies.h"
#include "platform/X11Windows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child of the test that opens each of `paths` and files of no name
// called `memoryFiles`, takes an flock(2) lock on each (unless it only
// keeps them open), turns into another user when told, and holds them
// until it is killed (a sibling forked later shares every pipe it could
// wait on). The files are opened here and shared with the child, which
// takes the locks on them (the kernel lists the process that takes a
// lock): the child runs only calls that are safe after a fork. The
// constructor returns once the child is ready.
class LockingChild {
  public:
    enum class How { Locks, OnlyOpens, LocksAsAnotherUser };
    LockingChild(const QList<QByteArray> &paths, const QList<QByteArray> &memoryFiles = {},
                 How how = How::Locks) {
        std::vector<int> fds;
        for (const QByteArray &path : paths)
            fds.push_back(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        for (const QByteArray &name : memoryFiles)
            fds.push_back(::memfd_create(name.constData(), MFD_CLOEXEC));
        for (int fd : fds)
            m_files << platform::lockedFileName(fd);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            for (int fd : fds)
                if (fd < 0 || (how != How::OnlyOpens && ::flock(fd, LOCK_EX | LOCK_NB) != 0))
                    ::_exit(1);
            if (how == How::LocksAsAnotherUser &&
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
    /// Whether it holds its files: it has not ended (a failure ends it).
    bool alive() const {
        siginfo_t info{};
        return m_pid > 0 && ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    /// The files it holds (as lockedFileName names them), in the order
    /// given, the files of no name last.
    const QList<QByteArray> &files() const { return m_files; }

  private:
    pid_t m_pid = -1;
    QList<QByteArray> m_files;
};

// The runtime folder and the cache home of one test, put back after it.
class LockFolders {
  public:
    LockFolders() {
        for (const char *name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            m_saved.push_back(
                {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        ::mkdir(QFile::encodeName(m_dir.filePath(QStringLiteral("run"))).constData(), 0700);
        ::mkdir(QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))).constData(), 0700);
        ::mkdir(QFile::encodeName(m_dir.filePath(QStringLiteral("cache/korvane"))).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("run"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
    }
    ~LockFolders() {
        for (const auto &[name, value] : m_saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    bool isValid() const { return m_dir.isValid(); }
    QByteArray path(const char *name) const { return QFile::encodeName(m_dir.filePath(QLatin1String(name))); }

  private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

QList<QByteArray> encoded(const QStringList &paths) {
    QList<QByteArray> out;
    for (const QString &path : paths)
        out << QFile::encodeName(path);
    return out;
}

} // namespace

TEST(RunningCopies, TheCopyIsTheProcessOfThisUserHoldingThisDisplaysLockWhateverItsMarkNames) {
    LockFolders folders;
    ASSERT_TRUE(folders.isValid());
    const QString name = QStringLiteral("kvtest");
    const platform::RunningCopyLocks here = platform::runningCopyLocks(name, QStringLiteral(":4243"));
    const platform::RunningCopyLocks elsewhere = platform::runningCopyLocks(name, QStringLiteral(":4244"));
    ASSERT_EQ(here.files.size(), 2);
    const QList<QByteArray> hereFiles = encoded(here.files), elsewhereFiles = encoded(elsewhere.files);
    const QByteArray runtimeLock = hereFiles[0], cacheLock = hereFiles[1];

    // The copy on this display: its runtime folder's lock; one whose
    // runtime lock file was removed since (as a cleaner of old temporary
    // files does) and one holding the cache folder's lock alone; one
    // without a lock file (its file of no name).
    LockingChild removed({runtimeLock});
    ASSERT_EQ(::unlink(runtimeLock.constData()), 0);
    LockingChild copy({runtimeLock});
    LockingChild cacheOnly({cacheLock});
    LockingChild noPlace({}, {here.memoryFile});
    // The same user's copy on another display, with a lock file in each
    // place and one without: another display's lock is not this one's.
    LockingChild otherDisplay(elsewhereFiles);
    LockingChild otherNoPlace({}, {elsewhere.memoryFile});
    // A process of this user that locks a file of its own; one that has
    // this display's lock file open without holding its lock; another
    // user's process holding a lock of this display's key.
    LockingChild unrelated({folders.path("unrelated")});
    LockingChild openOnly({cacheLock}, {}, LockingChild::How::OnlyOpens);
    const platform::RunningCopyLocks othersKey = platform::runningCopyLocks(name, QStringLiteral(":4245"));
    LockingChild others(encoded(othersKey.files).mid(0, 1), {}, LockingChild::How::LocksAsAnotherUser);
    for (const LockingChild *child : {&removed, &copy, &cacheOnly, &noPlace, &otherDisplay, &otherNoPlace,
                                      &unrelated, &openOnly, &others})
        ASSERT_TRUE(child->alive()) << "a child failed to lock or to change its user";
    // This process holding a lock of its own key.
    const platform::RunningCopyLocks ownKey = platform::runningCopyLocks(name, QStringLiteral(":4246"));
    const int ownFd =
        ::open(QFile::encodeName(ownKey.files[0]).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(ownFd, LOCK_EX | LOCK_NB), 0);
    // A link at the lock's name of a display nobody runs on, to the lock
    // file of the copy on another display.
    const platform::RunningCopyLocks linkedKey = platform::runningCopyLocks(name, QStringLiteral(":4247"));
    ASSERT_EQ(::symlink(elsewhereFiles[0].constData(), QFile::encodeName(linkedKey.files[0]).constData()), 0);

    const auto mark = [](const LockingChild &child) {
        return platform::runningCopyMark(child.pid(), child.files());
    };
    const qint64 self = ::getpid();
    const struct {
        const char *what;
        QByteArray mark;
        qint64 maker;
        platform::RunningCopyLocks locks;
        bool copy;
    } cases[] = {
        {"the copy's mark, its maker unknown (a client over TCP)", mark(copy), 0, here, true},
        {"the copy's mark on its own window", mark(copy), copy.pid(), here, true},
        {"its lock file removed since", mark(removed), 0, here, true},
        {"the cache folder's lock alone", mark(cacheOnly), 0, here, true},
        {"a file of no name of this display's", mark(noPlace), 0, here, true},
        {"the copy's process, the mark naming files of another",
         QByteArray::number(copy.pid()) + ' ' + unrelated.files()[0], 0, here, true},
        {"the copy's process alone", QByteArray::number(copy.pid()), 0, here, true},
        {"the copy's mark on another process's window", mark(copy), self, here, false},
        {"a copy on another display", mark(otherDisplay), 0, here, false},
        {"a copy on another display, judged there", mark(otherDisplay), 0, elsewhere, true},
        {"a file of no name of another display's", mark(otherNoPlace), 0, here, false},
        {"a lock on a file of the process's own", mark(unrelated), unrelated.pid(), here, false},
        {"this display's lock file open, its lock not held", mark(openOnly), 0, here, false},
        {"another user's process holding its key's lock", mark(others), 0, othersKey, false},
        {"this very process", QByteArray::number(self), 0, ownKey, false},
        {"a link at the lock's name to another display's lock", mark(otherDisplay), 0, linkedKey, false},
        {"no lock named", mark(copy), 0, {}, false},
        {"no mark", {}, copy.pid(), here, false},
        {"no process", "0 " + copy.files()[0], 0, here, false},
        {"a negative process", "-" + mark(copy), 0, here, false},
        {"not a process", "x" + mark(copy), 0, here, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::isRunningCopy(c.mark, c.maker, c.locks), c.copy) << c.mark.toStdString();
    }
    // One display, however it is spelled: one key, one lock.
    for (const char *spelling : {":4243", ":4243.0", "unix:4243", "127.0.0.1:4243", "localhost:4243"}) {
        SCOPED_TRACE(spelling);
        const platform::RunningCopyLocks spelled = platform::runningCopyLocks(name, QLatin1String(spelling));
        EXPECT_TRUE(platform::isRunningCopy(mark(copy), 0, spelled));
        EXPECT_TRUE(platform::isRunningCopy(mark(noPlace), 0, spelled));
    }
    // Ended, however it ended: it holds nothing any more.
    const QByteArray ended = mark(copy), endedNoPlace = mark(noPlace);
    copy.end();
    noPlace.end();
    EXPECT_FALSE(platform::isRunningCopy(ended, 0, here));
    EXPECT_FALSE(platform::isRunningCopy(endedNoPlace, 0, here));
    ::close(ownFd);
}

TEST(RunningCopies, OnlyLiveProcessesOfThisUserAreThisUsers) {
    EXPECT_TRUE(platform::isThisUsersProcess(::getpid()));
    EXPECT_FALSE(platform::isThisUsersProcess(0));
    LockingChild others({}, {}, LockingChild::How::LocksAsAnotherUser);
    EXPECT_FALSE(platform::isThisUsersProcess(others.pid()));
    LockingChild mine({});
    const qint64 pid = mine.pid();
    EXPECT_TRUE(platform::isThisUsersProcess(pid));
    mine.end();
    EXPECT_FALSE(platform::isThisUsersProcess(pid)) << "ended and reaped";
}
