// The falling star field: 300 stars in a box, sorted far to near once, falling and projected
// with perspective onto two planar pages in turn. Frame-level steps are open for tests.
#pragma once
#include <stdint.h>

#include "platform/platform.h"
#include "video/palette.h"

enum : uint16_t {
    StarCount = 300,
    StarSeed = 41,
    StarFadeInEnd = 100,    // fade in while the counter is below
    StarFadeOutStart = 650, // fade out while it is above
    StarPhaseEnd = 750,
    StarRowTableOffset = 0,
    StarRecordsOffset = 800,
};

struct Star {
    int16_t x, y, z;
    uint16_t shownAt, shownBefore;
};
static_assert(sizeof(Star) == 10);

extern uint32_t RandomSeed;
uint32_t Random(uint32_t n);  // floor(seed * n / 2^32) after the step

// The stars live in the effect's block; set it, then InitStars fills it.
extern plat::FarPtr StarBlock;
void InitStars();
void SortStarsByDepth();
Star ReadStar(uint16_t i);
void DrawStars(uint16_t page);

void StarFieldBegin();  // block, row table, stars, planar mode, palette, timer masked
void StarFieldFrame();
void StarFieldEnd();    // unmask, ClearKeys, free, clear
extern uint16_t StarFrameCounter;
extern uint8_t StarPhase;

// The effect's palette: 0 black, 16 + k grey 63 - k + (k + 1) / 8.
void MakeStarPalette(DacPalette& palette);
