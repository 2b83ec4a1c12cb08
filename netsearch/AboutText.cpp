/*
 * Formats system facts read from a platform::SystemInfo into labelled "label:  value" lines, with
 * empty strings as spacers between groups. SystemLines gathers kernel, processor, memory, volume
 * and folder lines. It returns nothing when the kernel cannot be read. GetDiskSpace fills a
 * DiskFigures from one volume's space figures, and DriveLines prints them as megabyte totals and
 * raw counts. The processor name comes from the info object when it knows one; otherwise the
 * machine string is mapped to a type number and that number to a name.
 */
#include "netsearch/AboutText.h"

#include "app/Blanks.h"

#include <QRegularExpression>

namespace kvnetsearch {
namespace {

QString line(const char *label, const QString &value) {
    return QLatin1String(label) + QStringLiteral(":  ") + value;
}

// "6.1.0-18-amd64": major 6, minor 1, and the third number as the build.
QString versionValue(const QString &release) {
    // Compiled once and anchored at the start, so only the leading numbers count. "6.1.0-18-amd64"
    // gives 6, 1 and 0; "6.1" leaves group 3 empty.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = numbers.match(release);
    auto field = [&](int n) {
        // A missing group, or no match at all, reads as 0. "abc" becomes "0.0 (Build 0)", and
        // "6.1" becomes "6.1 (Build 0)".
        return m.hasMatch() && !m.captured(n).isEmpty() ? m.captured(n).toULongLong() : 0;
    };
    return QStringLiteral("%1.%2 (Build %3)").arg(field(1)).arg(field(2)).arg(field(3));
}

// Megabytes of 1,000,000 bytes, two decimals, no grouping.
QString megabytes(uint64_t bytes, const QLocale &locale) {
    QLocale plain = locale;
    // Grouping is switched off whatever the caller's locale does. 1234567890 bytes prints as
    // "1234.57 MB", with that locale's decimal mark.
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(double(bytes) / 1000000.0, 'f', 2) + QStringLiteral(" MB");
}

// A printed count: the place of the sign before it, a blank after it.
QString count(uint64_t n) { return u' ' + QString::number(n) + u' '; }

} // namespace

QString VersionText(int major, int minor, int revision) {
    QString text = QStringLiteral("Version %1.%2").arg(major).arg(minor);
    if (revision > 0)
        text += QStringLiteral(".%1").arg(revision, 2, 10, QChar(u'0'));
    return text;
}

QString CpuTypeText(int processorType) {
    switch (processorType) {
    case 386:
        return QStringLiteral("Intel 386");
    case 486:
        return QStringLiteral("Intel 486");
    case 586:
        return QStringLiteral("Intel Pentium");
    case 4000:
        return QStringLiteral("MIPS R4000");
    case 21064:
        return QStringLiteral("DEC Alpha 21064");
    default:
        return QStringLiteral("(Unknown)");
    }
}

int ProcessorTypeOf(const QString &machine) {
    if (machine == QLatin1String("i386"))
        return 386;
    if (machine == QLatin1String("i486"))
        return 486;
    // Both machine names map to the same type, so each shows as "Intel Pentium".
    if (machine == QLatin1String("i586") || machine == QLatin1String("i686"))
        return 586;
    if (machine == QLatin1String("mips"))
        return 4000;
    if (machine == QLatin1String("alpha"))
        return 21064;
    // An unrecognised machine gives 0, which CpuTypeText turns into "(Unknown)".
    return 0;
}

QString DriveStrings(platform::SystemInfo &info) { return info.volumes().join(QStringLiteral("  ")); }

std::optional<QStringList> SystemLines(platform::SystemInfo &info, const QLocale &locale) {
    const std::optional<platform::KernelVersion> kernel = info.kernel();
    if (!kernel)
        return std::nullopt;
    // The processor's own name where the kernel knows it; the type table
    // otherwise.
    QString cpu = info.processorName();
    if (cpu.isEmpty())
        cpu = CpuTypeText(ProcessorTypeOf(info.machine()));
    QLocale grouped = locale;
    // Grouping is forced on even when the caller's locale omits it. Memory is shown in units of
    // 1024 bytes, so 8589934592 bytes reads as "8,388,608 KB" in an English locale.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return QStringList{
        line("  Operating System        ", kernel->name + u' '),
        line("  Kernel Version      ", versionValue(kernel->release)),
        QString(),
        line("  CPU Type        ", cpu),
        QString(),
        line("  Total Physical Memory",
             grouped.toString(qulonglong(info.totalMemoryBytes() / 1024)) + QStringLiteral(" KB")),
        QString(),
        line("  Available Logical Drives", DriveStrings(info)),
        QString(),
        line("  System Directory    ", kv::trimBlanks(info.systemFolder())),
        line("  Temp Directory      ", kv::trimBlanks(info.tempFolder())),
    };
}

bool GetDiskSpace(platform::SystemInfo &info, const QString &root, DiskFigures &figures) {
    // The figures are reset first, so a failed lookup leaves zeros rather than an earlier volume's
    // numbers.
    figures = DiskFigures{};
    const std::optional<platform::VolumeSpace> space = info.volumeSpace(root);
    if (!space)
        return false;
    figures.sectorsPerCluster = space->sectorsPerCluster;
    figures.bytesPerSector = space->bytesPerSector;
    figures.freeClusters = space->freeClusters;
    figures.totalClusters = space->totalClusters;
    // For example, 8 sectors of 512 bytes make 4096 bytes per cluster, and 1000 free clusters make
    // 4096000 free bytes.
    const uint64_t clusterBytes = figures.sectorsPerCluster * figures.bytesPerSector;
    figures.totalBytes = clusterBytes * figures.totalClusters;
    figures.freeBytes = clusterBytes * figures.freeClusters;
    // When the free bytes exceed the total, the used space is clamped to 0 instead of wrapping
    // around as an unsigned value.
    figures.usedBytes = figures.totalBytes >= figures.freeBytes ? figures.totalBytes - figures.freeBytes : 0;
    return true;
}

QStringList DriveLines(const DiskFigures &figures, const QLocale &locale) {
    return {
        line("  Total Size          ", megabytes(figures.totalBytes, locale)),
        line("  Used Space       ", megabytes(figures.usedBytes, locale)),
        line("  Free Space       ", megabytes(figures.freeBytes, locale)),
        QString(),
        // Sectors per cluster, as the label has always meant.
        line("  No. of Sectors   ", count(figures.sectorsPerCluster)),
        line("  Bytes per Sector ", count(figures.bytesPerSector)),
        line("  No. of Clusters  ", count(figures.totalClusters)),
        line("  Free Clusters    ", count(figures.freeClusters)),
    };
}

} // namespace kvnetsearch
