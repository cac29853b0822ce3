// An INT 1Ch handler for the video tests that records every service a stage asks for.
#pragma once
#include <stdint.h>

#include <vector>

namespace videotest {
extern std::vector<uint16_t> Services;
void InstallServiceLog();  // on vector 1Ch, log cleared
}  // namespace videotest
