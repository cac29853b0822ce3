#include "tools/assetkit/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qa {

namespace {

struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit Face(const std::string& path) {
        if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType: cannot start");
        if (FT_New_Face(lib, path.c_str(), 0, &face)) {
            FT_Done_FreeType(lib);
            throw std::runtime_error("FreeType: cannot open " + path);
        }
    }
    ~Face() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    void Load(char c) {
        if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER) || (c != ' ' && face->glyph->bitmap.width == 0))
            throw std::runtime_error(std::string("FreeType: no glyph for '") + c + "'");
    }
};

void Scale(FT_Face face, float sx, float sy) {
    FT_Matrix m{FT_Fixed(std::lround(sx * 65536)), 0, 0, FT_Fixed(std::lround(sy * 65536))};
    FT_Set_Transform(face, &m, nullptr);
}

}  // namespace

GreyBitmap RenderText(const std::string& fontPath, const std::string& text, const TextStyle& style) {
    Face f(fontPath);
    FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(style.pixelHeight));
    Scale(f.face, style.widthScale, 1.0f);
    // First pass: the ink box on a wide canvas around the baseline.
    struct Placed {
        int x, y, w, h;
        std::vector<uint8_t> px;
    };
    std::vector<Placed> placed;
    int pen = 0;
    for (char c : text) {
        f.Load(c);
        FT_GlyphSlot g = f.face->glyph;
        Placed p{pen + g->bitmap_left, -g->bitmap_top, int(g->bitmap.width), int(g->bitmap.rows), {}};
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) p.px.push_back(g->bitmap.buffer[y * g->bitmap.pitch + x]);
        placed.push_back(std::move(p));
        pen += int(g->advance.x >> 6) + style.spacing;
    }
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    for (const Placed& p : placed)
        if (p.w && p.h) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x + p.w), y1 = std::max(y1, p.y + p.h);
        }
    if (x1 <= x0) throw std::runtime_error("FreeType: nothing to draw");
    GreyBitmap out;
    out.width = x1 - x0 + 2 * style.margin;
    out.height = y1 - y0 + 2 * style.margin;
    out.px.assign(size_t(out.width) * out.height, 0);
    for (const Placed& p : placed)
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                uint8_t& d = out.px[size_t(p.y + y - y0 + style.margin) * out.width + (p.x + x - x0 + style.margin)];
                d = std::max(d, p.px[size_t(y) * p.w + x]);
            }
    return out;
}

GreyBitmap RenderGlyphInBox(const std::string& fontPath, char c, int boxWidth, int boxHeight, float fill,
                            float aspect, int supersample) {
    Face f(fontPath);
    GreyBitmap out;
    out.width = boxWidth;
    out.height = boxHeight;
    out.px.assign(size_t(boxWidth) * boxHeight, 0);
    if (c == ' ') return out;
    // Render large, with the screen's pixel aspect, then fit and box-filter down.
    const int ss = std::max(1, supersample);
    int em = boxHeight * ss * 2;
    FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(em));
    Scale(f.face, 1.0f, 1.0f / aspect);
    f.Load(c);
    FT_GlyphSlot g = f.face->glyph;
    int gw = int(g->bitmap.width), gh = int(g->bitmap.rows);
    // Scale so the largest glyph dimension fills `fill` of the box; every glyph of a font
    // gets the same scale from the caller's choice of `fill` and the em box, so letters keep
    // their relative sizes: the scale comes from the em, not from this glyph's ink.
    float scale = fill * boxHeight * ss / float(em) * 1.32f;
    float tw = gw * scale, th = gh * scale;
    if (tw > boxWidth * ss) scale *= boxWidth * ss / tw, tw = boxWidth * ss, th = gh * scale;
    // Place on the baseline: the baseline sits at a fixed height of the box for all glyphs.
    float baseline = boxHeight * ss * 0.86f;
    float left = (boxWidth * ss - tw) / 2.0f;
    float top = baseline - g->bitmap_top * scale;
    std::vector<float> acc(size_t(boxWidth) * boxHeight, 0.0f);
    for (int y = 0; y < boxHeight * ss; ++y)
        for (int x = 0; x < boxWidth * ss; ++x) {
            float gx = (x + 0.5f - left) / scale, gy = (y + 0.5f - top) / scale;
            int ix = int(std::floor(gx)), iy = int(std::floor(gy));
            if (ix < 0 || iy < 0 || ix >= gw || iy >= gh) continue;
            acc[size_t(y / ss) * boxWidth + x / ss] += g->bitmap.buffer[iy * g->bitmap.pitch + ix];
        }
    for (size_t i = 0; i < acc.size(); ++i) out.px[i] = uint8_t(std::lround(std::min(255.0f, acc[i] / float(ss * ss))));
    return out;
}

}  // namespace qa
