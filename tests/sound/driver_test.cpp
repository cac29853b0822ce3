// The Sound Blaster driver over the device models: the start and stop sequences port by
// port, the DMA channel and IRQ line variants, the DSP rates, playback across ring passes,
// the music services and the case without a card.
#include <algorithm>
#include <vector>

#include "container/services.h"
#include "shell/shell.h"
#include "sound_fixture.h"

namespace {

using plat::host::PortAccess;
using soundtest::SoundTest;
using soundtest::TinyMod;

std::vector<PortAccess> Writes(const std::vector<PortAccess>& log) {
    std::vector<PortAccess> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out), [](const PortAccess& a) { return a.write; });
    return out;
}

class DriverTest : public SoundTest {
protected:
    // Loads a one-note module (which scans for the card) and hands the driver its ring.
    void LoadAndPlaceRing(uint16_t rate = 20000, plat::FarPtr ring = {0, 0x2A3F}) {
        TinyMod mod;
        mod.Cell(0, 0, 0, 1, 428, 0, 0);
        Load(mod, rate);
        RingBlock = ring;
        TransferLength = 0xFFFF;
    }
    plat::FarPtr IvtEntry(uint8_t vector) { return {M().VectorOffset(vector), M().VectorSegment(vector)}; }
    uint16_t LargestFree() {
        uint16_t seg = 0, largest = 0;
        plat::DosAllocate(0xFFFF, seg, largest);
        return largest;
    }
    std::vector<PortAccess> log_;
};

// DMA channel 1, IRQ 7, 20,000 Hz, the ring placed in page 3.
TEST_F(DriverTest, MusicStartAndStopFollowTheirPortOrder) {
    const uint16_t freeBefore = LargestFree();
    LoadAndPlaceRing();
    ASSERT_TRUE(CardFound);
    ASSERT_EQ(DspPort, 0x22C);
    const uint8_t master = M().pic.MasterMask(), slave = M().pic.SlaveMask();
    const plat::FarPtr int8 = plat::DosGetVector(0x08), int0F = IvtEntry(0x0F);

    plat::host::SetPortLog(&log_);
    MusicStart();
    plat::host::SetPortLog(nullptr);

    const std::vector<PortAccess> start = {
        {0xA1, 0xFF, true},  {0x22C, 0x40, true}, {0x22C, 0xCE, true}, {0x21, uint8_t(master & 0x7F), true},
        {0x0A, 0x05, true},  {0x0A, 0x05, true},  {0x0C, 0x00, true},  {0x0B, 0x59, true},
        {0x02, 0x00, true},  {0x02, 0x00, true},  {0x03, 0xFF, true},  {0x03, 0xFF, true},
        {0x83, 0x03, true},  {0x0A, 0x01, true},  {0x22C, 0x14, true}, {0x22C, 0xFF, true},
        {0x22C, 0xFF, true}, {0x43, 0x36, true},  {0x40, 0x37, true},  {0x40, 0x5D, true},
    };
    EXPECT_EQ(Writes(log_), start);
    std::vector<uint16_t> maskReads;
    for (const PortAccess& a : log_)
        if (!a.write && (a.port == 0x21 || a.port == 0xA1)) maskReads.push_back(a.port);
    EXPECT_EQ(maskReads, (std::vector<uint16_t>{0x21, 0xA1, 0x21}));
    EXPECT_EQ(plat::DosGetVector(0x08), MixTimerHandlerVector());
    EXPECT_EQ(IvtEntry(0x0F), SbIrqHandlerVector());
    EXPECT_EQ(RingBlock, (plat::FarPtr{0, 0x3000}));
    EXPECT_EQ(RingWritePos, 65200);
    EXPECT_EQ(TickBusy, 0);
    EXPECT_TRUE(M().sb.DmaRunning());

    log_.clear();
    plat::host::SetPortLog(&log_);
    MusicStop();
    plat::host::SetPortLog(nullptr);

    uint8_t portB = 0;
    for (const PortAccess& a : log_)
        if (!a.write && a.port == 0x61) portB = a.value;
    const std::vector<PortAccess> stop = {
        {0x21, master, true}, {0x22C, 0xD0, true}, {0x21, 0xFF, true},   {0x43, 0xB6, true},
        {0x42, 0x33, true},   {0x42, 0x05, true},  {0x21, master, true}, {0xA1, slave, true},
        {0x61, uint8_t(portB & ~3), true},          {0x43, 0x34, true},   {0x40, 0x00, true},
        {0x40, 0x00, true},
    };
    EXPECT_EQ(Writes(log_), stop);
    EXPECT_EQ(plat::DosGetVector(0x08), int8);
    EXPECT_EQ(IvtEntry(0x0F), int0F);
    EXPECT_EQ(M().pic.MasterMask(), master);
    EXPECT_EQ(M().pic.SlaveMask(), slave);
    EXPECT_EQ(M().pit.Channel0Reload(), 65536u);
    EXPECT_FALSE(M().sb.DmaRunning());
    EXPECT_TRUE(std::all_of(std::begin(SampleBlocks), std::end(SampleBlocks), [](uint16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(PatternBlocks), std::end(PatternBlocks), [](uint16_t s) { return s == 0; }));
    EXPECT_EQ(LargestFree(), freeBefore) << "the module's blocks went back to DOS";
    for (const MixVoice& v : MixVoices) EXPECT_EQ(v.sampleSegment, 0) << "a voice still names a freed block";
}

// A load that fails part-way stops the output that never started: masks and vectors stay,
// the timer goes to the BIOS rate, and the blocks of that load are given back.
TEST_F(DriverTest, StopAfterAFailedLoadTouchesOnlyTheTimerAndTheBlocks) {
    const uint16_t freeBefore = LargestFree();
    const uint8_t master = M().pic.MasterMask(), slave = M().pic.SlaveMask();
    const plat::FarPtr int8 = plat::DosGetVector(0x08), int0F = IvtEntry(0x0F);
    TinyMod mod;
    mod.sample.assign(65536, 1);  // 32,768 words: refused after the patterns were allocated
    WriteFile("tune.mod", mod.Bytes());
    plat::host::SetPortLog(&log_);
    const uint8_t code = LoadModule("tune.mod", 0, 1, 20000, 255);
    plat::host::SetPortLog(nullptr);
    ASSERT_EQ(code, LoadSampleTooLong);

    // The scan's own writes come first; the stop adds only these.
    std::vector<PortAccess> writes = Writes(log_);
    const auto d0 = std::find(writes.begin(), writes.end(), PortAccess{0x22C, 0xD0, true});
    ASSERT_NE(d0, writes.end());
    const std::vector<PortAccess> tail(d0 + 1, writes.end());
    ASSERT_EQ(tail.size(), 4u);
    EXPECT_EQ(tail[0].port, 0x61);
    EXPECT_EQ(tail[1], (PortAccess{0x43, 0x34, true}));
    EXPECT_EQ(tail[2], (PortAccess{0x40, 0x00, true}));
    EXPECT_EQ(tail[3], (PortAccess{0x40, 0x00, true}));
    EXPECT_EQ(M().pic.MasterMask(), master);
    EXPECT_EQ(M().pic.SlaveMask(), slave);
    EXPECT_EQ(plat::DosGetVector(0x08), int8);
    EXPECT_EQ(IvtEntry(0x0F), int0F);
    EXPECT_EQ(LargestFree(), freeBefore);
}

TEST_F(DriverTest, DspTimeConstantPerRate) {
    struct {
        uint16_t rate;
        uint8_t constant;
        uint32_t cardRate;
    } cases[] = {{8000, 131, 8000}, {12000, 173, 12048}, {16000, 194, 16129}, {20000, 206, 20000}};
    SoundInit(1, 20000, 255);
    ASSERT_TRUE(CardFound);
    for (auto c : cases) {
        SampleRate = c.rate;
        log_.clear();
        plat::host::SetPortLog(&log_);
        DspSetRate();
        plat::host::SetPortLog(nullptr);
        EXPECT_EQ(Writes(log_), (std::vector<PortAccess>{{0x22C, 0x40, true}, {0x22C, c.constant, true}}));
        EXPECT_EQ(M().sb.SampleRate_hz(), c.cardRate);
    }
}

// Each channel and IRQ line end to end: the ring plays from its page, the card interrupts
// on its line after one pass, the handler re-arms it, and the timer keeps the music mixed.
TEST_F(DriverTest, ChannelsAndIrqLinesPlayAcrossRingPasses) {
    struct {
        int dma, irq;
        uint16_t pagePort;
    } cases[] = {{0, 5, 0x87}, {1, 7, 0x83}, {2, 3, 0x81}, {3, 5, 0x82}};
    for (auto c : cases) {
        SCOPED_TRACE(c.dma);
        config_.soundBlaster.dmaChannel = c.dma;
        config_.soundBlaster.irq = c.irq;
        FreshMachine();
        DmaChannel = uint16_t(c.dma);
        CardIrq = uint16_t(c.irq);
        LoadAndPlaceRing(20000, {0x10, 0x4000});  // physical 40010h: moves to page 5
        log_.clear();
        plat::host::SetPortLog(&log_);
        MusicStart();
        plat::host::SetPortLog(nullptr);
        const std::vector<PortAccess> w = Writes(log_);
        const auto mode = std::find(w.begin(), w.end(), PortAccess{0x0B, uint8_t(0x58 + c.dma), true});
        ASSERT_NE(mode, w.end());
        EXPECT_EQ(mode[1], (PortAccess{uint16_t(2 * c.dma), 0x00, true}));
        EXPECT_EQ(mode[3], (PortAccess{uint16_t(2 * c.dma + 1), 0xFF, true}));
        EXPECT_EQ(mode[5], (PortAccess{c.pagePort, 0x05, true}));
        EXPECT_EQ(mode[6], (PortAccess{0x0A, uint8_t(c.dma), true}));
        EXPECT_EQ(IvtEntry(uint8_t(8 + c.irq)), SbIrqHandlerVector());
        EXPECT_EQ(M().pic.MasterMask() & (1 << c.irq), 0);

        std::vector<uint8_t> prefilled = RingBytes(0, 65200);
        const uint16_t ticks = MusicTicks;
        plat::host::Idle(3'400'000'000);  // a little over one pass of 65,536 samples
        EXPECT_EQ(M().sb.IrqCount(), 1u);
        EXPECT_TRUE(M().sb.DmaRunning()) << "the handler did not re-arm the card";
        const auto& played = M().sb.Played();
        ASSERT_GE(played.size(), 65200u);
        // The pump keeps the ring 60,416 bytes ahead: from 65,200 pre-filled on, it mixed
        // what was played beyond 4,784, a tick per 400 bytes.
        EXPECT_NEAR(uint16_t(MusicTicks - ticks), (played.size() - 4784) / 400.0, 2);
        // The card starts before the pre-fill reaches its first bytes; after that it plays
        // exactly what was mixed, from ring offset 0 on.
        for (size_t i = 1000; i < 65200; ++i) ASSERT_EQ(played[i].value, prefilled[i]) << i;
        MusicStop();
    }
}

TEST_F(DriverTest, MusicServicesMaskTheTimerAndMix) {
    LoadAndPlaceRing();
    const plat::FarPtr basic = plat::DosGetVector(0x1C);
    MusicStart();
    EXPECT_TRUE(MusicPlaying);
    EXPECT_EQ(plat::DosGetVector(0x1C), MusicServiceHandlerVector());

    auto call = [](uint16_t ax) {
        plat::ServiceRegs r{};
        r.ax = ax;
        plat::CallInt1C(r);
        return r;
    };
    for (uint8_t mask : {0x00, 0x7E, 0xA5, 0xFE}) {
        plat::Out8(0x21, mask);
        call(3);
        EXPECT_EQ(M().pic.MasterMask(), mask | 1);
        call(4);
        EXPECT_EQ(M().pic.MasterMask(), mask & 0xFE);
    }
    // Timer masked: nothing mixes until service 2 asks.
    call(3);
    plat::host::Idle(1'000'000'000);
    const uint16_t before = RingWritePos;
    for (uint16_t ax : {5, 0x7FFF, 0x8000}) {
        const uint8_t mask = M().pic.MasterMask();
        EXPECT_NE(call(ax).ax, 0) << ax;
        EXPECT_EQ(M().pic.MasterMask(), mask);
        EXPECT_EQ(RingWritePos, before);
    }
    EXPECT_EQ(call(2).ax, 0);
    EXPECT_NE(RingWritePos, before);
    // All that was free when it read the count (the card has moved on a little since).
    EXPECT_LT(AvailableBytes(DmaCount(), RingWritePos), 100);
    const plat::ServiceRegs ticks = call(0xFFFF);
    EXPECT_EQ(ticks.dx, plat::NearOffset(const_cast<uint16_t*>(&MusicTicks)));
    call(4);

    MusicStop();
    EXPECT_FALSE(MusicPlaying);
    EXPECT_EQ(plat::DosGetVector(0x1C), basic);
}

// Without a card: no DSP byte goes anywhere (DspPort is 0, which is DMA channel 0's
// address port), the timer handler stays, and the timer still runs at 50 Hz.
TEST_F(DriverTest, WithoutACardNoDspByteIsWritten) {
    config_.soundBlaster.present = false;
    FreshMachine();
    const plat::FarPtr int8 = plat::DosGetVector(0x08);
    LoadAndPlaceRing();
    ASSERT_FALSE(CardFound);
    plat::host::SetPortLog(&log_);
    MusicStart();
    plat::host::Idle(500'000'000);
    MixPump();
    MusicStop();
    plat::host::SetPortLog(nullptr);
    for (const PortAccess& a : log_) EXPECT_NE(a.port, 0x00) << (a.write ? "write" : "read");
    EXPECT_EQ(plat::DosGetVector(0x08), int8);
    EXPECT_NE(std::find(log_.begin(), log_.end(), PortAccess{0x40, 0x37, true}), log_.end());
}

}  // namespace
