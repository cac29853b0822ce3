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
    std::string error;
    std::vector<uint8_t> samples;  // unsigned 8-bit mono, 128 = silence
};

// Loads the module at `offset` of `path` and renders `sampleCount` samples at `rate` Hz.
RenderResult Render(const std::string& path, uint32_t offset, uint16_t rate, uint32_t sampleCount);

// Bytes read from samples, all voices together, during the pre-fill of the same module: what
// the benchmark divides the DOS build's instructions for the pre-fill by. 0 on a failure.
uint64_t PrefillVoiceBytes(const std::string& path, uint32_t offset, uint16_t rate);

}  // namespace modrender
