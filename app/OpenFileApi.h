#pragma once
// The open-file dialog, filled and read the way the program's pickers
// expect: flags as numbers, a filter of display-text / pattern pairs, and
// the result as one file buffer.
//
// The buffer: 32000 characters, NUL-padded. One chosen file is its full
// path; several are the folder, a NUL, each name followed by a NUL, and
// one more NUL. Callers wanting one file take the text before the first
// NUL (Korvane2::TrimAtNull); the multiple-file insert splits at NULs.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace OpenFileApi {

constexpr int OFN_READONLY = 0x1;
constexpr int OFN_HIDEREADONLY = 0x4;
constexpr int OFN_ALLOWMULTISELECT = 0x200;
constexpr int OFN_FILEMUSTEXIST = 0x1000;
constexpr int OFN_EXPLORER = 0x80000;
constexpr int OFN_NODEREFERENCELINKS = 0x100000;

constexpr int FileBufferSize = 32000;

/// Shows the dialog. `filter` is display text and pattern pairs separated
/// by NUL ("All Files (*.*)\0*.*\0"); `filterIndex` picks the first one
/// shown (from 1). An empty `initialFolder` is the current folder. Returns
/// the file buffer, or "" when the user cancelled or the choice does not
/// fit the buffer. The owner is the window the dialog belongs to (0 for
/// the toolbar's); the desktop places the dialog.
QString ShowOpenDialog(int flags, const QString &initialFolder = {}, const QString &filter = {},
                       int filterIndex = 1, const QString &defaultExt = {}, const QString &title = {},
                       quintptr owner = 0);

/// The file buffer for chosen paths (see above); "" for none or when it
/// would not fit.
QString FileBuffer(const QStringList &paths, bool multiSelect);

} // namespace OpenFileApi
