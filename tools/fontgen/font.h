// The credits font picture: a RIX3 header of the 16-colour planar form, 16 colours and the
// glyphs of CreditCharset, 32 x 28 pixels each, row by row, each row four planes of 4 bytes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace font {

enum : int {
    GlyphWidth = 32,
    GlyphHeight = 28,
    GlyphBytes = 448,            // 28 rows x 4 planes x 4 bytes
    GlyphDataOffset = 58,        // behind the 10-byte header and 48 palette bytes
    BlankGlyphOffset = 21000,    // within the glyph data: 448 zero bytes
    GlyphDataSize = 23200,
    FontPictureSize = 23258,
};

// One glyph as colour numbers 0..15, y * 32 + x.
using GlyphPixels = std::array<uint8_t, GlyphWidth * GlyphHeight>;

struct FontDescription {
    std::string fontPath;
    double pixelAspect = 1.371;
    int baseline = 25, capHeight = 22, maxWidth = 31;
    std::array<uint8_t, 48> palette{};
};

// Reads the description; throws std::invalid_argument naming the line on a bad one.
FontDescription ParseDescription(const std::string& text);

// Row r of a glyph in the planar layout: bytes 0-3 plane 0, 4-7 plane 1, ..., the leftmost
// pixel in the top bit; a pixel's colour has plane p as bit p.
std::array<uint8_t, 16> PlanarRow(const GlyphPixels& g, int row);
GlyphPixels FromPlanar(const uint8_t* glyph448);

// The whole font picture from the glyphs (in CreditCharset order) and the palette.
std::vector<uint8_t> WriteFontPicture(const std::vector<GlyphPixels>& glyphs, const std::array<uint8_t, 48>& palette);

// The demo's chrome letters in colour numbers 0..15 of the font's palette, for ink coverage
// `cov` (0..1 a pixel, row by row) of `width` x `height` with capitals from row `capTop` to
// `baseline`: the lit top edge 15, sky 2..8 down to the horizon half-way, the horizon 9, warm
// metal 10..14 below it, the outline 1 round the ink, 0 elsewhere.
std::vector<uint8_t> ShadeChrome(const std::vector<float>& cov, int width, int height, int capTop, int baseline);

// Rasterizes and shades every glyph of CreditCharset.
std::vector<GlyphPixels> DrawGlyphs(const FontDescription& d);

}  // namespace font
