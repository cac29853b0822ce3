// RIX3 pictures as the demo reads them: a 10-byte header, the palette, the pixels.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qa {

// 256 entries of red, green, blue, 0..63 each (the DAC's range).
using DacPalette = std::array<uint8_t, 768>;

// One byte per pixel, top row first.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    DacPalette palette{};
    std::vector<uint8_t> pixels;
};

enum : uint8_t { RixPalette256 = 0xAF, RixPalette16 = 0xAB, RixStorageLinear = 0, RixStoragePlanar = 4 };
enum : size_t { RixHeaderSize = 10, FullPictureRixSize = 10 + 768 + 64000, TextureRixSize = 10 + 768 + 65536 };

// "RIX3", width and height little-endian, palette type, storage type.
std::vector<uint8_t> RixHeader(int width, int height, uint8_t paletteType, uint8_t storageType);

// A 256-colour picture: header (AFh, 0), 768 palette bytes, width x height pixels.
// Throws std::invalid_argument when the pixel count does not match or a palette byte is above 63.
std::vector<uint8_t> WriteRix256(const IndexedPicture& picture);

// Reads the 256-colour form back; false with a reason when the bytes do not hold one.
bool ReadRix256(const std::vector<uint8_t>& bytes, IndexedPicture& out, std::string& error);

}  // namespace qa
