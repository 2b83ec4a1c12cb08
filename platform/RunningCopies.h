#pragma once
// Which window is the running copy's, for this user.
//
// A window's title, class and _NET_WM_PID are set by whichever client made
// it, and a process that runs this program's file need not be a running
// copy (a start that shows its "already running" box, a copy stopped
// before its first instruction). The running copy is the process that
// holds the single-instance lock, and the kernel says which process holds
// which lock (/proc/locks). So the running copy's restore window carries a
// mark naming its process and the locks it holds, and a start believes the
// mark only where the kernel confirms it. The X server knows which process
// made a window (X-Resource's client ids, the peer of a local connection;
// a client over TCP has none): where it names one, it must be the mark's.

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

/// Whether process `pid` runs as this user: its real and effective user
/// are this process's. False for a process that is gone or a pid of 0.
bool isThisUsersProcess(qint64 pid);

/// How the kernel's list of locks (/proc/locks) names the file open at
/// `fd`: its device's major and minor number in hex and its inode
/// ("00:2c:1234"); empty where the file cannot be looked at.
QByteArray lockedFileName(int fd);

/// The mark of the running copy's restore window: process `pid` and the
/// files, named as lockedFileName names them, that it holds flock(2)
/// locks on ("4242 00:2c:1234 08:01:5678").
QByteArray runningCopyMark(qint64 pid, const QList<QByteArray> &files);

/// Whether a window that carries `mark` (runningCopyMark; empty where it
/// carries none) and that process `maker` made (0 where the X server
/// cannot name it) is the running copy's: the mark names a live process of
/// this user other than this one, the kernel lists a lock of that
/// process's on one of the files named (a file removed since it was locked
/// included), and the maker, where the server names one, is that process.
bool isRunningCopy(const QByteArray &mark, qint64 maker);

} // namespace platform
