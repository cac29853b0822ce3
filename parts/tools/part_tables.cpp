#include "parts/tools/part_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace parttables {

std::vector<uint8_t> StretchCurve() {
    std::vector<uint8_t> t(2048);
    for (int i = 0; i < 2048; ++i)
        t[i] = uint8_t(std::lround(100.0 - 100.0 * std::cos(2.0 * std::numbers::pi * i / 2048.0)));
    return t;
}

std::vector<uint16_t> Cos32768Table() {
    std::vector<uint16_t> t(101);
    for (int i = 0; i <= 100; ++i)
        t[i] = uint16_t(std::min<long>(32767, std::lround(32768.0 * std::cos(i * std::numbers::pi / 200.0))));
    return t;
}

// The floor plane seen from above the picture's foot: screen row k lies at depth
// proportional to 1 / (k + RowZero), so the texture row v and the texels one pixel spans
// both fall linearly in 1 / depth, from the far top row (v 124, 276 texels across) to the
// near bottom one (v 17, 63 texels). A slight bow lifts the far rows' ends a texel or two
// further away, as a wide lens would.
std::vector<uint16_t> FloorMap() {
    constexpr double RowZero = 13.51;                 // the horizon lies 13.51 rows above row 0
    constexpr double VScale = 1896.49, VBase = -15.977;  // v = 124.4 at row 0, 17 at row 44
    constexpr double FarSpan = 276.0 / 255.0, NearSpan = 63.0 / 255.0;
    constexpr double CentreU = 135.0;
    const double far = 1.0 / RowZero, near = 1.0 / (44 + RowZero);
    std::vector<uint16_t> map(45 * 256);
    for (int k = 0; k < 45; ++k) {
        double depth = 1.0 / (k + RowZero);
        double vRow = VScale * depth + VBase;
        double span = NearSpan + (FarSpan - NearSpan) * (depth - near) / (far - near);
        double bow = 2.0 / (1.0 + k * k);
        for (int x = 0; x < 256; ++x) {
            double d = (x - 127.5) / 127.5;
            long u = std::lround(std::floor(CentreU + (x - 127.5) * span + 0.5));
            long v = std::lround(std::floor(vRow + bow * d * d + 0.5));
            map[k * 256 + x] = uint16_t((uint32_t(v) & 255u) << 8 | (uint32_t(u) & 255u));
        }
    }
    return map;
}

// The closing picture: a dusk sky over rolling hills with the demo's name in block letters.
// Only picture rows 26 to 131 are ever shown, so the name sits inside them.
std::vector<uint8_t> WavePicture() {
    std::vector<uint8_t> out(768 + 320 * 200);
    uint8_t* pal = out.data();
    auto set = [&](int i, double r, double g, double b) {
        pal[i * 3] = uint8_t(std::clamp(std::lround(r), 0L, 63L));
        pal[i * 3 + 1] = uint8_t(std::clamp(std::lround(g), 0L, 63L));
        pal[i * 3 + 2] = uint8_t(std::clamp(std::lround(b), 0L, 63L));
    };
    // 0 stays black: the stage clears what lies below the shown rows to colour 0
    for (int i = 1; i < 128; ++i) {  // sky: deep blue to orange
        double t = (i - 1) / 126.0;
        set(i, 6 + 57 * t * t, 4 + 30 * t * t * t, 28 - 18 * t);
    }
    for (int i = 0; i < 64; ++i) {   // hills: dark violet to dusky green
        double t = i / 63.0;
        set(128 + i, 10 + 8 * t, 4 + 18 * t, 16 + 4 * t);
    }
    for (int i = 0; i < 64; ++i) {   // letters: gold to white
        double t = i / 63.0;
        set(192 + i, 50 + 13 * t, 36 + 27 * t, 8 + 55 * t * t);
    }
    uint8_t* px = out.data() + 768;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            double sky = std::clamp((y - 20) / 110.0, 0.0, 1.0);
            double ripple = 3.0 * std::sin(x * 0.05 + y * 0.11);
            int c = std::clamp(1 + int(sky * 126 + ripple), 1, 127);
            double hill = 112 + 10 * std::sin(x * 0.021) + 6 * std::sin(x * 0.057 + 1.3);
            if (y > hill) c = 128 + std::clamp(int((y - hill) * 1.5 + 8 * std::sin(x * 0.3)), 0, 63);
            px[y * 320 + x] = uint8_t(c);
        }
    static const char* Glyphs[] = {
        // Q        U        I        B        -        2
        ".###.", "#...#", "#####", "####.", ".....", ".###.",
        "#...#", "#...#", "..#..", "#...#", ".....", "#...#",
        "#...#", "#...#", "..#..", "#...#", ".....", "....#",
        "#...#", "#...#", "..#..", "####.", "#####", "...#.",
        "#.#.#", "#...#", "..#..", "#...#", ".....", "..#..",
        "#..#.", "#...#", "..#..", "#...#", ".....", ".#...",
        ".##.#", ".###.", "#####", "####.", ".....", "#####",
    };
    constexpr int Cell = 6, Left = 160 - 3 * 6 * Cell + Cell / 2, Top = 48;
    for (int row = 0; row < 7; ++row)
        for (int g = 0; g < 6; ++g)
            for (int col = 0; col < 5; ++col) {
                if (Glyphs[row * 6 + g][col] != '#') continue;
                for (int dy = 0; dy < Cell; ++dy)
                    for (int dx = 0; dx < Cell; ++dx) {
                        int x = Left + g * 6 * Cell + col * Cell + dx, y = Top + row * Cell + dy;
                        int shade = 63 - (dy * 5 + dx * 3);  // a bevel: light top left
                        px[y * 320 + x] = uint8_t(192 + std::clamp(shade, 0, 63));
                    }
            }
    return out;
}

}  // namespace parttables
