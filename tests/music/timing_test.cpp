// Timing values per sample rate and the period-to-step conversion.
#include <gtest/gtest.h>

#include "music/replay.h"
#include "sound/mixer.h"
#include "sound/sound_output.h"

namespace {

TEST(ComputeTiming, ValuesPerRate) {
    struct Case {
        uint16_t rate, samplesPerTick;
        uint32_t stepNumerator;
    };
    // A tick lasts a fiftieth of a second: 20000 / 50 = 400 samples.
    const Case cases[] = {{8000, 160, 116816}, {12000, 240, 77616}, {16000, 320, 58016}, {20000, 400, 46256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SampleRate = c.rate;
        // Matches no expected count, so the check below proves that ComputeTiming restarts the
        // countdown.
        TickSamplesLeft = 7;
        ComputeTiming();
        EXPECT_EQ(SamplesPerTick, c.samplesPerTick);
        EXPECT_EQ(TickSamplesLeft, c.samplesPerTick);
        // The PIT's 1193182 Hz divided by 50, fraction dropped; the same at every sample rate.
        EXPECT_EQ(Pit50HzCount, 23863);
        EXPECT_EQ(StepNumerator, c.stepNumerator);
    }
}

TEST(ComputeTiming, RateZeroGivesNoTicksAndNoSteps) {
    SampleRate = 0;
    ComputeTiming();
    EXPECT_EQ(SamplesPerTick, 0);
    MixVoice& v = MixVoices[0];
    // An ordinary period, so the zero step can come only from the rate.
    SetVoiceStep(v, 428);
    EXPECT_EQ(v.stepInt, 0);
    EXPECT_EQ(v.stepFrac, 0);
}

TEST(SetVoiceStep, EightDotEightStepFromPeriod) {
    struct Case {
        uint16_t rate, period, stepInt;
        uint8_t stepFrac;
    };
    // q is StepNumerator / period rounded down, in 256ths of a sample: 46256 / 113 = 409 = 1 * 256
    // + 153.
    const Case cases[] = {
        {20000, 428, 0, 108},   // q = 108
        {20000, 113, 1, 153},   // q = 409
        {8000, 113, 4, 9},      // q = 1033
        {20000, 0, 0, 0},       // no period: the voice stands still
        {8000, 1, 255, 255},    // 116816 does not fit 16 bits: limited
        {12000, 1, 255, 255},
        {16000, 1, 226, 160},   // 58016 still fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, period " << c.period);
        SampleRate = c.rate;
        // Must precede SetVoiceStep, which divides the numerator computed here from SampleRate.
        ComputeTiming();
        MixVoice& v = MixVoices[2];
        v = MixVoice{};
        // Stale values no case expects: period 0 has to write zeros, not just skip the division.
        v.stepInt = 99;
        v.stepFrac = 99;
        SetVoiceStep(v, c.period);
        EXPECT_EQ(v.stepInt, c.stepInt);
        EXPECT_EQ(v.stepFrac, c.stepFrac);
        // The period is recorded under the voice's own index, unchanged even when the step is
        // limited or zero.
        EXPECT_EQ(StepPeriod[2], c.period);
    }
}

}  // namespace
