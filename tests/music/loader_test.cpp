// The module loader: layouts by signature, pattern count, blocks, error codes and releases.
#include <vector>

#include "music/tables.h"
#include "mod_builder.h"
#include "platform/platform.h"
#include "sound/sb_driver.h"

namespace modtest {
namespace {

using LoaderTest = MusicTest;

// Paragraphs of the DOS block that starts at `seg` (from its memory control block).
uint16_t BlockParagraphs(pc::Machine& m, uint16_t seg) {
    for (const pc::McbInfo& b : m.dos.Chain())
        if (b.segment + 1 == seg) return b.paragraphs;
    return 0;
}

TEST_F(LoaderTest, SignatureDecidesLayout) {
    struct Case {
        const char* signature;
        uint16_t samples, channels, rowSize, patternSize, gain, patternParagraphs;
    };
    const Case cases[] = {
        {"M.K.", 31, 4, 16, 1024, 254, 65}, {"FLT4", 31, 4, 16, 1024, 254, 65},
        {"FLT8", 31, 4, 16, 1024, 254, 65}, {"6CHN", 31, 6, 24, 1536, 168, 97},
        {"8CHN", 31, 8, 32, 2048, 128, 129}, {"", 15, 4, 16, 1024, 254, 65},
        {"M!K!", 15, 4, 16, 1024, 254, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        Boot();
        ModFile mod;
        mod.signature = c.signature;
        mod.Sample(1, 8, 40);
        // A marker in the last channel of row 1: found only if patterns start where the
        // layout says and rows are as wide as it says.
        mod.Put(0, 1, c.channels - 1, 1, 0x123, 0xC, 0x21);
        Write(mod, 1000);
        ASSERT_EQ(LoadFile("song.mod", 1000), LoadOk);
        EXPECT_EQ(Song.sampleCount, c.samples);
        EXPECT_EQ(ChannelCount, c.channels);
        EXPECT_EQ(Song.rowSize, c.rowSize);
        EXPECT_EQ(Song.patternSize, c.patternSize);
        EXPECT_EQ(DefaultGain, c.gain);
        EXPECT_EQ(BlockParagraphs(PC(), PatternBlocks[0]), c.patternParagraphs);
        const uint16_t at = uint16_t(c.rowSize + 4 * (c.channels - 1));
        const uint8_t cell[4] = {0x01, 0x23, 0x1C, 0x21};
        for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(plat::FarRead8(PatternBlocks[0], uint16_t(at + i)), cell[i]);
        for (int ch = 0; ch < c.channels; ++ch) EXPECT_EQ(ModChannels[ch].gain, c.gain);
        // Sample data follows the patterns unchanged.
        ASSERT_NE(SampleBlocks[0], 0);
        EXPECT_EQ(plat::FarRead8(SampleBlocks[0], 0), 1);
        EXPECT_EQ(plat::FarRead8(SampleBlocks[0], 15), 16);
    }
}

TEST_F(LoaderTest, PatternCountFromSignedOrderEntries) {
    ModFile mod;
    mod.songLength = 2;
    mod.orders[0] = 1;
    mod.orders[1] = 0;
    mod.orders[5] = 200;  // taken as negative: never counts
    mod.orders[127] = 3;  // beyond the song length, still counted
    mod.Put(3, 0, 0, 0, 0, 0xF, 0x07);
    Load(mod);
    EXPECT_EQ(Song.patternCount, 4);
    for (int p = 0; p < 4; ++p) EXPECT_NE(PatternBlocks[p], 0);
    EXPECT_EQ(PatternBlocks[4], 0);
    EXPECT_EQ(plat::FarRead8(PatternBlocks[3], 2), 0x0F);
    EXPECT_EQ(plat::FarRead8(PatternBlocks[3], 3), 0x07);
}

TEST_F(LoaderTest, SampleBlocksAndLengthLimit) {
    ModFile mod;
    mod.Put(0, 0, 0, 1, 428);
    mod.Sample(1, 0);
    mod.Sample(2, 32767);
    mod.Sample(3, 15);
    mod.Sample(4, 16);
    Load(mod);
    EXPECT_EQ(SampleBlocks[0], 0);
    EXPECT_EQ(BlockParagraphs(PC(), SampleBlocks[1]), (32767 / 16 + 1) * 2);
    EXPECT_EQ(BlockParagraphs(PC(), SampleBlocks[2]), 2);
    EXPECT_EQ(BlockParagraphs(PC(), SampleBlocks[3]), 4);
    EXPECT_EQ(plat::FarRead8(SampleBlocks[1], 65533), uint8_t(65534));
    EXPECT_EQ(SampleField16(2, SampleLengthField), 32767);
}

// Every failure gives its code, sets the flag only for memory and opening, closes the file,
// gives back every block this load took, and leaves voices that play nothing.
TEST_F(LoaderTest, FailuresGiveTheirCodeAndReleaseTheBlocks) {
    enum Fault { None, OpenFails, SeekFails, ReadFails, MemoryLeft };
    struct Case {
        const char* what;
        Fault fault;
        int arg;  // the read call that fails, or the paragraphs left free
        bool tooManyPatterns, longSample;
        uint8_t code, flag;
    };
    const Case cases[] = {
        {"open", OpenFails, 0, false, false, LoadOpenFailed, 1},
        {"seek", SeekFails, 0, false, false, LoadHeaderFailed, 0},
        {"signature read", ReadFails, 0, false, false, LoadHeaderFailed, 0},
        {"header read", ReadFails, 1, false, false, LoadHeaderFailed, 0},
        {"second pattern read", ReadFails, 3, false, false, LoadPatternReadFailed, 0},
        {"second sample read", ReadFails, 5, false, false, LoadSampleReadFailed, 0},
        {"pattern memory", MemoryLeft, 100, false, false, LoadPatternAllocFailed, 1},
        {"sample memory", MemoryLeft, 400, false, false, LoadSampleAllocFailed, 1},
        {"sample of 32768 words", None, 0, false, true, LoadSampleTooLong, 0},
        {"65 patterns", None, 0, true, false, LoadPatternAllocFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        ModFile mod;
        mod.orders[0] = 1;  // two patterns
        mod.songLength = 2;
        mod.Put(0, 0, 0, 1, 428);
        mod.Put(1, 0, 0, 2, 214);
        mod.Sample(1, 100);
        mod.Sample(2, c.longSample ? 32768 : 3000);
        if (c.longSample) mod.samples[1].withData = false;
        if (c.tooManyPatterns) mod.orders[1] = 64;
        Write(mod);
        uint16_t filler = 0, largest = 0;
        if (c.fault == MemoryLeft) {
            ASSERT_TRUE(plat::DosAllocate(uint16_t(FreeParagraphs() - c.arg), filler, largest));
        }
        const uint16_t freeBefore = FreeParagraphs();
        PC().dos.faults.failOpen = c.fault == OpenFails;
        PC().dos.faults.failSeek = c.fault == SeekFails;
        PC().dos.faults.failReadAtCall = c.fault == ReadFails ? c.arg : -1;
        const uint8_t code = LoadFile();
        PC().dos.faults = pc::DosFaults{};
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(LoadRefused(code), c.flag);
        EXPECT_EQ(FreeParagraphs(), freeBefore);
        EXPECT_EQ(PC().dos.OpenFiles(), 0);
        for (uint16_t b : PatternBlocks) EXPECT_EQ(b, 0);
        for (uint16_t b : SampleBlocks) EXPECT_EQ(b, 0);
        // The output may start anyway: the replay then reads empty rows, plays nothing.
        TickBusy = 0;
        for (int t = 0; t < 500; ++t) TraceTick();
        for (const MixVoice& v : MixVoices) EXPECT_EQ(v.sampleSegment, 0);
    }
}

// A loop reaching past the sample's end is cut to end with the sample.
TEST_F(LoaderTest, LoopPastSampleEndIsShortened) {
    struct Case {
        uint16_t words, start, length, wantLength;
    };
    const Case cases[] = {{100, 90, 20, 10}, {100, 100, 8, 0}, {100, 200, 8, 0}, {100, 96, 50, 4},
                          {100, 10, 90, 90}, {100, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.length);
        Boot();
        ModFile mod;
        mod.Sample(1, c.words, 64, c.start, c.length);
        Load(mod);
        EXPECT_EQ(SampleField16(1, SampleRepeatStartField), c.start);
        EXPECT_EQ(SampleField16(1, SampleRepeatLengthField), c.wantLength);
    }
}

TEST_F(LoaderTest, LoadResetsReplayAndReadsRowZeroOnTheSeventhCall) {
    ModFile mod;
    mod.Put(0, 0, 0, 1, 428);
    mod.Sample(1, 8, 50);
    Load(mod);
    // State of an earlier song that a load resets.
    EXPECT_EQ(Speed, 6);
    EXPECT_EQ(TickBusy, 1);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_EQ(RowOffset, 0);
    EXPECT_EQ(SamplesPerTick, 400);
    EXPECT_EQ(TickSamplesLeft, 400);
    for (int call = 1; call <= 6; ++call) {
        TraceTick();
        EXPECT_EQ(ModChannels[0].sampleNumber, 0) << "call " << call;
    }
    TraceTick();
    EXPECT_EQ(ModChannels[0].sampleNumber, 1);
    EXPECT_EQ(MixVoices[0].sampleSegment, SampleBlocks[0]);
    EXPECT_EQ(MixVoices[0].volume, 50 * 254 / 256);
}

// The second load: voices and sample blocks of the first song are forgotten, effect memories
// carry over, and a note without a sample number plays nothing.
TEST_F(LoaderTest, SecondLoadForgetsTheFirstSongsBlocks) {
    ModFile first;
    first.Put(0, 0, 0, 1, 428, 0xE, 0x47);  // square vibrato waveform, kept across loads
    first.Sample(1, 500, 64, 0, 500);
    Load(first);
    ToFirstRow();
    ASSERT_NE(MixVoices[0].sampleSegment, 0);
    StopModule();  // as MusicStop ends the first module

    ModFile second;
    second.Put(0, 0, 0, 0, 428);  // a note, no sample number
    second.Sample(1, 50);
    Load(second);
    EXPECT_EQ(MixVoices[0].sampleSegment, 0);
    EXPECT_EQ(ModChannels[0].waveControl, 7);
    ToFirstRow();
    EXPECT_EQ(MixVoices[0].sampleSegment, 0);
    EXPECT_EQ(ModChannels[0].sampleNumber, 0);
}

}  // namespace
}  // namespace modtest
