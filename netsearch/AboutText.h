#pragma once
// What the About window prints, as lines of text: the version label, the
// System page's eleven lines and the Drives page's figures. Numbers are
// written in the given locale.

#include "platform/SystemInfo.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kvnetsearch {

/// "Version 3.25"; a revision above 0 adds "." and at least two digits
/// ("Version 3.25.07").
QString VersionText(int major, int minor, int revision);

/// The processor type's name: 386 "Intel 386", 486 "Intel 486", 586
/// "Intel Pentium", 4000 "MIPS R4000", 21064 "DEC Alpha 21064", any other
/// "(Unknown)".
QString CpuTypeText(int processorType);
/// The processor type of a machine name as uname() gives it ("i686" 586);
/// 0 for a machine outside the table.
int ProcessorTypeOf(const QString &machine);

/// The System page: eleven lines, blank ones included; nothing when the
/// kernel's version cannot be read.
std::optional<QStringList> SystemLines(platform::SystemInfo &info, const QLocale &locale);
/// The Available Logical Drives text: every volume, two blanks apart.
QString DriveStrings(platform::SystemInfo &info);

/// The record the Drives page shows: the four counts as read and the
/// sizes worked out from them in 64-bit arithmetic.
struct DiskFigures {
    uint64_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    uint64_t freeBytes = 0, usedBytes = 0, totalBytes = 0;
};
/// The figures of the volume at `root`; all zeros when it cannot be read
/// (the result is then false).
bool GetDiskSpace(platform::SystemInfo &info, const QString &root, DiskFigures &figures);
/// The Drives page's eight lines, the fourth blank.
QStringList DriveLines(const DiskFigures &figures, const QLocale &locale);

} // namespace kvnetsearch
