// DOS memory blocks in 1 KB units.
#include "core/dos_blocks.h"

uint8_t DosAlloc(DosBlock& block, uint16_t units) {
    uint16_t seg = 0, largest = 0;
    // Units must stay at or below 1023 (65472 paragraphs); 1024 * 64 would wrap to 0 in 16 bits.
    if (!plat::DosAllocate(uint16_t(units * ParagraphsPerUnit), seg, largest)) return 1;
    block = {0, seg};
    return 0;
}

uint8_t DosFree(DosBlock block) { return plat::DosFreeSeg(block.seg) ? 0 : 1; }
