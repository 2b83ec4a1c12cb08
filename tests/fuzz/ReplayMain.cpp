// Feeds fixed inputs through a fuzz target without libFuzzer:
//   kv_fuzz_replay TARGET INPUT...
// every file named, and every file in each folder named, in name order.
// The build without clang uses it to replay the seed corpus and the kept
// reproducers, so a fault once found stays fixed.
#include "FuzzReplay.h"
#include "tests/support/OwnTemporaryFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fsys = std::filesystem;

int main(int argc, char **argv) {
    const kvfuzz::Target *target = nullptr;
    for (const kvfuzz::Target &t : kvfuzz::targets())
        if (argc > 1 && std::strcmp(argv[1], t.name) == 0)
            target = &t;
    if (!target) {
        std::fprintf(stderr, "usage: %s TARGET INPUT...; the targets:", argv[0]);
        for (const kvfuzz::Target &t : kvfuzz::targets())
            std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // What a target writes goes to the program folder or this process's
    // temporary folder, never the user's folders, and nothing stays.
    if (!kvtest::useOwnTemporaryFolder(argv[0])) {
        std::fprintf(stderr, "no temporary folder could be made\n");
        return 1;
    }
    std::vector<fsys::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const fsys::path arg(argv[i]);
        if (fsys::is_directory(arg)) {
            for (const fsys::directory_entry &e : fsys::directory_iterator(arg))
                if (e.is_regular_file() && e.path().filename().string().front() != '.')
                    inputs.push_back(e.path());
        } else if (fsys::is_regular_file(arg)) {
            inputs.push_back(arg);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const fsys::path &p : inputs) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "replaying %s\n", p.c_str());
        target->run(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
