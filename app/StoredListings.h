#pragma once
// The listings the program keeps beside the menu files and reads back later
// in the run: a special folder's snapshot (Menus/BMENU001.DESKTOP) and a
// menu's expanded file (Menus/BMENU001.mfd). A listing is what its folder
// held when this run listed it, for the person who runs the program. Where
// its file cannot be written (a read-only program folder, one that belongs
// to someone else, a full disk), the fresh listing is kept in memory for the
// run and read back from there: the file holds what another run listed,
// perhaps another person's desktop, which is never shown as this person's.

#include "platform/FileSeam.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kv {

/// Writes `bytes` as the listing `path`, safely (platform/FileSeam.h); where
/// that fails, keeps them in memory for the run instead. True when the file
/// holds them; on false the seam's last error tells why it does not.
bool storeListing(const QString &path, const QByteArray &bytes);
/// The listing `path` as this run stored it: the bytes kept in memory when
/// its file could not be written, else the file's (nothing when it is
/// missing or cannot be read, as for a read of the seam). A listing is
/// Korvane's own file: it is read only where a regular file stands at its
/// name (fs::readOwn), and its write replaces a link standing there.
std::optional<QByteArray> storedListing(const QString &path, qint64 limit = platform::fs::DefaultReadLimit);
/// The file `path` holds this run's listing already: a copy kept in memory
/// is dropped.
void listingOnDisk(const QString &path);

} // namespace kv
