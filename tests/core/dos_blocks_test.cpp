// DosAlloc / DosFree in 1 KB units.
#include <gtest/gtest.h>

#include "core/dos_blocks.h"
#include "tests/support/host_fixture.h"

namespace {

// Allocates and frees blocks on the host's DOS memory, checking the return codes (0 for success, 1
// for failure) and that the memory chain stays intact.
class DosBlocksTest : public quibtest::HostTest {};

TEST_F(DosBlocksTest, AllocatesWholeUnitsAndFreesThem) {
    DosBlock a{}, b{};
    ASSERT_EQ(DosAlloc(a, 64), 0);
    ASSERT_EQ(DosAlloc(b, 128), 0);
    EXPECT_EQ(a.off, 0);
    // Segments count 16-byte paragraphs, 64 to a KB, so 64 KB spans 4096 of them.
    EXPECT_GE(b.seg, a.seg + 64 * 64) << "the blocks do not overlap";
    EXPECT_EQ(DosFree(b), 0);
    EXPECT_EQ(DosFree(a), 0);
    EXPECT_EQ(DosFree(a), 1) << "a freed block is no block";
    EXPECT_TRUE(M().dos.ChainValid());
}

TEST_F(DosBlocksTest, TooLittleMemoryTakesNothing) {
    // Leave exactly 127 KB (plus a few paragraphs) free.
    uint16_t largest = M().dos.LargestFree(), seg = 0, ignored = 0;
    // The 4 extra paragraphs leave room for the header DOS puts before a block; 128 KB still
    // cannot fit.
    ASSERT_TRUE(plat::DosAllocate(uint16_t(largest - 127 * 64 - 4), seg, ignored));
    auto chain = M().dos.Chain();
    DosBlock block{};
    EXPECT_EQ(DosAlloc(block, 128), 1);
    EXPECT_EQ(M().dos.Chain().size(), chain.size());
    EXPECT_EQ(DosAlloc(block, 127), 0);
}

TEST_F(DosBlocksTest, FreeOfSomethingThatIsNotABlockFails) {
    EXPECT_EQ(DosFree(DosBlock{0, 0x1234}), 1);
    EXPECT_TRUE(M().dos.ChainValid());
}

}  // namespace
