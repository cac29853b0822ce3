/*
 * Builds the credits font picture from a text description and a font file. ParseDescription
 * supplies sizes and colours, DrawGlyphs rasterizes the characters with FreeType and shades their
 * coverage into colour numbers, and WriteFontPicture packs the result into four bit planes behind
 * a header and palette. The glyph order comes from CreditCharset throughout, so it must match what
 * the credits text uses.
 */
#include "tools/fontgen/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "tools/assetkit/rix.h"
#include "tools/credits/credits.h"

namespace font {

// Reads one key per line and range-checks its values at once. Sizes that are left out keep their
// defaults, but the font file and all 16 colours are required. A repeated key overrides the
// earlier one.
FontDescription ParseDescription(const std::string& text) {
    FontDescription d;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool seen[16] = {};
    while (std::getline(in, line)) {
        ++lineNo;
        // A '#' starts a comment only in the first column.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        auto bad = [&](const std::string& why) {
            return std::invalid_argument("font description line " + std::to_string(lineNo) + ": " + why);
        };
        if (key == "font") {
            if (!(ls >> d.fontPath)) throw bad("no font file");
        } else if (key == "pixel-aspect") {
            if (!(ls >> d.pixelAspect) || d.pixelAspect <= 0.2 || d.pixelAspect > 5) throw bad("bad aspect");
        } else if (key == "baseline") {
            if (!(ls >> d.baseline) || d.baseline < 1 || d.baseline > GlyphHeight) throw bad("bad baseline");
        } else if (key == "cap-height") {
            // Compared with the baseline known so far, 25 unless a line has set it, so a baseline
            // line belongs before this one.
            if (!(ls >> d.capHeight) || d.capHeight < 4 || d.capHeight > d.baseline) throw bad("bad cap height");
        } else if (key == "max-width") {
            if (!(ls >> d.maxWidth) || d.maxWidth < 4 || d.maxWidth > GlyphWidth) throw bad("bad width");
        } else if (key == "colour") {
            int i, r, g, b;
            if (!(ls >> i >> r >> g >> b) || i < 0 || i > 15 || r < 0 || r > 63 || g < 0 || g > 63 || b < 0 || b > 63)
                throw bad("colour wants an entry 0..15 and three components 0..63");
            d.palette[size_t(i) * 3] = uint8_t(r), d.palette[size_t(i) * 3 + 1] = uint8_t(g),
                          d.palette[size_t(i) * 3 + 2] = uint8_t(b);
            seen[i] = true;
        } else {
            throw bad("unknown key '" + key + "'");
        }
    }
    if (d.fontPath.empty()) throw std::invalid_argument("font description: no font file");
    for (int i = 0; i < 16; ++i)
        if (!seen[i]) throw std::invalid_argument("font description: colour " + std::to_string(i) + " missing");
    return d;
}

// Spreads the four colour bits over four groups of 4 bytes. Colour 5 at x = 10 sets bits in planes
// 0 and 2: bytes 1 and 9, with mask 0x80 >> 2 = 0x20.
std::array<uint8_t, 16> PlanarRow(const GlyphPixels& g, int row) {
    std::array<uint8_t, 16> out{};
    for (int x = 0; x < GlyphWidth; ++x) {
        uint8_t c = g[size_t(row * GlyphWidth + x)];
        for (int p = 0; p < 4; ++p)
            if (c >> p & 1) out[size_t(p * 4 + x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    return out;
}

// The inverse of PlanarRow over a whole glyph; the caller must supply 448 readable bytes.
GlyphPixels FromPlanar(const uint8_t* glyph) {
    GlyphPixels g{};
    for (int r = 0; r < GlyphHeight; ++r)
        for (int x = 0; x < GlyphWidth; ++x) {
            uint8_t c = 0;
            for (int p = 0; p < 4; ++p)
                if (glyph[r * 16 + p * 4 + x / 8] & (0x80 >> (x % 8))) c |= uint8_t(1 << p);
            g[size_t(r * GlyphWidth + x)] = c;
        }
    return g;
}

std::vector<uint8_t> WriteFontPicture(const std::vector<GlyphPixels>& glyphs, const std::array<uint8_t, 48>& palette) {
    // sizeof counts the terminating zero of the string too, hence the 1 taken off.
    const size_t count = sizeof credits::CreditCharset - 1;
    if (glyphs.size() != count) throw std::invalid_argument("font: one glyph per character of CreditCharset");
    for (uint8_t c : palette)
        if (c > 63) throw std::invalid_argument("font: palette component above 63");
    std::vector<uint8_t> out = qa::RixHeader(320, 200, qa::RixPalette16, qa::RixStoragePlanar);
    out.insert(out.end(), palette.begin(), palette.end());
    // Fills the file to its fixed size with zeros, which also provides the blank glyph at 58 +
    // 21000; the loop below overwrites just the start of the glyph data.
    out.resize(FontPictureSize, 0);
    for (size_t g = 0; g < count; ++g) {
        for (uint8_t c : glyphs[g])
            if (c > 15) throw std::invalid_argument("font: colour above 15");
        for (int r = 0; r < GlyphHeight; ++r) {
            auto row = PlanarRow(glyphs[g], r);
            // Row 2 of glyph 1 starts at 58 + 448 + 32 = 538.
            std::copy(row.begin(), row.end(), out.begin() + long(GlyphDataOffset + g * GlyphBytes + r * 16));
        }
    }
    // The 34 is the length of CreditCharset and has to follow it when characters are added.
    static_assert(34 * GlyphBytes <= BlankGlyphOffset, "the glyphs end before the blank glyph");
    return out;
}

namespace {

// Coverage 0..1 of one glyph on the 32 x 28 grid, 4 x 4 samples a pixel.
std::vector<float> Coverage(FT_Face face, char c, const FontDescription& d, int& capTop) {
    const int ss = 4;
    // The em size that gives the wanted capital height: measure 'H' first.
    auto load = [&](char ch) {
        if (FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_RENDER))
            throw std::runtime_error(std::string("font: no glyph for '") + ch + "'");
        // The face has a single glyph slot that the next load overwrites, so the height of 'H' is
        // taken out before c is loaded.
        return face->glyph;
    };
    // If 'H' is 700 rows high at an em of 1000, capEm is 0.7. A cap height of 22 then needs an em
    // of 31.43 rows, and 43.09 columns at aspect 1.371, which gives 172 x 126 at four samples a
    // pixel.
    FT_Set_Pixel_Sizes(face, 0, 1000);
    double capEm = load('H')->bitmap.rows / 1000.0;
    double emRows = d.capHeight / capEm;                 // em in screen rows
    double emCols = emRows * d.pixelAspect;              // the same em across, in screen pixels
    FT_Set_Pixel_Sizes(face, FT_UInt(std::lround(emCols * ss)), FT_UInt(std::lround(emRows * ss)));
    capTop = d.baseline - d.capHeight;
    std::vector<float> cov(GlyphWidth * GlyphHeight, 0.0f);
    // The space needs no bitmap. It leaves after capTop is set, as the caller passes that on for
    // shading.
    if (c == ' ') return cov;
    FT_GlyphSlot g = load(c);
    int gw = int(g->bitmap.width), gh = int(g->bitmap.rows);
    // Narrows glyphs wider than maxWidth and leaves the others alone. At 31 pixels the limit is
    // 124 samples, so a bitmap 155 wide gets 0.8. The inner max avoids a division by zero for an
    // empty bitmap.
    double squeeze = std::min(1.0, d.maxWidth * ss / double(std::max(1, gw)));
    double inkWidth = gw * squeeze;
    double left = (GlyphWidth * ss - inkWidth) / 2.0;
    // bitmap_top counts upwards from the baseline: with baseline 25 and a top of 88 samples, the
    // ink starts at sample row 100 - 88 = 12, which is pixel row 3.
    double top = d.baseline * ss - g->bitmap_top;
    for (int y = 0; y < GlyphHeight * ss; ++y)
        for (int x = 0; x < GlyphWidth * ss; ++x) {
            // Works backwards from the centre of each grid sample to the bitmap cell under it, so
            // squeezing leaves no gaps. Ink that falls outside the grid is dropped.
            int gx = int(std::floor((x + 0.5 - left) / squeeze)), gy = int(std::floor(y + 0.5 - top));
            if (gx < 0 || gy < 0 || gx >= gw || gy >= gh) continue;
            // A full sample adds 1/16, so 16 of them make 1.0. The row is y / ss, truncated before
            // it is multiplied by the width.
            cov[size_t(y / ss * GlyphWidth + x / ss)] += g->bitmap.buffer[gy * g->bitmap.pitch + gx] / (255.0f * ss * ss);
        }
    return cov;
}

}  // namespace

std::vector<uint8_t> ShadeChrome(const std::vector<float>& cov, int width, int height, int capTop, int baseline) {
    // Positions outside the grid count as empty, so ink in row 0 gets the lit edge too.
    auto body = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && cov[size_t(y * width + x)] >= 0.45f;
    };
    std::vector<uint8_t> out(size_t(width) * height, 0);
    // Capitals from row 3 to baseline 25 put the horizon at 3 + 11 = 14.
    const int horizon = capTop + (baseline - capTop) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t colour = 0;
            if (body(x, y)) {
                // Tested before the bands, so the edge wins over sky, horizon and metal. It also
                // lights ink just below a hole inside a letter.
                if (!body(x, y - 1)) {
                    colour = 15;  // the lit top edge
                } else if (y < horizon) {
                    // With capTop 3 and horizon 14, row 3 gives 2, row 8 gives 2 + 3 = 5 and row
                    // 13 gives 8. The clamp holds ink above capTop at 2.
                    double t = double(y - capTop) / std::max(1, horizon - capTop);
                    colour = uint8_t(2 + std::clamp(int(t * 7), 0, 6));
                } else if (y == horizon) {
                    colour = 9;
                } else {
                    // With horizon 14 and baseline 25, row 15 gives 10, row 20 gives 12 and row 24
                    // gives 14. Ink below the baseline, such as a comma's tail, stays at 14
                    // through the clamp.
                    double t = double(y - horizon - 1) / std::max(1, baseline - horizon - 1);
                    colour = uint8_t(10 + std::clamp(int(t * 5), 0, 4));
                }
            } else if (body(x - 1, y) || body(x + 1, y) || body(x, y - 1) || body(x, y + 1) ||
                       cov[size_t(y * width + x)] > 0.15f) {
                // Covers the four direct neighbours of ink but not the diagonal ones, plus faint
                // pixels with coverage above 0.15 that miss the 0.45 for ink.
                colour = 1;  // the outline
            }
            out[size_t(y * width + x)] = colour;
        }
    return out;
}

// Runs Coverage and then ShadeChrome per character, so the result has the order and count that
// WriteFontPicture expects.
std::vector<GlyphPixels> DrawGlyphs(const FontDescription& d) {
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("font: FreeType cannot start");
    if (FT_New_Face(lib, d.fontPath.c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        throw std::runtime_error("font: cannot open " + d.fontPath);
    }
    std::vector<GlyphPixels> out;
    // Coverage can throw, and FreeType's handles have no destructors, so they are released here
    // before the error goes on. The face goes before the library that owns it.
    try {
        for (const char* c = credits::CreditCharset; *c; ++c) {
            int capTop = 0;
            std::vector<float> cov = Coverage(face, *c, d, capTop);
            std::vector<uint8_t> shaded = ShadeChrome(cov, GlyphWidth, GlyphHeight, capTop, d.baseline);
            GlyphPixels g{};
            std::copy(shaded.begin(), shaded.end(), g.begin());
            out.push_back(g);
        }
    } catch (...) {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        throw;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

}  // namespace font
