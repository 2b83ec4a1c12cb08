#pragma once
// What every fuzz target shares: a check that stops the run when one of
// the reader's invariants breaks (libFuzzer then keeps the input as a
// reproducer), the input as bytes, and a private program folder.

#include "tests/support/ProgramFolder.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kvfuzz {

/// Stops the run when `holds` is false, naming the broken invariant.
inline void check(bool holds, const char *invariant) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", invariant);
        std::abort();
    }
}

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// The program folder of this process (Menus/, Icons/, ShellLink/ and the
/// globals pointing into them), made at the first call and kept for every
/// input; targets remove what they write.
inline kvtest::ProgramFolder &programFolder() {
    static kvtest::ProgramFolder folder;
    return folder;
}

} // namespace kvfuzz
