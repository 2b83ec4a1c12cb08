/* A watch on the X connections of one process, loaded with LD_PRELOAD by
 * first_click_stress.py --watch (which compiles it). It records, in the file
 * named by X_SOCKET_WATCH_LOG (else on standard error), with a backtrace:
 *
 * - FAULT: a close, dup2 or dup3 onto, closefrom or close_range over, or a
 *   shutdown of a descriptor that is a socket to an X server, by anything
 *   but xcb_disconnect; then the process aborts, so the culprit is caught
 *   in the act. A shutdown acts on the socket itself, which a forked child
 *   shares with its parent: one in a child counts too.
 * - FAULT: a write on an X socket from outside libxcb and libX11, an xcb
 *   request or an exit() in a forked child that has not run exec yet.
 * - NOTE: each fork, and xcb requests from threads other than the main one
 *   (the first twenty).
 *
 * An X socket is told by its peer's address (".X11-unix/X<n>"), so the
 * program's own second connection is watched as well as the toolkit's.
 * X_SOCKET_WATCH_NOABORT set: record the faults without aborting.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

static pid_t g_pid;
static pid_t g_main_tid;
static int g_log = 2;
/* Inside xcb_disconnect, whose close and shutdown are the rightful ones. */
static __thread int t_in_disconnect;
/* Inside the watch itself: its own calls are not watched. */
static __thread int t_busy;

static pid_t tid(void) { return (pid_t)syscall(SYS_gettid); }

__attribute__((constructor)) static void init(void) {
    g_pid = getpid();
    g_main_tid = tid();
    const char *path = getenv("X_SOCKET_WATCH_LOG");
    if (!path)
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    /* Far above the numbers the program uses, so that the log never takes
     * a number the program's own descriptors would have had. */
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 900);
    if (high >= 0) {
        syscall(SYS_close, fd);
        fd = high;
    }
    g_log = fd;
}

static void say(const char *fmt, ...) {
    char line[1024];
    int n = snprintf(line, sizeof line, "[x-socket-watch pid %d tid %d] ", getpid(), tid());
    va_list ap;
    va_start(ap, fmt);
    n += vsnprintf(line + n, sizeof line - (size_t)n, fmt, ap);
    va_end(ap);
    if (n > (int)sizeof line - 2)
        n = (int)sizeof line - 2;
    line[n++] = '\n';
    (void)!syscall(SYS_write, g_log, line, (size_t)n);
}

static void trace(void) {
    void *frames[48];
    int n = backtrace(frames, 48);
    backtrace_symbols_fd(frames, n, g_log);
    (void)!syscall(SYS_write, g_log, "--\n", (size_t)3);
}

static int is_x_socket(int fd) {
    if (fd < 0 || fd == g_log)
        return 0;
    struct sockaddr_un a;
    socklen_t len = sizeof a;
    memset(&a, 0, sizeof a);
    if (getpeername(fd, (struct sockaddr *)&a, &len) != 0 || a.sun_family != AF_UNIX)
        return 0;
    /* An abstract name begins with a NUL. */
    const char *name = a.sun_path[0] ? a.sun_path : a.sun_path + 1;
    return strstr(name, ".X11-unix/X") != NULL;
}

static int in_main_process(void) { return getpid() == g_pid; }

static void fault(const char *what, int fd) {
    say("FAULT: %s of X socket %d outside xcb_disconnect%s", what, fd,
        in_main_process() ? "" : " (in a forked child)");
    trace();
    if (!getenv("X_SOCKET_WATCH_NOABORT"))
        abort();
}

#define REAL(name)                                                                                           \
    static __typeof__(&name) real_##name;                                                                    \
    if (!real_##name)                                                                                        \
    real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

/* Closing or replacing the number matters only in the process that owns
 * it: a child has a table of its own. */
static void watch_number(const char *what, int fd) {
    if (t_busy || t_in_disconnect || !in_main_process())
        return;
    t_busy = 1;
    if (is_x_socket(fd))
        fault(what, fd);
    t_busy = 0;
}

int close(int fd) {
    REAL(close);
    watch_number("close", fd);
    return real_close(fd);
}

int dup2(int oldfd, int newfd) {
    REAL(dup2);
    if (oldfd != newfd)
        watch_number("dup2 onto", newfd);
    return real_dup2(oldfd, newfd);
}

int dup3(int oldfd, int newfd, int flags) {
    REAL(dup3);
    watch_number("dup3 onto", newfd);
    return real_dup3(oldfd, newfd, flags);
}

static void watch_range(const char *what, unsigned first, unsigned last) {
    for (unsigned fd = first; fd <= last && fd < 1024; ++fd)
        watch_number(what, (int)fd);
}

void closefrom(int lowfd) {
    REAL(closefrom);
    watch_range("closefrom", (unsigned)lowfd, 1023);
    real_closefrom(lowfd);
}

int close_range(unsigned first, unsigned last, int flags) {
    REAL(close_range);
    watch_range("close_range", first, last);
    return real_close_range(first, last, flags);
}

int shutdown(int fd, int how) {
    REAL(shutdown);
    /* In any process: the socket is shared across a fork. */
    if (!t_busy && (!t_in_disconnect || !in_main_process())) {
        t_busy = 1;
        if (is_x_socket(fd))
            fault(t_in_disconnect ? "xcb_disconnect's shutdown" : "shutdown", fd);
        t_busy = 0;
    }
    return real_shutdown(fd, how);
}

void xcb_disconnect(void *c) {
    REAL(xcb_disconnect);
    ++t_in_disconnect;
    real_xcb_disconnect(c);
    --t_in_disconnect;
}

/* Bytes on an X socket from anything but the X libraries. */
static void watch_write(const char *what, int fd, void *caller) {
    if (t_busy || fd <= 2 || fd == g_log)
        return;
    t_busy = 1;
    if (is_x_socket(fd)) {
        Dl_info info;
        const char *from = dladdr(caller, &info) && info.dli_fname ? info.dli_fname : "?";
        if (!strstr(from, "libxcb") && !strstr(from, "libX11")) {
            say("FAULT: %s on X socket %d from %s", what, fd, from);
            trace();
            if (!getenv("X_SOCKET_WATCH_NOABORT"))
                abort();
        }
    }
    t_busy = 0;
}

ssize_t write(int fd, const void *bytes, size_t n) {
    REAL(write);
    watch_write("write", fd, __builtin_return_address(0));
    return real_write(fd, bytes, n);
}

ssize_t writev(int fd, const struct iovec *v, int n) {
    REAL(writev);
    watch_write("writev", fd, __builtin_return_address(0));
    return real_writev(fd, v, n);
}

ssize_t send(int fd, const void *bytes, size_t n, int flags) {
    REAL(send);
    watch_write("send", fd, __builtin_return_address(0));
    return real_send(fd, bytes, n, flags);
}

ssize_t sendmsg(int fd, const struct msghdr *m, int flags) {
    REAL(sendmsg);
    watch_write("sendmsg", fd, __builtin_return_address(0));
    return real_sendmsg(fd, m, flags);
}

/* Every request of libxcb and its extensions passes one of these. */
static int g_noted_threads;

static void watch_request(void *c) {
    if (t_busy)
        return;
    t_busy = 1;
    if (!in_main_process()) {
        say("FAULT: xcb request on connection %p in a forked child of %d", c, g_pid);
        trace();
    } else if (tid() != g_main_tid && g_noted_threads < 20) {
        ++g_noted_threads;
        say("NOTE: xcb request on connection %p from a thread other than the main one", c);
        trace();
    }
    t_busy = 0;
}

unsigned int xcb_send_request(void *c, int flags, struct iovec *vector, const void *request) {
    REAL(xcb_send_request);
    watch_request(c);
    return real_xcb_send_request(c, flags, vector, request);
}

unsigned long xcb_send_request64(void *c, int flags, struct iovec *vector, const void *request) {
    REAL(xcb_send_request64);
    watch_request(c);
    return real_xcb_send_request64(c, flags, vector, request);
}

unsigned int xcb_send_request_with_fds(void *c, int flags, struct iovec *vector, const void *request,
                                       unsigned int num_fds, int *fds) {
    REAL(xcb_send_request_with_fds);
    watch_request(c);
    return real_xcb_send_request_with_fds(c, flags, vector, request, num_fds, fds);
}

unsigned long xcb_send_request_with_fds64(void *c, int flags, struct iovec *vector, const void *request,
                                          unsigned int num_fds, int *fds) {
    REAL(xcb_send_request_with_fds64);
    watch_request(c);
    return real_xcb_send_request_with_fds64(c, flags, vector, request, num_fds, fds);
}

pid_t fork(void) {
    REAL(fork);
    if (!t_busy && in_main_process()) {
        t_busy = 1;
        say("NOTE: fork");
        trace();
        t_busy = 0;
    }
    return real_fork();
}

/* A forked child that ends through exit() runs its parent's exit handlers,
 * destructors that disconnect from the X server among them. */
void exit(int status) {
    REAL(exit);
    if (!in_main_process()) {
        say("FAULT: exit(%d) in a forked child of %d", status, g_pid);
        trace();
    }
    real_exit(status);
    __builtin_unreachable();
}
