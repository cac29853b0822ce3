// The Lissajous glow trails: a shaded disc added to the screen along a curve, its last 300
// positions kept, in three single-colour phases. The frame-level operations are open so a
// test can drive a phase frame by frame.
#pragma once
#include <stdint.h>

#include "video/soft_float.h"

enum : uint16_t {
    GlowDiscPixels = 663,
    TrailLength = 300,
    GlowPhaseFrames = 1000,
    GlowPhaseCount = 3,
    GlowRemovalBatch = 4,  // discs taken away per retrace at a phase's end
};

struct GlowDiscTable {
    uint16_t offset[GlowDiscPixels];  // row * 320 + column from the disc's top-left corner
    uint8_t level[GlowDiscPixels];    // 0 to 7
};
extern GlowDiscTable GlowDisc;  // made by BuildGlowDisc from the stored quarter
void BuildGlowDisc();

struct GlowAngles {
    SoftDouble a, b, c;
};

// Adds (subtracts) the disc's levels to the bytes of mode 13h's window, modulo 256.
void AddDisc(uint16_t offset);
void SubtractDisc(uint16_t offset);

// The phase's start angles; then per frame: advance the angles and give the disc's corner.
void GlowStartAngles(uint8_t phase, GlowAngles& angles);
void GlowNextPosition(uint8_t phase, GlowAngles& angles, int16_t& x, int16_t& y);

// One phase in three steps: ramp, angles and the timer mask; one frame; the unmask, the key
// clear where due and the trail's removal.
void GlowPhaseBegin(uint8_t phase);
void GlowFrame();
void GlowPhaseEnd();
extern uint16_t TrailRing[TrailLength + 1];  // entries 1 to 300
extern uint16_t TrailCount;
