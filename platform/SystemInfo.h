#pragma once
// Facts about the machine the About window shows: the kernel, the
// processor, the memory, the mounted volumes, the system and temporary
// folders, and the space of one volume.
//
// Every answer has a plain "not known" form (an empty text, 0, nothing),
// so a fact that cannot be read never stops the caller. Tests install a
// double with the facts they need.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform {

/// The running kernel as uname() names it ("Linux", release "6.1.0-18-amd64").
struct KernelVersion {
    QString name;
    QString release;
};

/// The space of one volume. A cluster is the volume's fragment size
/// (statvfs f_frsize), made of sectors of the device's logical block size;
/// counts are 64-bit so that volumes of any size give true figures.
struct VolumeSpace {
    uint64_t sectorsPerCluster = 0;
    uint64_t bytesPerSector = 0;
    uint64_t freeClusters = 0; // available to this user
    uint64_t totalClusters = 0;
};

class SystemInfo {
  public:
    virtual ~SystemInfo() = default;

    /// The kernel; nothing when uname() fails.
    virtual std::optional<KernelVersion> kernel() = 0;
    /// The machine's architecture as uname() gives it ("x86_64", "i686");
    /// "" when unknown.
    virtual QString machine() = 0;
    /// The processor's model name ("model name" of /proc/cpuinfo, or its
    /// counterpart on other architectures); "" when unknown.
    virtual QString processorName() = 0;
    /// Total physical memory in bytes; 0 when unknown.
    virtual uint64_t totalMemoryBytes() = 0;
    /// The mount points of the machine's volumes, in mount order: "/"
    /// always, then every other mount of a block device or a network file
    /// system, each once. Pseudo file systems (proc, tmpfs, ...) are left out.
    virtual QStringList volumes() = 0;
    /// The system's own folder, with a trailing '/'.
    virtual QString systemFolder() = 0;
    /// The temporary folder ($TMPDIR or /tmp), with a trailing '/'.
    virtual QString tempFolder() = 0;
    /// The space of the volume mounted at (or holding) `path`; nothing when
    /// it cannot be read (a drive without a medium, a vanished mount).
    virtual std::optional<VolumeSpace> volumeSpace(const QString &path) = 0;
};

/// The facts in force: the machine's own unless a test set others.
SystemInfo &systemInfo();
/// Installs `info` (not owned); nullptr restores the machine's own.
void setSystemInfo(SystemInfo *info);

/// The machine's own facts, from uname(), /proc and statvfs().
class LinuxSystemInfo : public SystemInfo {
  public:
    std::optional<KernelVersion> kernel() override;
    QString machine() override;
    QString processorName() override;
    uint64_t totalMemoryBytes() override;
    QStringList volumes() override;
    QString systemFolder() override;
    QString tempFolder() override;
    std::optional<VolumeSpace> volumeSpace(const QString &path) override;

    /// The readers behind processorName(), totalMemoryBytes() and
    /// volumes(), on the text of /proc/cpuinfo, /proc/meminfo and
    /// /proc/self/mounts.
    static QString processorNameIn(const QByteArray &cpuinfo);
    static uint64_t totalMemoryIn(const QByteArray &meminfo);
    static QStringList volumesIn(const QByteArray &mounts);
};

/// A test double answering with its fields; a volume missing from
/// `spaces` cannot be read.
class SystemInfoDouble : public SystemInfo {
  public:
    SystemInfoDouble() { setSystemInfo(this); }
    ~SystemInfoDouble() override { setSystemInfo(nullptr); }

    std::optional<KernelVersion> kernelVersion =
        KernelVersion{QStringLiteral("Linux"), QStringLiteral("6.1.0")};
    QString machineName = QStringLiteral("x86_64");
    QString processor;
    uint64_t memoryBytes = 0;
    QStringList mounts = {QStringLiteral("/")};
    QString system = QStringLiteral("/usr/");
    QString temp = QStringLiteral("/tmp/");
    QList<QPair<QString, VolumeSpace>> spaces;
    QStringList spaceAsked; // volumes volumeSpace() was asked about

    std::optional<KernelVersion> kernel() override { return kernelVersion; }
    QString machine() override { return machineName; }
    QString processorName() override { return processor; }
    uint64_t totalMemoryBytes() override { return memoryBytes; }
    QStringList volumes() override { return mounts; }
    QString systemFolder() override { return system; }
    QString tempFolder() override { return temp; }
    std::optional<VolumeSpace> volumeSpace(const QString &path) override {
        spaceAsked.append(path);
        for (const auto &[mount, space] : spaces)
            if (mount == path)
                return space;
        return std::nullopt;
    }
};

} // namespace platform
