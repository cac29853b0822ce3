// The animation player: each chunk type on a small frame, the bounds that keep a broken file
// inside its buffers, the format's ends with their codes, and the block walk with its buffers,
// refills, pacing and key test.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc_ports.h"
#include "core/dos_blocks.h"
#include "shell/shell.h"
#include "tests/support/host_fixture.h"
#include "tests/video/anim_file.h"
#include "video/animation.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {

using namespace videotest;

// Runs the frame decoder and the whole player against hand-built animations on a simulated PC, and
// checks the far memory, screen, palette and port reads they leave behind. There are two routes:
// Decode hands a single frame to DecodeFrame and keeps its result in returned_, while
// WriteAnimation followed by Play takes a complete file through PlayAnimation. FrameBuffer and
// BlockBuffers are the player's own globals, so Prepare empties them before use. Tests that loop
// over cases call FreshMachine first in each pass, so that memory, palette and screen from one
// case cannot satisfy the next.
class AnimationTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        FrameBuffer = {};
        for (auto& b : BlockBuffers) b = {};
        SetBiosMode(BiosMode320x200x256);
    }
    // One frame decoded straight from a block buffer of its own.
    void Decode(const Bytes& frame, uint16_t limit = 0) {
        ASSERT_EQ(DosAlloc(FrameBuffer, 64), 0);
        ASSERT_EQ(DosAlloc(block_, 64), 0);
        // The picture takes 320 * 200 = 64,000 bytes and starts black. The guard pattern after it
        // covers offsets 64,000 to 65,534; the last byte of the segment is not filled, which is
        // why the guard checks stop below 65,535.
        plat::FarFill(FrameBuffer.seg, 0, 0, 64000);
        plat::FarFill(FrameBuffer.seg, 64000, 0xAA, 65535 - 64000);  // must stay: past the picture
        // The rest of the block is EEh and not zero, so that data taken from beyond the frame
        // would show up as a wrong pixel or count and could not pass for black.
        plat::FarFill(block_.seg, 0, 0xEE, 0xFFFF);
        plat::CopyToFar(block_.seg, 0, frame.data(), uint16_t(frame.size()));
        // A limit of 0 means that the block ends exactly where the frame does; a smaller limit
        // cuts the frame off.
        returned_ = DecodeFrame(block_, 0, limit ? limit : uint16_t(frame.size()));
    }
    uint8_t Fb(uint32_t at) { return plat::FarRead8(FrameBuffer.seg, uint16_t(at)); }
    uint8_t Screen(uint32_t at) { return M().Read8(0xA0000 + at); }
    void WriteAnimation(const Bytes& anim) {
        // The player looks for the animation at a fixed offset inside the program file, so
        // everything before it is zero padding.
        Bytes file(AnimationOffset, 0);
        Put(file, AnimationOffset, anim);
        WriteFile("quib2.exe", file);
    }
    // Runs the player; the exit code if the program ended, -1 if it returned.
    int Play() {
        // The host turns a program exit into an exception, which lets an exit code be compared
        // like a return value. Other exceptions pass through and fail the test.
        try {
            PlayAnimation("quib2.exe");
            return -1;
        } catch (const plat::host::ProgramExit& e) {
            return e.code;
        }
    }
    // Retrace waits that returned while `f` ran (status reads with the bit after one without).
    int RetraceWaits(const std::function<void()>& f) {
        // The log is a local vector, so the host's pointer to it is taken back before this method
        // returns.
        std::vector<plat::host::PortAccess> log;
        plat::host::SetPortLog(&log);
        f();
        plat::host::SetPortLog(nullptr);
        int waits = 0;
        // Starts false so that a retrace already running at the first read is not counted: reads
        // of 1, 1, 0, 0, 1 give one wait, not two. Repeated reads inside one retrace also count
        // once, because only the change from clear to set adds to the sum.
        bool lastClear = false;
        for (const auto& a : log)
            if (a.port == VgaInputStatus1 && !a.write) {
                const bool in = a.value & InputStatusVerticalRetrace;
                waits += in && lastClear;
                lastClear = !in;
            }
        return waits;
    }
    DosBlock block_{};
    uint16_t returned_ = 0;
};

// Three bytes a colour, counting up from base and wrapping at 64, since a DAC component has six
// bits. Neighbouring entries differ, so a palette loaded one entry off is noticed.
Bytes Rgb(int colours, uint8_t base) {
    Bytes b;
    for (int i = 0; i < colours * 3; ++i) b.push_back(uint8_t((base + i) % 64));
    return b;
}

TEST_F(AnimationTest, ColourChunksLoadTheirPacketsWithoutShowing) {
    const uint8_t sentinel[3] = {1, 2, 3};
    // Every entry gets a known colour first; an entry that still holds it afterwards was not
    // written.
    for (int e = 0; e < 256; ++e) M().vga.BiosSetDacBlock(uint8_t(e), sentinel, 1);

    const Bytes all = Frame({Colours({{0, Rgb(256, 7)}})});
    EXPECT_EQ(RetraceWaits([&] { Decode(all); }), 0) << "colours change at once";
    EXPECT_EQ(returned_, all.size());
    // Entry e begins at byte 3 * e of the data, so entry 255 holds bytes 765 to 767: (7 + 765) %
    // 64 = 4, then 5 and 6.
    EXPECT_EQ(M().vga.Dac(0), (std::array<uint8_t, 3>{7, 8, 9}));
    EXPECT_EQ(M().vga.Dac(255), (std::array<uint8_t, 3>{uint8_t((7 + 765) % 64), uint8_t((7 + 766) % 64),
                                                      uint8_t((7 + 767) % 64)}));

    FreshMachine();
    for (int e = 0; e < 256; ++e) M().vga.BiosSetDacBlock(uint8_t(e), sentinel, 1);
    // A packet's skip counts from the entry after the previous packet, not from 0. The first
    // packet fills 0 to 15, the second skips 32 from 16 and fills 48 to 63, so 16 and 47 mark the
    // two edges of the gap.
    Decode(Frame({Colours({{0, Rgb(16, 0)}, {32, Rgb(16, 30)}})}));
    const std::array<uint8_t, 3> untouched = {1, 2, 3};
    EXPECT_EQ(M().vga.Dac(15), (std::array<uint8_t, 3>{45 % 64, 46 % 64, 47 % 64}));
    EXPECT_EQ(M().vga.Dac(16), untouched);
    EXPECT_EQ(M().vga.Dac(47), untouched);
    EXPECT_EQ(M().vga.Dac(48), (std::array<uint8_t, 3>{30, 31, 32}));
    EXPECT_EQ(M().vga.Dac(63), (std::array<uint8_t, 3>{(30 + 45) % 64, (30 + 46) % 64, (30 + 47) % 64}));
    EXPECT_EQ(M().vga.Dac(64), untouched);
}

TEST_F(AnimationTest, PictureChunksChangeTheFrameBufferAndShowIt) {
    // After the leading packet count, a positive size repeats one byte and a negative one copies:
    // 3 times 4, then 5 and 6, then 127 ones, 127 twos and 61 threes, 3 + 2 + 127 + 127 + 61 =
    // 320. Line changes use the signs the other way round: there 2 copies two bytes and FCh
    // repeats one byte four times.
    std::vector<Bytes> runs(200, Bytes{5, 3, 4, 0xFE, 5, 6, 127, 1, 127, 2, 61, 3});  // 320 per line
    const struct {
        const char* name;
        Bytes frame;
        // The first pair is also looked up on the screen when the case expects waits, so it has to
        // name a pixel that the shown picture holds.
        std::vector<std::pair<uint32_t, uint8_t>> expect;  // frame buffer offset, value
        // Five for each chunk that shows the picture; colours and uncompressed data add none.
        int waits;
    } cases[] = {
        {"line changes touch only their lines",
         Frame({LineChanges(56, {{1, 0, 2, 7, 8}, {1, 200, 1, 9}})}),
         {{56 * 320, 7}, {56 * 320 + 1, 8}, {57 * 320 + 200, 9}, {55 * 320 + 319, 0}, {56 * 320 + 2, 0},
          {57 * 320, 0}, {58 * 320 + 200, 0}},
         5},
        {"a line's literal and repeat packets", Frame({LineChanges(3, {{2, 5, 2, 1, 2, 3, 0xFC, 9}})}),
         {{3 * 320 + 5, 1}, {3 * 320 + 4, 0}, {3 * 320 + 6, 2}, {3 * 320 + 7, 0}, {3 * 320 + 9, 0},
          {3 * 320 + 10, 9}, {3 * 320 + 13, 9}, {3 * 320 + 14, 0}},
         5},
        {"byte runs: +3 repeats, -2 copies, one position through all lines", Frame({ByteRuns(runs)}),
         {{0, 4}, {2, 4}, {3, 5}, {4, 6}, {5, 1}, {131, 1}, {132, 2}, {258, 2}, {259, 3}, {319, 3}, {320, 4},
          {63999, 3}},
         5},
        {"black", Frame({Raw(Bytes(64000, 0x21)), Black()}), {{0, 0}, {32000, 0}, {63999, 0}}, 5},
        {"uncompressed is kept but not shown", Frame({Raw(Bytes(64000, 0x21))}), {{0, 0x21}, {63999, 0x21}}, 0},
        {"no chunks: nothing shown, no retrace", Frame({}), {{0, 0}}, 0},
        {"two picture chunks wait twice", Frame({Black(), Pixel(2, 0, 5)}), {{2, 5}, {3, 0}}, 10},
    };
    for (const auto& c : cases) {
        FreshMachine();
        // The waits are counted around the decoding alone, so polling elsewhere in the case cannot
        // add to them.
        const int waits = RetraceWaits([&] { Decode(c.frame); });
        EXPECT_EQ(returned_, c.frame.size()) << c.name;
        for (const auto& [at, v] : c.expect) EXPECT_EQ(Fb(at), v) << c.name << " @" << at;
        EXPECT_EQ(waits, c.waits) << c.name;
        if (c.waits) EXPECT_EQ(Screen(c.expect[0].first), c.expect[0].second) << c.name << ": shown";
        // A sample of the guard bytes is enough for these well-formed frames; the broken ones
        // below check each byte.
        for (uint32_t at = 64000; at < 65535; at += 97) ASSERT_EQ(Fb(at), 0xAA) << c.name;
    }
}

TEST_F(AnimationTest, BrokenLayoutsStayInsideTheirBuffers) {
    // The frame header takes 16 bytes, so byte 16 is the low byte of the first chunk's size. The
    // two patched bytes make it 7FFFh, yet the four pixels that are really there must still be
    // drawn.
    Bytes overlong = Frame({LineChanges(0, {{1, 0, 4, 1, 2, 3, 4}})});
    overlong[16] = 0xFF;  // the chunk claims far more bytes than the frame holds
    overlong[17] = 0x7F;
    Bytes shortSize = Frame({Black()});
    shortSize[0] = 3;  // a frame size below its header cannot be walked
    Bytes bigFrame = Frame({Pixel(1, 0, 9)});
    bigFrame[2] = 1;  // 65,536 + ...: past the block
    Bytes tinyChunk = Frame({Pixel(1, 0, 9), Pixel(2, 0, 9)});
    tinyChunk[16] = 2;  // chunk size 2: its type is read, then the frame ends
    const struct {
        const char* name;
        Bytes frame;
        uint16_t limit;  // 0: the frame's own size
        // FFFFh stands for the frame's own size, meaning the walk can go on to the next frame. 0
        // means that no next frame can be found, even where this one's chunks were still decoded,
        // as with bigFrame.
        uint16_t returns;
        std::vector<std::pair<uint32_t, uint8_t>> expect;
    } cases[] = {
        {"lines past the last one are dropped", Frame({LineChanges(199, {{1, 0, 1, 5}, {1, 0, 1, 6}})}), 0, 0xFFFF,
         {{199 * 320, 5}}},
        {"a skip past the end stops the chunk", Frame({LineChanges(199, {{2, 250, 2, 7, 7, 250, 0x81, 8}})}), 0,
         0xFFFF, {{199 * 320 + 250, 7}, {199 * 320 + 251, 7}}},
        {"a repeat running past the end stops there", Frame({LineChanges(199, {{1, 200, 0x80, 3}})}), 0, 0xFFFF,
         {{63999, 3}, {199 * 320 + 199, 0}}},
        {"byte runs without enough data", Frame({ByteRuns({{1, 0xFB, 1, 2}})}), 0, 0xFFFF, {{0, 1}, {1, 2}, {2, 0}}},
        {"byte runs beyond 64,000 bytes", Frame({ByteRuns(std::vector<Bytes>(201, Bytes{3, 127, 1, 127, 1, 127, 1}))}),
         0, 0xFFFF, {{63999, 1}}},
        {"a chunk claiming more than its frame", overlong, 0, 0xFFFF, {{0, 1}, {3, 4}}},
        {"a frame size below the header", shortSize, 0, 0, {}},
        {"a frame running past its block", bigFrame, 0, 0, {{1, 9}}},
        {"a chunk size below its header ends the frame", tinyChunk, 0, 0xFFFF, {{1, 0}, {2, 0}}},
        {"a header cut by the block's end", Frame({Black()}), 10, 0, {}},
        {"colours past entry 255 and short colour data", Frame({Colours({{250, Rgb(10, 1)}, {0, Rgb(4, 1)}})}),
         0, 0xFFFF, {}},
        {"uncompressed data short of a picture", Frame({Raw(Bytes(100, 0x44))}), 0, 0xFFFF, {{99, 0x44}, {100, 0}}},
    };
    for (const auto& c : cases) {
        FreshMachine();
        Decode(c.frame, c.limit);
        EXPECT_EQ(returned_, c.returns == 0xFFFF ? c.frame.size() : c.returns) << c.name;
        for (const auto& [at, v] : c.expect) EXPECT_EQ(Fb(at), v) << c.name << " @" << at;
        for (uint32_t at = 64000; at < 65535; ++at) ASSERT_EQ(Fb(at), 0xAA) << c.name << " wrote past the picture";
    }
}

// A chunk's size is never added blindly: one so large that at + size wraps would send the
// walk back onto an earlier chunk (a chunk count of FFFFh then holds the player in one frame for
// over an hour) or one byte early onto a stray type. Each ends the frame after its bounded data.
TEST_F(AnimationTest, ChunkSizesThatWouldWrapEndTheFrame) {
    const struct {
        const char* name;
        uint32_t secondSize;
        uint8_t pixel2;  // the second chunk's pixel: decoded up to the frame's end, or not at all
    } cases[] = {
        {"size FFFFFFFAh (6 bytes back)", 0xFFFFFFFAu, 9},
        {"size FFFFFFFFh (1 byte back)", 0xFFFFFFFFu, 9},
        {"size 0", 0, 0},
        {"size 5, inside its own header", 5, 0},
        {"one byte past the frame", 0, 9},  // set below from the real size
    };
    for (const auto& c : cases) {
        FreshMachine();
        Bytes frame = Frame({Pixel(1, 0, 9), Pixel(2, 0, 9)});
        frame[6] = frame[7] = 0xFF;  // chunk count FFFFh: only the sizes can end the frame
        // The first chunk is short enough for its size to fit in the low byte, so that byte alone
        // leads to the second chunk.
        const size_t second = 16 + frame[16];
        uint32_t size = c.secondSize;
        // The last case shares size 0 with an earlier one and is told apart by its expected pixel.
        // Its size is the bytes left from the second chunk to the frame's end, plus one.
        if (size == 0 && c.pixel2 == 9) size = uint32_t(frame.size() - second + 1);
        for (int i = 0; i < 4; ++i) frame[second + i] = uint8_t(size >> (8 * i));
        int waits = 0;
        // A walk that landed on a stray byte could read an unknown chunk type, which ends the
        // program by an exception.
        EXPECT_NO_THROW(waits = RetraceWaits([&] { Decode(frame); })) << c.name;
        EXPECT_EQ(returned_, frame.size()) << c.name;
        // The second chunk's type is obeyed even when its size is too small to hold data: the
        // picture is shown again without the pixel, so the waits are the same in each case.
        EXPECT_EQ(waits, 2 * AnimShowRetraces) << c.name << ": two chunks shown, then the frame ends";
        EXPECT_EQ(Fb(1), 9) << c.name;
        EXPECT_EQ(Fb(2), c.pixel2) << c.name;
    }
}

TEST_F(AnimationTest, FormatErrorsEndTheProgramWithTheirCodes) {
    const Bytes good = Frame({Pixel(0, 0, 1)});
    Bytes badFrameMagic = good;
    // The frame magic begins at byte 4, after the four-byte size.
    badFrameMagic[4] = 0xFB;
    Bytes type1001 = Frame({Chunk{1001, {}}});
    Bytes type14 = Frame({Chunk{14, {}}});
    const struct {
        const char* name;
        Bytes anim;
        int code;  // -1: returns
    } cases[] = {
        {"a good file plays", Animation({{good, 1}}), -1},
        {"header magic", Animation({{good, 1}}, 0x1314), AnimExitMalformed},
        {"width", Animation({{good, 1}}, 0x1313, 640), AnimExitMalformed},
        {"height", Animation({{good, 1}}, 0x1313, 320, 199), AnimExitMalformed},
        {"bits per pixel", Animation({{good, 1}}, 0x1313, 320, 200, 4), AnimExitMalformed},
        {"frame magic", Animation({{badFrameMagic, 1}}), AnimExitMalformed},
        {"a chunk type above 1000", Animation({{type1001, 1}}), AnimExitTypeBeyond},
        {"an unknown chunk type", Animation({{type14, 1}}), AnimExitMalformed},
        {"a block shorter in the file than in its table", [&] {
             Bytes a = Animation({{good, 1}});
             // The table was written for the whole block, so the file now ends three bytes before
             // the length it promises. That is a read error and not a malformed frame.
             a.resize(a.size() - 3);
             return a;
         }(), AnimExitFileError},
        {"a header cut short", Bytes{1, 2, 3, 4, 0x13, 0x13, 0}, AnimExitFileError},
    };
    for (const auto& c : cases) {
        FreshMachine();
        WriteAnimation(c.anim);
        EXPECT_EQ(Play(), c.code) << c.name;
    }
    // Nothing is written to the new machine, so opening the program file itself must fail.
    FreshMachine();
    EXPECT_EQ(Play(), AnimExitFileError) << "no file";
}

TEST_F(AnimationTest, EmptyAndOversizedTablesPlayNothing) {
    for (uint16_t n : {uint16_t(0), uint16_t(501)}) {
        FreshMachine();
        const uint16_t freeBefore = LargestFreeBlock();
        Bytes a = Animation({});
        // The block count is the word at byte 16, stored low byte first: 501 becomes F5h, 01h.
        a[16] = uint8_t(n);
        a[17] = uint8_t(n >> 8);
        // Four bytes for each claimed table entry follow the header, so 501 is turned down for its
        // count and not because the file ran out.
        a.resize(a.size() + 4 * n, 0x10);
        WriteAnimation(a);
        EXPECT_EQ(Play(), -1) << n;
        EXPECT_EQ(LargestFreeBlock(), freeBefore) << n;
        // A buffer's segment stays set after it is freed, so 0 here shows that none was ever
        // allocated.
        EXPECT_EQ(BlockBuffers[0].seg, 0) << n;
    }
}

// Block b (from 1), frame f: a pixel at x = frame number over the whole file, row = block.
Bytes Marked(int block, int frames, int& next) {
    // next is carried on by reference from block to block, so no two frames of a file share a
    // column. The value is one more than the column, so that even frame 0 differs from black.
    std::vector<Bytes> f;
    for (int i = 0; i < frames; ++i, ++next) f.push_back(Frame({Pixel(next, block, uint8_t(next + 1))}));
    return Block(f);
}

TEST_F(AnimationTest, BlocksStreamThroughFourBuffersInFileOrder) {
    const struct {
        uint16_t blocks;
        // One buffer a block up to four; six and nine blocks need buffers to be filled again while
        // playing.
        int buffers;
    } cases[] = {{2, 2}, {6, 4}, {9, 4}};
    for (const auto& c : cases) {
        FreshMachine();
        std::vector<std::pair<Bytes, uint16_t>> blocks;
        int next = 0;
        uint32_t total = 0;
        for (int b = 1; b <= c.blocks; ++b) {
            // The frame counts run 2, 3, 1 and repeat, so two blocks hold 5 frames and nine hold
            // 18, and blocks change after uneven numbers of frames.
            blocks.push_back({Marked(b, 1 + b % 3, next), uint16_t(1 + b % 3)});
            total += uint32_t(blocks.back().first.size());
        }
        WriteAnimation(Animation(blocks));
        const uint16_t freeBefore = LargestFreeBlock();
        int waits = 0;
        waits = RetraceWaits([&] { EXPECT_EQ(Play(), -1); });
        EXPECT_EQ(waits, 5 * next) << c.blocks << ": five retraces a frame";
        // The stream stops right behind the last block: an 18-byte header, four bytes a table
        // entry, then all the block data. A block skipped or read twice would move this position.
        EXPECT_EQ(StreamPos, uint32_t(AnimationOffset) + 18 + 4 * c.blocks + total);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(BlockBuffers[i].seg != 0, i < c.buffers) << c.blocks << " buffer " << i;
        EXPECT_EQ(LargestFreeBlock(), freeBefore);
        // Every frame of every block was decoded from the right buffer: its pixel is there.
        int frame = 0;
        for (int b = 1; b <= c.blocks; ++b)
            for (int i = 0; i < 1 + b % 3; ++i, ++frame)
                EXPECT_EQ(Screen(uint32_t(b * 320 + frame)), frame + 1) << c.blocks << " block " << b;
        EXPECT_EQ(M().vga.BiosMode(), BiosMode320x200x256);
    }
}

// The key is waiting before the player starts, so the first test for it ends the run. There are
// two such tests, between the frames of a block and between blocks, and each half of this test
// reaches one of them.
TEST_F(AnimationTest, AWaitingKeyEndsAfterTheCurrentFrame) {
    int next = 0;
    WriteAnimation(Animation({{Marked(1, 3, next), 3}, {Marked(2, 2, next), 2}}));
    TypeAhead({0x1C0D});
    EXPECT_EQ(Play(), -1);
    EXPECT_EQ(Screen(320), 1) << "the first frame";
    EXPECT_EQ(Screen(321), 0) << "no second";
    EXPECT_TRUE(plat::BiosKeyAvailable()) << "the key is not read";

    FreshMachine();
    next = 0;
    // With a single frame in block 1 there is no further frame to test before, so only the test
    // between blocks can stop block 2, whose first pixel would be at column 1 of row 2.
    WriteAnimation(Animation({{Marked(1, 1, next), 1}, {Marked(2, 2, next), 2}}));
    TypeAhead({0x1C0D});
    EXPECT_EQ(Play(), -1);
    EXPECT_EQ(Screen(320), 1) << "a block's last frame is not followed by the frame test";
    EXPECT_EQ(Screen(2 * 320 + 1), 0) << "but by the block test";
}

TEST_F(AnimationTest, BlocksWithNoFramesOrFramesCutShortMoveOn) {
    int next = 0;
    // The table gets the shortened length but still counts two frames. The file therefore reads
    // without error, and it is the decoder that finds the second frame running out of its block;
    // this must give up the block, not the program.
    Bytes cut = Marked(2, 2, next);
    cut.resize(cut.size() - 2);  // the second frame runs past its block
    next = 2;
    WriteAnimation(Animation({{Bytes(40, 0), 0}, {cut, 2}, {Marked(3, 1, next), 1}}));
    EXPECT_EQ(Play(), -1);
    EXPECT_EQ(Screen(2 * 320 + 0), 1);
    EXPECT_EQ(Screen(3 * 320 + 2), 3) << "the next block still plays";
}

}  // namespace
