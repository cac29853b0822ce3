// The animation writer against the demo's own player and the independent oracle, and the
// generated animation's structure: header, block table, blocks of whole frames, the chunk
// kinds of each frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/anim/anim.h"
#include "tests/tools/anim_oracle.h"
#include "tools/assetkit/anim.h"
#include "tools/preview/anim_play.h"

namespace {

uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | uint32_t(b[at + 1]) << 8; }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// A file of the given frames, the first with a palette and a byte-run picture.
std::vector<uint8_t> FileOf(const std::vector<qa::Screen>& screens, const qa::DacPalette& palette) {
    std::vector<std::vector<uint8_t>> frames;
    frames.push_back(qa::Frame({qa::ColourChunk(palette), qa::ByteRunChunk(screens[0])}));
    for (size_t i = 1; i < screens.size(); ++i) frames.push_back(qa::Frame({qa::LineChangeChunk(screens[i - 1], screens[i])}));
    return qa::WriteAnim(qa::PackBlocks(frames));
}

// Pictures that exercise every packet kind: long runs, short runs, lone pixels, stretches
// of alternating pixels longer than one literal packet can hold.
qa::Screen Busy(uint32_t seed) {
    qa::Screen s(qa::AnimPixels);
    uint32_t h = seed;
    for (int y = 0; y < qa::AnimHeight; ++y)
        for (int x = 0; x < qa::AnimWidth; ++x) {
            h = h * 1664525u + 1013904223u;
            int band = (y / 13) % 4;
            s[size_t(y * 320 + x)] = band == 0   ? uint8_t(x / 40)
                                     : band == 1 ? uint8_t((x + y) & 1 ? 7 : 9)
                                     : band == 2 ? uint8_t(h >> 24)
                                                 : uint8_t((h >> 28) < 3 ? h >> 20 : 0);
        }
    return s;
}

TEST(AnimWriter, ByteRunLineFollowsThePacketRules) {
    qa::Screen s(qa::AnimPixels, 0);
    s[0] = s[1] = s[2] = 4;  // a run of three
    s[3] = 5, s[4] = 6;      // two literals
    std::vector<uint8_t> c = qa::ByteRunChunk(s);
    EXPECT_EQ(U16(c, 4), qa::ChunkByteRuns);
    EXPECT_EQ(U32(c, 0), c.size());
    // Line 0: 5 packets: (3: 4), (-2: 5 6), then 315 zeros as runs of 127, 127, 61.
    const std::vector<uint8_t> line0 = {5, 3, 4, 0xFE, 5, 6, 127, 0, 127, 0, 61, 0};
    EXPECT_TRUE(std::equal(line0.begin(), line0.end(), c.begin() + 6));
}

TEST(AnimWriter, LineChangesFollowThePacketRules) {
    qa::Screen before(qa::AnimPixels, 0), after = before;
    // The changes of one line: x 5, 6 become 1, 2 and x 10..13 become 9.
    after[56 * 320 + 5] = 1, after[56 * 320 + 6] = 2;
    for (int x = 10; x < 14; ++x) after[size_t(56 * 320 + x)] = 9;
    std::vector<uint8_t> c = qa::LineChangeChunk(before, after);
    EXPECT_EQ(U16(c, 4), qa::ChunkLineChanges);
    const std::vector<uint8_t> data = {56, 0, 1, 0, 2, 5, 2, 1, 2, 3, 0xFC, 9};
    ASSERT_EQ(c.size(), 6 + data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), c.begin() + 6));

    // A change past x 255 is reached by a bridging packet that copies nothing.
    qa::Screen far = before;
    far[3 * 320 + 300] = 7;
    c = qa::LineChangeChunk(before, far);
    const std::vector<uint8_t> bridged = {3, 0, 1, 0, 2, 255, 0, 45, 1, 7};
    EXPECT_TRUE(std::equal(bridged.begin(), bridged.end(), c.begin() + 6));

    // Nothing changed: still one line (without packets), so the frame shows.
    c = qa::LineChangeChunk(before, before);
    const std::vector<uint8_t> still = {0, 0, 1, 0, 0};
    ASSERT_EQ(c.size(), 6 + still.size());
    EXPECT_TRUE(std::equal(still.begin(), still.end(), c.begin() + 6));
}

TEST(AnimWriter, RoundTripThroughThePlayersDecoding) {
    qa::DacPalette palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i % 64);
    std::vector<qa::Screen> screens = {Busy(1), Busy(2), Busy(2), Busy(3)};
    // A frame that changes only a few scattered pixels of the one before.
    screens.push_back(screens.back());
    for (int i = 0; i < 50; ++i) screens.back()[size_t(i * 1279 % qa::AnimPixels)] ^= 0x55;
    std::vector<uint8_t> file = FileOf(screens, palette);
    const animplay::Played played = animplay::Play(file);
    EXPECT_EQ(played.exitCode, -1);
    ASSERT_EQ(played.frames.size(), screens.size());
    for (size_t i = 0; i < screens.size(); ++i) {
        EXPECT_TRUE(played.frames[i].pixels == screens[i]) << "frame " << i;
        EXPECT_EQ(played.frames[i].palette, palette) << "frame " << i;
    }
    // The oracle finds the layout clean and the same pictures.
    std::vector<animoracle::DecodedFrame> shown;
    std::string error;
    ASSERT_TRUE(animoracle::DecodeAnim(file, shown, error)) << error;
    ASSERT_EQ(shown.size(), screens.size());
    for (size_t i = 0; i < screens.size(); ++i) EXPECT_TRUE(shown[i].screen == screens[i]) << "frame " << i;
}

TEST(AnimWriter, HeaderAndBlocks) {
    std::vector<std::vector<uint8_t>> frames(5, qa::Frame({}));
    frames[2] = qa::Frame({std::vector<uint8_t>(30000, 0)});
    frames[3] = qa::Frame({std::vector<uint8_t>(30000, 0)});
    std::vector<qa::AnimBlock> blocks = qa::PackBlocks(frames, 40000);
    ASSERT_EQ(blocks.size(), 2u);  // a frame never straddles two blocks
    EXPECT_EQ(blocks[0].frames, 3);
    EXPECT_EQ(blocks[1].frames, 2);
    std::vector<uint8_t> file = qa::WriteAnim(blocks);
    EXPECT_EQ(U32(file, 0), file.size());
    EXPECT_EQ(U16(file, 4), 0x1313u);
    EXPECT_EQ(U16(file, 6), 5u);
    EXPECT_EQ(U16(file, 8), 320u);
    EXPECT_EQ(U16(file, 10), 200u);
    EXPECT_EQ(U16(file, 12), 8u);
    EXPECT_EQ(U16(file, 14), 5u);
    EXPECT_EQ(U16(file, 16), 2u);
    EXPECT_EQ(U16(file, 18), blocks[0].bytes.size());
    EXPECT_EQ(U16(file, 20), 3u);
    EXPECT_EQ(U16(file, 24), 2u);
    EXPECT_EQ(file.size(), 26 + blocks[0].bytes.size() + blocks[1].bytes.size());
    EXPECT_THROW(qa::PackBlocks({std::vector<uint8_t>(70000, 0)}), std::invalid_argument);
}

TEST(AnimOracle, RefusesWhatThePlayerWouldNotOrABrokenLayout) {
    qa::DacPalette palette{};
    const std::vector<uint8_t> good = FileOf({Busy(4), Busy(5)}, palette);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const size_t frame1 = 26;
    const Case cases[] = {
        {"animation magic", 4, 0x12},
        {"width", 8, 0x41},
        {"frame magic", frame1 + 4, 0},
        {"chunk type", frame1 + 16 + 4, 14},
        {"a colour component above 63", frame1 + 16 + 6 + 4, 64},
        {"a block size past the file", 19, 0xFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        std::vector<animoracle::DecodedFrame> shown;
        std::string error;
        EXPECT_FALSE(animoracle::DecodeAnim(bad, shown, error)) << c.what;
    }
    // A line-change packet running past the line's end.
    qa::Screen a(qa::AnimPixels, 0), b = a;
    b[319] = 1;
    std::vector<uint8_t> chunk = qa::LineChangeChunk(a, b);
    chunk[6 + 5] = 255;  // the bridging skip now lands the pixel beyond x 319
    chunk[6 + 7] = 200;
    std::vector<uint8_t> file = qa::WriteAnim(qa::PackBlocks({qa::Frame({chunk})}));
    std::vector<animoracle::DecodedFrame> shown;
    std::string error;
    EXPECT_FALSE(animoracle::DecodeAnim(file, shown, error));
}

TEST(GeneratedAnimation, FormTheDemoPlays) {
    animation::Frames frames = animation::MakeFrames();
    ASSERT_EQ(frames.screens.size(), 23u);
    std::vector<uint8_t> file = FileOf(frames.screens, frames.palette);
    EXPECT_LE(file.size(), 120000u);
    ASSERT_EQ(U16(file, 16), 2u) << "two blocks";
    EXPECT_EQ(U16(file, 6), 23u);
    EXPECT_EQ(U16(file, 20) + U16(file, 24), 23u);
    // Walk the frames: the first holds a colour chunk of all 256 colours and a byte-run
    // picture, every other one a single line-change chunk.
    size_t pos = 26;
    for (int f = 0; f < 23; ++f) {
        ASSERT_EQ(U16(file, pos + 4), 0xF1FAu) << "frame " << f;
        size_t chunks = U16(file, pos + 6);
        if (f == 0) {
            ASSERT_EQ(chunks, 2u);
            EXPECT_EQ(U16(file, pos + 16 + 4), 11u);
            EXPECT_EQ(U16(file, pos + 16 + 6), 1u);      // one packet
            EXPECT_EQ(file[pos + 16 + 8], 0);            // skip 0
            EXPECT_EQ(file[pos + 16 + 9], 0);            // count 0: 256 colours
            EXPECT_EQ(U16(file, pos + 16 + U32(file, pos + 16) + 4), 15u);
        } else {
            ASSERT_EQ(chunks, 1u) << "frame " << f;
            EXPECT_EQ(U16(file, pos + 16 + 4), 12u) << "frame " << f;
        }
        pos += U32(file, pos);
    }
    EXPECT_EQ(pos, file.size());
    std::vector<animoracle::DecodedFrame> oracle;
    std::string error;
    ASSERT_TRUE(animoracle::DecodeAnim(file, oracle, error)) << error;
    // The demo's player shows the 23 pictures that were coded, as the oracle reads them.
    const animplay::Played played = animplay::Play(file);
    EXPECT_EQ(played.exitCode, -1);
    ASSERT_EQ(played.frames.size(), 23u);
    ASSERT_EQ(oracle.size(), 23u);
    for (size_t i = 0; i < 23; ++i) {
        EXPECT_TRUE(played.frames[i].pixels == frames.screens[i]) << "frame " << i;
        EXPECT_TRUE(oracle[i].screen == frames.screens[i]) << "frame " << i;
        EXPECT_EQ(played.frames[i].palette, frames.palette) << "frame " << i;
    }
    // It moves: consecutive frames differ up to the end, and the held last frame is not black.
    const std::vector<animplay::ShownFrame>& shown = played.frames;
    for (size_t i = 1; i + 1 < shown.size(); ++i) EXPECT_FALSE(shown[i].pixels == shown[i - 1].pixels) << "frame " << i;
    EXPECT_GT(std::count_if(shown.back().pixels.begin(), shown.back().pixels.end(), [](uint8_t c) { return c != 0; }), 10000);
    // The burst's glow is dithered over its whole ramp (entries 48..95), not posterised into
    // a few flat rings: the held frame shows nearly every step of it.
    bool used[256] = {};
    for (uint8_t c : shown.back().pixels) used[c] = true;
    EXPECT_GE(std::count(used + 48, used + 96, true), 44);
}

}  // namespace
