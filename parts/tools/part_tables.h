// The tables and the picture that the part programs carry, computed on the host with
// floating point (the programs themselves have none): parttables writes them, and the unit
// tests compare what the programs store with a fresh computation.
#pragma once
#include <cstdint>
#include <vector>

namespace parttables {

// Waving picture: entry i = round(100 - 100 cos(2 pi i / 2048)), 2,048 entries.
std::vector<uint8_t> StretchCurve();
// Point scenes: entry i = round(32768 cos(i pi / 200)) for i = 0..100, entry 0 held at 32767.
std::vector<uint16_t> Cos32768Table();
// Texture floor: 45 rows x 256 texture offsets (v * 256 + u) of a floor seen in perspective.
std::vector<uint16_t> FloorMap();
// Waving picture: 768-byte palette and 320 x 200 pixels.
std::vector<uint8_t> WavePicture();

}  // namespace parttables
