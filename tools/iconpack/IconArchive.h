// The icon-library archive icon.lib, as the program's unpacker reads it:
// entries from offset 0, each a 20-byte name padded with blanks, a 32-bit
// little-endian signed length L, then L + 1 bytes of content; the archive
// ends at the end of the file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

namespace iconpack {

/// Why the packer refused its input; the message names the offending file or line.
class PackError : public std::runtime_error {
  public:
    explicit PackError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct ArchiveEntry {
    QByteArray name; ///< the file name the unpacker writes into Icons/
    QByteArray data; ///< the whole file
};

constexpr int kNameWidth = 20;

/// Empty when `name` may stand in the archive, else why not: at most 20 bytes
/// of printable ASCII, no blanks at either end (the unpacker trims them), no
/// folder separators, no "..", none of the characters a file name on the
/// original platform cannot hold, and a three-letter extension.
QString nameProblem(const QByteArray &name);

/// Checks every entry (names, unique ignoring case, at least 2 bytes of data)
/// and lays them out in the given order. Throws PackError on the first fault.
QByteArray packArchive(const QList<ArchiveEntry> &entries);

} // namespace iconpack
