#include "pc/pit.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/pic.h"

namespace pc {
namespace {

// The IRQ 0 line as a list of level changes, each with the instant it happened.
struct LineRecorder : IrqSink {
    const Nanos* clock = nullptr;
    struct Change {
        Nanos at;
        bool high;
    };
    std::vector<Change> changes;
    int rises = 0;
    void RaiseIrq(int line) override {
        EXPECT_EQ(line, 0);
        changes.push_back({*clock, true});
        ++rises;
    }
    void LowerIrq(int line) override {
        EXPECT_EQ(line, 0);
        changes.push_back({*clock, false});
    }
    std::vector<Nanos> RiseTimes() const {
        std::vector<Nanos> out;
        for (const Change& c : changes)
            if (c.high) out.push_back(c.at);
        return out;
    }
};

// Tick k of the 1,193,182 Hz clock falls at ceil(k * 10^9 / 1,193,182) ns.
constexpr Nanos TickTime(uint64_t k) {
    return Nanos((k * kNanosPerSecond + kPitInput_hz - 1) / kPitInput_hz);
}

// A PIT at power-on with its line recorded, and the steps the tests take on it.
struct PitBench {
    Nanos now = 0;
    LineRecorder irq;
    Pit8253 pit{irq};
    PitBench() { irq.clock = &now; }
    PitBench(const PitBench&) = delete;

    void At(Nanos t) {
        now = t;
        pit.AdvanceTo(t);
    }
    void AtTick(uint64_t k) { At(TickTime(k)); }
    void Out(uint16_t port, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) pit.WritePort(port, b);
    }
    uint16_t ReadCount16(uint16_t port) {
        const uint8_t lo = pit.ReadPort(port);
        return uint16_t(lo | pit.ReadPort(port) << 8);
    }
    uint16_t Latched0() {
        pit.WritePort(Pit8253::kControl, 0x00);
        return ReadCount16(Pit8253::kChannel0);
    }
    // Steps from event to event as the machine does, counting edges until `end`.
    int StepEdgesUntil(Nanos end) {
        const int before = irq.rises;
        while (pit.NextEventAt() <= end) At(pit.NextEventAt());
        At(end);
        return irq.rises - before;
    }
};

struct PitTest : ::testing::Test, PitBench {};

TEST_F(PitTest, PowerOnIsTheBiosRate) {
    EXPECT_EQ(pit.Channel0Mode(), 3);
    EXPECT_EQ(pit.Channel0Reload(), 65536u);
    EXPECT_EQ(pit.NextEventAt(), 54'925'402u);
    At(kNanosPerSecond);
    EXPECT_EQ(pit.Irq0Count(), 18u);
}

// The demo's three rates, programmed as the shell and the sound driver do: the edge count
// over a long run is exactly the integer one (no drift), stepping event by event gives the
// same edges as one jump, and every edge falls on its tick.
TEST_F(PitTest, ProgrammedRatesAreExactOverLongRuns) {
    struct Case {
        const char* name;
        uint8_t control, lo, hi;
        uint32_t reload;
        uint64_t edgesIn100s;
    };
    const Case cases[] = {
        {"frame timer 70 Hz", 0x36, 0x95, 0x42, 17045, 7000},
        {"mix timer 50 Hz", 0x36, 0x37, 0x5D, 23863, 5000},
        {"BIOS rate, mode 2", 0x34, 0x00, 0x00, 65536, 1820},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool stepped : {false, true}) {
            Nanos now = 0;
            LineRecorder rec;
            rec.clock = &now;
            Pit8253 p(rec);
            p.WritePort(Pit8253::kControl, c.control);
            p.WritePort(Pit8253::kChannel0, c.lo);
            p.WritePort(Pit8253::kChannel0, c.hi);
            EXPECT_EQ(p.Channel0Reload(), c.reload);
            // Loaded on tick 1, so the first edge is one period after that.
            EXPECT_EQ(p.NextEventAt(), TickTime(1 + c.reload));
            const Nanos end = 100 * kNanosPerSecond;
            if (stepped) {
                while (p.NextEventAt() <= end) {
                    now = p.NextEventAt();
                    p.AdvanceTo(now);
                }
            }
            now = end;
            p.AdvanceTo(end);
            EXPECT_EQ(p.Irq0Count(), c.edgesIn100s);
            if (stepped) {
                const auto rises = rec.RiseTimes();
                ASSERT_EQ(rises.size(), c.edgesIn100s);
                EXPECT_EQ(rises.back(), TickTime(1 + c.edgesIn100s * c.reload));
            }
        }
    }
}

TEST_F(PitTest, SeventyHertzForAnHourDoesNotDrift) {
    Out(Pit8253::kControl, {0x36});
    Out(Pit8253::kChannel0, {0x95, 0x42});
    At(3600 * kNanosPerSecond);
    EXPECT_EQ(pit.Irq0Count(), 252006u);
    EXPECT_EQ(pit.NextEventAt(), TickTime(1 + 252007ull * 17045));
}

// The sound driver's stop and start sequences: 34h leaves channel 0 waiting for its count,
// and nothing interrupts in between.
TEST_F(PitTest, ControlWordStopsTheChannelUntilACountArrives) {
    Out(Pit8253::kControl, {0x34});
    EXPECT_EQ(pit.NextEventAt(), ~Nanos(0));
    At(kNanosPerSecond);
    EXPECT_EQ(pit.Irq0Count(), 0u);
    Out(Pit8253::kChannel0, {0x37});
    EXPECT_EQ(pit.NextEventAt(), ~Nanos(0)) << "half a count is no count";
    Out(Pit8253::kChannel0, {0x5D});
    EXPECT_EQ(pit.Channel0Mode(), 2);
    EXPECT_EQ(StepEdgesUntil(2 * kNanosPerSecond), 50);
}

// The line falls once in each period, for half of it in mode 3 and for its last tick in
// mode 2, and rises at the period's end.
TEST(PitLine, IrqLineFollowsOutput) {
    const struct {
        const char* name;
        uint8_t control;
        uint64_t fallsAfter;  // ticks after the load of a 1,000-tick period
    } cases[] = {
        {"mode 3", 0x36, 500},
        {"mode 2", 0x34, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PitBench b;
        b.Out(Pit8253::kControl, {c.control});
        b.Out(Pit8253::kChannel0, {0xE8, 0x03});  // loaded on tick 1
        b.irq.changes.clear();
        b.AtTick(1 + c.fallsAfter - 1);
        EXPECT_TRUE(b.irq.changes.empty());
        b.AtTick(1 + c.fallsAfter);
        ASSERT_EQ(b.irq.changes.size(), 1u);
        EXPECT_FALSE(b.irq.changes[0].high);
        b.AtTick(1 + 1000);
        ASSERT_EQ(b.irq.changes.size(), 2u);
        EXPECT_TRUE(b.irq.changes[1].high);
    }
}

// With the real 8259: a timer request not taken during the high half of a mode 3 period is
// withdrawn, as on a PC; in mode 2 it waits almost a whole period.
TEST(PitWithPic, RequestLivesWhileOutputIsHigh) {
    struct Case {
        uint8_t control;
        uint64_t lookAtTick;  // after the first edge at tick 1001
        bool pending;
    };
    const Case cases[] = {
        {0x36, 1001 + 499, true}, {0x36, 1001 + 500, false},
        {0x34, 1001 + 998, true}, {0x34, 1001 + 999, false},
    };
    for (const Case& c : cases) {
        Pic8259Pair pic;
        Pit8253 pit(pic);
        pit.WritePort(Pit8253::kControl, c.control);
        pit.WritePort(Pit8253::kChannel0, 0xE8);
        pit.WritePort(Pit8253::kChannel0, 0x03);
        pit.AdvanceTo(TickTime(1001));
        EXPECT_EQ(pic.PendingVector(), 0x08);
        pit.AdvanceTo(TickTime(c.lookAtTick));
        EXPECT_EQ(pic.PendingVector(), c.pending ? 0x08 : -1) << int(c.control) << " " << c.lookAtTick;
    }
}

TEST_F(PitTest, CountsReadBackLiveAndLatched) {
    Out(Pit8253::kControl, {0x34});
    Out(Pit8253::kChannel0, {0x10, 0x27});  // 10,000, mode 2, loaded on tick 1
    AtTick(1 + 1234);
    EXPECT_EQ(Latched0(), 10000 - 1234);
    // A latched count stays put while time goes on, until both bytes are read.
    pit.WritePort(Pit8253::kControl, 0x00);
    AtTick(1 + 2000);
    EXPECT_EQ(pit.ReadPort(Pit8253::kChannel0), uint8_t(8766));
    AtTick(1 + 3000);
    EXPECT_EQ(pit.ReadPort(Pit8253::kChannel0), 8766 >> 8);
    // Unlatched, the counter of this instant.
    EXPECT_EQ(ReadCount16(Pit8253::kChannel0), 10000 - 3000);
    // Wrapping into the next period.
    AtTick(1 + 10000 + 5);
    EXPECT_EQ(Latched0(), 10000 - 5);

    // Mode 3 counts down by two in each half.
    Out(Pit8253::kControl, {0x36});
    Out(Pit8253::kChannel0, {0xE8, 0x03});  // 1,000, loaded on tick 10007
    AtTick(10007 + 100);
    EXPECT_EQ(Latched0(), 800);
    AtTick(10007 + 600);
    EXPECT_EQ(Latched0(), 800);
}

TEST_F(PitTest, AccessModesLowOnlyAndHighOnly) {
    Out(Pit8253::kControl, {0x14});  // low byte only, mode 2
    Out(Pit8253::kChannel0, {200});
    EXPECT_EQ(pit.Channel0Reload(), 200u);
    AtTick(1 + 50);
    EXPECT_EQ(pit.ReadPort(Pit8253::kChannel0), 150);
    EXPECT_EQ(pit.ReadPort(Pit8253::kChannel0), 150) << "low-only reads never toggle";

    Out(Pit8253::kControl, {0x24});  // high byte only
    Out(Pit8253::kChannel0, {0x02});
    EXPECT_EQ(pit.Channel0Reload(), 512u);
    AtTick(51 + 1 + 256);
    EXPECT_EQ(pit.ReadPort(Pit8253::kChannel0), 0x01);
}

// A new count in mode 2 waits for the end of the running period, in mode 3 for the end of
// the running half; in mode 0 it restarts the count at once.
TEST_F(PitTest, NewCountTakesEffectAsOnTheChip) {
    struct Case {
        const char* name;
        uint8_t control;
        uint64_t writeAtElapsed;
        std::vector<uint64_t> edgesAfterStart;  // rising edges of OUT, ticks after the first load
    };
    const Case cases[] = {
        {"mode 2", 0x34, 300, {1000, 1400, 1800}},
        {"mode 3 in the high half", 0x36, 300, {700, 1100, 1500}},  // low half of 400 from 500
        {"mode 3 in the low half", 0x36, 700, {1000, 1400, 1800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Nanos now = 0;
        LineRecorder rec;
        rec.clock = &now;
        Pit8253 p(rec);
        p.WritePort(Pit8253::kControl, c.control);
        p.WritePort(Pit8253::kChannel0, 0xE8);  // 1,000, loaded on tick 1
        p.WritePort(Pit8253::kChannel0, 0x03);
        now = TickTime(1 + c.writeAtElapsed);
        p.AdvanceTo(now);
        p.WritePort(Pit8253::kChannel0, 0x90);  // 400
        p.WritePort(Pit8253::kChannel0, 0x01);
        rec.changes.clear();
        std::vector<Nanos> expected;
        for (uint64_t e : c.edgesAfterStart) {
            expected.push_back(TickTime(1 + e));
            EXPECT_EQ(p.NextEventAt(), TickTime(1 + e));
            now = p.NextEventAt();
            p.AdvanceTo(now);
        }
        EXPECT_EQ(rec.RiseTimes(), expected);
        EXPECT_EQ(p.Channel0Reload(), 400u);
    }

    // Mode 0: the first byte holds the count and drops OUT, the second restarts it.
    Out(Pit8253::kControl, {0x30});
    Out(Pit8253::kChannel0, {0xE8, 0x03});
    AtTick(1 + 600);
    Out(Pit8253::kChannel0, {0xF4});
    AtTick(1 + 1200);
    EXPECT_EQ(pit.Irq0Count(), 0u) << "held by the first byte";
    Out(Pit8253::kChannel0, {0x01});  // 500, loaded on tick 1202
    EXPECT_EQ(pit.NextEventAt(), TickTime(1202 + 500));
}

TEST_F(PitTest, ModeZeroInterruptsOnceAndCountsOnThroughZero) {
    Out(Pit8253::kControl, {0x30});
    EXPECT_FALSE(irq.changes.empty());
    EXPECT_FALSE(irq.changes.back().high) << "mode 0 starts with OUT low";
    Out(Pit8253::kChannel0, {0x64, 0x00});  // 100
    EXPECT_EQ(pit.NextEventAt(), TickTime(101));
    AtTick(100);
    EXPECT_EQ(pit.Irq0Count(), 0u);
    AtTick(101);
    EXPECT_EQ(pit.Irq0Count(), 1u);
    EXPECT_EQ(pit.NextEventAt(), ~Nanos(0));
    AtTick(101 + 3);
    EXPECT_EQ(Latched0(), 0xFFFD);
    At(10 * kNanosPerSecond);
    EXPECT_EQ(pit.Irq0Count(), 1u);
}

TEST_F(PitTest, ReadBackCommandLatchesStatusAndCount) {
    Out(Pit8253::kControl, {0x34});
    Out(Pit8253::kChannel0, {0x00, 0x10});  // 4,096
    // Null count until the counter has been loaded on the next tick.
    Out(Pit8253::kControl, {0xE2});  // status only, channel 0
    EXPECT_EQ(pit.ReadPort(Pit8253::kChannel0), 0x80 | 0x40 | 0x34);
    AtTick(1 + 96);
    Out(Pit8253::kControl, {0xC2});  // status and count
    EXPECT_EQ(pit.ReadPort(Pit8253::kChannel0), 0x80 | 0x34);
    EXPECT_EQ(ReadCount16(Pit8253::kChannel0), 4000);
}

TEST_F(PitTest, BcdCounting) {
    Out(Pit8253::kControl, {0x35});  // mode 2, BCD
    Out(Pit8253::kChannel0, {0x00, 0x10});  // 1000 decimal
    EXPECT_EQ(pit.Channel0Reload(), 1000u);
    AtTick(1 + 1);
    EXPECT_EQ(Latched0(), 0x0999);
    Out(Pit8253::kControl, {0x35});
    Out(Pit8253::kChannel0, {0x00, 0x00});  // 0 is 10,000 in BCD
    EXPECT_EQ(pit.Channel0Reload(), 10000u);
}

// Channel 2 as the BIOS beep and the speaker preparation use it, through its gate.
TEST_F(PitTest, Channel2FollowsItsGate) {
    auto Count2 = [&] {
        Out(Pit8253::kControl, {0x80});
        return ReadCount16(Pit8253::kChannel2);
    };
    // Mode 3, 100: gate low holds OUT high and the count still.
    Out(Pit8253::kControl, {0xB6});
    Out(Pit8253::kChannel2, {100, 0});
    AtTick(50);
    EXPECT_TRUE(pit.Output2());
    EXPECT_EQ(Count2(), 100);
    pit.SetGate2(true);  // tick 50: loaded on 51
    AtTick(51 + 50);
    EXPECT_FALSE(pit.Output2()) << "second half of the square wave";
    AtTick(51 + 100);
    EXPECT_TRUE(pit.Output2());
    pit.SetGate2(false);
    AtTick(51 + 140);
    EXPECT_TRUE(pit.Output2());
    EXPECT_EQ(Count2(), 100);
    EXPECT_EQ(pit.Irq0Count(), 0u) << "channel 2 never raises IRQ 0";

    // Mode 0 pauses while the gate is low and resumes where it stopped.
    Out(Pit8253::kControl, {0xB0});
    Out(Pit8253::kChannel2, {100, 0});  // gate low: held at 100
    AtTick(300);
    EXPECT_EQ(Count2(), 100);
    pit.SetGate2(true);
    AtTick(340);
    EXPECT_EQ(Count2(), 60);
    pit.SetGate2(false);
    AtTick(400);
    EXPECT_EQ(Count2(), 60);
    EXPECT_FALSE(pit.Output2());
    pit.SetGate2(true);
    AtTick(460);
    EXPECT_TRUE(pit.Output2());
}

TEST(PitPair, TwoTimersAreIndependent) {
    Nanos now = 0;
    LineRecorder a, b;
    a.clock = b.clock = &now;
    Pit8253 fast(a), slow(b);
    fast.WritePort(Pit8253::kControl, 0x36);
    fast.WritePort(Pit8253::kChannel0, 0x95);
    fast.WritePort(Pit8253::kChannel0, 0x42);
    now = kNanosPerSecond;
    fast.AdvanceTo(now);
    slow.AdvanceTo(now);
    EXPECT_EQ(fast.Irq0Count(), 70u);
    EXPECT_EQ(slow.Irq0Count(), 18u);
    EXPECT_EQ(slow.Channel0Reload(), 65536u);
}

}  // namespace
}  // namespace pc
