// The pump's arithmetic and pieces, TickAdvance, the pre-fill with its fade-in, and the
// placement of the ring on a DMA page.
#include <numeric>
#include <vector>

#include "container/services.h"
#include "sound_fixture.h"

namespace {

using soundtest::SoundTest;
using soundtest::TinyMod;

TEST(PumpArithmetic, AvailableWrapsModuloTheRing) {
    TransferLength = 0xFFFF;
    EXPECT_EQ(PlayPosition(0x9C3F), 25536);
    EXPECT_EQ(AvailableBytes(0x9C3F, 19000), 1416);
    EXPECT_EQ(AvailableBytes(uint16_t(0xFFFF - 1000), 60000), 1416);  // play 1,000, write 60,000
    EXPECT_GE(AvailableBytes(uint16_t(0xFFFF - 5119), 0), PumpGiveUp);  // inside the margin
}

// A voice standing on one sample byte of 100 at volume 63 adds 6,300 / 256 per output byte.
// The remainder restarts with every piece, so the bytes show where the pump cut its pieces.
std::vector<uint8_t> PiecesOfSteadyVoice(const std::vector<uint16_t>& pieces) {
    std::vector<uint8_t> out;
    for (uint16_t n : pieces)
        for (uint32_t k = 0; k < n; ++k) out.push_back(uint8_t(128 + ((k + 1) * 6300 / 256 - k * 6300 / 256)));
    return out;
}

std::vector<uint16_t> Pieces(std::initializer_list<uint16_t> head, uint16_t wholeTicks, uint16_t tail) {
    std::vector<uint16_t> p(head);
    p.insert(p.end(), wholeTicks, 400);
    if (tail) p.push_back(tail);
    return p;
}

struct PumpCase {
    const char* name;
    uint16_t count;     // the DMA channel's count register
    uint16_t writePos;  // RingWritePos before the call
    uint16_t ticksLeft;
    std::vector<uint16_t> pieces;
    uint16_t ticks;
    uint16_t ticksLeftAfter;
};

TEST_F(SoundTest, PumpMixesWhatWasPlayedInTickBoundedPieces) {
    const PumpCase cases[] = {
        {"count 9C3Fh", 0x9C3F, 19000, 400, Pieces({400}, 2, 216), 3, 184},
        {"play position behind the write position", 0xFFFF - 1000, 60000, 400, Pieces({400}, 2, 216), 3, 184},
        {"2,000 with 150 left", 0xFFFF - 7120, 0, 150, Pieces({150}, 4, 250), 5, 150},
        {"exactly the rest of the tick", 0xFFFF - 5270, 0, 150, {150}, 1, 400},
        {"less than the rest of the tick", 0xFFFF - 5220, 0, 150, {100}, 0, 50},
        {"nothing played since the last call", 0xFFFF - 5120, 0, 150, {}, 0, 150},
        {"inside the margin", 0xFFFF - 5119, 0, 150, {}, 0, 150},
        {"more than half a ring behind", 27647, 0, 150, {}, 0, 150},
        {"just under half a ring", 27648, 0, 150, Pieces({150}, 81, 217), 82, 183},
        {"the piece crosses the ring's end", 59951, 65000, 400, Pieces({400}, 1, 200), 2, 200},
    };
    for (const PumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshMachine();
        MakeRing();
        MixVoices[0] = {MakeSample({100}), 0, 0, 0, 0, 1, 0, 63, 0};
        SamplesPerTick = 400;
        TickSamplesLeft = c.ticksLeft;
        RingWritePos = c.writePos;
        SetDmaCount(DmaChannel, c.count);
        const uint16_t ticksBefore = MusicTicks;
        const uint8_t biosBefore = BiosTickByte();

        MixPump();

        const uint16_t total = uint16_t(std::accumulate(c.pieces.begin(), c.pieces.end(), 0));
        EXPECT_EQ(RingBytes(c.writePos, total), PiecesOfSteadyVoice(c.pieces));
        EXPECT_EQ(RingByte(uint16_t(c.writePos + total)), 0x55) << "mixed past the available bytes";
        EXPECT_EQ(RingWritePos, uint16_t(c.writePos + total));
        EXPECT_EQ(uint16_t(MusicTicks - ticksBefore), c.ticks);
        EXPECT_EQ(uint8_t(BiosTickByte() - biosBefore), uint8_t(c.ticks));
        EXPECT_EQ(TickSamplesLeft, c.ticksLeftAfter);
    }
}

// Before any module (music declined) the pump still reads the count but never mixes.
TEST_F(SoundTest, PumpWithoutReplayResetReadsTheCountAndMixesNothing) {
    MakeRing();
    SamplesPerTick = 0;
    TickSamplesLeft = 0;
    SetDmaCount(DmaChannel, 0x1000);
    std::vector<plat::host::PortAccess> log;
    plat::host::SetPortLog(&log);
    MixPump();
    plat::host::SetPortLog(nullptr);
    const std::vector<plat::host::PortAccess> expected = {{0x0C, 0, true}, {0x03, 0x00, false}, {0x03, 0x10, false}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(RingWritePos, 0);
    EXPECT_EQ(RingByte(0), 0x55);
}

TEST_F(SoundTest, TickAdvanceWrapsItsCountersOnTheirOwn) {
    struct {
        uint8_t bios, biosNext;
        uint16_t ticks;
    } cases[] = {{255, 0, 65535}, {7, 0, 41}};
    for (auto c : cases) {
        *Ram(0x40, 0x6C) = c.bios;
        *Ram(0x40, 0x6D) = c.biosNext;
        MusicTicks = c.ticks;
        SamplesPerTick = 320;
        TickSamplesLeft = 0;
        TickBusy = 1;
        TickAdvance();
        EXPECT_EQ(BiosTickByte(), uint8_t(c.bios + 1));
        EXPECT_EQ(*Ram(0x40, 0x6D), c.biosNext) << "carried into the next byte";
        EXPECT_EQ(MusicTicks, uint16_t(c.ticks + 1));
        EXPECT_EQ(TickSamplesLeft, 320);
        EXPECT_EQ(TickBusy, 0);
    }
    // Inside a tick nothing moves.
    TickSamplesLeft = 5;
    MusicTicks = 9;
    TickAdvance();
    EXPECT_EQ(MusicTicks, 9);
    EXPECT_EQ(TickSamplesLeft, 5);
}

// The output's one call into the music: the handler the music registered runs once at the
// end of each tick and never inside one; without a handler the ticks are only counted.
int HandlerCalls;
void CountingHandler() { ++HandlerCalls; }

TEST_F(SoundTest, TickAdvanceCallsOnlyTheRegisteredHandler) {
    const struct {
        const char* name;
        TickHandler handler;
        int calls;
    } cases[] = {{"registered", CountingHandler, 2}, {"none", nullptr, 0}};
    for (const auto& c : cases) {
        SoundUnitInit();
        SetTickHandler(c.handler);
        HandlerCalls = 0;
        MusicTicks = 0;
        SamplesPerTick = 320;
        for (uint16_t left : {0, 5, 0}) {
            TickSamplesLeft = left;
            TickAdvance();
        }
        EXPECT_EQ(HandlerCalls, c.calls) << c.name;
        EXPECT_EQ(MusicTicks, 2) << c.name;
    }
    MusicUnitInit();  // the replay's handler back, for the cases after this one
}

// The pre-fill mixes 65,535 / SamplesPerTick ticks and fades in by 2 per tick up to the
// default gain. Channel 0 starts a note with volume 64 on every row at speed 1 (set on
// channel 1), so each tick's piece plays at 64 x gain / 256 of the tick before it.
TEST_F(SoundTest, PrefillCountsTicksAndFadesInPerRateAndGain) {
    struct {
        uint16_t rate;
        int channels;
        uint16_t ticks;
        uint16_t gain;
    } cases[] = {{8000, 4, 409, 254}, {12000, 6, 273, 168}, {16000, 8, 204, 128}, {20000, 4, 163, 254}};
    for (auto c : cases) {
        SCOPED_TRACE(c.rate);
        FreshMachine();
        TinyMod mod;
        mod.channels = c.channels;
        for (int row = 0; row < 64; ++row) mod.Cell(0, row, 0, 1, 428, 0xC, 64);
        mod.Cell(0, 0, 1, 0, 0, 0xF, 1);
        Load(mod, c.rate);
        ASSERT_EQ(DefaultGain, c.gain);
        MakeRing();
        const uint16_t perTick = uint16_t(c.rate / 50);
        const uint16_t ticksBefore = MusicTicks;

        PrefillRing();

        EXPECT_EQ(uint16_t(MusicTicks - ticksBefore), c.ticks);
        EXPECT_EQ(RingWritePos, c.ticks * perTick);
        EXPECT_EQ(FadeGain, c.gain);
        for (int ch = 0; ch < c.channels; ++ch) EXPECT_EQ(ModChannels[ch].gain, c.gain);
        // The first call of the replay finds TickBusy set by the load; row 0 is read on the
        // seventh, with the gain that six fade steps gave: 12.
        for (uint16_t piece = 1; piece <= c.ticks; ++piece) {
            const uint32_t gain = piece <= 7 ? 0 : std::min<uint32_t>(2u * (piece - 2), c.gain);
            const uint32_t volume = (64 * gain) >> 8;
            int32_t sum = 0;
            for (uint16_t i = 0; i < perTick; ++i) sum += RingByte(uint16_t((piece - 1) * perTick + i)) - 128;
            ASSERT_EQ(sum, int32_t(perTick * 127 * volume / 256)) << "piece " << piece;
        }
    }
}

// An odd default gain (no signature gives one, but the fade must not rely on that): the
// fade-in stops on it instead of stepping past it and wrapping round.
TEST_F(SoundTest, PrefillFadeStopsOnAnOddGain) {
    TinyMod mod;
    mod.Cell(0, 0, 0, 1, 428, 0, 0);
    Load(mod, 20000);
    MakeRing();
    DefaultGain = 253;
    PrefillRing();
    EXPECT_EQ(FadeGain, 253);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ModChannels[ch].gain, 253) << ch;
}

// One note held from row 0 (speed 31, nothing after it). A fade-out step reaches it at
// once, so the fade ends in silence; the pre-fill's fade-in keeps its own rule and reaches
// only the notes started after each step, so the note sounds through the pre-fill at the
// gain of the tick that started it (12 after six steps) and the module's start is unchanged.
TEST_F(SoundTest, FadeOutReachesSoundingVoicesAndTheFadeInOnlyNewNotes) {
    TinyMod mod;
    mod.Cell(0, 0, 0, 1, 428, 0xF, 31);
    Load(mod, 20000);
    MakeRing();
    PrefillRing();
    const uint16_t perTick = 400, lastPiece = 163;
    int32_t sum = 0;
    for (uint16_t i = 0; i < perTick; ++i) sum += RingByte(uint16_t((lastPiece - 1) * perTick + i)) - 128;
    EXPECT_EQ(sum, int32_t(perTick * 127 * ((64 * 12) >> 8) / 256)) << "the pre-fill's last piece";
    ASSERT_EQ(VolumeLevel[0], 64);

    for (uint16_t gain : {252, 100, 2, 0}) {
        FadeGain = gain;
        ApplyFadeGain();
        EXPECT_EQ(MixVoices[0].volume, (64 * gain) >> 8) << "gain " << gain;
        for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ModChannels[ch].gain, gain) << "gain " << gain;
    }
    EXPECT_TRUE(plat::host::InterruptsEnabled()) << "the flag is put back";
}

TEST_F(SoundTest, RingMovesToTheNextPageUnlessItStartsOnOne) {
    struct {
        plat::FarPtr block;
        plat::FarPtr placed;
        uint8_t page;
    } cases[] = {
        {{0, 0x2A3F}, {0, 0x3000}, 3},  // physical 2A3F0h
        {{0x10, 0x5F00}, {0, 0x6000}, 6},
        {{0, 0x5000}, {0, 0x5000}, 5},  // already at a page start: not moved, not cleared
    };
    for (auto c : cases) {
        uint8_t* page = M().Ram() + (uint32_t(c.placed.seg) << 4);
        std::memset(page, 0x11, 0x10000);
        RingBlock = c.block;
        TransferLength = 0xFFFF;
        EXPECT_EQ(PlaceRing(), c.page);
        EXPECT_EQ(RingBlock, c.placed);
        const bool moved = !(c.block == c.placed);
        EXPECT_EQ(page[0], moved ? 0x80 : 0x11);
        EXPECT_EQ(page[0xFFFE], moved ? 0x80 : 0x11);
        EXPECT_EQ(page[0xFFFF], 0x11) << "the clearing stops after 65,535 bytes";
    }
}

}  // namespace
