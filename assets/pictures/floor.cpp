// The texture floor's texture and backdrop, drawn straight in FloorPalette's numbers.
#include <cmath>

#include "assets/pictures/pictures.h"
#include "parts/floor/floor.h"
#include "tools/picgen/render.h"

namespace pictures {

namespace {

// The row shading adds up to 44, so a texel may lie at most 44 below its ramp's end.
constexpr int Shade = 44;
struct Ramp {
    int first, last;
};
constexpr Ramp Stone{1, 55};    // dark grey through yellowish grey to yellow
constexpr Ramp Red{128, 183};   // dark to full red
constexpr Ramp Violet{64, 127};  // black to purple

// A level 0..1 within the lowest part of a ramp that the shading leaves inside it, with an
// ordered dither between neighbouring entries.
uint8_t Texel(const Ramp& r, double level, int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    int span = r.last - Shade - r.first;  // the highest value a texel may take, above first
    double v = pic::Clamp01(level) * span + (bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
    return uint8_t(r.first + std::clamp(int(std::lround(v)), 0, span));
}

uint8_t Dithered(int first, int last, double level, int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    double v = pic::Clamp01(level) * (last - first) + (bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
    return uint8_t(first + std::clamp(int(std::lround(v)), 0, last - first));
}

// The program pulses entry 250 grey every frame: a backdrop dithered over the magenta-to-red
// ramp steps over it, so 224..253 stand for 224..249 and 251..254.
uint8_t SkipPulse(uint8_t c) { return c >= texfloor::GreyEntry ? uint8_t(c + 1) : c; }

}  // namespace

qa::IndexedPicture FloorTexture() {
    qa::IndexedPicture p;
    p.width = 256;
    p.height = 256;
    std::copy(std::begin(floorpal::FloorPalette.rgb), std::end(floorpal::FloorPalette.rgb), p.palette.begin());
    p.pixels.resize(65536);
    // Marble tiles of 16 texels, stone and red in a checker, with dark joints and veins.
    // The program slides the floor one texel a frame and jumps back 31 after 32 frames, so
    // everything repeats every 32 texels across: the veins are drawn on a cylinder.
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            int tu = u & 15, tv = v & 15;
            bool red = ((u >> 4) + (v >> 4)) & 1;
            bool joint = tu == 0 || tv == 0;
            double a = 2 * M_PI * (u & 31) / 32.0;
            double grain = pic::Fbm3(std::cos(a) * 1.6, std::sin(a) * 1.6, v / 10.0, 4);
            double veins = std::fabs(std::sin(v * 0.21 + 9.0 * grain));
            double level = 0.3 + 0.5 * std::pow(veins, 0.4) + 0.2 * pic::Noise3(std::cos(a) * 6, std::sin(a) * 6, v / 2.5);
            // A bevel: the tile's upper-left edges lighter, its lower-right ones darker.
            if (tu == 1 || tv == 1) level += 0.3;
            if (tu == 15 || tv == 15) level -= 0.3;
            uint8_t c = joint ? uint8_t((red ? Red : Stone).first) : Texel(red ? Red : Stone, level, u, v);
            p.pixels[size_t(v) * 256 + u] = c;
        }
    return p;
}

qa::IndexedPicture FloorBackdrop() {
    qa::IndexedPicture p;
    p.width = 320;
    p.height = 200;
    std::copy(std::begin(floorpal::FloorPalette.rgb), std::end(floorpal::FloorPalette.rgb), p.palette.begin());
    p.pixels.assign(64000, 0);
    // Only rows 0..139 and columns 0..255 are shown, over the purple gradient (colour 0 lets
    // it through); rows 130..139 end up under the floor. A striped sun going down behind a
    // range of violet mountains.
    const double sunX = 128, sunY = 60, sunR = 50;  // rows; the screen's pixels are 1.2 times as tall as wide
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t& px = p.pixels[size_t(y) * 320 + x];
            double dx = (x + 0.5 - sunX) / 1.2, dy = y + 0.5 - sunY;
            double r = std::hypot(dx, dy);
            // The mountains: two ridges, the nearer one darker.
            double far = 104 - 18 * pic::Fbm2(x / 40.0, 3.0, 5) - 10 * std::exp(-std::pow((x - 60) / 30.0, 2));
            double near = 118 - 16 * pic::Fbm2(x / 28.0 + 9.0, 7.0, 5) - 14 * std::exp(-std::pow((x - 200) / 26.0, 2));
            if (y >= near) {
                double light = 0.2 + 0.25 * pic::Fbm2(x / 6.0, y / 6.0, 3) + 0.25 * pic::Smooth(near + 6, near, y);
                px = Dithered(Violet.first + 2, Violet.first + 40, light, x, y);
                continue;
            }
            if (y >= far) {
                double light = 0.45 + 0.3 * pic::Fbm2(x / 8.0, y / 8.0, 3) + 0.3 * pic::Smooth(far + 5, far, y);
                px = Dithered(Violet.first + 10, Violet.last, light, x, y);
                continue;
            }
            if (r < sunR) {
                // Stripes cut out of the lower half, thicker towards the bottom.
                double t = (dy + sunR) / (2 * sunR);  // 0 top .. 1 bottom
                if (t > 0.45) {
                    double band = std::fmod(dy + 40.0, 8.0);
                    if (band < 0.6 + (t - 0.45) * 9.0) continue;
                }
                // Yellow at the top, then red turning to magenta at the bottom.
                if (t < 0.4) px = Dithered(44, 55, 1.0 - t / 0.4, x, y);
                else px = SkipPulse(Dithered(224, 253, 1.0 - (t - 0.4) / 0.6, x, y));
                continue;
            }
            // Stars in the clear sky above the gradient's darker bands.
            if (y < 60 && pic::Hash(x, y, 3) > 0.992) px = uint8_t(56 + int(pic::Hash(x, y, 4) * 8));
        }
    return p;
}

}  // namespace pictures
