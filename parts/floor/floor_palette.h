// FloorPalette, the texture floor's 256 colours. One definition for the part program and
// for the content generator that draws the texture and the backdrop against it: evaluated
// at compile time, integer arithmetic only.
#pragma once
#include <stdint.h>

namespace floorpal {

struct FloorPaletteTable {
    uint8_t rgb[768];
};

constexpr FloorPaletteTable MakeFloorPalette() {
    FloorPaletteTable t{};
    auto set = [&t](int i, int r, int g, int b) {
        t.rgb[i * 3] = uint8_t(r);
        t.rgb[i * 3 + 1] = uint8_t(g);
        t.rgb[i * 3 + 2] = uint8_t(b);
    };
    set(0, 0, 0, 0);
    for (int j = 0; j < 55; ++j)  // 1..55: dark grey, yellowish grey, yellow
        set(1 + j, 8 + j * 55 / 54, 8 + j * 50 / 54, j < 27 ? 8 + j * 24 / 27 : 32 - (j - 27) * 32 / 27);
    for (int j = 0; j < 8; ++j) set(56 + j, 54 + j, 54 + j, 54 + j);         // near-white greys
    for (int j = 0; j < 64; ++j) set(64 + j, j * 35 / 63, 0, j * 35 / 63);   // purple ramp
    for (int j = 0; j < 56; ++j) set(128 + j, 4 + j * 59 / 55, 0, 0);        // red ramp
    for (int j = 0; j < 8; ++j) set(184 + j, 63, j, j);                       // reds near full
    for (int j = 0; j < 32; ++j) set(192 + j, j * 63 / 31, 0, 63);            // blue to magenta
    for (int j = 0; j < 31; ++j) set(224 + j, 63, 0, 63 - j * 63 / 30);       // magenta to red
    set(255, 63, 63, 63);
    return t;
}

inline constexpr FloorPaletteTable FloorPalette = MakeFloorPalette();

}  // namespace floorpal
