// modgen: writes one of the two modules.
//   modgen first|second OUT.mod
#include <cstdio>
#include <cstring>
#include <exception>

#include "assets/music/modules.h"
#include "tools/assetkit/image.h"

int main(int argc, char** argv) {
    // strcmp gives 0 for equal strings, so the inner condition holds when the argument is neither
    // of the two names.
    if (argc != 3 || (std::strcmp(argv[1], "first") && std::strcmp(argv[1], "second"))) {
        std::fprintf(stderr, "usage: modgen first|second OUT.mod\n");
        return 2;
    }
    try {
        // The check above leaves just two names, so whatever is not "first" here is "second".
        qa::ModModule m = std::strcmp(argv[1], "first") == 0 ? ComposeFirstModule() : ComposeSecondModule();
        std::vector<uint8_t> bytes = qa::WriteMod(m);
        // The module is composed and serialized before this point; an exception in either step
        // leaves OUT untouched.
        qa::WriteFile(argv[2], bytes);
        size_t sampleBytes = 0;
        for (const auto& s : m.samples) sampleBytes += s.data.size();
        std::printf("modgen: %s: %zu bytes (%zu patterns, %zu positions, %zu samples, %zu sample bytes)\n", argv[2],
                    bytes.size(), m.patterns.size(), m.orders.size(), m.samples.size(), sampleBytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "modgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
