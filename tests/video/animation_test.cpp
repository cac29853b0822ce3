// The animation player: each chunk type on a small frame, the bounds that keep a broken file
// inside its buffers, the format's ends with their codes, and the block walk with its buffers,
// refills, pacing and key test.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc_ports.h"
#include "shell/dos_blocks.h"
#include "shell/shell.h"
#include "tests/support/host_fixture.h"
#include "tests/video/anim_file.h"
#include "video/animation.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {

using namespace videotest;

class AnimationTest : public quibtest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        FrameBuffer = {};
        for (auto& b : BlockBuffers) b = {};
        SetBiosMode(BiosMode320x200x256);
    }
    // One frame decoded straight from a block buffer of its own.
    void Decode(const Bytes& frame, uint16_t limit = 0) {
        ASSERT_EQ(DosAlloc(FrameBuffer, 64), 0);
        ASSERT_EQ(DosAlloc(block_, 64), 0);
        plat::FarFill(FrameBuffer.seg, 0, 0, 64000);
        plat::FarFill(FrameBuffer.seg, 64000, 0xAA, 65535 - 64000);  // must stay: past the picture
        plat::FarFill(block_.seg, 0, 0xEE, 0xFFFF);
        plat::CopyToFar(block_.seg, 0, frame.data(), uint16_t(frame.size()));
        returned_ = DecodeFrame(block_, 0, limit ? limit : uint16_t(frame.size()));
    }
    uint8_t Fb(uint32_t at) { return plat::FarRead8(FrameBuffer.seg, uint16_t(at)); }
    uint8_t Screen(uint32_t at) { return M().Read8(0xA0000 + at); }
    void WriteAnimation(const Bytes& anim) {
        Bytes file(AnimationOffset, 0);
        Put(file, AnimationOffset, anim);
        WriteFile("quib2.exe", file);
    }
    // Runs the player; the exit code if the program ended, -1 if it returned.
    int Play() {
        try {
            PlayAnimation("quib2.exe");
            return -1;
        } catch (const plat::host::ProgramExit& e) {
            return e.code;
        }
    }
    // Retrace waits that returned while `f` ran (status reads with the bit after one without).
    int RetraceWaits(const std::function<void()>& f) {
        std::vector<plat::host::PortAccess> log;
        plat::host::SetPortLog(&log);
        f();
        plat::host::SetPortLog(nullptr);
        int waits = 0;
        bool lastClear = false;
        for (const auto& a : log)
            if (a.port == VgaInputStatus1 && !a.write) {
                const bool in = a.value & InputStatusVerticalRetrace;
                waits += in && lastClear;
                lastClear = !in;
            }
        return waits;
    }
    DosBlock block_{};
    uint16_t returned_ = 0;
};

Bytes Rgb(int colours, uint8_t base) {
    Bytes b;
    for (int i = 0; i < colours * 3; ++i) b.push_back(uint8_t((base + i) % 64));
    return b;
}

TEST_F(AnimationTest, ColourChunksLoadTheirPacketsWithoutShowing) {
    const uint8_t sentinel[3] = {1, 2, 3};
    for (int e = 0; e < 256; ++e) M().vga.BiosSetDacBlock(uint8_t(e), sentinel, 1);

    const Bytes all = Frame({Colours({{0, Rgb(256, 7)}})});
    EXPECT_EQ(RetraceWaits([&] { Decode(all); }), 0) << "colours change at once";
    EXPECT_EQ(returned_, all.size());
    EXPECT_EQ(M().vga.Dac(0), (std::array<uint8_t, 3>{7, 8, 9}));
    EXPECT_EQ(M().vga.Dac(255), (std::array<uint8_t, 3>{uint8_t((7 + 765) % 64), uint8_t((7 + 766) % 64),
                                                      uint8_t((7 + 767) % 64)}));

    SetUp();
    for (int e = 0; e < 256; ++e) M().vga.BiosSetDacBlock(uint8_t(e), sentinel, 1);
    Decode(Frame({Colours({{0, Rgb(16, 0)}, {32, Rgb(16, 30)}})}));
    const std::array<uint8_t, 3> untouched = {1, 2, 3};
    EXPECT_EQ(M().vga.Dac(15), (std::array<uint8_t, 3>{45 % 64, 46 % 64, 47 % 64}));
    EXPECT_EQ(M().vga.Dac(16), untouched);
    EXPECT_EQ(M().vga.Dac(47), untouched);
    EXPECT_EQ(M().vga.Dac(48), (std::array<uint8_t, 3>{30, 31, 32}));
    EXPECT_EQ(M().vga.Dac(63), (std::array<uint8_t, 3>{(30 + 45) % 64, (30 + 46) % 64, (30 + 47) % 64}));
    EXPECT_EQ(M().vga.Dac(64), untouched);
}

TEST_F(AnimationTest, PictureChunksChangeTheFrameBufferAndShowIt) {
    std::vector<Bytes> runs(200, Bytes{5, 3, 4, 0xFE, 5, 6, 127, 1, 127, 2, 61, 3});  // 320 per line
    const struct {
        const char* name;
        Bytes frame;
        std::vector<std::pair<uint32_t, uint8_t>> expect;  // frame buffer offset, value
        int waits;
    } cases[] = {
        {"line changes touch only their lines",
         Frame({LineChanges(56, {{1, 0, 2, 7, 8}, {1, 200, 1, 9}})}),
         {{56 * 320, 7}, {56 * 320 + 1, 8}, {57 * 320 + 200, 9}, {55 * 320 + 319, 0}, {56 * 320 + 2, 0},
          {57 * 320, 0}, {58 * 320 + 200, 0}},
         5},
        {"a line's literal and repeat packets", Frame({LineChanges(3, {{2, 5, 2, 1, 2, 3, 0xFC, 9}})}),
         {{3 * 320 + 5, 1}, {3 * 320 + 4, 0}, {3 * 320 + 6, 2}, {3 * 320 + 7, 0}, {3 * 320 + 9, 0},
          {3 * 320 + 10, 9}, {3 * 320 + 13, 9}, {3 * 320 + 14, 0}},
         5},
        {"byte runs: +3 repeats, -2 copies, one position through all lines", Frame({ByteRuns(runs)}),
         {{0, 4}, {2, 4}, {3, 5}, {4, 6}, {5, 1}, {131, 1}, {132, 2}, {258, 2}, {259, 3}, {319, 3}, {320, 4},
          {63999, 3}},
         5},
        {"black", Frame({Raw(Bytes(64000, 0x21)), Black()}), {{0, 0}, {32000, 0}, {63999, 0}}, 5},
        {"uncompressed is kept but not shown", Frame({Raw(Bytes(64000, 0x21))}), {{0, 0x21}, {63999, 0x21}}, 0},
        {"no chunks: nothing shown, no retrace", Frame({}), {{0, 0}}, 0},
        {"two picture chunks wait twice", Frame({Black(), Pixel(2, 0, 5)}), {{2, 5}, {3, 0}}, 10},
    };
    for (const auto& c : cases) {
        SetUp();
        const int waits = RetraceWaits([&] { Decode(c.frame); });
        EXPECT_EQ(returned_, c.frame.size()) << c.name;
        for (const auto& [at, v] : c.expect) EXPECT_EQ(Fb(at), v) << c.name << " @" << at;
        EXPECT_EQ(waits, c.waits) << c.name;
        if (c.waits) EXPECT_EQ(Screen(c.expect[0].first), c.expect[0].second) << c.name << ": shown";
        for (uint32_t at = 64000; at < 65535; at += 97) ASSERT_EQ(Fb(at), 0xAA) << c.name;
        TearDown();
    }
}

}  // namespace
