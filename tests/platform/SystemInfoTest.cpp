// The machine's facts: the readers of /proc's texts, and the real
// provider on this machine.
#include "platform/SystemInfo.h"

#include <QDir>
#include <gtest/gtest.h>

using platform::LinuxSystemInfo;

namespace {

// Each architecture names its processor under its own key: "model name" on x86, "Processor" on ARM
// and "cpu model" on MIPS. The lowercase "processor" line holds only an index and never counts.
// Runs of spaces inside a name collapse to one, and a text without such a key, or an empty text,
// gives a null string.
TEST(SystemInfo, ProcessorNameFromEachArchitecturesKey) {
    struct Case {
        const char *name;
        QByteArray cpuinfo;
        QString processor;
    } cases[] = {
        {"x86", "processor\t: 0\ncpu family\t: 6\nmodel name\t: Intel(R) Core(TM)   i7 CPU\ncpu MHz\t: 1.0\n",
         QStringLiteral("Intel(R) Core(TM) i7 CPU")},
        {"ARM", "Processor\t: ARMv7 Processor rev 4 (v7l)\nBogoMIPS\t: 38.40\n",
         QStringLiteral("ARMv7 Processor rev 4 (v7l)")},
        {"MIPS", "system type\t\t: Atheros\ncpu model\t\t: MIPS 24Kc V7.4\n",
         QStringLiteral("MIPS 24Kc V7.4")},
        {"nothing named", "processor\t: 0\nBogoMIPS\t: 38.40\n", QString()},
        {"empty", "", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinuxSystemInfo::processorNameIn(c.cpuinfo), c.processor) << c.name;
}

// MemTotal is read in kB and returned in bytes, so 16318412 kB gives 16318412 × 1024 =
// 16710053888. A text without that line, or with a value that is not a number, gives 0.
TEST(SystemInfo, TotalMemoryInBytes) {
    EXPECT_EQ(LinuxSystemInfo::totalMemoryIn("MemFree:   100 kB\nMemTotal:       16318412 kB\n"),
              16318412ull * 1024);
    EXPECT_EQ(LinuxSystemInfo::totalMemoryIn("MemFree: 100 kB\n"), 0u);
    EXPECT_EQ(LinuxSystemInfo::totalMemoryIn("MemTotal: lots\n"), 0u);
}

// Pseudo filesystems (proc, tmpfs, devpts) drop out, while disk and network mounts stay. "/" comes
// first and appears once although both overlay and ext4 are mounted there. The repeated /boot line
// counts once, and the escape \040 turns back into a space.
TEST(SystemInfo, VolumesAreTheRootAndEveryRealMountOnce) {
    const QByteArray mounts = "overlay / overlay rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n"
                              "devpts /dev/pts devpts rw 0 0\n"
                              "/dev/sda1 /boot ext4 rw 0 0\n"
                              "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
                              "server:/export /mnt/net nfs4 rw 0 0\n"
                              "/dev/sda1 /boot ext4 rw 0 0\n"
                              "/dev/sda2 / ext4 rw 0 0\n";
    EXPECT_EQ(LinuxSystemInfo::volumesIn(mounts),
              (QStringList{"/", "/boot", "/media/usb stick", "/mnt/net"}));
}

// Runs against the real machine, so it checks only what holds on any Linux host, such as a kernel
// named Linux, some memory and "/" as the first volume.
TEST(SystemInfo, ThisMachine) {
    LinuxSystemInfo machine;
    const auto kernel = machine.kernel();
    ASSERT_TRUE(kernel);
    EXPECT_EQ(kernel->name, QStringLiteral("Linux"));
    EXPECT_FALSE(kernel->release.isEmpty());
    EXPECT_GT(machine.totalMemoryBytes(), 0u);
    EXPECT_EQ(machine.volumes().value(0), QStringLiteral("/"));
    EXPECT_TRUE(machine.tempFolder().endsWith(u'/'));

    const auto root = machine.volumeSpace(QStringLiteral("/"));
    ASSERT_TRUE(root);
    EXPECT_GT(root->totalClusters, 0u);
    EXPECT_GE(root->totalClusters, root->freeClusters);
    EXPECT_GT(root->bytesPerSector * root->sectorsPerCluster, 0u);
    // A path that does not exist gives no result.
    EXPECT_FALSE(machine.volumeSpace(QDir::tempPath() + QStringLiteral("/no/such/volume")));
}

} // namespace
