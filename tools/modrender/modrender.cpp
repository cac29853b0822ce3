// modrender FILE --rate HZ --seconds S -o OUT.wav [--offset N]
// modrender FILE --rate HZ --prefill-voice-bytes [--offset N]
// Writes an 8-bit mono unsigned WAV of what the demo would send to the card for the module:
// the pre-fill with its fade-in, then one piece per replay tick. --offset names where the
// module begins inside FILE (the Container holds its modules at fixed offsets).
// --prefill-voice-bytes prints how many sample bytes the voices read during the pre-fill,
// all voices together (the music benchmark's divisor).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/assetkit/wav.h"
#include "tools/modrender/render.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: modrender FILE --rate HZ --seconds S -o OUT.wav [--offset N]\n"
                 "       modrender FILE --rate HZ --prefill-voice-bytes [--offset N]\n");
    return 2;
}

bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, output;
    double rate = 0, seconds = -1, offset = 0;
    bool voiceBytes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue) {
            if (!ParseNumber(argv[++i], rate)) return Usage();
        } else if (arg == "--seconds" && hasValue) {
            if (!ParseNumber(argv[++i], seconds)) return Usage();
        } else if (arg == "--offset" && hasValue) {
            if (!ParseNumber(argv[++i], offset)) return Usage();
        } else if (arg == "--prefill-voice-bytes") {
            voiceBytes = true;
        } else if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (voiceBytes && !file.empty() && rate >= 50 && rate <= 65535 && offset >= 0 && offset <= 4294967295.0) {
        const uint64_t n = modrender::PrefillVoiceBytes(file, uint32_t(offset), uint16_t(rate));
        if (n == 0) {
            std::fprintf(stderr, "modrender: %s: the module could not be loaded\n", file.c_str());
            return 1;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(n));
        return 0;
    }
    if (file.empty() || output.empty() || rate < 50 || rate > 65535 || seconds < 0 || seconds > 3600 ||
        offset < 0 || offset > 4294967295.0)
        return Usage();

    const uint32_t count = uint32_t(rate * seconds + 0.5);
    const modrender::RenderResult r = modrender::Render(file, uint32_t(offset), uint16_t(rate), count);
    if (!r.ok) {
        std::fprintf(stderr, "modrender: %s: %s\n", file.c_str(), r.error.c_str());
        return 1;
    }
    if (!qa::WriteWav8(output, uint32_t(rate), r.samples)) {
        std::fprintf(stderr, "modrender: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
