// Notes and effects, one quirk per module, checked through the trace and the voice records.
#include "mod_builder.h"

namespace modtest {
namespace {

using EffectsTest = MusicTest;

// One row of channel 0 (speed 10, set by channel 1) and what the continuing ticks 1..n give.
struct SeriesCase {
    const char* what;
    uint16_t period;
    uint8_t effect, param;
    uint8_t volume;  // of sample 1
    bool levels;     // compare the volume levels rather than the periods
    std::vector<int> want;
    uint8_t waveControl = 0;  // left by an earlier song: loads keep it
};

TEST_F(EffectsTest, ContinuingTickSeries) {
    const SeriesCase cases[] = {
        {"arpeggio 037", 428, 0x0, 0x37, 64, false, {360, 285, 428, 360, 285}},
        {"vibrato 48F, sine", 428, 0x4, 0x8F, 64, false, {428, 449, 457, 449, 428, 407, 399, 407, 428}},
        {"vibrato 48F, ramp", 428, 0x4, 0x8F, 64, false, {428, 435, 443, 450, 399, 406, 414, 421, 428}, 0x01},
        {"vibrato 48F, square", 428, 0x4, 0x8F, 64, false, {457, 457, 457, 457, 399, 399, 399, 399, 457}, 0x02},
        {"tremolo 78F, sine", 428, 0x7, 0x8F, 32, true, {32, 64, 64, 64, 32, 0, 0, 0, 32}},
        {"portamento up by 20 stops at 113", 160, 0x1, 20, 64, false, {140, 120, 113, 113}},
        {"portamento down by 30 stops at 856", 808, 0x2, 30, 64, false, {838, 856, 856}},
        {"volume slide A34 raises by 3, ignores the 4", 428, 0xA, 0x34, 50, true, {53, 56, 59, 62, 64, 64}},
        {"volume slide A04 lowers by 4", 428, 0xA, 0x04, 9, true, {5, 1, 0, 0}},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        ModFile mod;
        mod.Sample(1, 100, c.volume);
        mod.Put(0, 0, 0, 1, c.period, c.effect, c.param);
        mod.Put(0, 0, 1, 0, 0, 0xF, 10);
        Load(mod);
        ModChannels[0].waveControl = c.waveControl;
        ToFirstRow();
        std::vector<int> got;
        for (const Tick& t : Run(int(c.want.size()))) got.push_back(c.levels ? t.level[0] : t.period[0]);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(ModChannels[0].period, c.effect == 1 || c.effect == 2 ? c.want.back() : c.period);
        if (c.levels) EXPECT_EQ(ModChannels[0].channelVolume, c.effect == 0xA ? c.want.back() : c.volume);
    }
}

// Tone portamento slides without restarting the sample; with the glissando switch on the
// sound steps through the table while `period` slides smoothly.
TEST_F(EffectsTest, TonePortamento) {
    for (bool glissando : {false, true}) {
        SCOPED_TRACE(glissando ? "glissando" : "smooth");
        Boot();
        ModFile mod;
        mod.Sample(1, 500);
        mod.Put(0, 0, 0, 1, 428, 0xE, glissando ? 0x31 : 0x30);
        mod.Put(0, 0, 1, 0, 0, 0xF, 20);
        mod.Put(0, 1, 0, 0, 214, 0x3, 0x10);
        Load(mod);
        ToFirstRow();
        Run(19);
        MixVoices[0].position = 77;  // as if the mixer had played on
        Tick row = Run();
        EXPECT_EQ(row.row, 1);
        EXPECT_EQ(MixVoices[0].position, 77);
        const std::vector<Tick> ticks = Run(19);
        const std::vector<int> rounded = {404, 381, 360, 360, 339, 320};
        for (int t = 1; t <= 19; ++t) {
            const int smooth = std::max(428 - 16 * t, 214);
            if (!glissando) EXPECT_EQ(ticks[t - 1].period[0], smooth) << "tick " << t;
            if (glissando && t <= 6) EXPECT_EQ(ticks[t - 1].period[0], rounded[t - 1]) << "tick " << t;
        }
        EXPECT_EQ(ModChannels[0].period, 214);
        EXPECT_EQ(ModChannels[0].portaTarget, 0);
    }
}

TEST_F(EffectsTest, FinetuneRowsForNotesAndTargets) {
    struct Case {
        const char* what;
        uint8_t sampleFinetune;
        uint8_t effect, param;  // on the note
        int notePeriod, target;
    };
    const Case cases[] = {
        {"finetune 8 from the sample", 8, 0, 0, 453, 453},
        {"finetune set by E58 before the lookup", 0, 0xE, 0x58, 453, 453},
        {"finetune 1", 1, 0, 0, 425, 425},
        {"finetune byte above 15 keeps its low nibble", 0x18, 0, 0, 453, 453},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        ModFile mod;
        mod.Sample(1, 100, 64, 0, 0, c.sampleFinetune);
        mod.Put(0, 0, 0, 1, 428, c.effect, c.param);
        mod.Put(0, 1, 0, 0, 856);
        mod.Put(0, 2, 0, 0, 428, 0x3, 0x01);
        Load(mod);
        Tick t = ToFirstRow();
        EXPECT_EQ(t.period[0], c.notePeriod);
        Run(6);
        Run(6);
        EXPECT_EQ(ModChannels[0].portaTarget, c.target);
    }
}

TEST_F(EffectsTest, SetVolumeAndSampleVolumeAreLimitedTo64) {
    ModFile mod;
    mod.Sample(1, 100, 99);
    mod.Put(0, 0, 0, 1, 428);
    mod.Put(0, 1, 0, 0, 0, 0xC, 0x20);
    mod.Put(0, 2, 0, 0, 0, 0xC, 0x50);
    Load(mod);
    EXPECT_EQ(ToFirstRow().level[0], 64);
    EXPECT_EQ(MixVoices[0].volume, 63);
    EXPECT_EQ(Run(6).back().level[0], 32);
    EXPECT_EQ(Run(6).back().level[0], 64);
}

TEST_F(EffectsTest, SampleOffset) {
    struct Case {
        const char* what;
        uint16_t repeatStart, repeatLength;
        uint8_t param;
        int position, end;
    };
    const Case cases[] = {
        {"inside the sample", 0, 0, 0x01, 256, 600},
        {"beyond the end of a sample that does not loop", 0, 0, 0x03, 0, 0},
        {"beyond the end of a looping sample", 100, 200, 0x03, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        ModFile mod;
        mod.Sample(1, 300, 64, c.repeatStart, c.repeatLength);
        mod.Put(0, 0, 0, 1, 428, 0x9, c.param);
        Load(mod);
        ToFirstRow();
        EXPECT_EQ(MixVoices[0].position, c.position);
        EXPECT_EQ(MixVoices[0].end, c.end);
        EXPECT_EQ(MixVoices[0].loopEnd, c.repeatLength ? 2 * c.repeatStart + 2 * c.repeatLength - 3 : 0);
        EXPECT_EQ(MixVoices[0].loopStart, 2 * c.repeatStart);
    }
}

TEST_F(EffectsTest, RepeatLengthBelowFourWordsDoesNotLoop) {
    for (uint16_t length : {1, 2, 3, 4}) {
        SCOPED_TRACE(length);
        Boot();
        ModFile mod;
        mod.Sample(1, 100, 64, 10, length);
        mod.Put(0, 0, 0, 1, 428);
        Load(mod);
        ToFirstRow();
        EXPECT_EQ(MixVoices[0].loopEnd, length < 4 ? 0 : 20 + 2 * length - 3);
        EXPECT_EQ(MixVoices[0].loopStart, length < 4 ? 0 : 20);
        EXPECT_EQ(MixVoices[0].end, 200);
    }
}

// E1y and E2y slide once, on the row tick, by y, with the limits of effects 1 and 2.
TEST_F(EffectsTest, FinePortamento) {
    struct Case {
        uint16_t period;
        uint8_t param;
        int after;
    };
    const Case cases[] = {{428, 0x13, 425}, {428, 0x23, 431}, {428, 0x10, 428}, {120, 0x1F, 113}, {856, 0x2F, 856}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " E" << std::hex << int(c.param));
        Boot();
        ModFile mod;
        mod.Sample(1, 100);
        mod.Put(0, 0, 0, 1, c.period);
        mod.Put(0, 1, 0, 0, 0, 0xE, c.param);
        Load(mod);
        ToFirstRow();
        Run(5);
        for (const Tick& t : Run(6)) EXPECT_EQ(t.period[0], c.after);
        EXPECT_EQ(SlideMask, 0xFF);
    }
}

// E93 at speed 6 restarts the sample on ticks 0 and 3 of the row.
TEST_F(EffectsTest, RetriggerRestartsOnEveryThirdTick) {
    ModFile mod;
    mod.Sample(1, 100, 64, 10, 20);
    mod.Put(0, 0, 0, 1, 428);
    mod.Put(0, 1, 0, 0, 0, 0xE, 0x93);
    Load(mod);
    ToFirstRow();
    Run(5);
    std::vector<int> restarted;
    for (int t = 0; t < 6; ++t) {
        MixVoices[0].position = 50;
        MixVoices[0].end = 57;  // as after the mixer's first wrap
        Run();
        restarted.push_back(MixVoices[0].position == 0 && MixVoices[0].end == 200);
    }
    EXPECT_EQ(restarted, (std::vector<int>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(MixVoices[0].loopEnd, 20 + 40 - 3);
}

TEST_F(EffectsTest, NoteCut) {
    struct Case {
        uint8_t param;
        int cutTick;  // first tick of the row with volume 0
    };
    for (const Case& c : {Case{0xC0, 0}, Case{0xC3, 3}}) {
        SCOPED_TRACE(int(c.param));
        Boot();
        ModFile mod;
        mod.Sample(1, 100, 40);
        mod.Put(0, 0, 0, 1, 428);
        mod.Put(0, 1, 0, 0, 0, 0xE, c.param);
        mod.Put(0, 2, 0, 0, 428);  // a note without a sample number keeps the volume at 0
        Load(mod);
        ToFirstRow();
        Run(5);
        const std::vector<Tick> ticks = Run(12);
        for (int t = 0; t < 12; ++t) {
            const bool cut = t >= c.cutTick;
            EXPECT_EQ(ticks[t].level[0], cut ? 0 : 40) << "tick " << t;
            EXPECT_EQ(ticks[t].volume[0], cut ? 0 : 40 * 254 / 256) << "tick " << t;
        }
    }
}

// ED2 with a new note and sample: ticks 0 and 1 keep the old sample at the old pitch (with the
// new volume), tick 2 starts the new sample from its beginning. ED7 at speed 6 never starts.
TEST_F(EffectsTest, NoteDelay) {
    for (uint8_t delay : {2, 7}) {
        SCOPED_TRACE(int(delay));
        Boot();
        ModFile mod;
        mod.Sample(1, 300, 64);
        mod.Sample(2, 200, 30);
        mod.Put(0, 0, 0, 1, 428);
        mod.Put(0, 1, 0, 2, 214, 0xE, uint8_t(0xD0 | delay));
        Load(mod);
        ToFirstRow();
        Run(5);
        const uint16_t oldBlock = SampleBlocks[0], newBlock = SampleBlocks[1];
        for (int t = 0; t < 6; ++t) {
            MixVoices[0].position = 123;
            Tick k = Run();
            const bool started = t >= delay;
            EXPECT_EQ(MixVoices[0].sampleSegment, started ? newBlock : oldBlock) << "tick " << t;
            EXPECT_EQ(k.period[0], started ? 214 : 428) << "tick " << t;
            EXPECT_EQ(k.level[0], 30);
            if (t == delay) {
                EXPECT_EQ(MixVoices[0].position, 0);
                EXPECT_EQ(MixVoices[0].end, 400);
            }
        }
    }
}

// The arpeggio counts on into the next row of the table, and keeps the step where that would
// leave the table.
TEST_F(EffectsTest, ArpeggioAtTheEndOfTheTable) {
    struct Case {
        uint8_t finetune;
        uint16_t note;
        uint8_t param;
        std::vector<int> want;
        uint8_t finetuneAfterNote;  // as E5y would leave it
    };
    const Case cases[] = {
        {14, 113, 0x10, {862, 115}, 14},  // row 14's last entry, one on: row 15's first
        {15, 113, 0x1F, {114, 114}, 15},  // row 15's last entry: past the table, the step stays
        {0, 113, 0x12, {113, 113}, 8},    // row 8 has no entry at or below 113: the step stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.finetune));
        Boot();
        ModFile mod;
        mod.Sample(1, 100, 64, 0, 0, c.finetune);
        mod.Put(0, 0, 0, 1, c.note, 0x0, c.param);
        Load(mod);
        ToFirstRow();
        ModChannels[0].finetune = c.finetuneAfterNote;
        std::vector<int> got;
        for (const Tick& t : Run(2)) got.push_back(t.period[0]);
        EXPECT_EQ(got, c.want);
    }
}

// A sample number without a note leaves the voice on the old sample's block: the new loop
// points reach the voice only when they fit that block, a restart stays inside it, and the
// next note start brings everything of the new sample.
TEST_F(EffectsTest, SampleChangeWithoutNoteKeepsTheVoiceInsideItsBlock) {
    struct Case {
        const char* what;
        uint8_t first, second;  // sample playing, sample named without a note
        uint8_t effect, param;  // on the cell without a note
        int loopStart, loopEnd, end;  // of the voice on that row
    };
    // Sample 1: 20 words, no loop. Sample 2: 200 words, loop from word 50 for 100 words.
    // Sample 3: 200 words, loop from word 2 for 8 words (fits sample 1's 40 bytes).
    const Case cases[] = {
        {"longer loop waits for the note", 1, 2, 0, 0, 0, 0, 40},
        {"loop that fits is taken at once", 1, 3, 0, 0, 4, 17, 40},
        {"retrigger stays on the old block", 1, 2, 0xE, 0x91, 0, 0, 40},
        {"shorter sample on a longer block", 2, 1, 0xE, 0x91, 0, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        ModFile mod;
        mod.Sample(1, 20, 10);
        mod.Sample(2, 200, 20, 50, 100);
        mod.Sample(3, 200, 30, 2, 8);
        mod.Put(0, 0, 0, c.first, 428);
        mod.Put(0, 1, 0, c.second, 0, c.effect, c.param);
        mod.Put(0, 2, 0, 0, 214);
        Load(mod);
        ToFirstRow();
        Run(5);
        const std::vector<Tick> row1 = Run(6);
        EXPECT_EQ(MixVoices[0].sampleSegment, SampleBlocks[c.first - 1]);
        EXPECT_EQ(MixVoices[0].loopStart, c.loopStart);
        EXPECT_EQ(MixVoices[0].loopEnd, c.loopEnd);
        EXPECT_EQ(MixVoices[0].end, c.end);
        EXPECT_EQ(row1[0].level[0], mod.samples[c.second - 1].volume);
        Run();  // row 2: a note starts the named sample whole
        const ModSample& s = mod.samples[c.second - 1];
        EXPECT_EQ(MixVoices[0].sampleSegment, SampleBlocks[c.second - 1]);
        EXPECT_EQ(MixVoices[0].end, 2 * s.words);
        EXPECT_EQ(MixVoices[0].loopEnd, s.repeatLength ? 2 * s.repeatStart + 2 * s.repeatLength - 3 : 0);
    }
}

}  // namespace
}  // namespace modtest
