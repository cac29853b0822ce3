// The picture show: pixels to page 0 under a black DAC, 100 fade steps in, the hold, 100 out,
// each step right after a retrace, and the block given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/fatal_end.h"
#include "platform/pc_ports.h"
#include "shell/shell.h"
#include "tests/support/host_fixture.h"
#include "tests/video/video_files.h"
#include "video/palette.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {

class PictureShowTest : public quibtest::HostTest {
protected:
    static constexpr uint32_t kAt = 124000;
    void Prepare() override {
        palette_.clear();
        for (int i = 0; i < 768; ++i) palette_.push_back(uint8_t(i % 3 == 0 ? 63 : (i * 5) % 64));
        palette_[3] = 0;  // entry 1 red 0
        std::vector<uint8_t> file(kAt, 0xEE);
        videotest::Put(file, kAt, videotest::Rix3Picture(palette_, [](int x, int y) { return uint8_t(x ^ y); }));
        WriteFile("QUIB2.EXE", file);
    }

    // The stage's VGA traffic as events: W for a return from a retrace wait (a status read
    // with the retrace bit after one without), U for a DAC upload from entry 0, with the
    // bytes each upload wrote.
    struct Trace {
        std::string events;
        std::vector<std::vector<uint8_t>> uploads;
    };
    Trace Run(uint16_t hold) {
        std::vector<plat::host::PortAccess> log;
        plat::host::SetPortLog(&log);
        ShowPicture("quib2.exe", kAt, hold);
        plat::host::SetPortLog(nullptr);
        Trace t;
        bool lastClear = false;
        for (size_t i = 0; i < log.size(); ++i) {
            const auto& a = log[i];
            if (a.port == VgaInputStatus1 && !a.write) {
                const bool inRetrace = a.value & InputStatusVerticalRetrace;
                const bool flipFlopReset = i + 1 < log.size() && log[i + 1].port == VgaAttrAddress;
                if (inRetrace && lastClear && !flipFlopReset) t.events += 'W';
                if (!flipFlopReset) lastClear = !inRetrace;
            } else if (a.port == VgaDacWriteIndex && a.write && a.value == 0) {
                t.events += 'U';
                t.uploads.emplace_back();
            } else if (a.port == VgaDacData && a.write) {
                t.uploads.back().push_back(a.value);
            }
        }
        return t;
    }
    std::vector<uint8_t> palette_;
};

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST_F(PictureShowTest, FadesInHoldsAndFadesOutOneStepPerRetrace) {
    for (uint16_t hold : {uint16_t(0), uint16_t(150), uint16_t(400)}) {
        const Trace t = Run(hold);
        // Two black loads around the mode set, then the fades paced by the retrace.
        EXPECT_EQ(t.events, "UU" + Repeat("WU", 100) + Repeat("W", hold) + Repeat("WU", 100)) << hold;
        EXPECT_EQ(std::count(t.events.begin(), t.events.end(), 'W'), 200 + hold);
        ASSERT_EQ(t.uploads.size(), 202u);
        for (const auto& u : t.uploads) ASSERT_EQ(u.size(), 768u);
        // Step 63 of each fade reaches its target; step 62 has a 63 still one short.
        std::vector<uint8_t> upFrom62 = t.uploads[2 + 61];
        EXPECT_EQ(upFrom62[0], 62);
        EXPECT_EQ(t.uploads[2 + 62], palette_) << "full colour after 63 steps";
        EXPECT_EQ(t.uploads[2 + 99], palette_);
        EXPECT_EQ(t.uploads[102 + 61][0], 1);
        EXPECT_EQ(t.uploads[102 + 62], std::vector<uint8_t>(768, 0)) << "black after 63 steps";
        for (const auto& u : t.uploads) EXPECT_EQ(u[3], 0) << "a component of 0 stays 0";
    }
}

TEST_F(PictureShowTest, LeavesThePicturePlanarOnPage0UnderABlackDac) {
    const uint16_t freeBefore = LargestFreeBlock();
    ShowPicture("quib2.exe", kAt, 1);
    EXPECT_EQ(LargestFreeBlock(), freeBefore);
    EXPECT_EQ(M().vga.Seq(SeqMemoryMode), SeqMemoryUnchained);
    EXPECT_EQ(M().vga.Crtc(CrtcStartHigh) << 8 | M().vga.Crtc(CrtcStartLow), 0);
    for (int y : {0, 57, 199})
        for (int x : {0, 1, 2, 3, 200, 319}) EXPECT_EQ(M().vga.Plane(x & 3, y * 80 + x / 4), uint8_t(x ^ y));
    for (int e : {0, 1, 128, 255}) EXPECT_EQ(M().vga.Dac(uint8_t(e)), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(PalSource.rgb, PalSource.rgb + 768), palette_);
    EXPECT_EQ(std::vector<uint8_t>(PalTarget.rgb, PalTarget.rgb + 768), std::vector<uint8_t>(768, 0));
}

TEST_F(PictureShowTest, NoMemoryEndsTheProgramWithItsCodeAndALine) {
    uint16_t seg = 0, largest = 0;
    plat::DosAllocate(0xFFFF, seg, largest);
    ASSERT_TRUE(plat::DosAllocate(uint16_t(largest - 100), seg, largest));
    RegisterFatalEnd(ShellExit);  // as the demo's start does: the shell writes the line
    try {
        ShowPicture("quib2.exe", kAt, 0);
        FAIL() << "returned";
    } catch (const plat::host::ProgramExit& e) {
        EXPECT_EQ(e.code, ExitNoBlock);
    }
    EXPECT_EQ(Console(), "Not enough memory for a picture\r\n");
    EXPECT_EQ(M().vga.BiosMode(), 3) << "nothing was drawn";
}

}  // namespace
