// modrender's count of the sample bytes the voices read during the pre-fill: the demo's own
// pre-fill, counted where the mixing loop reads; and the files it refuses to render.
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
        const modrender::VoiceBytesResult r = modrender::PrefillVoiceBytes((dir_ / "tune.mod").string(), 0, 20000);
        ASSERT_TRUE(r.ok) << r.error;
        const uint64_t bytes = r.bytes;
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

// The demo's loader does not notice a file that ends early; the tool does, and says so with
// the file named, unless asked to go on. A module that loads is counted even when its voices
// read nothing.
TEST_F(SoundTest, FilesThatHoldNoWholeModuleAreErrors) {
    TinyMod silent;  // no notes: the voices read nothing
    const std::vector<uint8_t> whole = silent.Bytes();
    std::vector<uint8_t> cut = whole;
    cut.resize(cut.size() - 10);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t offset;
        bool allowShort;
        const char* error;  // nullptr: counted
    } cases[] = {
        {"a whole module whose voices read nothing", whole, 0, false, nullptr},
        {"an empty file", {}, 0, false, "is empty"},
        {"an offset past the end", whole, uint32_t(whole.size()), false, "lies past the end"},
        {"a module cut short", cut, 0, false, "shorter than the"},
        {"a module cut short, going on", cut, 0, true, nullptr},
        // the loader takes these 9 bytes for the start of a 15-sample module
        {"9 bytes of text", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd'}, 0, false, "1624 bytes the module claims"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("tune.mod", c.file);
        const modrender::VoiceBytesResult r =
            modrender::PrefillVoiceBytes((dir_ / "tune.mod").string(), c.offset, 20000, c.allowShort);
        EXPECT_EQ(r.ok, c.error == nullptr) << r.error;
        if (c.error) EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        if (r.ok) EXPECT_EQ(r.bytes, 0u);
        EXPECT_EQ(r.warning.empty(), !c.allowShort) << r.warning;
    }
}

}  // namespace
}  // namespace soundtest
