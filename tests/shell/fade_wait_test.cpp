// The fade-out's wait for one pass of the ring, fed counts that move as different cards and
// emulators move them: one reading per retrace.
#include <gtest/gtest.h>

#include <vector>

#include "shell/shell.h"
#include "tests/support/host_fixture.h"

namespace {

// The counts the wait reads, in order; the last one repeats.
std::vector<uint16_t> Counts;
size_t CountsRead;
uint16_t ReadCount() {
    const uint16_t c = Counts[CountsRead < Counts.size() ? CountsRead : Counts.size() - 1];
    ++CountsRead;
    return c;
}

// From `start`, `moves[i]` bytes down at reading i + 1 (the count wraps below 0 to FFFFh).
std::vector<uint16_t> RunDown(uint16_t start, const std::vector<uint16_t>& moves) {
    std::vector<uint16_t> counts{start};
    for (uint16_t m : moves) counts.push_back(uint16_t(counts.back() - m));
    return counts;
}
std::vector<uint16_t> Repeat(uint16_t move, size_t times) { return std::vector<uint16_t>(times, move); }

class FadeWait : public quibtest::HostTest {};

TEST_F(FadeWait, OnePassOfTheRingHoweverTheCountMoves) {
    // Steps of 3,000 bytes every third reading: 21 steps leave 2,536 bytes to play.
    std::vector<uint16_t> stepped;
    for (int i = 0; i < 30; ++i) stepped.insert(stepped.end(), {0, 0, 3000});
    struct Case {
        const char* name;
        std::vector<uint16_t> counts;
        uint16_t sampleRate;
        uint16_t retraces;
    };
    const Case cases[] = {
        {"smooth at 20,000 Hz: 285 a retrace, 230 readings to 65,536", RunDown(0x8000, Repeat(285, 400)), 20000, 230},
        {"across the ring's end (0 to FFFFh)", RunDown(100, Repeat(285, 400)), 20000, 230},
        {"in steps that skip the value first read: 22 steps", RunDown(0xFFFF, stepped), 20000, 66},
        {"a count that never moves: 8 readings", {0x1234}, 20000, 8},
        {"one that stops half way: 8 readings after its last move", RunDown(0x4000, Repeat(285, 100)), 20000, 108},
        {"one that creeps: two passes' worth of retraces at 20,000 Hz", RunDown(0xFFFF, Repeat(1, 2000)), 20000, 466},
        {"and at 8,000 Hz", RunDown(0xFFFF, Repeat(1, 2000)), 8000, 1164},
    };
    for (const Case& c : cases) {
        Counts = c.counts;
        CountsRead = 0;
        const uint64_t retracesBefore = M().vga.RetraceCount();
        EXPECT_EQ(WaitRingPass(ReadCount, c.sampleRate), c.retraces) << c.name;
        EXPECT_EQ(M().vga.RetraceCount() - retracesBefore, c.retraces) << c.name << ": one reading per retrace";
    }
}

}  // namespace
