// The point scenes: fixed-point trigonometry, the transformation, the points of each scene
// type, the palette rotation, the frame wait, and the missing-Container end.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "parts/points/demo3d.h"
#include "parts/points/graph256.h"
#include "parts/tools/part_tables.h"
#include "tests/parts/services_log.h"
#include "tests/support/host_fixture.h"

namespace {

using namespace points;

TEST(PointsTrig, StoredTableIsTheCosine) {
    auto fresh = parttables::Cos32768Table();
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(uint16_t(cos32768_table[i]), fresh[i]) << i;
    EXPECT_EQ(cos32768_table[0], 32767);
    EXPECT_EQ(cos32768_table[100], 0);
}

TEST(PointsTrig, QuadrantEdgesAndNegativeAngles) {
    struct Case {
        int16_t angle, cos, sin;
    } cases[] = {
        {0, 32767, 0},       {50, 23170, 23170},   {100, 0, 32767},      {150, -23170, 23170},
        {200, -32767, 0},    {250, -23170, -23170}, {300, 0, -32767},    {350, 23170, -23170},
        {400, 32767, 0},     {799, 32764, -515},    {-50, 23170, -23170}, {-100, 0, -32767},
        {-200, -32767, 0},   {-399, 32764, 515},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cos32768(c.angle), c.cos) << "cos " << c.angle;
        EXPECT_EQ(sin32768(c.angle), c.sin) << "sin " << c.angle;
    }
    int32_t co, si;
    rotation(100, co, si);
    EXPECT_EQ(co, 0);
    EXPECT_EQ(si, 8191) << "scale 8,192: 32,767 shifted right by 2";
}

TEST(PointsGeometry, Calc3dOnKnownPoints) {
    struct Case {
        const char* name;
        int16_t r1, r2, r3;
        int32_t x, y, z;
        Rotated want;
        int16_t sx, sy;
    } cases[] = {
        // each shift floors: 8191 * -100 >> 13 = -100, 8191 * 50 >> 13 = 49, 8191 * 49 >> 13 = 48
        {"no turn", 0, 0, 0, 100, 50, 0, {-100, 48, -600}, 240, 70},
        // a quarter turn about the first axis takes x into depth: rz = -600 - 100
        {"quarter turn of r1", 100, 0, 0, 100, 0, 0, {0, 0, -700}, 160, 100},
        // a quarter turn of r2 swaps x and y
        {"quarter turn of r2", 0, 100, 0, 0, 64, 0, {63, 0, -600}, 110, 100},
    };
    for (const auto& c : cases) {
        mx = my = 0;
        mz = -600;
        rotation(c.r1, cr1, sr1);
        rotation(c.r2, cr2, sr2);
        rotation(c.r3, cr3, sr3);
        Rotated r = calc3d(c.x, c.y, c.z);
        EXPECT_EQ(r.x, c.want.x) << c.name;
        EXPECT_EQ(r.y, c.want.y) << c.name;
        EXPECT_EQ(r.z, c.want.z) << c.name;
        Projected p = calc_3d(c.x, c.y, c.z);
        EXPECT_EQ(p.x, c.sx) << c.name << ": x * 480 / z + 160, truncated";
        EXPECT_EQ(p.y, c.sy) << c.name << ": y * 384 / z + 100, truncated";
    }
}

class PointsScene : public ::testing::Test {
protected:
    void SetUp() override {
        PointsReset();
        tintas = pal_.data();
        tintas2 = full_.data();
        newp = pn_.data();
        oldp = po_.data();
        newsize = sn_.data();
        oldsize = so_.data();
        color = col_.data();
        mask = mask_.data();
        rotacion();
    }
    std::vector<uint8_t> pal_ = std::vector<uint8_t>(768), full_ = std::vector<uint8_t>(768);
    std::vector<ScreenPoint> pn_ = std::vector<ScreenPoint>(MaxPoints), po_ = std::vector<ScreenPoint>(MaxPoints);
    std::vector<uint8_t> sn_ = std::vector<uint8_t>(MaxPoints), so_ = std::vector<uint8_t>(MaxPoints),
                         col_ = std::vector<uint8_t>(MaxPoints), mask_ = std::vector<uint8_t>(MaskBytes, 1);
};

TEST_F(PointsScene, PointCountsFollowTheMask) {
    for (uint8_t type : {0, 1, 2}) EXPECT_EQ(calculate(type), 169) << "type " << int(type);
    int ones = 0;
    for (int i = 0; i < SpiralRows * SpiralColumns; ++i) ones += spiral.bytes[i];
    for (int i = 0; i < SpiralRows * SpiralColumns; ++i) mask[i] = spiral.bytes[i];
    EXPECT_EQ(calculate(3), ones);
    EXPECT_EQ(ones, 134);
}

TEST_F(PointsScene, GridColoursAndSizeClassesAndTheOldPositions) {
    r1 = 0, r2 = 0, r3 = 100;  // the grid face on: every point at the depth of mz
    rotacion();
    mz = -600;
    calculate(0);
    for (int n = 0; n < 169; ++n) ASSERT_EQ(color[n], n / 2 + 1 > 64 ? 64 : n / 2 + 1);
    std::vector<ScreenPoint> first(newp, newp + 169);
    mz = -500;
    calculate(0);
    for (int n = 0; n < 169; ++n) {
        ASSERT_EQ(oldp[n].x, first[n].x);
        ASSERT_EQ(newsize[n], 2) << "near points are crosses";
        ASSERT_EQ(oldsize[n], 1) << "at -600 (under -530) a point is a square";
    }
    mz = -20000;
    calculate(2);
    for (int n = 0; n < 169; ++n) ASSERT_EQ(newsize[n], 0) << "far points are single pixels";
}

// Scene type 1's colour is |s| >> 9 + 1 for the wrapped 16-bit sum s of two cosines: 65 when
// the sum wraps to -32,768. Entry 65 is the first of the rotating swirl, so the colour stays
// at 64, the last of the points' own, as the other types' do.
TEST_F(PointsScene, SurfaceColourStopsAt64WhereTheSumWrapsToMinus32768) {
    int found = 0;
    for (int16_t t1After = 0; t1After <= 800 && !found; ++t1After)
        for (int16_t t2After = 0; t2After <= 800 && !found; ++t2After)
            for (int i = 0; i < 13 && !found; ++i)
                for (int j = 0; j < 13 && !found; ++j) {
                    const int16_t a = int16_t(-100 + 16 * i), b = int16_t(-100 + 16 * j);
                    const int16_t sum = int16_t(cos32768(int16_t((a + t1After) >> 1)) +
                                                cos32768(int16_t((b + t2After) >> 1)));
                    if (sum != -32768) continue;
                    found = 1;
                    t1 = int16_t(t1After - 2);  // calculate advances the phases first
                    t2 = int16_t(t2After - 3);
                    ASSERT_EQ(calculate(1), 169);
                    EXPECT_EQ(color[i * 13 + j], 64) << "a " << a << ", b " << b;
                    for (int n = 0; n < 169; ++n) ASSERT_LE(color[n], 64) << n;
                }
    ASSERT_TRUE(found) << "no phase gives the sum -32,768";
}

TEST_F(PointsScene, SceneTwoTurnsOnlyR1) {
    plat::host::Reset();  // show() pumps the services and waits for retraces
    r1 = 0, r2 = 0, r2_twice = 0, r3 = 100;
    seg_screen = 0x9000;
    show(2);
    EXPECT_EQ(r1, 720 % 400);
    EXPECT_EQ(r2, 0);
    EXPECT_EQ(r3, 100);
    show(3);
    EXPECT_EQ(r2, (720 * 3 / 2) % 400);
    EXPECT_EQ(r3, (100 + 2 * 720) % 400);
    EXPECT_EQ(mz, -20048) << "flown in to -588 and off again";
}

TEST(PointsPalette, PlasmaCycleTurnsOnceIn191Frames) {
    plat::host::Reset();
    PointsReset();
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; ++i) pal[i * 3] = uint8_t(i % 64), pal[i * 3 + 1] = uint8_t(i / 4), pal[i * 3 + 2] = 7;
    tintas = pal.data();
    auto dac = [] {
        std::vector<std::array<uint8_t, 3>> d;
        for (int i = 0; i < 256; ++i) d.push_back(plat::host::Machine().vga.Dac(uint8_t(i)));
        return d;
    };
    plasma_cycle();
    auto first = dac();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(first[i][1], i / 4) << "position 65: no turn yet";
    plasma_cycle();
    auto second = dac();
    EXPECT_EQ(second[65][1], 66 / 4) << "entry 65 shows entry 66";
    EXPECT_EQ(second[255][1], 65 / 4) << "entry 255 shows entry 65";
    EXPECT_EQ(second[64][1], 64 / 4) << "entries 0 to 64 stay";
    for (int f = 2; f <= 191; ++f) plasma_cycle();
    EXPECT_EQ(dac(), first) << "after 191 frames the 192nd shows the first again";
}

TEST(PointsPalette, FadeInReaches63Of64AndClearsTheFlag) {
    PointsReset();
    std::vector<uint8_t> full(768, 63), shown(768);
    tintas2 = full.data();
    tintas = shown.data();
    flag = 2;
    for (int f = 0; f < 63; ++f) {
        black2color();
        ASSERT_EQ(shown[0], 63 * (f + 1) >> 6);
    }
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(shown[0], 62) << "63 * 63 / 64";
    for (int f = 0; f < 63; ++f) color2black();
    EXPECT_EQ(shown[0], 0) << "63 * 1 / 64";
    EXPECT_EQ(flag, 1);
}

// The frame wait starts a frame at the start of a retrace, wherever the previous frame's work
// ended: inside a retrace (a fast PC) it waits for the next one.
TEST(PointsFrame, WaitsForTheStartOfTheNextRetrace) {
    struct Case {
        const char* name;
        pc::Nanos after;  // past the start of a retrace, when the wait begins
    };
    for (Case c : {Case{"inside the retrace", 10'000}, Case{"in the display", 5'000'000}}) {
        plat::host::Reset();
        pc::Machine& m = plat::host::Machine();
        plat::host::Idle(m.vga.NextEventAt() - m.Now() + c.after);
        const uint64_t begun = m.vga.RetraceCount();
        const pc::Nanos next = m.vga.NextEventAt();
        points::frame();
        EXPECT_EQ(m.vga.RetraceCount(), begun + 1) << c.name;
        EXPECT_GE(m.Now(), next) << c.name;
        EXPECT_LT(m.Now() - next, 5'000) << c.name << ": returns as the retrace begins";
    }
}

// A status port that never changes ends each half of the wait after 65,534 reads.
TEST(PointsFrame, StatusThatNeverChangesEndsTheWait) {
    struct Case {
        const char* name;
        uint16_t crtcBase;  // the BIOS's CRTC port; the status port is 6 above it
    };
    for (Case c : {Case{"bit 3 always 1 (nothing at 3BAh)", 0x3B4}, Case{"bit 3 always 0 (the PIC mask F7h)", 0x1B}}) {
        plat::host::Reset();
        plat::Out8(0x21, 0xF7);
        plat::FarWrite16(0x40, 0x63, c.crtcBase);
        std::vector<plat::host::PortAccess> log;
        plat::host::SetPortLog(&log);
        points::frame();
        plat::host::SetPortLog(nullptr);
        EXPECT_EQ(log.size(), 65'535u) << c.name << ": 65,534 reads of one half, one of the other";
    }
}

class PointsRun : public quibtest::HostTest {};

// From the Container to the screen: the picture fills it where no point is, the palette is
// faded in to 63/64 by frame 100, and the grid's points are drawn in colours 1 to 64.
TEST_F(PointsRun, PictureAndPaletteFromTheContainer) {
    std::vector<uint8_t> file(PaletteOffset + 768);
    for (uint32_t i = 0; i < PictureBytes; ++i) file[PictureOffset + i] = uint8_t(65 + i % 191);
    for (int i = 0; i < 768; ++i) file[PaletteOffset + i] = uint8_t(i % 64);
    WriteFile("QUIB2.EXE", file);
    parttest::InstallServiceLog();
    int mixes = 0;
    parttest::OnService = [&](uint16_t ax) {
        if (ax == 2 && ++mixes == 100) throw parttest::Stop{};
    };
    EXPECT_THROW(PointsMain(), parttest::Stop);
    int picture = 0, points = 0;
    for (uint32_t i = 0; i < PictureBytes; ++i) {
        uint8_t v = M().vga.Plane(i & 3, i & ~3u);
        if (v == file[PictureOffset + i]) ++picture;
        else if (v >= 1 && v <= 64) ++points;
    }
    EXPECT_EQ(picture + points, int(PictureBytes)) << "nothing but the picture and points";
    EXPECT_GT(points, 100) << "the grid's points (still far off: single pixels, a few on the same one)";
    for (int e : {1, 30, 64}) {
        auto dac = M().vga.Dac(uint8_t(e));
        EXPECT_EQ(dac[1], (file[PaletteOffset + e * 3 + 1] * 63) >> 6) << "entry " << e;
    }
}

TEST_F(PointsRun, MissingContainerEndsWith112AfterItsMessage) {
    try {
        PointsMain();
        FAIL() << "ends through DOS";
    } catch (const plat::host::ProgramExit& e) {
        EXPECT_EQ(e.code, ExitNoPicture);
    }
    EXPECT_NE(Console().find("ERROR while reading QUIB2.EXE...bad luck!!!"), std::string::npos) << Console();
}

}  // namespace
