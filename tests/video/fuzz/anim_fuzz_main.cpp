// The animation fuzz target without libFuzzer: the seeds and deterministic mutations of
// them (a CTest), or the files named on the command line; --write-seeds DIR for the fuzzer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/video/fuzz/anim_fuzz.h"

namespace {

uint32_t Next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Sizes, counts and types are where a broken file hurts: most changes land on bytes that
// hold them (the header, the table, frame and chunk headers near the front).
std::vector<uint8_t> Mutate(std::vector<uint8_t> m, uint32_t& state) {
    const int changes = 1 + int(Next(state) % 6);
    for (int i = 0; i < changes && !m.empty(); ++i) {
        const uint32_t span = (Next(state) & 1) ? std::min<uint32_t>(uint32_t(m.size()), 120) : uint32_t(m.size());
        const uint32_t at = Next(state) % span;
        switch (Next(state) % 5) {
            case 0: m[at] = uint8_t(Next(state)); break;
            case 1: m[at] ^= uint8_t(1u << (Next(state) % 8)); break;
            case 2: m[at] = (Next(state) & 1) ? 0xFF : 0x00; break;
            case 3: m[at] = uint8_t(m[at] + 1); break;
            default: m.resize(at); break;
        }
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        std::filesystem::create_directories(argv[2]);
        int n = 0;
        for (const auto& seed : animfuzz::SeedAnimations()) {
            const std::string name = std::string(argv[2]) + "/seed" + std::to_string(n++) + ".anim";
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(seed.data()), long(seed.size()));
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--mutations") == 0) {
        const int perSeed = std::atoi(argv[2]);
        uint32_t state = 0x2545F491u;
        for (const auto& seed : animfuzz::SeedAnimations()) {
            LLVMFuzzerTestOneInput(seed.data(), seed.size());
            for (int i = 0; i < perSeed; ++i) {
                const std::vector<uint8_t> m = Mutate(seed, state);
                LLVMFuzzerTestOneInput(m.data(), m.size());
            }
        }
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: anim_fuzz_check --mutations N | --write-seeds DIR | FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    return 0;
}
