#pragma once
// A child that never answers a question asked of its exec: forked, it
// never gets to the exec, as a child stopped before it does.

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace kvtest {

/// Forks a child that waits before its exec; in the parent, its pid.
/// Ended by its alarm after ten seconds at the latest: a question that
/// waited for its end would then take it for a yes.
inline pid_t forkHeldChild() {
    const pid_t child = ::fork();
    if (child == 0) {
        // A question forks with every signal blocked: the alarm must come.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::alarm(10);
        for (;;)
            ::pause();
    }
    return child;
}

} // namespace kvtest
