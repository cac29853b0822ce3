// DOS memory blocks counted in 1 KB units: the demo's only large buffers.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

typedef plat::FarPtr DosBlock;  // offset always 0

enum : uint16_t { ParagraphsPerUnit = 64 };

// 0 = allocated, 1 = DOS refused (the block is then not valid).
uint8_t DosAlloc(DosBlock& block, uint16_t units);
// 0 = freed, 1 = DOS refused.
uint8_t DosFree(DosBlock block);
