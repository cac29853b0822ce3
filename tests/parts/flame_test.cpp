// The flame field: its random words, the sources' bounds, the heat triangle, the cooling,
// and a whole run on the host machine.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "parts/flame/flame.h"
#include "tests/parts/services_log.h"
#include "tests/support/host_fixture.h"

namespace {

using namespace flame;

TEST(FlameRandom, NextRandomFromKnownSeeds) {
    struct Case {
        uint16_t seedA, expected;
    } cases[] = {
        {0x0000, 0x6FD2},  // (1 * 7FCFh + 3) mod 7FEDh + F000h
        {0x6FD2, 0x5348},
        {0xFFFF, 0xF003},  // SeedA wraps to 0 first
        {35442, 0x33F0},   // the low word overflows on + 3: no carry into the high word
    };
    for (const auto& c : cases) {
        SeedA = c.seedA;
        EXPECT_EQ(NextRandom(), c.expected) << "from " << c.seedA;
        EXPECT_EQ(SeedA, c.expected);
    }
}

TEST(FlameSources, PositionAndSizeStayInTheirBounds) {
    for (uint16_t seed : {0, 1, 0x1234, 0xFFFF}) {
        FlameReset(seed);
        bool grown[SourceCount] = {};
        for (int frame = 0; frame < 3000; ++frame) {
            MoveSources();
            for (int i = 0; i < SourceCount; ++i) {
                const auto& s = FlameSource[i];
                ASSERT_GE(s.position, 11);
                ASSERT_LE(s.position, 70);
                if (grown[i]) {
                    ASSERT_GE(s.size, 2) << "seed " << seed << " source " << i;
                    ASSERT_LE(s.size, 5);
                } else {
                    ASSERT_TRUE(s.size == 1 || s.size == 3) << "a size of 1 only grows by 2";
                    grown[i] = s.size == 3;
                }
            }
        }
        for (bool g : grown) EXPECT_TRUE(g) << "every source grows at some point";
    }
}

TEST(FlameSources, FixedSeedGivesTheSameCourse) {
    auto course = [](uint16_t seed) {
        FlameReset(seed);
        for (int f = 0; f < 200; ++f) {
            RiseAndCool();
            FeedSources();
        }
        std::vector<uint8_t> v(&FlameField[0][0], &FlameField[0][0] + sizeof FlameField);
        return v;
    };
    EXPECT_EQ(course(0), course(0));
    EXPECT_NE(course(0), course(1));
}

TEST(FlameHeat, TriangleUnderOneSource) {
    FlameReset(0);
    for (auto& s : FlameSource) s = {11, 1};  // 21 small ones far to the left
    FlameSource[5] = {50, 4};
    HeatSources();
    // rows 37..40 of columns 46..55, from the 30 of the start and the 16 of the source row
    const uint8_t expected[4][10] = {
        {30, 30, 30, 30, 29, 29, 30, 30, 30, 30},  // row 37
        {30, 30, 30, 29, 28, 28, 29, 30, 30, 30},  // row 38
        {30, 30, 29, 28, 27, 27, 28, 29, 30, 30},  // row 39
        {30, 15, 14, 13, 12, 12, 13, 14, 15, 30},  // row 40: unheated cells back to 30
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(FlameField[37 + r][46 + c], expected[r][c]) << "row " << 37 + r << " column " << 46 + c;
    EXPECT_EQ(FlameField[40][11], 0) << "21 sources of size 1 on one cell: never below 0";
    EXPECT_EQ(FlameField[40][12], 0);
    EXPECT_EQ(FlameField[39][11], 30) << "a size-1 source heats only the source row";
}

TEST(FlameCooling, WhiteCellTurnsBlackAfter31Frames) {
    FlameReset(0);
    std::memset(FlameField, Cold, sizeof FlameField);
    FlameField[39][5] = 0;
    for (int m = 1; m <= 31; ++m) {
        RiseAndCool();
        ASSERT_EQ(FlameField[39 - m][5], m) << "after " << m << " frames";
    }
    RiseAndCool();
    EXPECT_EQ(FlameField[7][5], Cold) << "cold stays cold";
    EXPECT_EQ(FlameField[40][1], Cold) << "the source row is not cooled past its first byte";
}

class FlameRun : public quibtest::HostTest {};

// The program on the machine: services 3, then 2 once per frame for 901 frames, then 4;
// cells shown 4 pixels wide and 8 lines high from 0DBCh, plain mode 13h at the end.
TEST_F(FlameRun, ShowsTheFieldFor901FramesUnderTheServices) {
    parttest::InstallServiceLog();
    const uint8_t mask = M().pic.MasterMask();
    uint8_t seen[FieldRows][FieldColumns];
    int mixes = 0;
    parttest::OnService = [&](uint16_t ax) {
        if (ax != 2) return;
        ++mixes;
        if (mixes == 101) throw parttest::Stop{};  // frame 100's show is on the screen now
        if (mixes == 100) std::memcpy(seen, FlameField, sizeof seen);
    };
    EXPECT_THROW(FlameMain(), parttest::Stop);
    for (int k = 0; k < ShownRows; ++k)
        for (int c = 0; c < FieldColumns; ++c)
            for (int plane = 0; plane < 4; ++plane)
                ASSERT_EQ(M().vga.Plane(plane, FieldScreenStart + k * 320 + c * 4), seen[k][c])
                    << "row " << k << " column " << c << " plane " << plane;
    EXPECT_EQ(M().vga.Plane(0, FieldScreenStart + ShownRows * 320), Cold) << "the source row is not shown";
    // On the screen: field row k is cell row 11 + k (8 scan lines), field column c is cell
    // column c - 1 (4 pixels); the cells around the field are colour 31, black.
    pc::VgaFrame f = M().vga.RenderNow();
    ASSERT_EQ(f.width, 320);
    const int linesPerRow = f.height / 50;
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto colour = [](uint8_t entry) {
        return std::array<int, 3>{FlamePalette[entry * 3] * 255 / 63, FlamePalette[entry * 3 + 1] * 255 / 63,
                                  FlamePalette[entry * 3 + 2] * 255 / 63};
    };
    for (int k : {0, 20, 38})
        for (int c : {1, 40, 79})
            for (int dy : {0, linesPerRow - 1})
                EXPECT_EQ(pixel((c - 1) * 4 + 3, (11 + k) * linesPerRow + dy), colour(seen[k][c]))
                    << "field " << k << "," << c;
    EXPECT_EQ(pixel(316, (11 + 0) * linesPerRow), colour(seen[1][0])) << "column 0 ends the row above";
    EXPECT_EQ(pixel(100, 5 * linesPerRow), colour(Cold));
    EXPECT_EQ(M().vga.Crtc(0x09) & 0x1F, 7);
    EXPECT_EQ(M().vga.Seq(0x04), 0x06);

    FreshMachine();
    parttest::InstallServiceLog();
    const uint64_t retraces = M().vga.RetraceCount();
    try {
        FlameMain();
        FAIL() << "ends through DOS";
    } catch (const plat::host::ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    using Run = std::pair<uint16_t, int>;
    EXPECT_EQ(parttest::Runs(), (std::vector<Run>{{3, 1}, {2, 901}, {4, 1}}));
    EXPECT_GE(M().vga.RetraceCount() - retraces, 901u);
    EXPECT_EQ(M().vga.BiosMode(), 0x13);
    EXPECT_EQ(M().vga.Seq(0x04) & 0x08, 0x08) << "chain-4 again";
    EXPECT_EQ(M().pic.MasterMask(), mask);
}

}  // namespace
