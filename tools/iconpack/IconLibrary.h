// The shipped icon library: the manifest that names every icon, and the
// build of the archive's entries from it and an installed Tango icon theme.
#pragma once

#include "tools/iconpack/IconArchive.h"

#include <QImage>

namespace iconpack {

/// The icon every window draws when an icon spec gives none.
inline constexpr char kFallbackName[] = "W95MBX02.ICO";

/// One line of the manifest: Category <TAB> context/icon-name <TAB> archive name.
struct ManifestRow {
    QString category;
    QString source; ///< the picture's path in each size folder of the theme, without ".png"
    QByteArray name;
    int line = 0;
};

/// Reads the manifest's text: one row per line, "#" lines and blank lines
/// skipped. Throws PackError naming the line on a malformed row, an archive
/// name that is not a safe ".ico" name, a category whose file name would not
/// fit, or a source that leaves the theme's folders.
QList<ManifestRow> parseManifest(const QByteArray &text);

/// The archive's entries, in a fixed order so that every build writes the same
/// bytes: the fallback icon, the icons sorted by name, then one
/// "<Category>.ini" per category (icon names sorted, CR LF after each). Each
/// icon holds the theme's 32x32 and 16x16 pictures, in that order. Throws
/// PackError when a picture is missing or a name stands for two sources.
QList<ArchiveEntry> buildLibrary(const QList<ManifestRow> &rows, const QString &themeDir);

/// Our own picture of a generic application window, `size` pixels square
/// (16 or 32), on a transparent background.
QImage drawFallbackIcon(int size);

} // namespace iconpack
