/*
 * Drives a Sound Blaster model through its I/O ports and checks what a program, the DMA controller
 * and the interrupt controller would see. Time is simulated: a test writes command bytes, moves
 * the card's clock with AdvanceTo, then looks at the result. As the clock moves, the card takes
 * bytes from RAM through the 8237, logs them with their times in Played(), and raises its IRQ at
 * the 8259 when a block ends. The DMA channel has to be programmed before a DSP block command
 * starts, and a read of base+Eh lowers the card's interrupt line again.
 */
#include "pc/sound_blaster.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/dma.h"
#include "pc/pic.h"

namespace pc {
namespace {

// Flat memory of 1 MB plus 64 KB. A read past the end gives FFh and a write there is dropped, so a
// stray DMA address cannot index outside the vector.
struct Ram : MemoryBus {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x110000);
    uint8_t ReadPhysical(uint32_t a) override { return a < bytes.size() ? bytes[a] : 0xFF; }
    void WritePhysical(uint32_t a, uint8_t v) override {
        if (a < bytes.size()) bytes[a] = v;
    }
};

constexpr Nanos kMicro = 1000;

// A card at 220h, IRQ 7, DMA 1, wired to a real 8237 and 8259 pair as in a PC.
struct SoundBlasterTest : ::testing::Test {
    Ram ram;
    Dma8237 dma{ram};
    Pic8259Pair pic;
    // Members are built in declaration order, and the card's constructor takes the DMA controller
    // and the PIC, so both must stay above it, as ram must stay above dma.
    SoundBlaster sb{SoundBlasterConfig{}, dma, pic};
    Nanos now = 0;

    SoundBlasterTest() {
        // A mask of 00h opens the master's eight IRQ inputs; with IRQ 7 masked, PendingVector
        // would not report the card.
        pic.WritePort(Pic8259Pair::kMasterData, 0x00);
        // The step of 7 is odd, so any 256 neighbouring bytes differ (1, 8, 15, ...) and a skipped
        // or repeated fetch shows up as a wrong value.
        for (uint32_t i = 0; i < 0x10000; ++i) ram.bytes[0x30000 + i] = uint8_t(i * 7 + 1);
    }
    // Keeps the time in `now` as well, so that a test can go on from a block end whose time it got
    // from NextEventAt.
    void At(Nanos t) {
        now = t;
        sb.AdvanceTo(t);
    }
    // Polls the write status before each byte as a driver does: bit 7 set means the DSP is not
    // ready. A busy DSP fails the test, but the byte is still written.
    void Dsp(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            EXPECT_EQ(sb.ReadPort(0x22C) & 0x80, 0) << "DSP busy";
            sb.WritePort(0x22C, b);
        }
    }
    // Pulses the reset line, then reads the data port only if the status shows a byte waiting. On
    // success the AAh has been consumed, so the read queue starts out empty for the caller.
    bool Reset(uint16_t base = 0x220) {
        sb.WritePort(base + 6, 1);
        sb.WritePort(base + 6, 0);
        return (sb.ReadPort(base + 0xE) & 0x80) && sb.ReadPort(base + 0xA) == 0xAA;
    }
    // The sound driver's DMA programming: channel 1, page 3, auto-initialise, count - 1.
    void ProgramRing(uint16_t countMinus1) {
        // The channel is masked while its registers change. The write to 0Ch resets the byte
        // flip-flop, so that the address and count are taken low byte first; page 3 with address 0
        // gives physical 30000h.
        for (auto [port, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
                 {0x0A, 0x05}, {0x0C, 0x00}, {0x0B, 0x59}, {0x02, 0x00}, {0x02, 0x00},
                 {0x03, uint8_t(countMinus1)}, {0x03, uint8_t(countMinus1 >> 8)},
                 {0x83, 0x03}, {0x0A, 0x01}})
            dma.WritePort(port, value);
    }
    uint8_t RingByte(uint32_t offset) const { return ram.bytes[0x30000 + offset]; }
};

TEST_F(SoundBlasterTest, ResetHandshake) {
    EXPECT_EQ(sb.ReadPort(0x22E) & 0x80, 0) << "nothing to read before a reset";
    sb.WritePort(0x226, 0);
    EXPECT_EQ(sb.ReadPort(0x22E) & 0x80, 0) << "a 0 alone is no reset";
    sb.WritePort(0x226, 1);
    EXPECT_EQ(sb.ReadPort(0x22E) & 0x80, 0) << "AAh comes when the reset line falls";
    sb.WritePort(0x226, 0);
    EXPECT_NE(sb.ReadPort(0x22E) & 0x80, 0);
    EXPECT_EQ(sb.ReadPort(0x22A), SoundBlaster::kResetReady);
    // Reading the data port took the AAh out of the queue, so the data-available bit drops.
    EXPECT_EQ(sb.ReadPort(0x22E) & 0x80, 0);
    EXPECT_EQ(sb.ReadPort(0x22C) & 0x80, 0) << "ready for a command";
}

// The card scan's view: only the configured base answers, and an absent card floats.
TEST(SoundBlasterPorts, OnlyAPresentCardAtItsBaseAnswers) {
    struct Case {
        uint16_t base;
        bool present;
        uint16_t probe;
        bool answers;
    };
    const Case cases[] = {
        {0x220, true, 0x220, true},  {0x220, true, 0x210, false}, {0x220, true, 0x230, false},
        {0x240, true, 0x240, true},  {0x260, true, 0x260, true},  {0x220, false, 0x220, false},
    };
    for (const Case& c : cases) {
        Ram ram;
        Dma8237 dma(ram);
        Pic8259Pair pic;
        SoundBlaster sb({c.base, 7, 1, c.present}, dma, pic);
        sb.WritePort(c.probe + 6, 1);
        sb.WritePort(c.probe + 6, 0);
        // An unanswered port reads FFh, whose set bit 7 looks like a DSP that is busy for good; so
        // `ready` must equal `answers`.
        const bool ready = (sb.ReadPort(c.probe + 0xC) & 0x80) == 0;
        EXPECT_EQ(sb.Handles(c.probe + 0xC), c.answers) << std::hex << c.base << " " << c.probe;
        EXPECT_EQ(ready, c.answers) << std::hex << c.base << " " << c.probe;
        if (!c.answers) {
            for (uint16_t off = 0; off < 16; ++off) EXPECT_EQ(sb.ReadPort(c.probe + off), 0xFF);
        }
    }
}

TEST_F(SoundBlasterTest, QueriesAnswerThroughTheReadQueue) {
    ASSERT_TRUE(Reset());
    Dsp({SoundBlaster::kCmdVersion, SoundBlaster::kCmdSpeakerStatus, SoundBlaster::kCmdSpeakerOn,
         SoundBlaster::kCmdSpeakerStatus, SoundBlaster::kCmdIdentify, 0x5A});
    // Version answers 02h 01h, speaker status 00h, speaker on nothing, the second status FFh, and
    // identify the complement of 5Ah, A5h. Nothing is read until the last command is in, so the
    // replies must queue in order.
    const uint8_t expected[] = {0x02, 0x01, 0x00, 0xFF, 0xA5};
    for (uint8_t e : expected) {
        EXPECT_NE(sb.ReadPort(0x22E) & 0x80, 0);
        EXPECT_EQ(sb.ReadPort(0x22A), e);
    }
    EXPECT_EQ(sb.ReadPort(0x22E) & 0x80, 0);
    // A reset empties the queue and turns the speaker off.
    Dsp({SoundBlaster::kCmdVersion});
    ASSERT_TRUE(Reset());
    EXPECT_EQ(sb.ReadPort(0x22E) & 0x80, 0);
    EXPECT_FALSE(sb.SpeakerOn());
}

TEST_F(SoundBlasterTest, TimeConstantSetsTheRate) {
    struct Case {
        uint8_t tc;
        uint32_t hz;
    };
    // The period is 256 - tc microseconds and the rate is rounded down: 173 gives 83 µs, and
    // 1000000 / 83 = 12048.
    for (Case c : {Case{131, 8000}, Case{173, 12048}, Case{194, 16129}, Case{206, 20000}}) {
        Dsp({SoundBlaster::kCmdTimeConstant, c.tc});
        EXPECT_EQ(sb.SampleRate_hz(), c.hz) << int(c.tc);
    }
}

TEST_F(SoundBlasterTest, SingleCycleBlockPlaysOneDmaBytePerPeriodThenInterrupts) {
    ProgramRing(0xFFFF);
    Dsp({SoundBlaster::kCmdSpeakerOn, SoundBlaster::kCmdTimeConstant, 0xCE});  // 20 kHz
    const Nanos start = 1000 * kMicro;
    At(start);
    Dsp({SoundBlaster::kCmdDma8Single, 9, 0});  // 10 bytes
    EXPECT_TRUE(sb.DmaRunning());
    // The next event is the end of the block, not the next sample: 10 periods of 50 µs, 500 µs
    // after the start.
    EXPECT_EQ(sb.NextEventAt(), start + 10 * 50 * kMicro);

    // Just past the fifth period, so five bytes are fetched and the count reads FFFAh, with no
    // interrupt yet.
    At(start + 5 * 50 * kMicro + 10);
    EXPECT_EQ(sb.Played().size(), 5u);
    EXPECT_EQ(dma.CurrentCount(1), 0xFFFF - 5) << "the demo's play position";
    EXPECT_EQ(pic.PendingVector(), -1);

    At(start + 10 * 50 * kMicro);
    ASSERT_EQ(sb.Played().size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        // The first byte sounds one full period after the command, not at once, hence i + 1.
        EXPECT_EQ(sb.Played()[i].at_ns, start + (i + 1) * 50 * kMicro);
        EXPECT_EQ(sb.Played()[i].value, RingByte(uint32_t(i)));
    }
    EXPECT_FALSE(sb.DmaRunning());
    EXPECT_EQ(sb.IrqCount(), 1u);
    // IRQ 7 on the master, whose vectors start at 08h: 08h + 7 = 0Fh.
    EXPECT_EQ(pic.PendingVector(), 0x0F);
    // The largest time value stands for no event to come.
    EXPECT_EQ(sb.NextEventAt(), ~Nanos(0));
    At(start + 100 * 50 * kMicro);
    EXPECT_EQ(sb.Played().size(), 10u) << "single cycle stops";

    // Reading base+Eh acknowledges: the line falls and the request goes.
    sb.ReadPort(0x22E);
    EXPECT_EQ(pic.PendingVector(), -1);
}

// A card run in bursts, as some emulators run it: every third period of its own clock it
// fetches the bytes due, so the count moves in steps of 3; a 10-byte block still ends at its
// tenth period, fetching what is left then, and its bytes are heard at their own periods.
TEST(SoundBlasterBurst, CountMovesInStepsAndTheBlockEndsWithItsLastBurst) {
    Ram ram;
    Dma8237 dma{ram};
    Pic8259Pair pic;
    SoundBlasterConfig config;
    config.dmaBurst = 3;
    SoundBlaster sb{config, dma, pic};
    pic.WritePort(Pic8259Pair::kMasterData, 0x00);
    // The same register sequence as ProgramRing(0xFFFF).
    for (auto [port, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
             {0x0A, 0x05}, {0x0C, 0x00}, {0x0B, 0x59}, {0x02, 0x00}, {0x02, 0x00},
             {0x03, 0xFF}, {0x03, 0xFF}, {0x83, 0x03}, {0x0A, 0x01}})
        dma.WritePort(port, value);
    for (uint8_t b : {SoundBlaster::kCmdSpeakerOn, SoundBlaster::kCmdTimeConstant, uint8_t(0xCE)})
        sb.WritePort(0x22C, b);
    const Nanos start = 1000 * kMicro, period = 50 * kMicro;
    sb.AdvanceTo(start);
    for (uint8_t b : {SoundBlaster::kCmdDma8Single, uint8_t(9), uint8_t(0)}) sb.WritePort(0x22C, b);
    EXPECT_EQ(sb.NextEventAt(), start + 10 * period);
    struct Step {
        int periods;
        uint16_t count;
    };
    // Periods 2 and 5 fall between bursts and must show the count of the burst before: FFFFh after
    // 2, FFFCh after both 3 and 5.
    for (Step st : {Step{2, 0xFFFF}, Step{3, 0xFFFF - 3}, Step{5, 0xFFFF - 3}, Step{6, 0xFFFF - 6},
                    Step{9, 0xFFFF - 9}}) {
        sb.AdvanceTo(start + Nanos(st.periods) * period);
        EXPECT_EQ(dma.CurrentCount(1), st.count) << "after " << st.periods << " periods";
    }
    EXPECT_EQ(sb.IrqCount(), 0u);
    // Nine bytes came in three bursts; the block end fetches the one left over instead of waiting
    // for period 12.
    sb.AdvanceTo(start + 10 * period);
    ASSERT_EQ(sb.Played().size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(sb.Played()[i].at_ns, start + Nanos(i + 1) * period);
    EXPECT_EQ(sb.IrqCount(), 1u);
    EXPECT_FALSE(sb.DmaRunning());
}

// The driver's scheme in small: the DMA controller loops over an 8-byte ring by itself, the
// DSP plays one 8-byte single-cycle block at a time and the IRQ handler re-arms it.
TEST_F(SoundBlasterTest, RingReArmedFromTheInterruptWrapsAround) {
    ProgramRing(7);
    Dsp({SoundBlaster::kCmdSpeakerOn, SoundBlaster::kCmdTimeConstant, 0x9C});  // 100 µs
    Dsp({SoundBlaster::kCmdDma8Single, 7, 0});
    // Each pass jumps to the block end and plays the handler's part. The card must be read before
    // the next block ends, or its line stays high and the PIC sees no new edge; without the EOI,
    // IRQ 7 stays in service and the next Acknowledge could not return 0Fh.
    for (int pass = 0; pass < 3; ++pass) {
        while (sb.DmaRunning()) At(sb.NextEventAt());
        ASSERT_EQ(pic.Acknowledge(), 0x0F);
        sb.ReadPort(0x22E);  // SbIrqHandler: acknowledge, next pass, EOI
        Dsp({SoundBlaster::kCmdDma8Single, 7, 0});
        pic.WritePort(Pic8259Pair::kMasterCommand, 0x20);
    }
    // `now` is the end of the third block, so this lands three bytes into the fourth: 27 bytes
    // played, and a count of 7 that has reloaded and fallen to 4.
    At(now + 3 * 100 * kMicro);
    ASSERT_EQ(sb.Played().size(), 8u * 3 + 3);
    for (size_t i = 0; i < sb.Played().size(); ++i)
        EXPECT_EQ(sb.Played()[i].value, RingByte(uint32_t(i % 8))) << i;
    EXPECT_EQ(dma.CurrentCount(1), 7 - 3);
    EXPECT_EQ(sb.IrqCount(), 3u);
}

TEST_F(SoundBlasterTest, AutoInitBlocksAndExit) {
    ProgramRing(0xFFFF);
    Dsp({SoundBlaster::kCmdSpeakerOn, SoundBlaster::kCmdTimeConstant, 0x9C});
    // Sent at time 0, so with 100 µs periods the blocks end at 400, 800, 1200 and 1600 µs.
    Dsp({SoundBlaster::kCmdBlockSize, 3, 0, SoundBlaster::kCmdDma8AutoInit});  // blocks of 4
    At(4 * 100 * kMicro);
    EXPECT_EQ(sb.IrqCount(), 1u);
    EXPECT_TRUE(sb.DmaRunning());
    EXPECT_EQ(pic.Acknowledge(), 0x0F);
    pic.WritePort(Pic8259Pair::kMasterCommand, 0x20);
    // Not acknowledged at the card: the line stays up, the next block end makes no new edge.
    At(8 * 100 * kMicro);
    // IrqCount goes up at the block end even though the PIC gets no new request.
    EXPECT_EQ(sb.IrqCount(), 2u);
    EXPECT_EQ(pic.PendingVector(), -1);
    sb.ReadPort(0x22E);
    At(12 * 100 * kMicro);
    EXPECT_EQ(pic.PendingVector(), 0x0F);
    sb.ReadPort(0x22E);

    At(13 * 100 * kMicro);
    // Sent at 1300 µs, one byte into the fourth block. That block runs to 1600 µs, which makes 4 ×
    // 4 = 16 bytes and a fourth interrupt.
    Dsp({SoundBlaster::kCmdExitAutoInit});
    EXPECT_TRUE(sb.DmaRunning()) << "the running block finishes";
    At(100 * 100 * kMicro);
    EXPECT_FALSE(sb.DmaRunning());
    EXPECT_EQ(sb.Played().size(), 16u);
    EXPECT_EQ(sb.IrqCount(), 4u);
}

TEST_F(SoundBlasterTest, HaltContinueSpeakerAndMaskedDma) {
    ProgramRing(0xFFFF);
    // A 256-byte block, long enough to outlast the halts below, started with the speaker still
    // off.
    Dsp({SoundBlaster::kCmdTimeConstant, 0x9C, SoundBlaster::kCmdDma8Single, 0xFF, 0x00});
    At(2 * 100 * kMicro);
    ASSERT_EQ(sb.Played().size(), 2u);
    EXPECT_EQ(sb.Played()[0].value, 0x80) << "speaker off after reset: the DAC is muted";
    Dsp({SoundBlaster::kCmdSpeakerOn, SoundBlaster::kCmdHaltDma});
    EXPECT_FALSE(sb.DmaRunning());
    EXPECT_EQ(sb.NextEventAt(), ~Nanos(0));
    At(50 * 100 * kMicro);
    EXPECT_EQ(sb.Played().size(), 2u);
    Dsp({SoundBlaster::kCmdContinueDma});
    EXPECT_TRUE(sb.DmaRunning());
    At(51 * 100 * kMicro);
    ASSERT_EQ(sb.Played().size(), 3u);
    // The two muted bytes were fetched all the same and the 48 halted periods used up none, so the
    // block resumes at ring offset 2, one period after the continue command.
    EXPECT_EQ(sb.Played()[2].value, RingByte(2));
    EXPECT_EQ(sb.Played()[2].at_ns, 51 * 100 * kMicro);

    // A masked channel holds the DSP's request: nothing plays, nothing is skipped.
    dma.WritePort(0x0A, 0x05);
    At(60 * 100 * kMicro);
    EXPECT_EQ(sb.Played().size(), 3u);
    dma.WritePort(0x0A, 0x01);
    At(61 * 100 * kMicro);
    EXPECT_EQ(sb.Played().back().value, RingByte(3));

    // The direct output command plays at the instant it is written.
    Dsp({SoundBlaster::kCmdDirect8, 0x42});
    EXPECT_EQ(sb.Played().back().value, 0x42);
    EXPECT_EQ(sb.Played().back().at_ns, 61 * 100 * kMicro);
}

TEST_F(SoundBlasterTest, TakePlayedHandsOverOnce) {
    Dsp({SoundBlaster::kCmdSpeakerOn, SoundBlaster::kCmdDirect8, 1, SoundBlaster::kCmdDirect8, 2});
    // Taking the samples empties the card's log, so a caller that collects regularly gets each
    // sample once.
    EXPECT_EQ(sb.TakePlayed().size(), 2u);
    EXPECT_TRUE(sb.Played().empty());
}

TEST(SoundBlasterPair, TwoCardsAreIndependent) {
    Ram ram;
    ram.bytes[0x10000] = 0x11;
    ram.bytes[0x20000] = 0x22;
    Dma8237 dma(ram);
    Pic8259Pair pic;
    pic.WritePort(Pic8259Pair::kMasterData, 0x00);
    // Both cards share the RAM, the DMA controller and the PIC, but differ in base port, IRQ and
    // DMA channel.
    SoundBlaster a({0x220, 5, 1, true}, dma, pic), b({0x240, 7, 3, true}, dma, pic);
    // Channel 1 from 10000h, channel 3 from 20000h, one byte each.
    for (auto [port, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
             {0x0C, 0}, {0x0B, 0x49}, {0x02, 0}, {0x02, 0}, {0x03, 0}, {0x03, 0}, {0x83, 1},
             {0x0A, 0x01}, {0x0B, 0x4B}, {0x06, 0}, {0x06, 0}, {0x07, 0}, {0x07, 0}, {0x82, 2},
             {0x0A, 0x03}})
        dma.WritePort(port, value);
    // Speaker on, time constant 9Ch (100 µs), then a single-cycle block with length 0, which means
    // one byte.
    for (uint8_t v : {0xD1, 0x40, 0x9C, 0x14, 0x00, 0x00}) a.WritePort(0x22C, v);
    for (uint8_t v : {0xD1, 0x40, 0x38}) b.WritePort(0x24C, v);  // 200 µs, not started
    a.AdvanceTo(1000 * kMicro);
    b.AdvanceTo(1000 * kMicro);
    ASSERT_EQ(a.Played().size(), 1u);
    EXPECT_EQ(a.Played()[0].value, 0x11);
    EXPECT_TRUE(b.Played().empty());
    // IRQ 5 gives 08h + 5 = 0Dh, so the request came from card a and not from b on IRQ 7.
    EXPECT_EQ(pic.Acknowledge(), 0x0D);
    EXPECT_EQ(b.SampleRate_hz(), 5000u);
    EXPECT_EQ(a.SampleRate_hz(), 10000u);
    EXPECT_FALSE(b.Handles(0x22C));
}

}  // namespace
}  // namespace pc
