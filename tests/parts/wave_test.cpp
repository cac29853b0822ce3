// The waving picture: the stored curve, the bulges' bands, the per-line Offset table, and a
// whole run on the host machine ended by a key.
#include <gtest/gtest.h>

#include <numeric>

#include "parts/tools/part_tables.h"
#include "parts/wave/wave.h"
#include "platform/platform.h"
#include "tests/support/host_fixture.h"

namespace {

using namespace wave;

TEST(WaveTables, StretchCurveIsTheStoredCosine) {
    auto fresh = parttables::StretchCurve();
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), StretchCurve));
    EXPECT_EQ(StretchCurve[0], 0);
    EXPECT_EQ(StretchCurve[512], 100);
    EXPECT_EQ(StretchCurve[1024], 200);
    EXPECT_EQ(StretchCurve[1536], 100);
}

TEST(WaveBands, BulgesLandWhereTheCurvePutsThem) {
    WaveReset();
    // phases that, after their speed is added, point at curve values 0 and 200
    Waves[0] = {uint16_t(0 - 3), 3};      // phase 0: b = 0, rows 2..20
    Waves[1] = {uint16_t(1024 - 5), 5};   // b = 200: the whole bulge falls beyond 199
    Waves[2] = {uint16_t(0x7FF - 2), 3};  // wraps to 0: b = 0 again, on top of wave 0
    AdvanceWaves();
    EXPECT_EQ(Waves[2].phase, 0);
    for (int i = 0; i < Bands; ++i) {
        int want = 1 + (i >= 2 && i <= 20 ? 2 * Bulge[i - 2] : 0);
        ASSERT_EQ(RowRepeat[i], want) << "band " << i;
    }
}

TEST(WaveBands, SumsStayBetween200And308AndTheTableFollowsThem) {
    WaveReset();
    for (auto& o : OffsetPerLine) o = 0x55;
    int lowest = 1000, highest = 0;
    for (int frame = 0; frame < 2048; ++frame) {
        AdvanceWaves();
        int sum = std::accumulate(RowRepeat, RowRepeat + Bands, 0);
        lowest = std::min(lowest, sum);
        highest = std::max(highest, sum);
        uint16_t before[ScanLines];
        std::copy(OffsetPerLine, OffsetPerLine + ScanLines, before);
        ASSERT_EQ(RebuildOffsets(), sum);
        // every band: n - 1 lines on the same row, then one to the next
        int line = 0;
        for (int b = 0; b < Bands; ++b) {
            for (int i = 1; i < RowRepeat[b]; ++i) ASSERT_EQ(OffsetPerLine[line++], 0);
            ASSERT_EQ(OffsetPerLine[line++], NextRow);
        }
        for (int i = sum; i < ScanLines; ++i) ASSERT_EQ(OffsetPerLine[i], before[i]) << "kept from before";
    }
    EXPECT_GE(lowest, 200);
    EXPECT_LE(highest, 308);
    EXPECT_GT(highest, 200) << "the bulges do show";
}

// Bands that ask for more scan lines than there are (tables damaged in the load) fill the
// table to its end and no further: the mask kept behind it stays.
TEST(WaveBands, TooManyLinesStopAtTheTablesEnd) {
    for (uint8_t n : {uint8_t(0), uint8_t(2), uint8_t(3), uint8_t(255)}) {
        SCOPED_TRACE(int(n));
        std::fill(RowRepeat, RowRepeat + Bands, n);
        SavedPicMask = 0xB8;
        const uint16_t want = n < 2 ? Bands : ScanLines;
        EXPECT_EQ(RebuildOffsets(), want);
        EXPECT_EQ(OffsetPerLine[want - 1], n <= 2 ? NextRow : 0);
        EXPECT_EQ(SavedPicMask, 0xB8);
    }
}

class WaveRun : public quibtest::HostTest {};

// A key waiting at the first frame ends the stage after one rippled frame: 361 Offset
// writes in the frame and 28h after it, the mask put back, text mode for the farewell.
TEST_F(WaveRun, OneFrameThenTheKeyEndsIt) {
    std::vector<uint8_t> picture = parttables::WavePicture();
    uint16_t seg, unused;
    ASSERT_TRUE(plat::DosAllocate(uint16_t((picture.size() + 15) / 16), seg, unused));
    for (size_t i = 0; i < picture.size(); ++i) M().Write8((uint32_t(seg) << 4) + uint32_t(i), picture[i]);
    WavePictureSegment = seg;
    // IRQ 1 masked before the key arrives, so the BIOS does not take it first; the stage
    // finds the request in the 8259 and puts this mask back at its end
    plat::Out8(0x21, uint8_t(M().pic.MasterMask() | 0x02));
    const uint8_t mask = M().pic.MasterMask();
    M().kbc.QueueScanCode(0x1C);

    std::vector<plat::host::PortAccess> log;
    plat::host::SetPortLog(&log);
    try {
        WaveMain();
        FAIL() << "ends through DOS";
    } catch (const plat::host::ProgramExit&) {
    }
    plat::host::SetPortLog(nullptr);
    int offsetWrites = 0;
    for (size_t i = 0; i + 1 < log.size(); ++i)
        if (log[i].write && log[i].port == 0x3D4 && log[i].value == 0x13 && log[i + 1].port == 0x3D5) ++offsetWrites;
    EXPECT_EQ(offsetWrites, LinesRewritten + 2);
    EXPECT_EQ(M().pic.MasterMask(), mask);
    EXPECT_EQ(M().vga.BiosMode(), 0x03);
    EXPECT_FALSE(M().kbc.OutputFull()) << "the key byte was taken";
}

}  // namespace
