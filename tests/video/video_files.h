// Small Container files for the video stages' tests: objects placed at their offsets in a
// "quib2.exe" of the test's drive.
#pragma once
#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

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

// A 320 x 200 RIX3 picture of 64,778 bytes.
inline std::vector<uint8_t> Rix3Picture(const std::vector<uint8_t>& palette768, uint8_t (*pixel)(int x, int y)) {
    std::vector<uint8_t> p = {'R', 'I', 'X', '3'};
    Put16(p, 320);
    Put16(p, 200);
    p.push_back(0xAF);
    p.push_back(0);
    p.insert(p.end(), palette768.begin(), palette768.end());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) p.push_back(pixel(x, y));
    return p;
}

}  // namespace videotest
