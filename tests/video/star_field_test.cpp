// The star field: the seeded placement and the depth sort, the move and projection of
// single stars, the two pages with their erases, the fades, and the effect's brackets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "core/dos_blocks.h"
#include "core/fatal_end.h"
#include "shell/keyboard.h"
#include "shell/shell.h"
#include "tests/support/host_fixture.h"
#include "tests/video/service_log.h"
#include "video/palette.h"
#include "video/stages.h"
#include "video/star_field.h"
#include "video/vga_regs.h"

namespace {

class StarFieldTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        KeyboardInit();
        videotest::InstallServiceLog();
    }
    void UseBlock() {
        ASSERT_EQ(DosAlloc(StarBlock, 64), 0);
        FillRowTable({StarRowTableOffset, StarBlock.seg}, PlanarRowWords, 200);
    }
    void PutStar(uint16_t i, Star s) {
        plat::CopyToFar(StarBlock.seg, uint16_t(StarRecordsOffset + i * sizeof(Star)), &s, sizeof s);
    }
    // Every star out of sight but those a test places.
    void ParkAllStars() {
        for (uint16_t i = 0; i < StarCount; ++i) PutStar(i, {799, -800, 110, 0, 0});
    }
    uint8_t PlaneByte(int x, int y, uint16_t page) { return M().vga.Plane(x & 3, page + y * 80 + x / 4); }
    int16_t Projected(int32_t v, int16_t z, int centre) { return int16_t(v * 256 / z + centre); }
};

TEST_F(StarFieldTest, SeededPlacementAndDepthSort) {
    RandomSeed = StarSeed;
    EXPECT_EQ(int32_t(Random(1600)) - 800, -342);
    EXPECT_EQ(int32_t(Random(1600)) - 800, -724);
    EXPECT_EQ(Random(3890) + 110, 3470u);

    UseBlock();
    InitStars();
    std::vector<int16_t> z;
    for (uint16_t i = 0; i < StarCount; ++i) {
        const Star s = ReadStar(i);
        EXPECT_TRUE(s.x >= -800 && s.x <= 799 && s.y >= -800 && s.y <= 799) << i;
        EXPECT_TRUE(s.z >= 110 && s.z <= 3999) << i;
        EXPECT_EQ(s.shownAt, 0);
        EXPECT_EQ(s.shownBefore, 0);
        z.push_back(s.z);
    }
    EXPECT_EQ(z.front(), 3979);
    EXPECT_EQ(z.back(), 111);
    EXPECT_TRUE(std::is_sorted(z.rbegin(), z.rend())) << "farthest first";
    // The sort exchanges whole records: the star placed first is still one star.
    bool found = false;
    for (uint16_t i = 0; i < StarCount; ++i) {
        const Star s = ReadStar(i);
        found |= s.x == -342 && s.y == -724 && s.z == 3470;
    }
    EXPECT_TRUE(found);
}

TEST_F(StarFieldTest, SingleStarsMoveProjectAndErase) {
    UseBlock();
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);
    ParkAllStars();
    PutStar(0, {10, -30, 256, 0, 0});    // after the fall: y 0, on screen at (170, 100)
    PutStar(1, {0, 790, 3000, 0, 0});    // falls out of the box and re-enters at -780
    PutStar(2, {-160, 0, 256, 0, 0});    // sx = 0: not drawn
    PutStar(3, {0, -130, 256, 0, 0});    // sy = 0: not drawn
    PutStar(4, {100, 70, 2000, 0, 0});   // far, then a near star on the same pixel
    PutStar(5, {20, -10, 400, 0, 0});    // 100 * 256 / 2000 and 20 * 256 / 400 are both 12
    DrawStars(PlanarPage1);

    Star s = ReadStar(0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.shownAt, PlanarPage1 + 100 * 80 + 170 / 4);
    EXPECT_EQ(PlaneByte(170, 100, PlanarPage1), 16 + (256 >> 6));
    EXPECT_EQ(PlaneByte(171, 100, PlanarPage1), 0) << "one pixel, one plane";
    EXPECT_EQ(ReadStar(1).y, -780);
    EXPECT_EQ(ReadStar(2).shownAt, 0);
    EXPECT_EQ(ReadStar(3).shownAt, 0);
    const Star far = ReadStar(4), near = ReadStar(5);
    ASSERT_EQ(far.shownAt, near.shownAt);
    const int sx = Projected(near.x, near.z, 160), sy = Projected(near.y, near.z, 100);
    EXPECT_EQ(PlaneByte(sx, sy, PlanarPage1), 16 + (400 >> 6)) << "the nearer star is drawn last";

    // The next frame draws the other page and erases nothing of this one; the frame after
    // erases this page's pixels (the group of four) before drawing the moved stars.
    DrawStars(PlanarPage0);
    EXPECT_EQ(ReadStar(0).shownBefore, PlanarPage1 + 100 * 80 + 170 / 4);
    EXPECT_EQ(PlaneByte(170, 100, PlanarPage1), 20);
    plat::FarWrite8(VideoSegment, PlanarPage1 + 100 * 80 + 170 / 4, 0x33);  // all four planes
    DrawStars(PlanarPage1);
    for (int x = 168; x < 172; ++x) EXPECT_EQ(PlaneByte(x, 100, PlanarPage1), 0) << x;
    EXPECT_EQ(PlaneByte(170, 160, PlanarPage1), 20) << "fallen 30 px in each of two frames";
}

TEST_F(StarFieldTest, FramesFadeDrawAndEndAfter751) {
    StarFieldBegin();
    EXPECT_EQ(videotest::Services, (std::vector<uint16_t>{3}));
    EXPECT_EQ(M().vga.Seq(SeqMemoryMode), SeqMemoryUnchained);
    for (int f = 1; f <= 99; ++f) StarFieldFrame();
    EXPECT_EQ(M().vga.Dac(16), (std::array<uint8_t, 3>{63, 63, 63})) << "faded in";
    EXPECT_EQ(M().vga.Dac(22), (std::array<uint8_t, 3>{57, 57, 57}));
    EXPECT_EQ(M().vga.Dac(23), (std::array<uint8_t, 3>{57, 57, 57}));
    EXPECT_EQ(M().vga.Dac(79), (std::array<uint8_t, 3>{8, 8, 8}));
    // What frame 100 drew matches the stars' records and projections.
    StarFieldFrame();
    const uint16_t shown = uint16_t(M().vga.Crtc(CrtcStartHigh) << 8 | M().vga.Crtc(CrtcStartLow));
    const uint16_t drawn = shown == PlanarPage0 ? PlanarPage1 : PlanarPage0;
    std::map<uint32_t, uint8_t> want;  // (plane, offset) -> colour of the last star there
    int visible = 0;
    for (uint16_t i = 0; i < StarCount; ++i) {
        const Star s = ReadStar(i);
        const int sx = Projected(s.x, s.z, 160), sy = Projected(s.y, s.z, 100);
        if (sx <= 0 || sx > 319 || sy <= 0 || sy > 199) {
            EXPECT_EQ(s.shownAt, 0);
            continue;
        }
        ++visible;
        EXPECT_EQ(s.shownAt, drawn + sy * 80 + sx / 4);
        want[uint32_t(sx & 3) << 16 | s.shownAt] = uint8_t(16 + (s.z >> 6));
    }
    EXPECT_GT(visible, 20);
    for (const auto& [key, colour] : want) EXPECT_EQ(M().vga.Plane(int(key >> 16), key & 0xFFFF), colour);

    for (int f = 101; f <= 750; ++f) {
        StarFieldFrame();
        for (int e : {128, 200, 255}) EXPECT_EQ(M().vga.Dac(uint8_t(e)), (std::array<uint8_t, 3>{0, 0, 0}));
        ASSERT_EQ(KeyState.quit, 0) << f;
    }
    EXPECT_EQ(M().vga.Dac(16), (std::array<uint8_t, 3>{0, 0, 0})) << "faded out by frame 750";
    StarFieldFrame();
    EXPECT_EQ(KeyState.quit, 1) << "frame 751 ends the effect";
    EXPECT_EQ(M().vga.Plane(0, 0x4000 + 8000), 0);
    EXPECT_EQ(std::count(videotest::Services.begin(), videotest::Services.end(), 2), 751);
    StarFieldEnd();
    EXPECT_EQ(videotest::Services.back(), 4);
    EXPECT_EQ(KeyState.quit, 0);
}

TEST_F(StarFieldTest, WholeEffectLeavesMemoryAndVideoClean) {
    const uint16_t freeBefore = LargestFreeBlock();
    const struct {
        const char* name;
        bool quitFirst;
        long frames;  // one mix call each
    } cases[] = {{"runs to its own end", false, 751}, {"a quit already set: one frame", true, 1}};
    for (const auto& c : cases) {
        KeyState.quit = c.quitFirst;
        videotest::Services.clear();
        StarFieldEffect();
        EXPECT_EQ(std::count(videotest::Services.begin(), videotest::Services.end(), 2), c.frames) << c.name;
        EXPECT_EQ(videotest::Services.front(), 3) << c.name;
        EXPECT_EQ(videotest::Services.back(), 4) << c.name;
        EXPECT_EQ(KeyState.quit, 0) << c.name;
        EXPECT_EQ(LargestFreeBlock(), freeBefore) << c.name << ": the block is given back";
        for (int p = 0; p < 4; ++p)
            for (uint32_t o = 0; o < 0xFFFF; o += 61) ASSERT_EQ(M().vga.Plane(p, o), 0) << c.name;
    }
}

TEST_F(StarFieldTest, NoMemoryEndsTheProgramThroughShellExit) {
    uint16_t seg = 0, largest = 0;
    plat::DosAllocate(0xFFFF, seg, largest);
    ASSERT_TRUE(plat::DosAllocate(largest, seg, largest));
    RegisterFatalEnd(ShellExit);  // as the demo's start does: the shell writes the line
    try {
        StarFieldEffect();
        FAIL() << "returned";
    } catch (const plat::host::ProgramExit& e) {
        EXPECT_EQ(e.code, ExitNoBlock);
    }
    EXPECT_EQ(Console(), "Not enough memory for the star field\r\n");
}

}  // namespace
