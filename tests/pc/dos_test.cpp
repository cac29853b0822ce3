// The DOS model: the memory-control-block chain, child prefixes and their end, files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pc/machine.h"

namespace {

// These tests drive the DOS model through its interrupt 21h entry, with the number of the DOS call
// in AX, and check the returned registers together with the machine's memory. Each test gets a
// fresh host directory that serves as drive C and a machine configured from it. A test first
// creates a host program, so that a current prefix exists to own what is allocated and opened.
// File names travel through a scratch segment that DS and ES point to by default.
class DosTest : public ::testing::Test {
protected:
    DosTest() : dir_(MakeDir()), m_(Config()) {}
    ~DosTest() override { std::filesystem::remove_all(dir_); }

    // Using the running test's name keeps the tests' directories apart.
    static std::filesystem::path MakeDir() {
        auto d = std::filesystem::temp_directory_path() /
                 ("quib2-dos-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(d);
        return d;
    }
    pc::MachineConfig Config() {
        pc::MachineConfig c;
        c.driveC = dir_.string();
        return c;
    }
    // The setter runs last, so it can override the default ES, as the free and resize calls do.
    pc::CpuRegs Call(uint16_t ax, std::function<void(pc::CpuRegs&)> set = {}) {
        pc::CpuRegs r;
        r.set_ax(ax);
        r.ds = r.es = kScratchSeg;
        if (set) set(r);
        m_.dos.Int21(r);
        return r;
    }
    // A refused request is only recorded as a failure; the test goes on with the error code as its
    // segment.
    uint16_t Alloc(uint16_t paras) {
        auto r = Call(0x4800, [&](pc::CpuRegs& r) { r.set_bx(paras); });
        EXPECT_FALSE(r.Carry());
        return r.ax();
    }
    // The loop runs one past the last character to write the terminating zero.
    void PutString(uint16_t off, const std::string& s) {
        for (size_t i = 0; i <= s.size(); ++i)
            m_.Write8(pc::Machine::LinearOf(kScratchSeg, uint16_t(off + i)), i < s.size() ? uint8_t(s[i]) : 0);
    }
    static constexpr uint16_t kScratchSeg = 0x9000;
    // Must stay declared before m_, because Config() reads it while the machine is being
    // constructed.
    std::filesystem::path dir_;
    pc::Machine m_;
};

TEST_F(DosTest, ChainSplitsAndMergesBlocks) {
    uint16_t psp = m_.dos.CreateHostProgram(0x100);
    ASSERT_NE(psp, 0);
    const uint16_t freeAtStart = m_.dos.LargestFree();
    uint16_t a = Alloc(0x100), b = Alloc(0x200), c = Alloc(0x300);
    // Each block is preceded by a one-paragraph header, so 0x100 paragraphs put the next block
    // 0x101 further on.
    EXPECT_EQ(b, a + 0x101);
    EXPECT_EQ(c, b + 0x201);
    EXPECT_TRUE(m_.dos.ChainValid());
    for (uint16_t seg : {a, b}) EXPECT_FALSE(Call(0x4900, [&](pc::CpuRegs& r) { r.es = seg; }).Carry());
    // Two neighbours freed: one hole of both plus the header between them.
    EXPECT_EQ(Alloc(0x301), a);
    // An impossible size is the usual way to ask for the largest free block, which comes back in
    // BX.
    auto r = Call(0x4800, [](pc::CpuRegs& r) { r.set_bx(0xFFFF); });
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.ax(), pc::Dos::kErrNotEnoughMemory);
    // The two live blocks and their headers take 0x302 + 0x301 = 0x603 paragraphs from the
    // original space.
    EXPECT_EQ(r.bx(), freeAtStart - 0x301 - 1 - 0x300 - 1);
    // Resize: shrink, then grow into what follows.
    EXPECT_FALSE(Call(0x4A00, [&](pc::CpuRegs& r) { r.es = c; r.set_bx(0x10); }).Carry());
    // 0x400 exceeds the block's first size of 0x300, so the paragraphs just given up must have
    // merged with the free space behind them.
    EXPECT_FALSE(Call(0x4A00, [&](pc::CpuRegs& r) { r.es = c; r.set_bx(0x400); }).Carry());
    EXPECT_TRUE(m_.dos.ChainValid());
}

TEST_F(DosTest, FreeAndAllocRefuseBadBlocksAndDamagedChains) {
    m_.dos.CreateHostProgram(0x100);
    uint16_t a = Alloc(0x10);
    // One paragraph into the block is not a block start, so no valid header lies just before it.
    auto r = Call(0x4900, [&](pc::CpuRegs& r) { r.es = uint16_t(a + 1); });
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.ax(), pc::Dos::kErrInvalidBlock);
    m_.dos.faults.corruptChainOnNextAlloc = true;
    r = Call(0x4800, [](pc::CpuRegs& r) { r.set_bx(1); });
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.ax(), pc::Dos::kErrArenaTrashed);
}

TEST_F(DosTest, ChildEndsThroughItsTerminateAddress) {
    uint16_t parent = m_.dos.CreateHostProgram(0x100);
    // The parent's own INT 22h and a block for the child, as a runner makes them.
    m_.Write16(0x22 * 4, 0x1111);
    m_.Write16(0x22 * 4 + 2, 0x2222);
    uint16_t block = Alloc(0x1000);
    // DX names the segment for the new prefix and SI the top of memory, which is stored at offset
    // 2.
    Call(0x5500, [&](pc::CpuRegs& r) { r.set_dx(block); r.set_si(uint16_t(block + 0x1000)); });
    uint32_t p = uint32_t(block) << 4;
    EXPECT_EQ(m_.Read16(p + 0x16), parent);
    EXPECT_EQ(m_.Read16(p + 0x02), block + 0x1000);
    EXPECT_EQ(m_.Read16(p + 0x0A), 0x1111) << "INT 22h at the time of the copy";
    // Only the prefix is changed, not the live vector, so the child's end can reach 3000:0100 only
    // through the prefix.
    m_.Write16(p + 0x0A, 0x0100);  // the runner's terminate address
    m_.Write16(p + 0x0C, 0x3000);
    // From here allocations and handles belong to the child.
    Call(0x5000, [&](pc::CpuRegs& r) { r.set_bx(block); });
    EXPECT_EQ(m_.dos.CurrentPsp(), block);
    // The child changes INT 22h, takes a block of its own, opens a file, and ends.
    m_.Write16(0x22 * 4, 0xDEAD);
    uint16_t own = Alloc(0x40);
    std::ofstream(dir_ / "Data.Bin") << "hello";
    PutString(0, "DATA.BIN");
    // The handle is left open on purpose: ending the child must close it.
    EXPECT_FALSE(Call(0x3D00).Carry());
    auto end = Call(0x4C07);
    EXPECT_TRUE(m_.dos.contextSwitched);
    EXPECT_EQ(end.cs, 0x3000);
    EXPECT_EQ(end.ip, 0x0100);
    EXPECT_FALSE(m_.dos.Terminated()) << "only the child ended";
    EXPECT_EQ(m_.dos.CurrentPsp(), parent);
    EXPECT_EQ(m_.Read16(0x22 * 4), 0x0100) << "INT 22h back from the child's prefix";
    EXPECT_EQ(m_.Read16(0x22 * 4 + 2), 0x3000);
    EXPECT_EQ(m_.dos.OpenFiles(), 0);
    // The runner's block was allocated before the switch, so its owner is the parent and it must
    // survive.
    for (const auto& mcb : m_.dos.Chain()) EXPECT_NE(mcb.owner, block) << "child's block " << own;
    EXPECT_FALSE(Call(0x4900, [&](pc::CpuRegs& r) { r.es = block; }).Carry())
        << "the runner's block still belongs to the parent";
    EXPECT_EQ(Call(0x4D00).al(), 7);

    // The parent's own end puts back the INT 22h its prefix holds: the one from its start.
    Call(0x4C00);
    EXPECT_TRUE(m_.dos.Terminated());
    // The host prefix was made before the test wrote 2222:1111, so it still holds the firmware's
    // vector.
    EXPECT_EQ(m_.Read16(0x22 * 4), pc::Bios::kVectorEntryBase + 0x22);
    EXPECT_EQ(m_.Read16(0x22 * 4 + 2), pc::Bios::kFirmwareSegment);
}

TEST_F(DosTest, NamesMatchCaseInsensitivelyInOneDirectoryOnly) {
    m_.dos.CreateHostProgram(0x100);
    std::ofstream(dir_ / "quib2.exe") << "x";
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {{"quib2.exe", true}, {"QUIB2.EXE", true}, {"C:QuIb2.ExE", true},
                 {"quib2.ex", false}, {"..\\quib2.exe", false}, {"/etc/passwd", false},
                 {"sub/quib2.exe", false}, {"", false}};
    for (const auto& c : cases) {
        PutString(0, c.name);
        auto r = Call(0x3D00);
        EXPECT_EQ(!r.Carry(), c.opens) << c.name;
        // Closing each opened file lets the final count show that refused names left no handle
        // behind.
        if (!r.Carry()) Call(0x3E00, [&](pc::CpuRegs& q) { q.set_bx(r.ax()); });
    }
    EXPECT_EQ(m_.dos.OpenFiles(), 0);
}

// A directory is no file to DOS: opening one fails with access denied (error 5) and leaves no
// handle taken.
TEST_F(DosTest, OpeningADirectoryIsAccessDenied) {
    m_.dos.CreateHostProgram(0x100);
    std::filesystem::create_directories(dir_ / "Music");
    std::ofstream(dir_ / "file.txt") << "x";
    const auto openFile = [&] {
        PutString(0, "file.txt");
        const auto r = Call(0x3D00);
        EXPECT_FALSE(r.Carry());
        Call(0x3E00, [&](pc::CpuRegs& q) { q.set_bx(r.ax()); });
        return r.ax();
    };
    // The handle number from a clean state is the reference for the check after the refused opens.
    const uint16_t firstFree = openFile();
    for (const char* name : {"MUSIC", "music", "C:Music"}) {
        PutString(0, name);
        auto r = Call(0x3D00);
        EXPECT_TRUE(r.Carry()) << name;
        EXPECT_EQ(r.ax(), 5) << name;
    }
    EXPECT_EQ(m_.dos.OpenFiles(), 0);
    EXPECT_EQ(openFile(), firstFree) << "no handle was used up";
}

}  // namespace
