#pragma once
// The icon library: the program's icon collection shipped as one archive,
// icon.lib, unpacked into the Icons folder.
//
// Archive layout, entry after entry from offset 0:
//   20 bytes  file name, blank-padded
//    4 bytes  length L, signed 32-bit little-endian
//   L+1 bytes the file's contents (one byte more than L says)
// It ends at the end of the file or at an entry of length 0.

#include <QString>

namespace ShowForms {

inline const QString IconLibraryFileName = QStringLiteral("icon.lib");

/// Extracts every file of `source`/icon.lib into `destination`, replacing
/// files of the same names. A missing archive shows a message and changes
/// nothing. A file that cannot be written is skipped. A malformed entry (a
/// name that is empty or holds a path, a negative length, contents running
/// past the end) stops the unpacking: nothing is ever written outside
/// `destination`.
void UnpackIconLibrary(const QString &destination, const QString &source);

} // namespace ShowForms
