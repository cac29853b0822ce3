// modrender's count of the sample bytes the voices read during the pre-fill: the demo's own
// pre-fill, counted where the mixing loop reads.
#include <gtest/gtest.h>

#include "sound/mixer.h"
#include "sound_fixture.h"
#include "tools/modrender/render.h"

namespace soundtest {
namespace {

// At 20,000 Hz the pre-fill mixes 163 pieces of 400; row 0 is read after the seventh, so a
// note there sounds in the last 156.
constexpr uint64_t kPieces = 156, kPerPiece = 400;

TEST_F(SoundTest, PrefillVoiceBytesCountsWhatTheVoicesRead) {
    const struct {
        const char* name;
        int channels;          // channels that play the note
        uint16_t repeatWords;  // 1: no loop
    } cases[] = {
        {"a looping voice reads one byte per output byte", 1, 8},
        {"two of them, twice as many", 2, 8},
        {"a 16-byte voice that stops", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TinyMod mod;
        mod.repeatWords = c.repeatWords;
        for (int ch = 0; ch < c.channels; ++ch) mod.Cell(0, 0, ch, 1, 428, 0, 0);
        WriteFile("tune.mod", mod.Bytes());
        const uint64_t bytes = modrender::PrefillVoiceBytes((dir_ / "tune.mod").string(), 0, 20000);
        if (c.repeatWords > 1) {
            EXPECT_EQ(bytes, c.channels * kPieces * kPerPiece);
        } else {
            // From position 0 by the voice's step (1/256 bytes), reading until it reaches 16.
            const uint32_t step = uint32_t(MixVoices[0].stepInt) << 8 | MixVoices[0].stepFrac;
            ASSERT_GT(step, 0u);
            EXPECT_EQ(bytes, (16u * 256 + step - 1) / step);
        }
    }
}

TEST_F(SoundTest, PrefillVoiceBytesIsZeroForAModuleTheLoaderRefuses) {
    WriteFile("tune.mod", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd'});
    EXPECT_EQ(modrender::PrefillVoiceBytes((dir_ / "tune.mod").string(), 0, 20000), 0u);
}

}  // namespace
}  // namespace soundtest
