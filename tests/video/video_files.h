// Small Container files for the video stages' tests: objects placed at their offsets in a
// "quib2.exe" of the test's drive.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/assetkit/rix.h"

namespace videotest {

inline void Put(std::vector<uint8_t>& file, uint32_t offset, const std::vector<uint8_t>& object) {
    if (file.size() < offset + object.size()) file.resize(offset + object.size());
    std::memcpy(file.data() + offset, object.data(), object.size());
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, uint16_t(x));
    Put16(v, uint16_t(x >> 16));
}

// A 320 x 200 RIX3 picture of 64,778 bytes, through the one RIX3 writer.
inline std::vector<uint8_t> Rix3Picture(const std::vector<uint8_t>& palette768, uint8_t (*pixel)(int x, int y)) {
    qa::IndexedPicture p{320, 200, {}, {}};
    std::copy_n(palette768.begin(), p.palette.size(), p.palette.begin());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) p.pixels.push_back(pixel(x, y));
    return qa::WriteRix256(p);
}

}  // namespace videotest
