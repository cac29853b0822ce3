// The texture floor: its slide and grey sequences, the stored FloorMap's form, FloorPalette,
// and a whole run on the host machine with its own timer.
#include <gtest/gtest.h>

#include "parts/floor/floor.h"
#include "parts/tools/part_tables.h"
#include "tests/parts/services_log.h"
#include "tests/support/host_fixture.h"

namespace {

using namespace texfloor;

TEST(FloorSequences, SlideAndGrey) {
    FloorReset();
    std::vector<int> slides, greys;
    for (int f = 0; f < 70; ++f) slides.push_back(NextSlide()), greys.push_back(NextGrey());
    for (int f = 0; f < 70; ++f) {
        int slide = 31 - f % 32;
        ASSERT_EQ(slides[f], slide == 0 ? 32 : slide) << "frame " << f;
    }
    EXPECT_EQ(slides[30], 1);
    EXPECT_EQ(slides[31], 32);
    EXPECT_EQ(slides[32], 31);
    for (int f = 0; f <= 50; ++f) ASSERT_EQ(greys[f], 10 + f);  // 10 ... 60
    for (int f = 51; f < 70; ++f) ASSERT_EQ(greys[f], 60 - (f - 50));  // 59 ... back down
    // and up again after 10, each value shown for one frame
    for (int f = 70; f < 101; ++f) NextGrey();
    EXPECT_EQ(NextGrey(), 11);
}

int V(int k, int x) { return FloorMap[k][x] >> 8; }
int U(int k, int x) { return FloorMap[k][x] & 255; }

TEST(FloorMapForm, StoredTableIsAPerspectiveView) {
    auto fresh = parttables::FloorMap();
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), &FloorMap[0][0]));
    for (int x = 0; x < 256; ++x) {
        ASSERT_GE(V(0, x), 124);
        ASSERT_LE(V(0, x), 126);
        ASSERT_EQ(V(44, x), 17);
    }
    EXPECT_EQ(U(0, 0), 253) << "the far row starts left of u 0, wrapped round";
    EXPECT_EQ(U(0, 255), 17);
    EXPECT_EQ(U(44, 0), 104);
    EXPECT_EQ(U(44, 255), 167);
    struct Row {
        int k, vLow, vHigh;
    } rows[] = {{1, 115, 116}, {2, 106, 108}, {10, 63, 65}, {20, 39, 41}, {30, 26, 28}};
    for (const auto& r : rows) {
        EXPECT_GE(V(r.k, 128), r.vLow) << "row " << r.k;
        EXPECT_LE(V(r.k, 128), r.vHigh) << "row " << r.k;
    }
    for (int k = 0; k < 45; ++k) {
        EXPECT_NEAR((U(k, 127) + U(k, 128)) / 2.0, 135, 1) << "row " << k << " centred";
        if (k) EXPECT_LE(V(k, 128), V(k - 1, 128)) << "v falls from row to row";
    }
}

TEST(FloorPaletteRamps, Landmarks) {
    const uint8_t* p = floorpal::FloorPalette.rgb;
    struct Entry {
        int i, r, g, b;
    } entries[] = {{0, 0, 0, 0}, {55, 63, 58, 0}, {64, 0, 0, 0}, {127, 35, 0, 35}, {128, 4, 0, 0},
                   {183, 63, 0, 0}, {192, 0, 0, 63}, {223, 63, 0, 63}, {254, 63, 0, 0}, {255, 63, 63, 63}};
    for (const auto& e : entries) {
        EXPECT_EQ(p[e.i * 3], e.r) << e.i;
        EXPECT_EQ(p[e.i * 3 + 1], e.g) << e.i;
        EXPECT_EQ(p[e.i * 3 + 2], e.b) << e.i;
    }
    for (int i = 0; i < 768; ++i) ASSERT_LE(p[i], 63);
}

class FloorRun : public quibtest::HostTest {};

// Its own tick counter between services 3 and 4, a frame per retrace until 1,500 ticks,
// the shell's INT 8 back and the timer left at 50 Hz; the texture's pixels (through the
// map, the slide and the row shade) on the back page.
TEST_F(FloorRun, RunsOnItsOwnTimerAndLeavesTheMusicRate) {
    std::vector<uint8_t> file(430778 + 70008);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) file[337778 + v * 256 + u] = uint8_t(u ^ v);
    WriteFile("quib2.exe", file);
    parttest::InstallServiceLog();
    const plat::FarPtr timer = plat::DosGetVector(0x08);
    // at the first frame the backdrop's 80 KB block is gone and the texture's 150 KB held
    int backdrops = -1, textures = -1;
    parttest::OnService = [&](uint16_t ax) {
        if (ax != 2 || backdrops >= 0) return;
        backdrops = textures = 0;
        for (const auto& b : M().dos.Chain()) {
            backdrops += b.owner != 0 && b.paragraphs == BackdropParagraphs;
            textures += b.owner != 0 && b.paragraphs == TextureParagraphs;
        }
    };
    try {
        FloorMain();
        FAIL() << "ends through DOS";
    } catch (const plat::host::ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    auto runs = parttest::Runs();
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(runs[0], (std::pair<uint16_t, int>{3, 1}));
    EXPECT_EQ(runs[1], (std::pair<uint16_t, int>{4, 1}));
    EXPECT_EQ(runs[2].first, 2);
    EXPECT_NEAR(runs[2].second, 1500, 10) << "a frame per retrace for 1,501 ticks of 70 Hz";
    EXPECT_EQ(runs[3], (std::pair<uint16_t, int>{3, 1}));
    EXPECT_EQ(runs[4], (std::pair<uint16_t, int>{4, 1}));
    EXPECT_TRUE(plat::DosGetVector(0x08) == timer);
    EXPECT_EQ(M().pit.Channel0Reload(), 23863u);
    EXPECT_EQ(backdrops, 0);
    EXPECT_EQ(textures, 1);

    // The last frame drawn went to the page shown before the last flip.
    int frames = runs[2].second;
    uint16_t back = frames % 2 ? 32000 : 0;
    int slide = 32 - frames % 32;
    for (int k : {0, 22, 44})
        for (int x : {0, 1, 130, 255}) {
            uint16_t t = uint16_t(FloorMap[k][x] + slide);
            uint8_t want = uint8_t(((t & 255) ^ (t >> 8)) + k);
            ASSERT_EQ(M().vga.Plane(x % 4, back + (155 + k) * 80 + (32 + x) / 4), want) << k << "," << x;
        }
}

}  // namespace
