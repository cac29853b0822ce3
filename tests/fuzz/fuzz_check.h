// A fuzz target without libFuzzer: its seeds and deterministic mutations of them (a quick
// check for every test run), or the files named on the command line (to replay what the
// fuzzer found); --write-seeds DIR writes the seed corpus for the fuzzer.
// --regressions DIR first replays every DIR/*.hex: inputs that once found a fault, kept as hex
// text (two digits a byte, blanks between them ignored, "#" to the end of a line a comment).
// --to-hex FILE prints a finding in that form, to be kept as a new regression file.
#pragma once
#include <algorithm>
#include <cctype>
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

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        std::exit(2);
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

inline std::vector<uint8_t> FromHex(const std::string& path) {
    const std::vector<uint8_t> text = ReadFile(path);
    std::vector<uint8_t> bytes;
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = char(text[i]);
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        const int v = std::isxdigit(static_cast<unsigned char>(c)) ? std::stoi(std::string(1, c), nullptr, 16) : -1;
        if (v < 0) {
            std::fprintf(stderr, "%s: '%c' is not a hex digit\n", path.c_str(), c);
            std::exit(2);
        }
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) {
        std::fprintf(stderr, "%s: an odd number of hex digits\n", path.c_str());
        std::exit(2);
    }
    return bytes;
}

// Replays DIR/*.hex in name order; the count replayed, or -1 if DIR holds none.
inline int ReplayRegressions(const char* dir) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(dir, error))
        if (e.path().extension() == ".hex") files.push_back(e.path());
    if (error || files.empty()) return -1;
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const std::vector<uint8_t> data = FromHex(f.string());
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", f.filename().c_str(), data.size());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    return int(files.size());
}

inline int Main(int argc, char** argv, const char* tool, const char* extension,
                const std::vector<std::vector<uint8_t>>& seeds, uint32_t firstState, const Mutations& how) {
    if (argc >= 3 && std::strcmp(argv[1], "--regressions") == 0) {
        if (ReplayRegressions(argv[2]) < 0) {
            std::fprintf(stderr, "%s: %s holds no regression files (*.hex)\n", tool, argv[2]);
            return 2;
        }
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
        if (argc == 1) return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--to-hex") == 0) {
        const std::vector<uint8_t> data = ReadFile(argv[2]);
        for (size_t i = 0; i < data.size(); ++i) std::printf("%02X%s", data[i], i % 16 == 15 ? "\n" : " ");
        if (data.size() % 16 != 0) std::printf("\n");
        return 0;
    }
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
        std::fprintf(stderr, "usage: %s [--regressions DIR] --mutations N | --write-seeds DIR | --to-hex FILE | FILE...\n", tool);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const bool hex = name.size() > 4 && name.compare(name.size() - 4, 4, ".hex") == 0;
        const std::vector<uint8_t> data = hex ? FromHex(name) : ReadFile(name);
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    return 0;
}

}  // namespace fuzzcheck
