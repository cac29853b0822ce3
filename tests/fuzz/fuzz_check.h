// A fuzz target without libFuzzer: its seeds and deterministic mutations of them (a quick
// check for every test run), or the files named on the command line (to replay what the
// fuzzer found); --write-seeds DIR writes the seed corpus for the fuzzer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzcheck {

// Where a format's damage hurts: most changes land in its first `nearBytes` (headers,
// tables), the rest anywhere.
struct Mutations {
    int maxChanges;
    uint32_t nearBytes;
    uint32_t nearMask;  // a change is near when (random & nearMask) != 0
    bool increments;    // also nudge bytes by one (counts and sizes off by one)
};

inline uint32_t Next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

inline std::vector<uint8_t> Mutate(std::vector<uint8_t> m, uint32_t& state, const Mutations& how) {
    const int changes = 1 + int(Next(state) % uint32_t(how.maxChanges));
    for (int i = 0; i < changes && !m.empty(); ++i) {
        const uint32_t span = (Next(state) & how.nearMask) ? std::min<uint32_t>(uint32_t(m.size()), how.nearBytes)
                                                          : uint32_t(m.size());
        const uint32_t at = Next(state) % span;
        const uint32_t kind = Next(state) % (how.increments ? 5 : 4);
        switch (kind) {
            case 0: m[at] = uint8_t(Next(state)); break;
            case 1: m[at] ^= uint8_t(1u << (Next(state) % 8)); break;
            case 2: m[at] = (Next(state) & 1) ? 0xFF : 0x00; break;
            case 3:
                if (how.increments) {
                    m[at] = uint8_t(m[at] + 1);
                    break;
                }
                [[fallthrough]];
            default: m.resize(at); break;
        }
    }
    return m;
}

inline int Main(int argc, char** argv, const char* tool, const char* extension,
                const std::vector<std::vector<uint8_t>>& seeds, uint32_t firstState, const Mutations& how) {
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        std::filesystem::create_directories(argv[2]);
        int n = 0;
        for (const auto& seed : seeds) {
            const std::string name = std::string(argv[2]) + "/seed" + std::to_string(n++) + extension;
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(seed.data()), long(seed.size()));
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--mutations") == 0) {
        const int perSeed = std::atoi(argv[2]);
        uint32_t state = firstState;
        for (const auto& seed : seeds) {
            LLVMFuzzerTestOneInput(seed.data(), seed.size());
            for (int i = 0; i < perSeed; ++i) {
                const std::vector<uint8_t> m = Mutate(seed, state, how);
                LLVMFuzzerTestOneInput(m.data(), m.size());
            }
        }
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s --mutations N | --write-seeds DIR | FILE...\n", tool);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    return 0;
}

}  // namespace fuzzcheck
