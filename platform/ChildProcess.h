#pragma once
// What every child this program makes does before its exec, and the end of
// a child nobody waits for any more. Header-only, for each code that makes
// children: the start of programs and the questions asked of the kernel
// (kvlaunch, ProgramFile.h) and the shell library KVSHELL2's listing of
// printers.
//
// A child gets nothing of this program's. Between its fork and its exec it
// closes every descriptor but the standard three and those it reports
// through: a descriptor only marked close-on-exec stays open for as long as
// the exec takes, and an exec of a program on a share that does not answer
// takes as long as the share: the child held the single-instance locks all
// that time, and once this program was killed, every start said it was
// already running. It begins its program with every signal at its default
// and an empty signal mask: an ignored signal and a blocked one outlive an
// exec (a terminal started after the session bus was opened ignored
// SIGPIPE, and `yes | head -n 1` said "Broken pipe"; one started by a copy
// a shell ran in the background ignored SIGQUIT).
//
// Only async-signal-safe calls run in a child, since another thread of
// this process may hold a lock (the allocator's) at the fork; what a child
// needs is made before it.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::children {

/// Forks with `call` (fork(2) where it is null, a test's seam otherwise)
/// with every signal blocked in this thread: no handler of this program
/// (the exit's on SIGTERM, which writes to this program's own pipe) runs
/// in the child before the child has put every signal back to its
/// default. The caller's mask is back once this returns in the parent; in
/// the child every signal stays blocked until signalsAtDefault().
inline pid_t forkWithSignalsHeld(pid_t (*call)() = nullptr) {
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t child = call ? call() : ::fork();
    if (child != 0) {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = error;
    }
    return child;
}

namespace detail {

// Closes the descriptors from `first` to `last`: close_range(2), else, on
// a kernel without it (before 5.9), one by one up to the limit of open
// descriptors.
inline void closeRange(unsigned first, unsigned last) {
    if (first > last || ::close_range(first, last, 0) == 0)
        return;
    rlimit limit{};
    const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? limit.rlim_cur
                           : rlim_t(1) << 16;
    for (rlim_t fd = first; fd <= last && fd < end; ++fd)
        ::close(int(fd));
}

} // namespace detail

/// In a child: closes every descriptor but the standard three and `keep`
/// and `alsoKeep` (-1 for none).
inline void closeDescriptorsBut(int keep = -1, int alsoKeep = -1) {
    const int kept[2] = {std::min(keep, alsoKeep), std::max(keep, alsoKeep)};
    unsigned from = 3;
    for (const int fd : kept) {
        if (fd < int(from))
            continue;
        detail::closeRange(from, unsigned(fd) - 1);
        from = unsigned(fd) + 1;
    }
    detail::closeRange(from, ~0U);
}

/// In a child, last before its exec: every signal's action its default,
/// then the signal mask empty (in that order, so that no handler of this
/// program runs in the child).
inline void signalsAtDefault() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    // The C library's own signals (the real-time ones it keeps) refuse
    // the change; they are at their default at the exec all the same.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace detail {

// The children whose reaper thread could not be made.
inline std::mutex &leftLock() {
    static std::mutex lock;
    return lock;
}
inline std::vector<pid_t> &left() {
    static std::vector<pid_t> children;
    return children;
}

// Waits for `pid` to end and reaps it. A traced child may report a stop
// on its way; it is ended again.
inline void reap(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == pid && WIFSTOPPED(status)) {
            ::kill(pid, SIGKILL);
            continue;
        }
        return;
    }
}

} // namespace detail

/// Reaps the children handed to reapWhenEnded() that have ended, where no
/// thread could wait for them.
inline void reapEnded() {
    const std::lock_guard<std::mutex> held(detail::leftLock());
    std::vector<pid_t> &waiting = detail::left();
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                  waiting.end());
}

/// Reaps `pid`, a child of this process that has been sent SIGKILL and
/// that nobody waits for any more, once it ends, without holding the
/// caller: a child in an exec held by a file system that does not answer
/// meets the signal only when its exec comes back. A thread of its own
/// waits for it; where none can be made, each later call reaps those that
/// have ended meanwhile.
inline void reapWhenEnded(pid_t pid) {
    reapEnded();
    try {
        std::thread([pid] { detail::reap(pid); }).detach();
    } catch (const std::system_error &) {
        const std::lock_guard<std::mutex> held(detail::leftLock());
        detail::left().push_back(pid);
    }
}

} // namespace platform::children
