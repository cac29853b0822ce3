// What the rig's command lines (quibpc, quibrec) share: numbers, seconds, and the key
// options --keys, --key-at, --key-at-retrace and --key-every.
#pragma once
#include <cstdint>
#include <string>

#include "rig/rig.h"

namespace rig {

bool ParseUnsigned(const char* s, uint64_t& v, int base = 10);
bool ParseSeconds(const char* s, pc::Nanos& ns);  // 0 to a million seconds, to the nanosecond

// "486dx2-66", "386dx-33" or a number of instructions per second.
bool ParseSpeed(const std::string& s, uint64_t& instructionsPerSecond);

enum class OptionResult { kNotMine, kTaken, kBad };
// Looks at argv[i]: when it is a key option with its values, puts them into `options`,
// moves i to its last value and says kTaken; kBad with `error` for a malformed one.
OptionResult TakeKeyOption(int argc, char** argv, int& i, RigOptions& options, std::string& error);

}  // namespace rig
