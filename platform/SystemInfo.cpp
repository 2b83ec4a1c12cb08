#include "platform/SystemInfo.h"

#include "platform/FileRules.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

namespace platform {
namespace {

SystemInfo *g_info = nullptr;

// Files under /proc report a size of 0 and are read to their end, by the
// readers' rule (platform/FileRules.h), as the shell library reads the
// mount table.
QByteArray readProcFile(const QString &path) {
    return fs::readRegularFile(path, fs::DefaultReadLimit).value_or(QByteArray());
}

QString withSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// The logical block size of the device holding `path`: a whole disk keeps
// it in its own queue folder, a partition in its parent's.
uint64_t logicalBlockSize(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    const QString device = QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    for (const QString &candidate : {device + QStringLiteral("/queue/logical_block_size"),
                                     device + QStringLiteral("/../queue/logical_block_size")}) {
        bool ok = false;
        const uint64_t size = readProcFile(candidate).trimmed().toULongLong(&ok);
        if (ok && size > 0)
            return size;
    }
    return 0;
}

} // namespace

SystemInfo &systemInfo() {
    static LinuxSystemInfo own;
    return g_info ? *g_info : own;
}

void setSystemInfo(SystemInfo *info) { g_info = info; }

std::optional<KernelVersion> LinuxSystemInfo::kernel() {
    struct utsname names {};
    if (::uname(&names) != 0)
        return std::nullopt;
    return KernelVersion{QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release)};
}

QString LinuxSystemInfo::machine() {
    struct utsname names {};
    if (::uname(&names) != 0)
        return {};
    return QString::fromLocal8Bit(names.machine);
}

QString LinuxSystemInfo::processorName() {
    return processorNameIn(readProcFile(QStringLiteral("/proc/cpuinfo")));
}

uint64_t LinuxSystemInfo::totalMemoryBytes() {
    return totalMemoryIn(readProcFile(QStringLiteral("/proc/meminfo")));
}

QStringList LinuxSystemInfo::volumes() {
    return volumesIn(readProcFile(QStringLiteral("/proc/self/mounts")));
}

QString LinuxSystemInfo::systemFolder() { return QStringLiteral("/usr/"); }

QString LinuxSystemInfo::tempFolder() { return withSlash(QDir::tempPath()); }

std::optional<VolumeSpace> LinuxSystemInfo::volumeSpace(const QString &path) {
    struct statvfs vfs {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &vfs) != 0)
        return std::nullopt;
    const uint64_t clusterBytes = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (clusterBytes == 0)
        return std::nullopt;
    VolumeSpace space;
    uint64_t sector = logicalBlockSize(path);
    if (sector == 0)
        sector = 512;
    // A cluster must be a whole number of sectors for the sizes to come
    // out true; a file system whose fragment is not counts it as one.
    if (clusterBytes % sector != 0)
        sector = clusterBytes;
    space.bytesPerSector = sector;
    space.sectorsPerCluster = clusterBytes / sector;
    space.totalClusters = vfs.f_blocks;
    space.freeClusters = vfs.f_bavail;
    return space;
}

QString LinuxSystemInfo::processorNameIn(const QByteArray &cpuinfo) {
    // x86 says "model name", ARM "Processor" or "model name", MIPS "cpu model".
    static const QSet<QByteArray> keys = {"model name", "Processor", "cpu model", "cpu"};
    for (const QByteArray &line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).simplified();
        if (keys.contains(key) && !value.isEmpty())
            return QString::fromUtf8(value);
    }
    return {};
}

uint64_t LinuxSystemInfo::totalMemoryIn(const QByteArray &meminfo) {
    for (const QByteArray &line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:"))
            continue;
        const QList<QByteArray> fields = line.mid(9).simplified().split(' ');
        bool ok = false;
        const uint64_t kib = fields.value(0).toULongLong(&ok);
        // The kernel writes "kB" and means 1024 bytes.
        return ok ? kib * 1024 : 0;
    }
    return 0;
}

QStringList LinuxSystemInfo::volumesIn(const QByteArray &mounts) {
    namespace mt = mounttable;
    QStringList out{QStringLiteral("/")};
    QSet<QString> seen{QStringLiteral("/")};
    for (const mt::Mount &m : mt::parse(mounts)) {
        if (!mt::isBlockDevice(m) && !mt::isNetwork(m.type))
            continue;
        if (!m.point.startsWith(u'/') || seen.contains(m.point))
            continue;
        seen.insert(m.point);
        out.append(m.point);
    }
    return out;
}

} // namespace platform
