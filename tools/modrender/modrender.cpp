// modrender FILE --rate HZ --seconds S -o OUT.wav [--offset N] [--allow-short]
// modrender FILE --rate HZ --prefill-voice-bytes [--offset N] [--allow-short]
// Writes an 8-bit mono unsigned WAV of what the demo would send to the card for the module:
// the pre-fill with its fade-in, then one piece per replay tick. --offset names where the
// module begins inside FILE (the Container holds its modules at fixed offsets).
// --prefill-voice-bytes prints how many sample bytes the voices read during the pre-fill,
// all voices together (the music benchmark's divisor). An empty file, an offset past its end,
// or a file shorter than the module claims is an error (exit 1, the file named);
// --allow-short goes on with a cut module, with a warning.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/assetkit/wav.h"
#include "tools/modrender/render.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: modrender FILE --rate HZ --seconds S -o OUT.wav [--offset N] [--allow-short]\n"
                 "       modrender FILE --rate HZ --prefill-voice-bytes [--offset N] [--allow-short]\n");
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
    bool voiceBytes = false, allowShort = false;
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
        } else if (arg == "--allow-short") {
            allowShort = true;
        } else if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            return Usage();
        }
    }
    if (voiceBytes && !file.empty() && rate >= 50 && rate <= 65535 && offset >= 0 && offset <= 4294967295.0) {
        const modrender::VoiceBytesResult r =
            modrender::PrefillVoiceBytes(file, uint32_t(offset), uint16_t(rate), allowShort);
        if (!r.ok) {
            std::fprintf(stderr, "modrender: %s: %s\n", file.c_str(), r.error.c_str());
            return 1;
        }
        if (!r.warning.empty()) std::fprintf(stderr, "modrender: %s: warning: %s\n", file.c_str(), r.warning.c_str());
        std::printf("%llu\n", static_cast<unsigned long long>(r.bytes));
        return 0;
    }
    if (file.empty() || output.empty() || rate < 50 || rate > 65535 || seconds < 0 || seconds > 3600 ||
        offset < 0 || offset > 4294967295.0)
        return Usage();

    const uint32_t count = uint32_t(rate * seconds + 0.5);
    const modrender::RenderResult r = modrender::Render(file, uint32_t(offset), uint16_t(rate), count, allowShort);
    if (!r.ok) {
        std::fprintf(stderr, "modrender: %s: %s\n", file.c_str(), r.error.c_str());
        return 1;
    }
    if (!r.warning.empty()) std::fprintf(stderr, "modrender: %s: warning: %s\n", file.c_str(), r.warning.c_str());
    if (!qa::WriteWav8(output, uint32_t(rate), r.samples)) {
        std::fprintf(stderr, "modrender: %s: cannot be written\n", output.c_str());
        return 1;
    }
    return 0;
}
