// The command-line pieces quibpc and quibrec share.
#include "rig/cli.h"

#include <cerrno>
#include <cstdlib>

namespace rig {

// Succeeds only when the whole string is one number that fits: "12x" and "" fail. v is written
// even on failure, so callers must check the result first.
bool ParseUnsigned(const char* s, uint64_t& v, int base) {
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so a stale error would reject a good
    // number.
    errno = 0;
    v = std::strtoull(s, &end, base);
    return errno == 0 && end != s && *end == '\0';
}

bool ParseSeconds(const char* s, pc::Nanos& ns) {
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // Written as !(v >= 0) so that NaN, which fails every comparison, is refused too.
    if (end == s || *end != '\0' || !(v >= 0) || v > 1e6) return false;
    // Adding 0.5 rounds to the nearest nanosecond: 1.6e-9 becomes 2.1, then 2.
    ns = pc::Nanos(v * 1e9 + 0.5);
    return true;
}

bool ParseSpeed(const std::string& s, uint64_t& instructionsPerSecond) {
    uint64_t n = 0;
    if (s == "486dx2-66") n = kSpeed486Dx2_66;
    else if (s == "386dx-33") n = kSpeed386Dx33;
    else if (!ParseUnsigned(s.c_str(), n) || n == 0) return false;
    instructionsPerSecond = n;
    return true;
}

OptionResult TakeKeyOption(int argc, char** argv, int& i, RigOptions& options, std::string& error) {
    const std::string a = argv[i];
    // An option short of its values falls through to kNotMine, with i and error untouched.
    auto need = [&](int n) { return i + n < argc; };
    auto keysOf = [&](const char* text, std::vector<uint8_t>& codes) {
        std::string why;
        if (ParseKeys(text, codes, why)) return true;
        error = std::string(text) + ": " + why;
        return false;
    };
    if (a == "--keys" && need(1)) {
        KeyEvent k;
        if (!keysOf(argv[i + 1], k.codes)) return OptionResult::kBad;
        options.keys.push_back(k);
        i += 1;
        return OptionResult::kTaken;
    }
    if ((a == "--key-at" || a == "--key-at-retrace") && need(2)) {
        KeyEvent k;
        if (a == "--key-at-retrace") {
            k.clock = KeyEvent::Clock::kRetrace;
            // With the retrace clock, at holds a count of retraces, not nanoseconds.
            if (!ParseUnsigned(argv[i + 1], k.at)) {
                error = "bad retrace count";
                return OptionResult::kBad;
            }
        } else if (!ParseSeconds(argv[i + 1], k.at)) {
            error = "bad time " + std::string(argv[i + 1]);
            return OptionResult::kBad;
        }
        if (!keysOf(argv[i + 2], k.codes)) return OptionResult::kBad;
        options.keys.push_back(k);
        i += 2;
        return OptionResult::kTaken;
    }
    if (a == "--key-every" && need(2)) {
        // Unlike the queued events, the repeat settings go straight into options, so a later kBad
        // can leave them partly changed.
        if (!ParseSeconds(argv[i + 1], options.repeatEvery) || options.repeatEvery == 0) {
            error = "bad interval";
            return OptionResult::kBad;
        }
        options.repeatFrom = options.repeatEvery;
        if (!keysOf(argv[i + 2], options.repeatCodes)) return OptionResult::kBad;
        i += 2;
        return OptionResult::kTaken;
    }
    return OptionResult::kNotMine;
}

}  // namespace rig
