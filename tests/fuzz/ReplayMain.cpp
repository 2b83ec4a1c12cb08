// Feeds fixed inputs through a fuzz target without libFuzzer: every file
// named on the command line, and every file in each folder named, in name
// order. The build without clang uses it to replay the seed corpus and the
// kept reproducers, so a fault once found stays fixed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fsys = std::filesystem;

int main(int argc, char **argv) {
    std::vector<fsys::path> inputs;
    for (int i = 1; i < argc; ++i) {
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
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
