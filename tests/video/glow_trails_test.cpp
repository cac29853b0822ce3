// The glow trails: the curve against the host's double arithmetic over every frame of the
// three phases, the disc added and taken away modulo 256, the trail ring on the screen, and
// the phases' brackets, key clears and removal.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "shell/keyboard.h"
#include "tests/support/host_fixture.h"
#include "tests/video/service_log.h"
#include "video/glow_trails.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {

// Where the top left of the disc's box lies on the screen, in pixels. y may be negative, since the
// curve lets the box rise past the top edge.
struct Position {
    int x, y;
    bool operator==(const Position&) const = default;
};

// The curve as the host computes it in double with the C library's sin and cos.
std::vector<Position> HostCurve(int phase, int frames) {
    // One row per phase: the starting angles a, b and c, the amount each grows per frame, and the
    // factors on a inside the sine and the cosine.
    const struct {
        double a, b, c, sa, sb, sc, xf, yf;
    } p[3] = {{0, 2, 2, 0.02123, 0.01342, 0.02056, 2, 2},
              {0, 3, 2, 0.03123, 0.03342, 0.02056, 3, 1},
              {0, 1, 2, 0.03123, 0.03342, 0.02056, 2, 3}};
    double a = p[phase].a, b = p[phase].b, c = p[phase].c;
    std::vector<Position> out;
    for (int f = 0; f < frames; ++f) {
        // The angles move before the position is taken, so frame 1 already lies one step past the
        // start. In the first phase it uses a = 0.02123, b = 2.01342 and c = 2.02056.
        a += p[phase].sa;
        b += p[phase].sb;
        c += p[phase].sc;
        // One subtraction is enough, as a step is far smaller than a turn. The constant is
        // slightly short of two pi, so each wrap shifts the curve a little; a more exact value
        // here could move a truncated position by a pixel.
        if (a > 6.28318) a -= 6.28318;
        if (b > 6.28318) b -= 6.28318;
        if (c > 6.28318) c -= 6.28318;
        // Truncation goes toward zero and comes before the centre is added. In the first phase's
        // first frame 80 * cos(2.06302) is about -37.8, which becomes -37 and gives y = -37 + 100
        // - 25 = 38; rounding down would give 37.
        out.push_back({int(std::trunc(120.0 * std::sin(p[phase].xf * a + b))) + 160 - 25,
                       int(std::trunc(80.0 * std::cos(p[phase].yf * a + c))) + 100 - 25});
    }
    return out;
}

// GlowNextPosition advances the angles in place, so the curve has to be walked from its start: the
// last entry for n frames is the position in frame n.
std::vector<Position> DemoCurve(int phase, int frames) {
    GlowAngles angles;
    GlowStartAngles(uint8_t(phase), angles);
    std::vector<Position> out;
    for (int f = 0; f < frames; ++f) {
        int16_t x, y;
        GlowNextPosition(uint8_t(phase), angles, x, y);
        out.push_back({x, y});
    }
    return out;
}

// A negative y wraps modulo 65,536, as a 16-bit video offset does: x = 15, y = -5 gives -1,585,
// which becomes 63,951.
uint16_t Offset(Position p) { return uint16_t(p.y * 320 + p.x); }

TEST(GlowCurve, EveryFrameOfEveryPhaseMatchesTheHostDouble) {
    for (int phase = 0; phase < 3; ++phase) {
        const auto host = HostCurve(phase, GlowPhaseFrames), demo = DemoCurve(phase, GlowPhaseFrames);
        for (int f = 0; f < GlowPhaseFrames; ++f)
            ASSERT_EQ(demo[f], host[f]) << "phase " << phase + 1 << " frame " << f + 1;
        for (const Position& p : demo) {
            // The limits follow from the amplitudes: x is 135 plus or minus 120 and y is 75 plus
            // or minus 80.
            EXPECT_TRUE(p.x >= 15 && p.x <= 255) << p.x;
            EXPECT_TRUE(p.y >= -5 && p.y <= 155) << p.y;
        }
    }
    const struct {
        int phase, frame;
        Position at;
    } worked[] = {{0, 1, {241, 38}}, {0, 2, {237, 33}}, {1, 1, {136, 38}}, {2, 1, {241, 34}}};
    for (const auto& w : worked) EXPECT_EQ(DemoCurve(w.phase, w.frame).back(), w.at) << w.phase << "/" << w.frame;
    EXPECT_EQ(Offset(DemoCurve(0, 1)[0]), 12401);

    GlowAngles angles;
    GlowStartAngles(0, angles);
    int16_t x, y;
    GlowNextPosition(0, angles, x, y);
    // Comparing the bits catches an error in the last place of the sums, which the truncated
    // positions could hide for many frames.
    EXPECT_EQ(angles.a.bits, std::bit_cast<uint64_t>(0.02123));
    EXPECT_EQ(angles.b.bits, std::bit_cast<uint64_t>(2.0 + 0.01342));
    EXPECT_EQ(angles.c.bits, std::bit_cast<uint64_t>(2.0 + 0.02056));
}

TEST(GlowCurve, DiscListsEveryPixelOfThePictureColumnByColumn) {
    const char* picture[27] = {  // rows 3 to 29 of the 33-column box
        "................0................",
        ".........111222222222111.........",
        ".......1122223333333222211.......",
        "......112233333444333332211......",
        ".....11223344444444444332211.....",
        "...112334445555555555544433211...",
        "...122344455566666665554443221...",
        "..12233445556666666665554433221..",
        "..12334455666666766666655443321..",
        ".1223445566677777777766655443221.",
        ".1233455666777777777776665543321.",
        ".1233455666777777777776665543321.",
        ".1234455666777777777776665544321.",
        "012344556677777777777776655443210",
        ".1234455666777777777776665544321.",
        ".1233455666777777777776665543321.",
        ".1233455666777777777776665543321.",
        ".1223445566677777777766655443221.",
        "..12334455666666766666655443321..",
        "..12233445556666666665554433221..",
        "...122344455566666665554443221...",
        "...112334445555555555544433211...",
        ".....11223344444444444332211.....",
        "......112233333444333332211......",
        ".......1122223333333222211.......",
        ".........111222222222111.........",
        "................0................",
    };
    BuildGlowDisc();
    std::vector<std::pair<uint16_t, uint8_t>> want;
    // The columns are the outer loop because the order of the list is checked too. A dot is no
    // entry at all, while a 0 is an entry with level 0: the first one is column 0, row 16, offset
    // 5,120.
    for (int c = 0; c < 33; ++c)
        for (int r = 0; r < 27; ++r)
            if (picture[r][c] != '.') want.push_back({uint16_t((r + 3) * 320 + c), uint8_t(picture[r][c] - '0')});
    // This has to stop the test on a mismatch, since the loop below indexes want up to
    // GlowDiscPixels.
    ASSERT_EQ(want.size(), size_t(GlowDiscPixels));
    for (int i = 0; i < GlowDiscPixels; ++i) {
        EXPECT_EQ(GlowDisc.offset[i], want[i].first) << i;
        EXPECT_EQ(GlowDisc.level[i], want[i].second) << i;
    }
}

class GlowTrailsTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        KeyboardInit();
        BuildGlowDisc();
        SetBiosMode(BiosMode320x200x256);
        videotest::InstallServiceLog();
    }
    uint8_t Video(uint32_t offset) { return M().Read8(0xA0000 + offset); }
    // Takes the whole 64 KB and not just the 64,000 visible bytes, because a disc with negative y
    // also writes the bytes past the screen.
    std::vector<uint8_t> Window() {
        std::vector<uint8_t> w(0x10000);
        for (uint32_t a = 0; a < 0x10000; ++a) w[a] = Video(a);
        return w;
    }
};

TEST_F(GlowTrailsTest, DiscAddsModulo256AndSubtractingRestoresEveryByte) {
    // The count has 16 bits and reaches only 65,535 bytes, so the last byte of the window gets a
    // write of its own.
    plat::FarFill(VideoSegment, 0, 250, 0xFFFF);
    plat::FarWrite8(VideoSegment, 0xFFFF, 250);
    // y = -5: the disc's top rows lie in the window past the screen, its middle on row 11.
    const uint16_t at = uint16_t(-5 * 320 + 15);
    AddDisc(at);
    // The disc's middle is row 16, column 16 of its box: 63,951 + 5,136 wraps to 3,551, which is
    // row 11, column 31. There 250 + 7 = 257 is stored as 1.
    EXPECT_EQ(Video(11 * 320 + 15 + 16), uint8_t(250 + 7)) << "the sum wraps to a dark colour";
    EXPECT_EQ(Video(uint16_t(at + 3 * 320 + 16)), 250) << "level 0 at the top";
    EXPECT_EQ(Video(uint16_t(at + 4 * 320 + 9)), 251) << "the rim, in the bytes past 64,000";
    AddDisc(at);
    EXPECT_EQ(Video(11 * 320 + 31), uint8_t(250 + 14));
    SubtractDisc(at);
    SubtractDisc(at);
    EXPECT_EQ(Window(), std::vector<uint8_t>(0x10000, 250));
}

TEST_F(GlowTrailsTest, TrailKeepsTheLast300DiscsAndIsTakenAwayOldestFirst) {
    const uint64_t start = M().vga.RetraceCount();
    GlowPhaseBegin(0);
    EXPECT_EQ(M().vga.Dac(40), (std::array<uint8_t, 3>{0, 0, 40})) << "blue ramp";
    EXPECT_EQ(videotest::Services, (std::vector<uint16_t>{3}));
    // More frames than the trail holds, so the first 50 discs must have been taken away again by
    // the time the screen is compared.
    const int frames = 350;
    for (int f = 0; f < frames; ++f) GlowFrame();
    EXPECT_EQ(M().vga.RetraceCount() - start, uint64_t(frames));
    EXPECT_EQ(KeyState.quit, 0);

    // The screen holds the sum of the discs at the latest 300 positions.
    const auto curve = HostCurve(0, frames);
    std::vector<uint8_t> want(0x10000, 0);
    for (int f = frames - TrailLength; f < frames; ++f)
        for (int i = 0; i < GlowDiscPixels; ++i) {
            // Both the address and the sum wrap, as on the screen. The positions come from the
            // host's curve, so a wrong position in the demo cannot cancel itself out here.
            uint8_t& b = want[uint16_t(Offset(curve[f]) + GlowDisc.offset[i])];
            b = uint8_t(b + GlowDisc.level[i]);
        }
    EXPECT_EQ(Window(), want);
    EXPECT_EQ(TrailCount, TrailLength);

    KeyState.quit = 1;
    const uint64_t before = M().vga.RetraceCount();
    GlowPhaseEnd();
    // Four discs go per retrace, so the full trail of 300 takes 75.
    EXPECT_EQ(M().vga.RetraceCount() - before, uint64_t(TrailLength / 4));
    EXPECT_EQ(Window(), std::vector<uint8_t>(0x10000, 0));
    EXPECT_EQ(videotest::Services, (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ(KeyState.quit, 0) << "cleared after the first phase";
}

TEST_F(GlowTrailsTest, OnlyTheFirstTwoPhasesClearTheKeys) {
    const struct {
        uint8_t phase;
        uint8_t quitAfter;
        std::array<uint8_t, 3> rampAt40;
    } cases[] = {{0, 0, {0, 0, 40}}, {1, 0, {0, 40, 0}}, {2, 1, {40, 0, 0}}};
    for (const auto& c : cases) {
        // The flag is set again for each case because the first two phases clear it at their end.
        KeyState.quit = 1;  // pressed before the phase: one frame, a trail of one disc
        GlowPhaseBegin(c.phase);
        EXPECT_EQ(M().vga.Dac(40), c.rampAt40);
        GlowFrame();
        EXPECT_EQ(TrailCount, 1);
        GlowPhaseEnd();
        EXPECT_EQ(KeyState.quit, c.quitAfter) << "phase " << int(c.phase) + 1;
        EXPECT_EQ(Window(), std::vector<uint8_t>(0x10000, 0));
    }
}

TEST_F(GlowTrailsTest, QuitBeforeTheEffectShortensOnlyThePhaseThatRuns) {
    KeyState.quit = 1;
    const uint64_t start = M().vga.RetraceCount();
    GlowTrailsEffect();
    // Phase 1: one frame, one disc removed without a wait; phases 2 and 3: 1,000 frames each
    // and 75 retraces of removal.
    EXPECT_EQ(M().vga.RetraceCount() - start, uint64_t(1 + 2 * (GlowPhaseFrames + TrailLength / 4)));
    EXPECT_EQ(videotest::Services, (std::vector<uint16_t>{3, 4, 3, 4, 3, 4}));
    EXPECT_EQ(M().vga.BiosMode(), BiosMode320x200x256);
    EXPECT_EQ(Window(), std::vector<uint8_t>(0x10000, 0));
    // The ramp equals its index at entry 40 but is held at 63 here, the highest value a 6-bit DAC
    // component can take.
    EXPECT_EQ(M().vga.Dac(100), (std::array<uint8_t, 3>{63, 0, 0})) << "the red ramp stays";
    EXPECT_EQ(KeyState.quit, 1) << "set by the last phase itself and left";
}

}  // namespace
