// The pictures, palette and texture the part programs read: the constraints their programs
// put on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "assets/pictures/pictures.h"
#include "parts/floor/floor.h"
#include "tools/assetkit/rix.h"

namespace {

int Brightness(const qa::DacPalette& p, int i) { return p[size_t(i) * 3] + p[size_t(i) * 3 + 1] + p[size_t(i) * 3 + 2]; }

TEST(PointsPicture, RampsAndPixelsForTheProgram) {
    qa::IndexedPicture p = pictures::PointsPicture();
    ASSERT_EQ(p.pixels.size(), 64000u);
    // The points' ramp: colour 1 dark to 64 bright, rising all the way.
    for (int i = 2; i <= 64; ++i) EXPECT_GE(Brightness(p.palette, i), Brightness(p.palette, i - 1)) << i;
    EXPECT_GT(Brightness(p.palette, 64), 2 * Brightness(p.palette, 1));  // a ramp, though it starts bright
    EXPECT_EQ(Brightness(p.palette, 0), 0);
    EXPECT_EQ(Brightness(p.palette, 255), 0);
    // The picture only uses the turning entries.
    for (uint8_t px : p.pixels) ASSERT_GE(px, 65);
    // The cycle is smooth all the way round, across 255 -> 65 too, so nothing jumps as it turns.
    for (int i = 65; i <= 255; ++i) {
        int next = i == 255 ? 65 : i + 1;
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(p.palette[size_t(i) * 3 + k] - p.palette[size_t(next) * 3 + k]), 4) << i << " -> " << next;
    }
    // Dim enough that the brightest points outshine the brightest of the picture.
    int picture = 0;
    for (int i = 65; i <= 255; ++i) picture = std::max(picture, Brightness(p.palette, i));
    EXPECT_GT(Brightness(p.palette, 64), picture);
    // And every point, the dimmest too, reads against the swirl: brighter (in luma) than 90 %
    // of what turns behind it. As the cycle turns, every pixel shows every entry, so each
    // entry weighs the same.
    const auto luma = [&](int i) {
        return 0.299 * p.palette[size_t(i) * 3] + 0.587 * p.palette[size_t(i) * 3 + 1] + 0.114 * p.palette[size_t(i) * 3 + 2];
    };
    std::vector<double> swirl;
    for (int i = 65; i <= 255; ++i) swirl.push_back(luma(i));
    std::sort(swirl.begin(), swirl.end());
    const double p90 = swirl[swirl.size() * 9 / 10];
    for (int i = 1; i <= 64; ++i) EXPECT_GT(luma(i), p90 + 5) << "point colour " << i;
}

// The floor adds its row shading 0..44 to every texel: each texel must sit low enough in one
// of FloorPalette's ramps that the sum stays inside that ramp.
TEST(FloorTexture, ShadingStaysInsideARamp) {
    struct Ramp {
        int first, last;
    };
    const Ramp ramps[] = {{1, 55}, {64, 127}, {128, 183}, {192, 254}};
    qa::IndexedPicture t = pictures::FloorTexture();
    ASSERT_EQ(qa::WriteRix256(t).size(), 66314u);
    for (uint8_t texel : t.pixels)
        ASSERT_TRUE(std::any_of(std::begin(ramps), std::end(ramps),
                                [&](const Ramp& r) { return texel >= r.first && texel + 44 <= r.last; }))
            << "texel " << int(texel);
    // The slide runs 31, 30, ... 1 and then jumps to 32: seamless only if the texture
    // repeats every 32 texels across.
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            ASSERT_EQ(t.pixels[size_t(v) * 256 + u], t.pixels[size_t(v) * 256 + (u + 32) % 256]) << u << ", " << v;
}

TEST(FloorBackdrop, ShownPartHasSkyAndShapes) {
    qa::IndexedPicture b = pictures::FloorBackdrop();
    ASSERT_EQ(qa::WriteRix256(b).size(), 64778u);
    int transparent = 0, opaque = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 256; ++x) (b.pixels[size_t(y) * 320 + x] ? opaque : transparent)++;
    EXPECT_GT(transparent, 256 * 140 / 5) << "the gradient must show through";
    EXPECT_GT(opaque, 256 * 140 / 5);
    // The palette stored with it is FloorPalette, the one it is shown with.
    EXPECT_TRUE(std::equal(std::begin(floorpal::FloorPalette.rgb), std::end(floorpal::FloorPalette.rgb), b.palette.begin()));
    // The program pulses one entry grey every frame: any pixel of it would flash.
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_NE(b.pixels[size_t(y) * 320 + x], texfloor::GreyEntry) << x << ", " << y;
}

}  // namespace
