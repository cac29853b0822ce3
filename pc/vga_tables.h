// Fixed data of the VGA model: the register sets that the BIOS loads for the modes the
// demo uses, the BIOS's default DAC colours and the built-in 8 × 16 text font.
#pragma once
#include <stdint.h>

namespace pc::vga_tables {

struct ModeRegisters {
    uint8_t mode;
    uint8_t misc;
    uint8_t seq[5];
    uint8_t crtc[25];
    uint8_t gc[9];
    uint8_t attr[21];
};

// The register set of BIOS mode `mode` (03h, 10h, 13h), or nullptr for another mode.
const ModeRegisters* FindMode(uint8_t mode);

// The DAC after the BIOS's mode set: 256 entries of red, green, blue (0..63).
// Mode 13h gets the 256-colour default set, the 16-colour modes the 64 EGA colours.
void DefaultDac(uint8_t mode, uint8_t out[256][3]);

// Row r of character `ch` in the built-in font, most significant bit leftmost.
uint8_t FontRow(uint8_t ch, int r);

}  // namespace pc::vga_tables
