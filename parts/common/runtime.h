// The small-model run time the point scenes are written against: a near heap in the data
// segment, far blocks straight from DOS, and exit.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace partrt {

enum : uint16_t { NearHeapBytes = 8192 };

void* malloc(size_t bytes);  // null when the near heap has no room
void free(void* p);
plat::FarPtr farmalloc(uint32_t bytes);  // DOS function 48h; {0, 0} when refused
void farfree(plat::FarPtr p);            // DOS function 49h
[[noreturn]] void exit(uint8_t code);    // DOS function 4Ch
void HeapReset();  // an empty near heap (the start-up state)

}  // namespace partrt
