// MixChunk: the running remainder, stops and loops, the ring wrap and the unsigned output.
#include <random>
#include <string>
#include <vector>

#include "sound_fixture.h"

namespace {

using soundtest::SoundTest;

struct VoiceCase {
    const char* name;
    std::vector<int8_t> sample;
    MixVoice voice;  // sampleSegment is filled in by the test
    uint16_t count;
    std::vector<uint8_t> out;  // the ring bytes written, unsigned
    uint16_t position, end;
    uint8_t positionFrac;
};

// MixVoice fields in order: sampleSegment, position, loopStart, loopEnd, stepInt, end,
// positionFrac, volume, stepFrac.
const VoiceCase kVoiceCases[] = {
    // 6,300 / 256: 24 remainder 156, then 156 + 156 carries one: 25.
    {"remainder carries", {100, 100}, {1, 0, 0, 0, 1, 2, 0, 63, 0}, 2, {128 + 24, 128 + 25}, 2, 2, 0},
    // -100 x 63 = -6,300: high byte -25 (E7h), low byte 100; 100 + 100 stays below 256.
    {"negative bytes floor", {-100, -100, -100}, {1, 0, 0, 0, 1, 3, 0, 63, 0}, 3,
     {128 - 25, 128 - 25, 128 - 24}, 3, 3, 0},
    // No loop: silent from the byte where position reaches end; position stays there.
    {"stops at end", {64, 64, 64}, {1, 0, 0, 0, 1, 2, 0, 64, 0}, 5, {144, 144, 128, 128, 128}, 2, 2, 0},
    // Byte i is 4i, so at volume 64 the output is 128 + the position read. Step 3 runs to 12
    // past end 10: the overshoot is dropped (4, not 6), end becomes loopEnd 14, and the
    // position 10 that follows no longer wraps. The fraction is kept.
    {"first wrap drops the overshoot",
     {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60},
     {1, 0, 4, 14, 3, 10, 0x80, 64, 0}, 8,
     {128, 131, 134, 137, 132, 135, 138, 141}, 16, 14, 0x80},
    // Fractional step 0.5: each byte is read twice; the fraction carries into the position.
    {"fractional step", {64, -64}, {1, 0, 0, 0, 0, 2, 0, 64, 0x80}, 4, {144, 144, 112, 112}, 2, 2, 0},
    // Volume 0 adds nothing but still advances and stops.
    {"volume zero advances", {127, 127, 127}, {1, 0, 0, 0, 1, 3, 0, 0, 0}, 4, {128, 128, 128, 128}, 3, 3, 0},
    // A voice with no sample segment is skipped whatever its other fields say.
    {"idle voice", {127}, {0, 0, 0, 0, 1, 100, 0, 63, 0}, 3, {128, 128, 128}, 0, 100, 0},
};

TEST_F(SoundTest, MixChunkVoiceCases) {
    for (const VoiceCase& c : kVoiceCases) {
        SCOPED_TRACE(c.name);
        FreshMachine();
        MakeRing();
        RingWritePos = 100;
        TickSamplesLeft = 400;
        std::memset(MixVoices, 0, sizeof MixVoices);
        MixVoices[2] = c.voice;
        if (c.voice.sampleSegment) MixVoices[2].sampleSegment = MakeSample(c.sample);
        MixChunk(c.count);
        EXPECT_EQ(RingBytes(100, c.count), c.out);
        EXPECT_EQ(RingByte(uint16_t(100 + c.count)), 0x55) << "wrote past the piece";
        EXPECT_EQ(RingWritePos, 100 + c.count);
        EXPECT_EQ(TickSamplesLeft, 400 - c.count);
        EXPECT_EQ(MixVoices[2].position, c.position);
        EXPECT_EQ(MixVoices[2].end, c.end);
        EXPECT_EQ(MixVoices[2].positionFrac, c.positionFrac);
    }
}

TEST_F(SoundTest, StoppedVoiceStaysSilentInLaterPieces) {
    MakeRing();
    MixVoices[0] = {MakeSample({50, 50, 50, 50}), 0, 0, 0, 1, 3, 0, 64, 0};
    MixChunk(2);
    MixChunk(4);
    // 50 x 64 = 3,200: 12 with 128 left over, so every second byte of a piece carries one.
    EXPECT_EQ(RingBytes(0, 6), (std::vector<uint8_t>{140, 141, 140, 128, 128, 128}));
    EXPECT_EQ(MixVoices[0].position, 3);
}

// Voices add modulo 256 (no clipping), and only the first ChannelCount voices are mixed.
TEST_F(SoundTest, VoicesSumWithoutClippingUpToChannelCount) {
    MakeRing();
    const uint16_t loud = MakeSample({127, 127});
    for (int v = 0; v < 8; ++v) MixVoices[v] = {loud, 0, 0, 0, 1, 2, 0, 64, 0};
    ChannelCount = 4;
    MixChunk(1);
    EXPECT_EQ(RingByte(0), uint8_t((4 * 31 + 128) & 0xFF));  // 127 x 64 / 256 = 31 (75 left)
    ChannelCount = 8;
    MixChunk(1);
    // 8 x 31 = 248 is beyond a signed byte: it wraps to -8 instead of saturating.
    EXPECT_EQ(RingByte(1), uint8_t((8 * 31 + 128) & 0xFF));
}

TEST_F(SoundTest, PieceWrapsAroundTheRingEnd) {
    MakeRing();
    MixVoices[1] = {MakeSample({40}), 0, 0, 0, 0, 1, 0, 64, 0};  // step 0: stands on one byte
    RingWritePos = 65000;
    TickSamplesLeft = 1000;
    MixChunk(1000);
    EXPECT_EQ(RingWritePos, 464);
    EXPECT_EQ(TickSamplesLeft, 0);
    for (uint32_t i = 65000; i < 65536; ++i) ASSERT_EQ(RingByte(uint16_t(i)), 138) << i;
    for (uint16_t i = 0; i < 464; ++i) ASSERT_EQ(RingByte(i), 138) << i;
    EXPECT_EQ(RingByte(464), 0x55);
    EXPECT_EQ(RingByte(64999), 0x55);
}

// The remainder is not kept between pieces: two pieces of one byte each lose the carry that
// one piece of two bytes gets.
TEST_F(SoundTest, RemainderRestartsInEveryPiece) {
    MakeRing();
    const uint16_t sample = MakeSample({100, 100});
    MixVoices[0] = {sample, 0, 0, 0, 1, 2, 0, 63, 0};
    MixChunk(1);
    MixChunk(1);
    EXPECT_EQ(RingBytes(0, 2), (std::vector<uint8_t>{128 + 24, 128 + 24}));
}

// The mixer tests the end once per run instead of once per byte. Against the loop as the
// mixer is defined (test, read, multiply, carry, step, byte by byte) on random voices, with
// the corners where that is easy to get wrong: steps that jump over the top of the 64 KB
// offset range and wrap, loops whose start lies at or past their end, step 0, any volume.
struct Reference {
    std::vector<uint8_t> ring;
    const std::vector<uint8_t>& sample;
    void Mix(MixVoice& v, uint16_t from, uint16_t count) {
        uint8_t remainder = 0;
        for (uint16_t i = 0; i < count; ++i) {
            if (v.position >= v.end) {
                if (v.loopEnd == 0) break;
                v.position = v.loopStart;
                v.end = v.loopEnd;
            }
            const uint16_t product = uint16_t(int8_t(sample[v.position]) * v.volume);
            const uint16_t low = uint16_t(remainder + (product & 0xFF));
            remainder = uint8_t(low);
            uint8_t& out = ring[uint16_t(from + i)];
            out = uint8_t(out + (product >> 8) + (low >> 8));
            const uint16_t frac = uint16_t(v.positionFrac + v.stepFrac);
            v.positionFrac = uint8_t(frac);
            v.position = uint16_t(v.position + v.stepInt + (frac >> 8));
        }
    }
};

TEST_F(SoundTest, MixChunkMatchesTheByteByByteLoop) {
    std::mt19937 rng(4242);
    auto pick = [&](uint32_t lo, uint32_t hi) { return uint16_t(std::uniform_int_distribution<uint32_t>(lo, hi)(rng)); };
    MakeRing();
    std::vector<uint8_t> sample(0x10000);
    for (uint8_t& b : sample) b = uint8_t(rng());
    const uint16_t seg = Alloc(0x1000);
    std::memcpy(Ram(seg), sample.data(), sample.size());
    Reference ref{std::vector<uint8_t>(0x10000, 0x80), sample};
    std::memset(Ram(RingBlock.seg), 0x80, 0x10000);

    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        ChannelCount = 4;
        for (int v = 0; v < 4; ++v) {
            MixVoice& voice = MixVoices[v];
            const int family = pick(0, 3);
            voice.sampleSegment = pick(0, 5) ? seg : 0;
            voice.end = family == 0 ? pick(65000, 65535) : pick(0, 65535);
            voice.position = pick(0, 1) ? pick(0, voice.end) : pick(0, 65535);
            voice.loopEnd = pick(0, 2) ? pick(0, 65535) : 0;
            voice.loopStart = family == 1 ? pick(voice.loopEnd, 65535) : pick(0, voice.loopEnd);
            voice.stepInt = family == 0 ? pick(0, 255) : family == 2 ? 0 : pick(0, 4);
            voice.stepFrac = uint8_t(pick(0, 255));
            voice.positionFrac = uint8_t(pick(0, 255));
            voice.volume = int8_t(pick(0, 255));
        }
        MixVoice expected[4];
        std::memcpy(expected, MixVoices, sizeof expected);
        const uint16_t from = RingWritePos = pick(0, 65535);
        const uint16_t count = pick(1, round % 10 == 0 ? 40000 : 1500);
        for (uint32_t i = 0; i < count; ++i) ref.ring[uint16_t(from + i)] = 0x80;
        for (MixVoice& v : expected)
            if (v.sampleSegment) ref.Mix(v, from, count);
        TickSamplesLeft = count;
        MixChunk(count);
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(MixVoices[v].position, expected[v].position) << "voice " << v;
            EXPECT_EQ(MixVoices[v].positionFrac, expected[v].positionFrac) << "voice " << v;
            EXPECT_EQ(MixVoices[v].end, expected[v].end) << "voice " << v;
        }
        ASSERT_EQ(std::memcmp(Ram(RingBlock.seg), ref.ring.data(), 0x10000), 0) << "count " << count;
    }
}

}  // namespace
