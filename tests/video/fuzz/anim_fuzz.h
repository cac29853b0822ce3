// One fuzz input: an animation file through the player (header, table, block loads, every
// frame's chunks), with every byte of conventional memory outside the player's own buffers
// checked to be as it was.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace animfuzz {
std::vector<std::vector<uint8_t>> SeedAnimations();
}  // namespace animfuzz
