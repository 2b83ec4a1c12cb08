// A file system that does not answer, for the tests of starts: a FUSE file
// system of one program file whose opens it holds, as a hung network
// share holds them, until it is told to answer. Once the kernel has handed
// it an open, the process opening the file waits for its answer whatever
// signal it gets, SIGKILL included, as a process reading a hung share
// does.
//
//   kv_slow_fs MOUNTPOINT NAME SOURCE [--hold-all] [--max-hold SECONDS]
//
// Serves MOUNTPOINT/NAME, executable, with the bytes of SOURCE (read once
// at the start). It holds each exec of the file (the kernel's open for an
// exec), with --hold-all each open of it, until SIGUSR1, which answers
// every open held and those to come; SIGUSR2 holds them again; SIGHUP
// answers the opens held now and holds those to come. An open is
// answered after SECONDS (30 by default) at the latest, so that a test
// that fails never waits for ever. SIGTERM, SIGINT or the end of the
// process that started it unmounts it; every open still held then fails.
//
// Standard output, a line each: "ready" once the kernel has made the
// connection, "held PID" for each open held (PID the thread that opened
// the file), "answered PID" for each held open answered, "answering" and
// "holding" once SIGUSR1 and SIGUSR2 have been heard, "answered held" once
// SIGHUP has.
//
// Its arguments are blanked once read, so that its command line names no
// folder of a test's (a test waits for every process naming them to end).
//
// Mounting a FUSE file system needs the right to mount (CAP_SYS_ADMIN);
// without it this program says so and ends with status 77.

#include <linux/fuse.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t RootNode = FUSE_ROOT_ID;
constexpr uint64_t FileNode = 2;
// The flag the kernel's own open of a program for its exec carries.
constexpr uint32_t OpenForExec = 040;

struct Held {
    uint64_t unique;
    uint32_t pid;
    time_t since;
};

int g_fuse = -1;
std::string g_name, g_bytes;

void reply(uint64_t unique, int error, const void *body = nullptr, size_t size = 0) {
    fuse_out_header header{};
    header.len = uint32_t(sizeof header + (error ? 0 : size));
    header.error = -error;
    header.unique = unique;
    std::vector<char> out(sizeof header + (error ? 0 : size));
    std::memcpy(out.data(), &header, sizeof header);
    if (!error && size)
        std::memcpy(out.data() + sizeof header, body, size);
    // A request whose process was interrupted meanwhile is answered all
    // the same: the kernel drops the answer (ENOENT).
    [[maybe_unused]] const ssize_t sent = ::write(g_fuse, out.data(), out.size());
}

fuse_attr attributes(uint64_t node) {
    fuse_attr attr{};
    attr.ino = node;
    attr.uid = ::getuid();
    attr.gid = ::getgid();
    attr.blksize = 4096;
    if (node == RootNode) {
        attr.mode = S_IFDIR | 0755;
        attr.nlink = 2;
    } else {
        attr.mode = S_IFREG | 0755;
        attr.nlink = 1;
        attr.size = g_bytes.size();
        attr.blocks = (g_bytes.size() + 511) / 512;
    }
    return attr;
}

void say(const char *what, uint32_t pid = 0) {
    if (pid)
        std::printf("%s %u\n", what, pid);
    else
        std::printf("%s\n", what);
    std::fflush(stdout);
}

int usage() {
    std::fprintf(stderr, "usage: kv_slow_fs MOUNTPOINT NAME SOURCE [--hold-all] [--max-hold SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4)
        return usage();
    const char *mountPoint = argv[1];
    g_name = argv[2];
    bool holdAll = false;
    int maxHold = 30;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hold-all") == 0)
            holdAll = true;
        else if (std::strcmp(argv[i], "--max-hold") == 0 && i + 1 < argc)
            maxHold = std::atoi(argv[++i]);
        else
            return usage();
    }
    const std::string mounted = mountPoint;
    mountPoint = mounted.c_str();
    {
        FILE *source = std::fopen(argv[3], "rb");
        if (!source) {
            std::perror(argv[3]);
            return 1;
        }
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, source)) > 0)
            g_bytes.append(chunk, got);
        std::fclose(source);
    }
    // Its command line names no folder of a test's once read: a test waits
    // for every process that names its folders to end.
    for (int i = 1; i < argc; ++i)
        std::memset(argv[i], 0, std::strlen(argv[i]));

    // The signals that steer it come through a descriptor, beside the
    // kernel's requests.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t steering;
    sigemptyset(&steering);
    for (const int sig : {SIGUSR1, SIGUSR2, SIGHUP, SIGTERM, SIGINT})
        sigaddset(&steering, sig);
    ::sigprocmask(SIG_BLOCK, &steering, nullptr);
    const int signals = ::signalfd(-1, &steering, SFD_CLOEXEC);
    if (::getppid() == 1)
        return 0; // the process that started it is gone already

    g_fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (g_fuse < 0) {
        std::perror("/dev/fuse");
        return 77;
    }
    const std::string options = "fd=" + std::to_string(g_fuse) +
                                ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                ",group_id=" + std::to_string(::getgid()) + ",allow_other";
    if (::mount("kv_slow_fs", mountPoint, "fuse.kv_slow_fs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        std::perror("mount");
        return 77;
    }

    bool holding = true;
    std::vector<Held> held;
    std::vector<char> request(FUSE_MIN_READ_BUFFER + 65536);
    const auto answerHeld = [&](bool all) {
        const time_t now = ::time(nullptr);
        for (auto it = held.begin(); it != held.end();) {
            if (all || now - it->since >= maxHold) {
                fuse_open_out open{};
                open.fh = 1;
                reply(it->unique, 0, &open, sizeof open);
                say("answered", it->pid);
                it = held.erase(it);
            } else {
                ++it;
            }
        }
    };
    bool running = true;
    while (running) {
        pollfd ready[2] = {{g_fuse, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(ready, 2, held.empty() ? -1 : 1000) < 0 && errno != EINTR)
            break;
        answerHeld(false);
        if (ready[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
                if (info.ssi_signo == SIGUSR1) {
                    holding = false;
                    answerHeld(true);
                    say("answering");
                } else if (info.ssi_signo == SIGUSR2) {
                    holding = true;
                    say("holding");
                } else if (info.ssi_signo == SIGHUP) {
                    answerHeld(true);
                    holding = true;
                    say("answered held");
                } else {
                    running = false;
                }
            }
        }
        if (!(ready[0].revents & POLLIN))
            continue;
        const ssize_t got = ::read(g_fuse, request.data(), request.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT)
                continue;
            break; // unmounted
        }
        if (size_t(got) < sizeof(fuse_in_header))
            continue;
        fuse_in_header in;
        std::memcpy(&in, request.data(), sizeof in);
        const char *body = request.data() + sizeof in;
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init;
            std::memcpy(&init, body,
                        sizeof init < size_t(got) - sizeof in ? sizeof init : size_t(got) - sizeof in);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = init.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 4096;
            out.time_gran = 1;
            reply(in.unique, 0, &out, sizeof out);
            say("ready");
            break;
        }
        case FUSE_LOOKUP: {
            if (in.nodeid != RootNode || g_name != body) {
                reply(in.unique, ENOENT);
                break;
            }
            fuse_entry_out entry{};
            entry.nodeid = FileNode;
            entry.generation = 1;
            entry.attr = attributes(FileNode);
            reply(in.unique, 0, &entry, sizeof entry);
            break;
        }
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            out.attr = attributes(in.nodeid);
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_OPEN: {
            fuse_open_in open;
            std::memcpy(&open, body, sizeof open);
            if (holding && (holdAll || (open.flags & OpenForExec))) {
                held.push_back({in.unique, in.pid, ::time(nullptr)});
                say("held", in.pid);
                break;
            }
            fuse_open_out out{};
            out.fh = 1;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_READ: {
            fuse_read_in read;
            std::memcpy(&read, body, sizeof read);
            const size_t from = read.offset < g_bytes.size() ? size_t(read.offset) : g_bytes.size();
            const size_t size = std::min<size_t>(read.size, g_bytes.size() - from);
            reply(in.unique, 0, g_bytes.data() + from, size);
            break;
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = out.st.frsize = 4096;
            out.st.namelen = 255;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_RELEASE:
        case FUSE_FLUSH:
            reply(in.unique, 0);
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            // No answer: an open held stays held, whatever its process is
            // sent.
            break;
        case FUSE_DESTROY:
            running = false;
            break;
        default:
            reply(in.unique, ENOSYS);
            break;
        }
    }
    ::umount2(mountPoint, MNT_DETACH);
    ::close(g_fuse);
    return 0;
}
