#pragma once
// Which window is the running copy's, for this user and this display.
//
// A window's title, class and _NET_WM_PID are set by whichever client made
// it, and a process that runs this program's file need not be a running
// copy (a start that shows its "already running" box, a copy stopped
// before its first instruction). The running copy is the process that
// holds this display's single-instance lock, and the kernel says which
// process holds what (/proc/PID/fd and /proc/PID/fdinfo: the file each of
// its descriptors opens and the locks held through it). So the running
// copy's restore window carries a mark naming its process, and a start
// believes the mark only where that process holds the lock of this
// display's key, as this start names it: the mark's own words name no
// file that counts (a copy on another display holds that display's lock,
// and any process may lock a file of its own). The X server knows which
// process made a window (X-Resource's client ids, the peer of a local
// connection; a client over TCP has none): where it names one, it must be
// the mark's.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

/// Whether process `pid` runs as this user: its real and effective user
/// are this process's. False for a process that is gone or a pid of 0.
bool isThisUsersProcess(qint64 pid);

/// How the kernel's lists of locks (/proc/locks, a descriptor's fdinfo)
/// name the file open at `fd`: its device's major and minor number in hex
/// and its inode ("00:2c:1234"); empty where the file cannot be looked at.
QByteArray lockedFileName(int fd);

/// The mark of the running copy's restore window: process `pid` and the
/// files, named as lockedFileName names them, that it holds flock(2)
/// locks on ("4242 00:2c:1234 08:01:5678"). A start reads the process
/// alone; the files stay in the mark for starts of earlier builds.
QByteArray runningCopyMark(qint64 pid, const QList<QByteArray> &files);

/// The lock by which a running copy on one display is known, named by the
/// start that looks for it (never by a mark): the lock files of the
/// display's key in both places a copy keeps them (the runtime folder's
/// and the cache folder's), and the name of the file of no name (memfd) a
/// copy that could lock neither locks instead.
struct RunningCopyLocks {
    QStringList files;
    QByteArray memoryFile;
};

/// The name a file of no name carries (as /proc/PID/fd reads it:
/// "/memfd:NAME (deleted)") when a copy of program `name` with the
/// display key `key` locks it.
QByteArray runningCopyMemoryFile(const QString &name, const QString &key);

/// Whether a window that carries `mark` (runningCopyMark; empty where it
/// carries none) and that process `maker` made (0 where the X server
/// cannot name it) is the running copy's: the mark names a live process of
/// this user other than this one that holds, through a descriptor of its
/// own, an exclusive flock(2) lock on one of `locks`' files (the file now
/// at that name, or one removed since that bore it) or on a file of no
/// name called as `locks` says; and the maker, where the server names one,
/// is that process.
bool isRunningCopy(const QByteArray &mark, qint64 maker, const RunningCopyLocks &locks);

} // namespace platform
