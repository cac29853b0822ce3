// RunPartProgram over the host machine: a child of our own making, stored at an offset
// inside "quib2.exe", loaded, relocated, given its prefix, entered and ended; and every
// header, memory and relocation fault refused before the child is entered.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "container/part_runner.h"
#include "tests/support/host_fixture.h"
#include "tools/mzwrite/mz_layout.h"

namespace {

// Stores a small program inside a larger file and starts it through RunPartProgram, or step by
// step through PartLoad, PartEnter and PartFinish. TestChild describes the program, mz::Write
// makes its file bytes and Store puts them at kAt. The image holds a byte pattern; what runs on
// entry is CountingChild, hooked in through PartHostChild. The tests note the largest free memory
// block beforehand and compare it afterwards, so memory that was not given back shows up.
constexpr ContainerOffset kAt = 1000;
constexpr const char* kFile = "quib2.exe";

// A word of the header stored at kAt in the Container `f`.
void Set16(std::vector<uint8_t>& f, size_t field, uint16_t v) { mz::Put16(f, kAt + field, v); }

struct Child {
    mz::Layout layout;
    // the header as written, for cases that damage it
    std::function<void(std::vector<uint8_t>&)> damage;
};

// The 3000 bytes are 187.5 paragraphs, so the last 16-byte read of the image is only half image.
// Entry point and both relocated words lie well inside it, which leaves a test free to spoil one
// thing at a time.
mz::Layout TestChild() {
    mz::Layout l;
    l.image.resize(3000);
    for (size_t i = 0; i < l.image.size(); ++i) l.image[i] = uint8_t(i * 5 + 1);
    mz::Put16(l.image, 0x10, 0x1234);        // word at 0000:0010
    mz::Put16(l.image, 0x804, 0x0042);       // word at 0080:0004, a second segment
    // Segment and offset of each word to relocate: 0080:0004 is image byte 80h x 16 + 4 = 804h,
    // the word set above.
    l.relocations = {{0x0000, 0x0010}, {0x0080, 0x0004}};
    l.ss = 0x0050;
    l.sp = 0x0000;  // the first push lands at FFFEh of the stack segment
    l.cs = 0x0010;
    l.ip = 0x0020;
    return l;
}

int ChildRuns;
uint16_t ChildSawPsp;
// What a test wants done inside the child; null means the child only counts its run and exits.
void (*ChildBody)();

void CountingChild() {
    ++ChildRuns;
    ChildSawPsp = plat::DosGetPsp();
    // Runs before the exit, so whatever it allocates is still held when the child ends.
    if (ChildBody) ChildBody();
    plat::DosExit(7);
}

class PartRunnerTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        ChildRuns = 0;
        ChildSawPsp = 0;
        ChildBody = nullptr;
        PartHostChild = &CountingChild;
    }
    void TearDown() override {
        // The hook is a global and outlives the test, so it is cleared before the base class tears
        // down.
        PartHostChild = nullptr;
        HostTest::TearDown();
    }
    // The Container: filler, then the child's file at kAt, and nothing behind it.
    void Store(const std::vector<uint8_t>& exe) {
        std::vector<uint8_t> file(kAt, 0xCC);
        file.insert(file.end(), exe.begin(), exe.end());
        WriteFile("quib2.exe", file);
    }
    uint16_t Largest() { return M().dos.LargestFree(); }
    // Opens and closes the file to learn which handle DOS gives out next. The same number before
    // and after a run means that the run left no handle open. The file must exist, since the open
    // is expected to succeed.
    uint16_t NextHandle() {
        uint16_t h = 0;
        EXPECT_TRUE(plat::DosOpenRead("quib2.exe", h));
        plat::DosClose(h);
        return h;
    }
    // Takes a linear offset from the load segment, so it can reach past the first 64 KB.
    uint8_t Image(uint32_t rel) { return M().Read8((uint32_t(LoadSegment) << 4) + rel); }
};

TEST_F(PartRunnerTest, LoadsRelocatesAndMakesTheChildsPrefix) {
    mz::Layout child = TestChild();
    std::vector<uint8_t> exe = mz::Write(child);
    Store(exe);
    // Taken before the load, which claims this whole block.
    const uint16_t largest = Largest();
    const uint16_t psp = plat::host::ProgramPsp();
    const uint64_t readsBefore = M().dos.ReadCalls();

    ASSERT_EQ(PartLoad(kFile, kAt), PartRan);
    EXPECT_EQ(PartBlockParagraphs, largest) << "the child gets all free memory";
    // The prefix fills the first 10h paragraphs (256 bytes) of the block; the image follows it.
    EXPECT_EQ(LoadSegment, PartBlock + 0x10);
    // A page is 512 bytes, or 32 paragraphs, and one page more than the header states is loaded: 7
    // pages give 8 x 32 = 256 paragraphs.
    EXPECT_EQ(LoadParagraphs, (uint32_t(PartHeader.pages) + 1) * 32);
    // header, one 16-byte read per load paragraph (on past the end of the file), one per entry
    EXPECT_EQ(M().dos.ReadCalls() - readsBefore, 1 + LoadParagraphs + 2);

    for (uint32_t i = 0; i < child.image.size(); ++i) {
        // These four bytes are the two relocated words, which no longer match the file and are
        // checked below.
        if (i == 0x10 || i == 0x11 || i == 0x804 || i == 0x805) continue;
        ASSERT_EQ(Image(i), child.image[i]) << "image byte " << i;
    }
    auto word = [&](uint32_t rel) { return uint16_t(Image(rel) | Image(rel + 1) << 8); };
    // Relocation adds the load segment to the word already there, modulo 65,536.
    EXPECT_EQ(word(0x10), uint16_t(0x1234 + LoadSegment));
    EXPECT_EQ(word(0x804), uint16_t(0x0042 + LoadSegment));

    // Offset 0Ah of a DOS prefix holds the address that control returns to when the program ends,
    // so the child's exit leads back to the runner.
    EXPECT_EQ(plat::FarRead16(PartBlock, 0x0A), PartExitAddress().off);
    EXPECT_EQ(plat::FarRead16(PartBlock, 0x0C), PartExitAddress().seg);
    // Offset 02h names the first segment behind the program's memory.
    EXPECT_EQ(plat::FarRead16(PartBlock, 0x02), uint16_t(PartBlock + PartBlockParagraphs));
    EXPECT_EQ(plat::FarRead16(PartBlock, 0x16), psp) << "parent prefix";
    EXPECT_EQ(plat::DosGetPsp(), PartBlock) << "the child's prefix is current";

    // SS and CS in the header count from the load segment and are adjusted; SP and IP are taken as
    // they stand.
    EXPECT_EQ(PartEntrySs, LoadSegment + 0x50);
    EXPECT_EQ(PartEntrySp, 0);
    EXPECT_EQ(PartEntryCs, LoadSegment + 0x10);
    EXPECT_EQ(PartEntryIp, 0x20);

    // PartLoad leaves the child's prefix current and its memory claimed, so the checks on what is
    // given back can only follow these two calls.
    PartEnter();
    PartFinish();
    EXPECT_EQ(ChildRuns, 1);
    EXPECT_EQ(ChildSawPsp, PartBlock);
    EXPECT_EQ(plat::DosGetPsp(), psp) << "the demo's prefix is current again";
    EXPECT_EQ(Largest(), largest) << "all memory is back";
    EXPECT_TRUE(M().dos.ChainValid());
}

TEST_F(PartRunnerTest, ChildThatShrinksAndAllocatesGivesEverythingBack) {
    Store(mz::Write(TestChild()));
    const uint16_t largest = Largest();
    const uint16_t handle = NextHandle();
    ChildBody = [] {
        uint16_t seg, unused;
        // The child owns all free memory at its start and must shrink, here to 1000h paragraphs
        // (64 KB), before DOS has anything to allocate from.
        ASSERT_TRUE(plat::DosResize(plat::DosGetPsp(), 0x1000, unused));
        // 64 paragraphs are 1 KB, so these ask for 150 KB and 80 KB. Neither is freed by the
        // child: its end has to release them.
        ASSERT_TRUE(plat::DosAllocate(150 * 64, seg, unused));
        ASSERT_TRUE(plat::DosAllocate(80 * 64, seg, unused));
    };
    EXPECT_EQ(RunPartProgram(kFile, kAt), PartRan);
    EXPECT_EQ(ChildRuns, 1);
    EXPECT_EQ(plat::DosGetPsp(), plat::host::ProgramPsp());
    EXPECT_EQ(Largest(), largest);
    EXPECT_TRUE(M().dos.ChainValid());
    EXPECT_EQ(NextHandle(), handle) << "the Container's handle was closed";
    // the demo's DOS calls work as before: a second run behaves the same
    EXPECT_EQ(RunPartProgram(kFile, kAt), PartRan);
    EXPECT_EQ(ChildRuns, 2);
    EXPECT_EQ(Largest(), largest);
}

TEST_F(PartRunnerTest, AReadFailureEntersTheChildOnlyWithItsWholeImage) {
    // Rounds up: (3000 + 15) / 16 = 188. Read call 0 fetches the header, calls 1 to 188 the image,
    // and call 189 is the first beyond it, where a failure does no harm.
    const uint32_t paragraphs = (uint32_t(TestChild().image.size()) + 15) / 16;
    const struct {
        const char* name;
        uint64_t failAt;  // read call, counting the header's
        bool runs;
    } cases[] = {
        {"inside the image", 1 + 40, false},
        {"at its last paragraph", paragraphs, false},
        {"in the bytes read beyond it", 1 + paragraphs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the read count again at 0 and drops the fault set by the case before.
        FreshMachine();
        Store(mz::Write(TestChild()));
        const uint16_t largest = Largest();
        M().dos.faults.failReadAtCall = c.failAt;
        EXPECT_EQ(RunPartProgram(kFile, kAt), c.runs ? PartRan : PartImageShort);
        EXPECT_EQ(ChildRuns, c.runs ? 1 : 0);
        EXPECT_EQ(Largest(), largest);
        EXPECT_TRUE(M().dos.ChainValid());
    }
}

TEST_F(PartRunnerTest, RefusesWhatWouldNotFitTheChildsBlock) {
    // Some cases sit right at a limit. With a 3000-byte image, an entry at offset 3000 is the
    // first byte outside, and a relocation at 2999 has its second byte outside; both are refused
    // although the loader reads on past the image.
    struct Case {
        const char* name;
        // Changes the layout before mz::Write, so the header is written to match it.
        void (*child)(mz::Layout&);
        // Damages the finished bytes instead. It gets the whole stored file, so header fields are
        // found from kAt on. Null in either place changes nothing.
        void (*file)(std::vector<uint8_t>&);
        uint8_t outcome;
    } cases[] = {
        {"no Container", nullptr, [](std::vector<uint8_t>& f) { f.clear(); }, PartNoContainer},
        {"header cut short", nullptr, [](std::vector<uint8_t>& f) { f.resize(kAt + 20); }, PartBadHeader},
        {"no MZ signature", nullptr, [](std::vector<uint8_t>& f) { f[kAt] = 'Z', f[kAt + 1] = 'M'; }, PartBadHeader},
        {"load larger than free memory", nullptr,
         [](std::vector<uint8_t>& f) { f[kAt + 4] = 0xFF, f[kAt + 5] = 0xFF; }, PartNoMemory},
        {"entry outside the load image", [](mz::Layout& l) { l.cs = 0x2000; }, nullptr, PartBadHeader},
        {"entry stack beyond the block", [](mz::Layout& l) { l.ss = 0xF000; }, nullptr, PartBadHeader},
        {"an SP of 1: the entry's push would fault", [](mz::Layout& l) { l.sp = 1; }, nullptr, PartBadHeader},
        {"an SP of 2: the entry's push would wrap", [](mz::Layout& l) { l.sp = 2; }, nullptr, PartBadHeader},
        {"an SP of 3", [](mz::Layout& l) { l.sp = 3; }, nullptr, PartBadHeader},
        {"relocation outside the load image", [](mz::Layout& l) { l.relocations.push_back({0x0400, 0x0000}); },
         nullptr, PartBadRelocation},
        {"relocation across its segment's end", [](mz::Layout& l) { l.relocations.push_back({0x0000, 0xFFFF}); },
         nullptr, PartBadRelocation},
        {"relocation table past the end of the file", nullptr,
         [](std::vector<uint8_t>& f) { Set16(f, 0x18, uint16_t(f.size() - kAt + 2)); }, PartBadRelocation},
        // what no well-formed header says, each of which once let a damaged Container be entered
        {"a header of no paragraph", nullptr, [](std::vector<uint8_t>& f) { Set16(f, 0x08, 0); }, PartBadHeader},
        {"a header of one paragraph, under its 28 bytes", nullptr,
         [](std::vector<uint8_t>& f) { Set16(f, 0x08, 1); }, PartBadHeader},
        {"a header larger than the file", nullptr, [](std::vector<uint8_t>& f) { Set16(f, 0x08, 1000); },
         PartBadHeader},
        {"a header of FFFFh paragraphs", nullptr, [](std::vector<uint8_t>& f) { Set16(f, 0x08, 0xFFFF); },
         PartBadHeader},
        {"no page", nullptr, [](std::vector<uint8_t>& f) { Set16(f, 0x04, 0); }, PartBadHeader},
        {"one page, all header", nullptr, [](std::vector<uint8_t>& f) { Set16(f, 0x04, 1), Set16(f, 0x02, 0); },
         PartBadHeader},
        {"relocation table inside the fixed header", nullptr, [](std::vector<uint8_t>& f) { Set16(f, 0x18, 0x06); },
         PartBadRelocation},
        {"relocation table running past the header", nullptr,
         [](std::vector<uint8_t>& f) { Set16(f, 0x18, uint16_t(32 * 16 - 4)); }, PartBadRelocation},
        {"entry in the bytes read beyond the image", [](mz::Layout& l) { l.cs = 0, l.ip = 3000; }, nullptr,
         PartBadHeader},
        {"relocation in the bytes read beyond the image",
         [](mz::Layout& l) { l.relocations.push_back({0x0000, 2999}); }, nullptr, PartBadRelocation},
        {"image cut short by the file's end", nullptr, [](std::vector<uint8_t>& f) { f.resize(f.size() - 100); },
         PartImageShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mz::Layout child = TestChild();
        if (c.child) c.child(child);
        std::vector<uint8_t> file(kAt, 0xCC);
        std::vector<uint8_t> exe = mz::Write(child);
        file.insert(file.end(), exe.begin(), exe.end());
        if (c.file) c.file(file);
        // The file of the case before must go first: an emptied vector stands for a missing file
        // and writes none.
        std::filesystem::remove(dir_ / "quib2.exe");
        if (!file.empty()) WriteFile("quib2.exe", file);
        const uint16_t largest = Largest();
        // Without a file there is no handle to try, and the comparison at the end is left out too.
        const uint16_t handle = file.empty() ? 0 : NextHandle();

        EXPECT_EQ(RunPartProgram(kFile, kAt), c.outcome);
        EXPECT_EQ(ChildRuns, 0) << "the child is not entered";
        // A refusal may come after memory was claimed or the child's prefix made, so the prefix,
        // the memory and the handle are each checked for every outcome.
        EXPECT_EQ(plat::DosGetPsp(), plat::host::ProgramPsp());
        EXPECT_EQ(Largest(), largest) << "nothing stays allocated";
        EXPECT_TRUE(M().dos.ChainValid());
        if (!file.empty()) EXPECT_EQ(NextHandle(), handle) << "nothing stays open";
    }
}

}  // namespace
