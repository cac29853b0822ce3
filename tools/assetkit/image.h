// Full-colour working images of the picture programs, and PNG output for the previews.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetkit/rix.h"

namespace qa {

struct Rgb {
    float r = 0, g = 0, b = 0;  // linear-ish 0..1, clamped when converted
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> px;
    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h)) {}
    Rgb& at(int x, int y) { return px[size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return px[size_t(y) * width + x]; }
};

// 8-bit RGBA bytes of an image, each channel clamped to 0..1 and rounded.
std::vector<uint8_t> ToRgba8(const RgbImage& image);

// Writes 8-bit RGB (3 bytes a pixel) as a PNG; throws std::runtime_error on failure.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
// An indexed picture through its palette (6-bit components widened to 8 bits), enlarged by
// `scaleX` and `scaleY`.
void WriteIndexedPng(const std::string& path, const IndexedPicture& picture, int scaleX = 1, int scaleY = 1);
// 8-bit value of a 6-bit DAC component.
inline uint8_t Dac8(uint8_t c) { return uint8_t(c << 2 | c >> 4); }

// Reads a whole file; throws std::runtime_error when it cannot.
std::vector<uint8_t> ReadFile(const std::string& path);
// Writes a whole file (creating nothing but the file); throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qa
