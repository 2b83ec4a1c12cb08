#pragma once
// Which process is another running copy of this program, for this user.
//
// A window's title, class and _NET_WM_PID are set by whichever client made
// it, so none tells whose window it is. The X server knows which process
// made a window: the peer of the local connection the window was made on,
// as the kernel gave it (X-Resource's client ids; a client from another
// machine has none). What the kernel keeps of that process decides the
// rest: its user, and the program file it runs.

#include <QByteArray>
#include <QString>

namespace platform {

/// Whether process `pid` runs as this user: its real and effective user
/// are this process's. False for a process that is gone or a pid of 0.
bool isThisUsersProcess(qint64 pid);

/// Whether process `pid` is another running copy of this program of this
/// user: not this process, this user's (isThisUsersProcess), and running
/// the program file this process runs or a copy of the same build
/// (sameProgram). False where any of it cannot be read.
bool isAnotherCopy(qint64 pid);

/// Whether the programs in the files at `a` and `b` are one: the same
/// file (device and inode), or two copies of one build (the same ELF
/// build-id, which the linker derives from the program's contents).
bool sameProgram(const QString &a, const QString &b);

/// The process that holds the flock(2) lock on the file open at `fd`, as
/// the kernel lists the locks it keeps (/proc/locks); 0 where none is
/// listed, or the holder lives where this process cannot see it.
qint64 lockHolderOf(int fd);

/// The ELF build-id of the program file at `path`: the GNU build-id note,
/// empty when the file has none or is no ELF program of this machine's
/// layout.
QByteArray buildIdOf(const QString &path);

} // namespace platform
