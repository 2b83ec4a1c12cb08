#pragma once
// The fuzz targets of the replay program (their table is written by the
// build: FuzzTargets.cpp in the build folder).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvfuzz {

struct Target {
    const char *name;
    int (*run)(const uint8_t *data, size_t size);
};

const std::vector<Target> &targets();

} // namespace kvfuzz
