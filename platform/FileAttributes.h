#pragma once
// A file's attributes as the toolkit's bits, so that code written against
// those numbers (a folder "with the directory attribute alone" and the
// like) reads a Linux file the same way.

#include <QString>

namespace platform {

namespace attr {
constexpr int ReadOnly = 1; // the owner cannot write it
constexpr int Hidden = 2;   // its name starts with "."
constexpr int Directory = 16;
constexpr int Archive = 32; // every regular file
} // namespace attr

/// The attribute bits of `path` (symbolic links followed). Throws
/// KvError(53, "File not found") when nothing exists there.
int fileAttributes(const QString &path);

/// The attribute bits of an entry named `name` whose stat mode is `mode`.
int attributeBits(unsigned mode, const QString &name);

} // namespace platform
