// Text rasterized with FreeType from a font of a Debian font package.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qa {

struct GreyBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;  // 0 = background, 255 = ink
    uint8_t at(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : px[size_t(y) * width + x];
    }
};

struct TextStyle {
    int pixelHeight = 64;      // the em size in pixels
    float widthScale = 1.0f;   // horizontal stretch of the outlines
    int spacing = 0;           // extra pixels between letters
    int margin = 4;            // empty pixels around the text
};

// The text on one line, tightly boxed (plus the margin), anti-aliased.
// Throws std::runtime_error when the font cannot be opened or a glyph is missing.
GreyBitmap RenderText(const std::string& fontPath, const std::string& text, const TextStyle& style);

// One glyph centred in a box of `boxWidth` x `boxHeight`, scaled as large as `fill` (0..1) of
// the box allows with `aspect` (pixel height / pixel width of the screen it will be shown on).
GreyBitmap RenderGlyphInBox(const std::string& fontPath, char c, int boxWidth, int boxHeight, float fill,
                            float aspect, int supersample);

}  // namespace qa
