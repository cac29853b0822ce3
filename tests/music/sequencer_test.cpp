// The sequencer: rows, speed, song wrap, jumps, breaks, pattern delay and pattern loop,
// seen through the replay trace.
#include "mod_builder.h"

namespace modtest {
namespace {

using SequencerTest = MusicTest;
using RowList = std::vector<std::pair<int, int>>;

// Order positions read, one per tick: every pattern used sets speed 1 and breaks to the next
// order position on row 0, so each order position lasts one tick.
RowList OrderWalk(MusicTest& t, int ticks) {
    t.ToFirstRow();
    RowList rows;
    for (int i = 0; i < ticks; ++i) {
        Tick k = t.Run();
        rows.emplace_back(k.order, k.row);
    }
    return rows;
}

TEST_F(SequencerTest, SongLengthWrapAndJumpBeyondIt) {
    struct Case {
        const char* what;
        uint8_t songLength;
        int jumpAt;  // order position whose pattern jumps (B05), -1 for none
        std::vector<int> orders;  // read from the second row tick on
    };
    std::vector<int> all;
    for (int o = 1; o < 128; ++o) all.push_back(o);
    all.push_back(0);
    all.push_back(1);
    std::vector<int> jumped = {1, 5};
    for (int o = 6; o < 128; ++o) jumped.push_back(o);
    jumped.insert(jumped.end(), {0, 1, 5, 6});
    const Case cases[] = {
        {"length 13", 13, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1, 2}},
        {"length 1", 1, -1, {0, 0, 0}},
        {"length 0 plays all 128", 0, -1, all},
        {"length above 128", 200, -1, all},
        {"jump beyond the length plays on to 127", 3, 1, jumped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        ModFile mod;
        mod.songLength = c.songLength;
        mod.Put(0, 0, 0, 0, 0, 0xF, 0x01);
        mod.Put(0, 0, 1, 0, 0, 0xD, 0x00);
        mod.Put(1, 0, 0, 0, 0, 0xF, 0x01);
        mod.Put(1, 0, 1, 0, 0, 0xB, 0x05);
        if (c.jumpAt >= 0) mod.orders[c.jumpAt] = 1;
        Load(mod);
        RowList want;
        for (int o : c.orders) want.emplace_back(o, 0);
        EXPECT_EQ(OrderWalk(*this, int(want.size())), want);
    }
}

TEST_F(SequencerTest, SpeedOneReadsARowEveryTickAndRunsNoContinuingEffects) {
    ModFile mod;
    mod.Sample(1, 100);
    mod.Put(0, 0, 0, 1, 428, 0xF, 0x01);
    mod.Put(0, 1, 0, 0, 0, 0x0, 0x37);  // arpeggio: would change the pitch on ticks 1 and 2
    mod.Put(0, 2, 0, 0, 0, 0x1, 0x10);  // portamento: would slide on continuing ticks
    Load(mod);
    ToFirstRow();
    for (int row = 1; row < 6; ++row) {
        Tick t = Run();
        EXPECT_EQ(t.row, row);
        EXPECT_EQ(t.tickInRow, 0);
        EXPECT_EQ(t.speed, 1);
        EXPECT_EQ(t.period[0], 428);
    }
}

TEST_F(SequencerTest, SetSpeedParameters) {
    struct Case {
        uint8_t param, speed;
    };
    for (const Case& c : {Case{0x00, 6}, Case{0x20, 6}, Case{0x1F, 31}, Case{0x03, 3}}) {
        SCOPED_TRACE(int(c.param));
        Boot();
        ModFile mod;
        mod.Put(0, 0, 0, 0, 0, 0xF, c.param);
        Load(mod);
        ToFirstRow();
        const std::vector<Tick> ticks = Run(c.speed);
        EXPECT_EQ(ticks.back().row, 1) << "row 1 comes after " << int(c.speed) << " ticks";
        EXPECT_EQ(ticks[c.speed - 2].row, 0);
    }
}

TEST_F(SequencerTest, PatternBreakStartsTheNextPatternAtItsRow) {
    struct Case {
        uint8_t param;
        int onRow, nextRow;
    };
    const Case cases[] = {{0x64, 5, 0}, {0xA0, 5, 0}, {0x15, 5, 15}, {0x15, 63, 15}, {0x00, 63, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.param) << " on row " << std::dec << c.onRow);
        Boot();
        ModFile mod;
        mod.songLength = 3;
        mod.orders[1] = 1;
        mod.orders[2] = 2;
        mod.Put(0, 0, 0, 0, 0, 0xF, 0x01);
        mod.Put(0, c.onRow, 1, 0, 0, 0xD, c.param);
        mod.Put(2, 0, 0, 0, 0, 0, 0);
        Load(mod);
        ToFirstRow();
        const std::vector<Tick> ticks = Run(c.onRow + 1);
        EXPECT_EQ(ticks.back().order, 1);
        EXPECT_EQ(ticks.back().row, c.nextRow);
    }
}

// EE2 holds the row for three times its ticks; the row tick's effects act on every
// repetition (EA3 three times), and no cell is read meanwhile.
TEST_F(SequencerTest, PatternDelayHoldsTheRowAndRepeatsRowTickEffects) {
    ModFile mod;
    mod.Sample(1, 100, 10);
    mod.Put(0, 0, 0, 1, 428);
    mod.Put(0, 1, 0, 0, 0, 0xE, 0xE2);
    mod.Put(0, 1, 1, 1, 428, 0xE, 0xA3);
    mod.Put(0, 2, 1, 0, 0, 0xE, 0xA3);
    Load(mod);
    ToFirstRow();
    Run(5);
    std::vector<Tick> ticks = Run(18);  // row 1 and its two repetitions
    for (const Tick& t : ticks) EXPECT_EQ(t.row, 1);
    EXPECT_EQ(ticks[0].tickInRow, 0);
    EXPECT_EQ(ticks[6].tickInRow, 0);
    EXPECT_EQ(ticks[12].tickInRow, 0);
    EXPECT_EQ(ticks[17].level[1], 10 + 3 * 3);
    Tick next = Run();
    EXPECT_EQ(next.row, 2);
    EXPECT_EQ(next.level[1], 10 + 4 * 3);
}

TEST_F(SequencerTest, EmptyDelayChangesNothing) {
    ModFile mod;
    mod.Put(0, 0, 0, 0, 0, 0xE, 0xE0);
    Load(mod);
    ToFirstRow();
    EXPECT_EQ(Run(6).back().row, 1);
}

TEST_F(SequencerTest, PatternLoopPlaysTheSectionThreeTimes) {
    ModFile mod;
    mod.Put(0, 0, 0, 0, 0, 0xF, 0x01);
    mod.Put(0, 16, 2, 0, 0, 0xE, 0x60);
    mod.Put(0, 31, 2, 0, 0, 0xE, 0x62);
    Load(mod);
    ToFirstRow();
    std::vector<int> want;
    for (int r = 1; r < 32; ++r) want.push_back(r);
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 16; r < 32; ++r) want.push_back(r);
    want.insert(want.end(), {32, 33});
    std::vector<int> got;
    for (const Tick& t : Run(int(want.size()))) got.push_back(t.row);
    EXPECT_EQ(got, want);
    EXPECT_EQ(ModChannels[2].loopCount, 0);
}

// An order entry of 128 or more names no pattern block: its rows are read as empty, the
// playing note goes on, and the song carries on at the next order position.
TEST_F(SequencerTest, OrderEntryWithoutPatternBlockPlaysEmptyRows) {
    ModFile mod;
    mod.songLength = 3;
    mod.orders[1] = 0x90;
    mod.Sample(1, 100);
    mod.Put(0, 0, 0, 1, 428, 0xF, 0x01);
    mod.Put(0, 0, 1, 0, 0, 0xD, 0x00);
    Load(mod);
    ASSERT_EQ(Song.patternCount, 1);
    ToFirstRow();
    const std::vector<Tick> ticks = Run(65);
    for (int r = 0; r < 64; ++r) {
        EXPECT_EQ(ticks[r].order, 1);
        EXPECT_EQ(ticks[r].row, r);
    }
    EXPECT_EQ(ticks[64].order, 2);
    EXPECT_EQ(MixVoices[0].sampleSegment, SampleBlocks[0]);
    EXPECT_EQ(ticks[63].period[0], 428);
}

TEST_F(SequencerTest, TraceLineFormat) {
    ModFile mod;
    mod.Sample(1, 100, 40);
    mod.Put(0, 0, 1, 1, 428);
    Load(mod);
    EXPECT_EQ(TraceColumns(),
              "# TICK ORDER ROW TICKINROW SPEED PERIOD0 VOLUME0 SAMPLE0 PERIOD1 VOLUME1 SAMPLE1 "
              "PERIOD2 VOLUME2 SAMPLE2 PERIOD3 VOLUME3 SAMPLE3");
    ToFirstRow();
    EXPECT_EQ(TraceLine(5), "5 0 0 0 6 0 0 0 428 40 1 0 0 0 0 0 0");
    Run();
    EXPECT_EQ(TraceLine(6), "6 0 0 1 6 0 0 0 428 40 1 0 0 0 0 0 0");
}

}  // namespace
}  // namespace modtest
