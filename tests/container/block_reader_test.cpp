// ReadBlock: chunks to consecutive segments, short reads at the end, and the failures that
// leave the buffer as it was.
#include <gtest/gtest.h>

#include "container/block_reader.h"
#include "core/dos_blocks.h"
#include "tests/support/host_fixture.h"

namespace {

// Checks ReadBlock against a 4096-byte file whose bytes follow from their position, read into a
// block filled with EEh. A test computes what each byte should be with FileByte and looks at the
// block through At; a byte still at EEh counts as not written. Faults set on the simulated DOS
// stand for failing reads and seeks.
class BlockReaderTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        std::vector<uint8_t> file(4096);
        for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + 3);
        WriteFile("QUIB2.EXE", file);
        ASSERT_EQ(DosAlloc(block_, 64), 0);
        plat::FarFill(block_.seg, 0, 0xEE, 0xFFFF);
    }
    uint8_t At(uint32_t linear) { return M().Read8((uint32_t(block_.seg) << 4) + linear); }
    uint8_t FileByte(uint32_t i) { return uint8_t(i * 7 + 3); }
    DosBlock block_{};
};

TEST_F(BlockReaderTest, Chunks) {
    struct Case {
        const char* name;
        uint32_t offset;
        // The step between chunks is in paragraphs: 32 x 16 = 512 bytes, so chunks of 512 join
        // without a gap.
        uint16_t count, size, step;
        // expected: region [0, size*count) — byte i comes from the file at `from(i)`,
        // or stays EEh where nothing was read
        int (*from)(uint32_t i, uint32_t offset);
        // Reaches beyond the last byte expected from the file (1200 for a read of 1000), so a read
        // that lands too much is noticed.
        uint32_t checked;
    } cases[] = {
        {"one chunk", 100, 1, 1000, 0,
         [](uint32_t i, uint32_t off) { return i < 1000 ? int(off + i) : -1; }, 1200},
        {"consecutive chunks, step = size / 16", 16, 3, 512, 32,
         [](uint32_t i, uint32_t off) { return i < 1536 ? int(off + i) : -1; }, 1700},
        {"step 0: each chunk overwrites the one before", 0, 3, 256, 0,
         [](uint32_t i, uint32_t) { return i < 256 ? int(512 + i) : -1; }, 400},
        {"a read at the end of the file is complete", 4000, 2, 96, 6,
         [](uint32_t i, uint32_t off) { return i < 96 ? int(off + i) : -1; }, 300},
        {"past the end nothing lands", 5000, 1, 100, 0, [](uint32_t, uint32_t) { return -1; }, 200},
    };
    for (const auto& c : cases) {
        // Filled again for each case, or bytes left by the one before could pass for a result.
        plat::FarFill(block_.seg, 0, 0xEE, 0xFFFF);
        ReadBlock(block_, "quib2.exe", c.offset, c.count, c.size, c.step);
        for (uint32_t i = 0; i < c.checked; ++i) {
            int want = c.from(i, c.offset);
            ASSERT_EQ(At(i), want < 0 ? 0xEE : FileByte(uint32_t(want))) << c.name << " at " << i;
        }
    }
}

TEST_F(BlockReaderTest, MissingFileOrOtherNameLeavesTheBufferUntouched) {
    // Two of these put a path before the right file name; they must read as little as a wrong name
    // does.
    for (const char* name : {"other.exe", "sub\\quib2.exe", "..\\quib2.exe", ""}) {
        ReadBlock(block_, name, 0, 1, 1000, 0);
        for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(At(i), 0xEE) << name;
    }
}

TEST_F(BlockReaderTest, ReadErrorKeepsTheChunksAlreadyReadAndClosesTheFile) {
    // Calls count from 0, so the first chunk arrives and the second fails. The third is not tried:
    // bytes 32 to 47 stay EEh too.
    M().dos.faults.failReadAtCall = 1;
    ReadBlock(block_, "quib2.exe", 0, 3, 16, 1);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(At(i), FileByte(i));
    for (uint32_t i = 16; i < 48; ++i) EXPECT_EQ(At(i), 0xEE);
    EXPECT_EQ(M().dos.OpenFiles(), 0);
}

TEST_F(BlockReaderTest, SeekFailureReadsNothing) {
    M().dos.faults.failSeek = true;
    ReadBlock(block_, "quib2.exe", 0, 1, 16, 0);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(At(i), 0xEE);
    // The seek comes after the open, so this way out has to close the handle as well.
    EXPECT_EQ(M().dos.OpenFiles(), 0);
}

}  // namespace
