// One fuzz input: a module file through the loader, thousands of replay ticks and the mixer,
// twice (the second load after the first module's release), with every voice's reads checked
// against the blocks of the module loaded at the time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace modfuzz {
// The seed modules, made in code: each exercises a corner of the loader or the replay.
std::vector<std::vector<uint8_t>> SeedModules();
}  // namespace modfuzz
