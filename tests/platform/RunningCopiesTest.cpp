// Which process is another running copy of this program of this user: the
// mark by which a start knows the running copy's window, whatever title,
// class or _NET_WM_PID other programs' windows carry.
#include "platform/RunningCopies.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Set in a copy of this test program run by the test below: it stays until
// its standard input closes.
constexpr char HeldCopy[] = "KV_TEST_HELD_COPY";

// A process of the test's, alive until the object goes: this program
// forked, this program forked and turned into another user, another
// program, or a copy of this program's file run from elsewhere. The
// constructor returns once the process runs what it is to run (its exec,
// or its change of user, is done).
class Process {
  public:
    enum class Runs { ThisProgram, ThisProgramAsAnotherUser, AnotherProgram, CopyOfThisProgram };

    Process(Runs runs, const QString &program = {}) {
        int hold[2], ready[2];
        if (::pipe2(hold, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0)
            return;
        // Made before the fork: only async-signal-safe calls run in the child.
        const QByteArray file = QFile::encodeName(program);
        const QByteArray filter =
            "--gtest_filter=" +
            QByteArray(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + '.' +
            testing::UnitTest::GetInstance()->current_test_info()->name();
        QByteArray held = QByteArray(HeldCopy) + "=1";
        std::vector<char *> envp{held.data()};
        for (char **e = environ; *e; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
        // What the copy's own test run says is no part of this test's.
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(hold[1]);
            ::dup2(hold[0], STDIN_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
            if (runs == Runs::ThisProgramAsAnotherUser &&
                (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
                ::_exit(1);
            if (runs == Runs::AnotherProgram) {
                char *argv[] = {const_cast<char *>(file.constData()), nullptr};
                ::execv(file.constData(), argv);
                ::_exit(127);
            }
            if (runs == Runs::CopyOfThisProgram) {
                char *argv[] = {const_cast<char *>(file.constData()), const_cast<char *>(filter.constData()),
                                nullptr};
                ::execve(file.constData(), argv, envp.data());
                ::_exit(127);
            }
            ::close(ready[1]);
            for (char c; ::read(STDIN_FILENO, &c, 1) != 0 && errno == EINTR;) {
            }
            ::_exit(0);
        }
        ::close(quiet);
        ::close(hold[0]);
        ::close(ready[1]);
        // The end the child holds closes at its exec or once it is ready.
        for (char c; ::read(ready[0], &c, 1) < 0 && errno == EINTR;) {
        }
        ::close(ready[0]);
        m_hold = hold[1];
    }
    ~Process() {
        if (m_hold >= 0)
            ::close(m_hold);
        if (m_pid > 0)
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    qint64 pid() const { return m_pid; }
    bool alive() const { return m_pid > 0 && ::kill(m_pid, 0) == 0 && !ended(); }

  private:
    bool ended() const {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid;
    }
    pid_t m_pid = -1;
    int m_hold = -1;
};

QString thisProgram() { return QCoreApplication::applicationFilePath(); }

} // namespace

TEST(RunningCopies, OnlyAnotherLiveProcessOfThisUserRunningThisProgramIsACopy) {
    if (qEnvironmentVariableIsSet(HeldCopy)) {
        // The copy run from elsewhere: held until the test lets go.
        for (char c; ::read(STDIN_FILENO, &c, 1) > 0;) {
        }
        return;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copied = folder.filePath(QStringLiteral("copy of this program"));
    ASSERT_TRUE(QFile::copy(thisProgram(), copied));
    ASSERT_TRUE(QFile::setPermissions(copied, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    ASSERT_FALSE(cat.isEmpty());

    EXPECT_FALSE(platform::isAnotherCopy(::getpid())) << "this very process is no other copy";
    EXPECT_TRUE(platform::isThisUsersProcess(::getpid()));
    EXPECT_FALSE(platform::isAnotherCopy(0)) << "a window whose maker is unknown (another machine's)";
    EXPECT_FALSE(platform::isThisUsersProcess(0));

    const struct {
        const char *what;
        Process::Runs runs;
        QString program;
        bool thisUsers, copy;
    } cases[] = {
        {"this program, forked", Process::Runs::ThisProgram, {}, true, true},
        {"a copy of this program's file, run", Process::Runs::CopyOfThisProgram, copied, true, true},
        {"another program of this user", Process::Runs::AnotherProgram, cat, true, false},
        {"this program run by another user", Process::Runs::ThisProgramAsAnotherUser, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pid_t gone = 0;
        {
            Process process(c.runs, c.program);
            ASSERT_TRUE(process.alive());
            if (!c.program.isEmpty()) { // its exec is done
                ASSERT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(process.pid())), c.program);
            }
            EXPECT_EQ(platform::isThisUsersProcess(process.pid()), c.thisUsers);
            EXPECT_EQ(platform::isAnotherCopy(process.pid()), c.copy);
            gone = pid_t(process.pid());
        }
        // Ended and reaped: nothing of it is left to judge.
        EXPECT_FALSE(platform::isAnotherCopy(gone));
    }
}

TEST(RunningCopies, AProgramIsTheSameFileOrACopyOfTheSameBuild) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString self = thisProgram();
    const QByteArray id = platform::buildIdOf(self);
    ASSERT_FALSE(id.isEmpty()) << "the build gives its programs no build-id";
    QFile original(self);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const qsizetype at = bytes.indexOf(id);
    ASSERT_GE(at, 0);
    auto write = [&](const QString &name, const QByteArray &content) {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        return path;
    };
    QByteArray otherBuild = bytes;
    otherBuild[at] = char(otherBuild[at] ^ 0x01);
    // The note's type, two words before its name "GNU" and the id.
    QByteArray noNotes = bytes;
    const qsizetype type = at - 8;
    ASSERT_EQ(noNotes.mid(at - 4, 4), QByteArray("GNU", 4));
    noNotes.replace(type, 4, QByteArray(4, '\0'));
    const QString linked = folder.filePath(QStringLiteral("linked"));
    ASSERT_EQ(::link(QFile::encodeName(write(QStringLiteral("hard"), bytes)).constData(),
                     QFile::encodeName(linked).constData()),
              0);

    const struct {
        const char *what;
        QString a, b;
        bool same;
    } cases[] = {
        {"the same file", self, self, true},
        {"the running program and its file", QStringLiteral("/proc/self/exe"), self, true},
        {"two names of one file", folder.filePath(QStringLiteral("hard")), linked, true},
        {"a copy", self, write(QStringLiteral("copy"), bytes), true},
        {"a copy of another build", self, write(QStringLiteral("other build"), otherBuild), false},
        {"another program", self, QStandardPaths::findExecutable(QStringLiteral("cat")), false},
        {"a text", self, write(QStringLiteral("text"), "#!/bin/sh\necho Korvane\n"), false},
        {"the start of the program alone", self, write(QStringLiteral("head"), bytes.left(64)), false},
        {"nothing there", self, folder.filePath(QStringLiteral("missing")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::sameProgram(c.a, c.b), c.same);
        EXPECT_EQ(platform::sameProgram(c.b, c.a), c.same);
    }
    // Two programs without a build-id are one only as one file.
    const QString bare = write(QStringLiteral("bare"), noNotes);
    EXPECT_TRUE(platform::buildIdOf(bare).isEmpty());
    EXPECT_FALSE(platform::sameProgram(bare, write(QStringLiteral("bare copy"), noNotes)));
    EXPECT_TRUE(platform::sameProgram(bare, bare));
}

TEST(RunningCopies, TheLocksHolderIsTheProcessTheKernelListsForThatFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray held = QFile::encodeName(dir.filePath(QStringLiteral("held lock"))),
                     free = QFile::encodeName(dir.filePath(QStringLiteral("free lock")));
    int toChild[2], locked[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(locked, O_CLOEXEC), 0);
    // A child takes the lock on one file, says so, and holds it until its
    // pipe closes.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toChild[1]);
        const int fd = ::open(held.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        [[maybe_unused]] const ssize_t said = ::write(locked[1], "L", 1);
        char c;
        [[maybe_unused]] const ssize_t heard = ::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(toChild[0]);
    ::close(locked[1]);
    char c = 0;
    ASSERT_EQ(::read(locked[0], &c, 1), 1);
    const int heldFd = ::open(held.constData(), O_RDWR | O_CLOEXEC);
    const int freeFd = ::open(free.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(heldFd, 0);
    ASSERT_GE(freeFd, 0);
    EXPECT_NE(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(platform::lockHolderOf(heldFd), qint64(child));
    EXPECT_EQ(platform::lockHolderOf(freeFd), 0) << "a file nobody locks has no holder";
    ::close(toChild[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(platform::lockHolderOf(heldFd), 0) << "the lock goes with its holder";
    ::close(heldFd);
    ::close(freeFd);
    ::close(locked[0]);
}
