// Palettes on the DAC: the four fade buffers, the stepwise fade, block copies, the 16-colour
// load of mode 10h and the single-primary ramps of the glow trails.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

enum : uint16_t {
    DacPaletteBytes = 768,  // 256 entries of red, green, blue, 0 to 63 each
    DacHalfBytes = 384,     // the first 128 entries
    Palette16Bytes = 48,
};
enum : uint8_t {
    FadeUp = 1,
    FadeDown = 0xFF,  // -1: the step wraps like the byte it is added to
    AttrTableBytes = 17,
    DacMaxLevel = 63,
};

struct DacPalette {
    uint8_t rgb[DacPaletteBytes];
};

extern DacPalette PalSource;   // what a stage loads before fading in
extern DacPalette PalTarget;   // faded towards; a fade-out counts it down in place
extern DacPalette PalCurrent;  // on the DAC during a fade-in
extern DacPalette PalBlack;    // all zeros, the target of fade-outs
extern const uint8_t IdentityAttrTable[AttrTableBytes];

// A near object as a far pointer into the data segment.
plat::FarPtr NearFar(const void* p);

void SetPalette16(plat::FarPtr palette48);
// From far memory (a picture's palette in its block) into one of the near palettes.
void CopyPalette(DacPalette& dest, plat::FarPtr source);
void PrepareFade();
void FadeStep(DacPalette& current, const DacPalette& target, uint16_t count, uint8_t step);

// Entry i of all 256 becomes min(i, 63) in one component, 0 in the others.
void SetBlueRamp();
void SetGreenRamp();
void SetRedRamp();
