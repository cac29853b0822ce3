// The frames are drawn straight in palette numbers from ramps: flat runs are what the
// byte-run and line-change chunks pack well, and a frame that changes only where something
// moved costs only those pixels. Only the burst's glow is dithered (fixed to the pixel, so it
// changes only where the glow does), as the title pictures are.
#include "assets/anim/anim.h"

#include <algorithm>
#include <cmath>

#include "assets/pictures/pictures.h"
#include "tools/picgen/render.h"

namespace animation {

namespace {

constexpr int W = qa::AnimWidth, H = qa::AnimHeight;
constexpr int FrameCount = 23;

// Palette ramps.
enum {
    Black = 0,
    ChromeFirst = 1, ChromeCount = 40,    // the letters: sky blue to white above, gold below
    EdgeLight = 41, EdgeDark = 42,        // the letters' bevel
    GlowFirst = 48, GlowCount = 48,       // the burst: deep red through orange to white
    HaloFirst = 100, HaloCount = 40,      // the ring and the halo: violet
    StarFirst = 150, StarCount = 8,       // stars
};

void Set(qa::DacPalette& p, int i, double r, double g, double b) {
    p[size_t(i) * 3] = uint8_t(std::lround(std::clamp(r, 0.0, 1.0) * 63));
    p[size_t(i) * 3 + 1] = uint8_t(std::lround(std::clamp(g, 0.0, 1.0) * 63));
    p[size_t(i) * 3 + 2] = uint8_t(std::lround(std::clamp(b, 0.0, 1.0) * 63));
}

qa::DacPalette MakePalette() {
    qa::DacPalette p{};
    for (int i = 0; i < ChromeCount; ++i) {
        double t = double(i) / (int(ChromeCount) - 1);  // 0 top of the letters, 1 the bottom
        if (t < 0.5) {
            double u = t / 0.5;
            Set(p, ChromeFirst + i, 0.95 - 0.75 * u, 0.98 - 0.65 * u, 1.0 - 0.3 * u);
        } else {
            double u = (t - 0.5) / 0.5;
            Set(p, ChromeFirst + i, 0.35 + 0.65 * u, 0.18 + 0.62 * u, 0.06 + 0.3 * u * u);
        }
    }
    Set(p, EdgeLight, 1, 1, 1);
    Set(p, EdgeDark, 0.08, 0.05, 0.2);
    for (int i = 0; i < GlowCount; ++i) {
        double t = double(i) / (int(GlowCount) - 1);
        Set(p, GlowFirst + i, 0.25 + 0.75 * std::min(1.0, t * 1.6), std::pow(t, 1.6) * 0.95, std::pow(t, 3.5));
    }
    for (int i = 0; i < HaloCount; ++i) {
        double t = double(i) / (int(HaloCount) - 1);
        Set(p, HaloFirst + i, 0.35 * t + 0.05, 0.1 * t, 0.55 * t + 0.08);
    }
    for (int i = 0; i < StarCount; ++i) {
        double t = double(i + 1) / int(StarCount);
        Set(p, StarFirst + i, t, t, t * 0.9 + 0.1);
    }
    return p;
}

// The burst's glow over its 48 entries, with a 4 x 4 ordered dither between neighbouring
// ones, so it shades smoothly instead of in flat rings; its faint edge is dithered into the
// background too (-1: the pixel keeps what is behind). The dither is fixed to the pixel, so
// a pixel whose glow stays the same keeps its colour from frame to frame.
int GlowColour(double glow, int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const double dither = (bayer[y & 3][x & 3] + 0.5) / 16.0;
    if (glow < 0.04 + 0.08 * dither) return -1;
    double level = glow * int(GlowCount) + dither - 0.5;
    return GlowFirst + std::clamp(int(std::floor(level)), 0, GlowCount - 1);
}

double Ease(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1 - std::pow(1 - t, 3);
}

struct Letter {
    int x0, x1;  // its columns in the text bitmap
};

}  // namespace

Frames MakeFrames() {
    Frames out;
    out.palette = MakePalette();

    qa::TextStyle style;
    style.pixelHeight = 64;
    style.spacing = 6;
    style.margin = 6;
    qa::GreyBitmap text = qa::RenderText(pictures::FontPath(), "QUIB II", style);
    pic::DistanceField df = pic::MakeDistanceField(text);
    // The letters: runs of columns with ink.
    std::vector<Letter> letters;
    for (int x = 0; x < text.width;) {
        bool ink = false;
        for (int y = 0; y < text.height; ++y) ink |= text.at(x, y) >= 128;
        if (!ink) {
            ++x;
            continue;
        }
        int start = x;
        while (x < text.width) {
            bool any = false;
            for (int y = 0; y < text.height; ++y) any |= text.at(x, y) >= 128;
            if (!any) break;
            ++x;
        }
        letters.push_back({start - 2, x + 2});
    }
    // The text's scale on screen: 205 pixels wide at rest, its pixels 1.2 times as tall as
    // they are wide on the 4:3 screen, so drawn 1 / 1.2 as high in rows.
    const double restScale = 205.0 / text.width;
    const double cx = W / 2.0, cy = H / 2.0;

    // A fixed field of stars: drawn once, never changed, so they cost nothing after frame 1.
    qa::Screen stars(qa::AnimPixels, Black);
    for (int i = 0; i < 90; ++i) {
        int x = int(pic::Hash(i, 1) * W), y = int(pic::Hash(i, 2) * H);
        stars[size_t(y * W + x)] = uint8_t(StarFirst + int(pic::Hash(i, 3) * int(StarCount)));
    }

    for (int f = 0; f < FrameCount; ++f) {
        qa::Screen s = stars;
        // Phases: letters arrive over frames 0..10, the zoom over 10..14, the burst from 14.
        // Everything that stays keeps its pixels: the rays only grow at their tips and their
        // brightness depends on the distance from the centre alone, the ring is thin.
        double zoom = 1.0 + 0.42 * Ease((f - 10) / 4.0);
        double burst = f < 14 ? -1 : (f - 14) / 8.0;  // 0..1 over frames 14..22
        if (burst >= 0) {
            double reach = 50 + 230 * burst;
            double ringR = 25 + 215 * burst, ringR2 = ringR - 80;
            bool ring = f < FrameCount - 1;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    double dx = x - cx, dy = (y - cy) * 1.2;
                    double r = std::hypot(dx, dy);
                    double a = std::atan2(dy, dx);
                    uint8_t& px = s[size_t(y * W + x)];
                    if (ring && (std::fabs(r - ringR) < 2.2 || (ringR2 > 10 && std::fabs(r - ringR2) < 1.6))) {
                        px = uint8_t(HaloFirst + HaloCount - 1 - int(burst * (int(HaloCount) - 10)));
                        continue;
                    }
                    double ray = std::pow(std::max(0.0, std::cos(a * 12 + 0.3)), 14.0);
                    double core = 1.1 * std::exp(-r / 24.0);
                    double glow = std::max(r < reach ? ray * (1.2 - r / 280.0) : 0.0, core);
                    if (int c = GlowColour(glow, x, y); c >= 0) px = uint8_t(c);
                }
        }

        // The letters, each flying in from its own side.
        for (size_t li = 0; li < letters.size(); ++li) {
            const Letter& L = letters[li];
            double start = li * 1.2, arrive = Ease((f - start) / 4.0);
            if (f < start) continue;
            double side = li % 2 ? 1.0 : -1.0;
            double offX = (1 - arrive) * side * 180.0 * (li < 3 ? -1.0 : 1.0);
            double offY = (1 - arrive) * side * 130.0;
            double grow = 1.0 + (1 - arrive) * 1.5;
            double letterCentre = (L.x0 + L.x1) / 2.0 - text.width / 2.0;
            double scale = restScale * zoom;
            // Screen box of this letter.
            double halfW = (L.x1 - L.x0) / 2.0 * scale * grow, halfH = text.height / 2.0 * scale * grow / 1.2;
            double sx = cx + letterCentre * scale + offX, sy = cy + offY;
            int x0 = std::max(0, int(sx - halfW) - 1), x1 = std::min(W - 1, int(sx + halfW) + 1);
            int y0 = std::max(0, int(sy - halfH) - 1), y1 = std::min(H - 1, int(sy + halfH) + 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    double bx = (x + 0.5 - sx) / (scale * grow) + (L.x0 + L.x1) / 2.0;
                    double by = (y + 0.5 - sy) * 1.2 / (scale * grow) + text.height / 2.0;
                    if (bx < L.x0 || bx >= L.x1) continue;
                    double d = df.at(bx, by);
                    if (d > 0) continue;
                    double t = std::clamp((by - style.margin) / (text.height - 2.0 * style.margin), 0.0, 1.0);
                    uint8_t c = uint8_t(ChromeFirst + std::min(ChromeCount - 1, int(t * int(ChromeCount))));
                    if (d > -1.2 / (scale * grow) * 1.5) {
                        // The rim: lit on the upper left, dark on the lower right.
                        double gx = df.at(bx + 1, by) - df.at(bx - 1, by), gy = df.at(bx, by + 1) - df.at(bx, by - 1);
                        c = uint8_t(gx + gy < 0 ? EdgeLight : EdgeDark);
                    }
                    // A shine sweeping across the letters after they have landed.
                    double shine = x + 0.6 * y - (-60 + 46.0 * (f - 11));
                    if (f >= 11 && std::fabs(shine) < 7 && c != EdgeDark) c = std::fabs(shine) < 3 ? EdgeLight : uint8_t(ChromeFirst + 1);
                    s[size_t(y * W + x)] = c;
                }
        }
        out.screens.push_back(std::move(s));
    }
    return out;
}

}  // namespace animation
