// An INT 1Ch handler for the part programs' tests: it logs every service asked for and
// can stop the program (by throwing) at a chosen call.
#pragma once
#include <stdint.h>

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace parttest {

struct Stop {};  // thrown by OnService to end a program run early

extern std::vector<uint16_t> Services;
extern std::function<void(uint16_t)> OnService;
void InstallServiceLog();  // on INT 1Ch of the current host machine, log emptied

// The log squeezed into runs: {service, times in a row}.
std::vector<std::pair<uint16_t, int>> Runs();

}  // namespace parttest
