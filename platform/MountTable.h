#pragma once
// The kernel's table of mounted file systems (/proc/self/mounts), read
// alike by the program's system facts and by KVSHELL2's Drives and Network
// listings (header-only, since that library links only the program's start
// of files, kvlaunch).
//
// One mount a line: device, mount point, type, options, two numbers,
// separated by single blanks; blanks, tabs, line breaks and backslashes
// inside a field are written as \ooo.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace platform::mounttable {

struct Mount {
    QString device;  // "/dev/sda1", "server:/export", "proc"
    QString point;   // the folder it is mounted on
    QByteArray type; // "ext4", "nfs4", ...
};

/// A field with its \ooo escapes resolved.
inline QString unescape(const QByteArray &field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

/// The mounts of a table, in its order; lines of fewer than three fields
/// are passed over.
inline QList<Mount> parse(const QByteArray &table) {
    QList<Mount> out;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 3)
            out.append({unescape(fields[0]), unescape(fields[1]), fields[2]});
    }
    return out;
}

/// A file system reached over the network (NFS, SMB, AFS, SSHFS, rclone).
inline bool isNetwork(const QByteArray &type) {
    for (const char *t : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "afs", "fuse.sshfs", "fuse.rclone"})
        if (type == t)
            return true;
    return false;
}

/// A real block device, as the Drives show them.
inline bool isBlockDevice(const Mount &m) { return m.device.startsWith(QLatin1String("/dev/")); }

} // namespace platform::mounttable
