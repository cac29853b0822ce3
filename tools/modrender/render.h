// What the demo sends to the card for one module: the pre-fill with its fade-in, then one
// piece of SamplesPerTick samples per replay tick, mixed by the demo's own code on the host
// platform. Shared by the modrender tool and the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace modrender {

struct RenderResult {
    bool ok = false;
    std::string error, warning;
    std::vector<uint8_t> samples;  // unsigned 8-bit mono, 128 = silence
};

// Loads the module at `offset` of `path` and renders `sampleCount` samples at `rate` Hz. An
// empty file, an offset past its end and a file shorter than the module claims are errors;
// with `allowShort` a cut module renders anyway and `warning` says what is missing.
RenderResult Render(const std::string& path, uint32_t offset, uint16_t rate, uint32_t sampleCount,
                    bool allowShort = false);

struct VoiceBytesResult {
    bool ok = false;
    std::string error, warning;
    uint64_t bytes = 0;  // may well be 0: a song whose first rows play nothing
};

// Bytes read from samples, all voices together, during the pre-fill of the same module: what
// the benchmark divides the DOS build's instructions for the pre-fill by.
VoiceBytesResult PrefillVoiceBytes(const std::string& path, uint32_t offset, uint16_t rate,
                                   bool allowShort = false);

}  // namespace modrender
