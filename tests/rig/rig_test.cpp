// The rig around tiny hand-assembled DOS programs: time, interrupts through the vector
// table, the firmware, key scripts, faults, end states and determinism.
#include "rig/rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "tools/mzwrite/mz_layout.h"

namespace {

namespace fs = std::filesystem;

// An MZ executable whose image is `code`, entered at its first byte, a 4 KB stack behind
// it; `trailer` follows the image in the file (as the Container's objects do).
std::vector<uint8_t> Mz(const std::vector<uint8_t>& code, size_t trailer = 0) {
    mz::Layout l;
    l.image = code;
    l.ss = uint16_t((code.size() + 15) / 16);  // just past the image
    l.sp = 0x0800;
    l.minAlloc = l.maxAlloc = 0x100;  // the stack
    std::vector<uint8_t> f = mz::Write(l);
    f.insert(f.end(), trailer, 0xEE);
    return f;
}

struct RigRun {
    rig::RunResult result;
    std::string trace;
    std::string console;
    rig::MachineState start, end;
    uint8_t bdaTickLow = 0;
};

class TinyProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("rig_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // `attach` sees the rig before it runs (to set its frame callback).
    RigRun Run(const std::vector<uint8_t>& code, rig::RigOptions options = {}, size_t trailer = 0,
               const std::function<void(rig::Rig&)>& attach = {}) {
        const std::vector<uint8_t> file = Mz(code, trailer);
        std::ofstream(dir_ / "T.EXE", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        options.program = (dir_ / "T.EXE").string();
        if (options.timeLimit == rig::RigOptions{}.timeLimit) options.timeLimit = 5 * pc::kNanosPerSecond;
        rig::Rig rig(options);
        std::ostringstream trace;
        rig.trace = &trace;
        if (attach) attach(rig);
        RigRun run;
        run.result = rig.Run();
        run.trace = trace.str();
        if (run.result.end != rig::RunEnd::kLoadFailed) {
            run.console = rig.Machine().Console();
            run.start = rig.StateAtStart();
            run.end = rig.StateAtEnd();
            run.bdaTickLow = rig.Machine().Read8(0x46C);
        }
        return run;
    }

    fs::path dir_;
};

// Each program below is given with its source; they run at load segment offset 0.

// push cs; pop ds; mov dx, msg; mov ah, 9; int 21h; mov ax, 4C07h; int 21h; msg: "hi$"
const std::vector<uint8_t> kHelloExit7 = {0x0e, 0x1f, 0xba, 0x0e, 0x00, 0xb4, 0x09, 0xcd, 0x21,
                                          0xb8, 0x07, 0x4c, 0xcd, 0x21, 0x68, 0x69, 0x24};
// cli; hlt
const std::vector<uint8_t> kCliHlt = {0xfa, 0xf4};
// sti; hlt; mov ax, 4C00h; int 21h
const std::vector<uint8_t> kStiHlt = {0xfb, 0xf4, 0xb8, 0x00, 0x4c, 0xcd, 0x21};
// Own INT 8 handler (inc cs:[cnt]; EOI; iret); sti; wait until cnt = 3; exit with cnt.
const std::vector<uint8_t> kOwnTimer = {
    0x0e, 0x1f, 0xb8, 0x08, 0x25, 0xba, 0x1b, 0x00, 0xcd, 0x21, 0xfb, 0x2e, 0x80, 0x3e,
    0x27, 0x00, 0x03, 0x72, 0xf8, 0x2e, 0xa0, 0x27, 0x00, 0xb4, 0x4c, 0xcd, 0x21, 0x2e,
    0xfe, 0x06, 0x27, 0x00, 0x50, 0xb0, 0x20, 0xe6, 0x20, 0x58, 0xcf, 0x00};
// INT 1Ch hook (inc cs:[cnt]; iret) under the BIOS timer; wait until cnt = 2; exit 2.
const std::vector<uint8_t> kHook1C = {
    0x0e, 0x1f, 0xb8, 0x1c, 0x25, 0xba, 0x18, 0x00, 0xcd, 0x21, 0xfb, 0x2e, 0x80, 0x3e, 0x1e, 0x00,
    0x02, 0x72, 0xf8, 0xb8, 0x02, 0x4c, 0xcd, 0x21, 0x2e, 0xfe, 0x06, 0x1e, 0x00, 0xcf, 0x00};
// INT 8 handler that counts and chains with jmp far [old]; wait for 2; exit with the
// low byte of the BIOS tick count at 0040:006Ch.
const std::vector<uint8_t> kChainedTimer = {
    0x0e, 0x1f, 0xb8, 0x08, 0x35, 0xcd, 0x21, 0x2e, 0x89, 0x1e, 0x3a, 0x00, 0x2e, 0x8c, 0x06, 0x3c,
    0x00, 0xb8, 0x08, 0x25, 0xba, 0x2f, 0x00, 0xcd, 0x21, 0xfb, 0x2e, 0x80, 0x3e, 0x39, 0x00, 0x02,
    0x72, 0xf8, 0xb8, 0x40, 0x00, 0x8e, 0xc0, 0x26, 0xa0, 0x6c, 0x00, 0xb4, 0x4c, 0xcd, 0x21, 0x2e,
    0xfe, 0x06, 0x39, 0x00, 0x2e, 0xff, 0x2e, 0x3a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// mov ah, 0; int 16h; mov ah, 4Ch; int 21h  (exit code: the character read)
const std::vector<uint8_t> kReadKey = {0xb4, 0x00, 0xcd, 0x16, 0xb4, 0x4c, 0xcd, 0x21};
// jmp $
const std::vector<uint8_t> kSpin = {0xeb, 0xfe};
// mov ah, 48h; mov bx, 16; int 21h; mov al, 0; adc al, 0; mov ah, 4Ch; int 21h  (exit: CF)
const std::vector<uint8_t> kAllocate = {0xb4, 0x48, 0xbb, 0x10, 0x00, 0xcd, 0x21, 0xb0,
                                        0x00, 0x14, 0x00, 0xb4, 0x4c, 0xcd, 0x21};
// mov cx, 10000; l: loop l; mov ax, 4C00h; int 21h
const std::vector<uint8_t> kLoop10k = {0xb9, 0x10, 0x27, 0xe2, 0xfe, 0xb8, 0x00, 0x4c, 0xcd, 0x21};
// mov cx, 1000; l: in al, 80h; loop l; mov ax, 4C00h; int 21h
const std::vector<uint8_t> kPortReads1k = {0xb9, 0xe8, 0x03, 0xe4, 0x80, 0xe2, 0xfc,
                                           0xb8, 0x00, 0x4c, 0xcd, 0x21};
// mov cx, 1000; l: out 80h, al; loop l; mov ax, 4C00h; int 21h
const std::vector<uint8_t> kPortWrites1k = {0xb9, 0xe8, 0x03, 0xe6, 0x80, 0xe2, 0xfc,
                                            0xb8, 0x00, 0x4c, 0xcd, 0x21};
// push cs; pop ds; mov ax, 2560h; mov dx, 1234h; int 21h; mov ax, 4C00h; int 21h
const std::vector<uint8_t> kSetVector60 = {0x0e, 0x1f, 0xb8, 0x60, 0x25, 0xba, 0x34, 0x12,
                                           0xcd, 0x21, 0xb8, 0x00, 0x4c, 0xcd, 0x21};
// Open "T.EXE" (itself), seek to 250h, read 16 bytes; exit with the bytes read (FFh: no open).
const std::vector<uint8_t> kReadSelf = {
    0x0e, 0x1f, 0xb8, 0x00, 0x3d, 0xba, 0x2b, 0x00, 0xcd, 0x21, 0x72, 0x1a, 0x89, 0xc3,
    0xb8, 0x00, 0x42, 0x31, 0xc9, 0xba, 0x50, 0x02, 0xcd, 0x21, 0xb4, 0x3f, 0xb9, 0x10,
    0x00, 0xba, 0x31, 0x00, 0xcd, 0x21, 0xb4, 0x4c, 0xcd, 0x21, 0xb8, 0xff, 0x4c, 0xcd,
    0x21, 0x54, 0x2e, 0x45, 0x58, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

constexpr pc::Nanos kBiosTick = 54'925'000;  // 65536 / 1,193,182 Hz, rounded down to 5 µs

TEST_F(TinyProgram, ExitCodeAndConsoleTextComeFromDos) {
    RigRun run = Run(kHelloExit7);
    EXPECT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
    EXPECT_EQ(run.result.exitCode, 7);
    EXPECT_EQ(run.console, "hi");
    EXPECT_NE(run.trace.find("int 21 ax=4C07"), std::string::npos);
}

TEST_F(TinyProgram, HltSleepsUntilTheTimerAndCliHltNeverWakes) {
    RigRun sleeps = Run(kStiHlt);
    EXPECT_EQ(sleeps.result.end, rig::RunEnd::kExited) << sleeps.result.detail;
    EXPECT_GE(sleeps.result.virtualTime, kBiosTick);
    EXPECT_LT(sleeps.result.virtualTime, kBiosTick + 1'000'000);
    EXPECT_LT(sleeps.result.instructions, 10u);  // slept, not spun
    EXPECT_EQ(sleeps.bdaTickLow, 1);             // the BIOS timer handler counted the tick

    RigRun stuck = Run(kCliHlt);
    EXPECT_EQ(stuck.result.end, rig::RunEnd::kStuck);
    EXPECT_NE(stuck.result.detail.find("HLT with interrupts disabled"), std::string::npos);
    EXPECT_LT(stuck.result.virtualTime, pc::kNanosPerSecond);  // found out at once, not at the limit
}

// The three ways a program meets the timer, each woken at the BIOS rate: its own INT 8
// handler that does not chain (the BIOS sees no tick), a hook on INT 1Ch under the BIOS
// handler, and its own handler that chains to the BIOS by a far jump (served there).
TEST_F(TinyProgram, TimerInterruptsReachTheProgramsHandlersAtTheBiosRate) {
    const struct {
        const char* name;
        const std::vector<uint8_t>& code;
        int ticks;     // timer interrupts the program waits for
        int exitCode;  // what it counted
        int biosTicks; // what the BIOS counted at 0040:006Ch
    } cases[] = {
        {"own INT 8 handler", kOwnTimer, 3, 3, 0},
        {"INT 1Ch hook", kHook1C, 2, 2, 2},
        {"own handler chained to the BIOS", kChainedTimer, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RigRun run = Run(c.code);
        ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
        EXPECT_EQ(run.result.exitCode, c.exitCode);
        EXPECT_GE(run.result.virtualTime, c.ticks * kBiosTick);
        EXPECT_LT(run.result.virtualTime, c.ticks * kBiosTick + 1'000'000);
        EXPECT_EQ(run.bdaTickLow, c.biosTicks);
    }
}

TEST_F(TinyProgram, KeystrokeReadWaitsForAScriptedKey) {
    rig::RigOptions options;
    rig::KeyEvent key;
    key.at = 300'000'000;
    std::string error;
    ASSERT_TRUE(rig::ParseKeys("a", key.codes, error)) << error;
    options.keys.push_back(key);
    RigRun run = Run(kReadKey, options);
    ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
    EXPECT_EQ(run.result.exitCode, 'a');
    EXPECT_GE(run.result.virtualTime, key.at);
    EXPECT_LT(run.result.virtualTime, key.at + 1'000'000);

    RigRun never = Run(kReadKey, {});  // no key at all: the timer keeps it waiting to the limit
    EXPECT_EQ(never.result.end, rig::RunEnd::kTimeLimit);
}

// What a player does from the frame callback, at the time of the frame: a key typed into a
// program waiting for one, and a stop (the window closed) in a program that never ends.
TEST_F(TinyProgram, FrameCallbackTypesAndStopsAtItsFrame) {
    std::vector<uint8_t> keyA;
    std::string error;
    ASSERT_TRUE(rig::ParseKeys("a", keyA, error)) << error;
    constexpr uint64_t kAtFrame = 5;
    RigRun typed, stopped;
    pc::Nanos typedAt = 0, stoppedAt = 0;
    uint64_t framesAfterStop = 0;
    typed = Run(kReadKey, {}, 0, [&](rig::Rig& r) {
        r.onFrame = [&](const pc::VgaFrame&) {
            if (r.FrameStats().size() != kAtFrame) return;
            typedAt = r.Machine().Now();
            for (uint8_t c : keyA) r.Machine().kbc.QueueScanCode(c);
        };
    });
    ASSERT_EQ(typed.result.end, rig::RunEnd::kExited) << typed.result.detail;
    EXPECT_EQ(typed.result.exitCode, 'a');
    EXPECT_LT(typed.result.virtualTime, typedAt + 1'000'000);

    stopped = Run(kSpin, {}, 0, [&](rig::Rig& r) {
        r.onFrame = [&](const pc::VgaFrame&) {
            if (stoppedAt) ++framesAfterStop;
            if (r.FrameStats().size() != kAtFrame) return;
            stoppedAt = r.Machine().Now();
            r.Stop("window closed");
        };
    });
    EXPECT_EQ(stopped.result.end, rig::RunEnd::kStopped);
    EXPECT_EQ(stopped.result.detail, "window closed");
    EXPECT_EQ(framesAfterStop, 0u);
    EXPECT_LT(stopped.result.virtualTime, stoppedAt + 100'000);
}

TEST_F(TinyProgram, RunThatNeverEndsStopsAtTheTimeLimit) {
    rig::RigOptions options;
    options.timeLimit = 250'000'000;
    RigRun run = Run(kSpin, options);
    EXPECT_EQ(run.result.end, rig::RunEnd::kTimeLimit);
    EXPECT_GE(run.result.virtualTime, options.timeLimit);
    EXPECT_LT(run.result.virtualTime, options.timeLimit + 100'000);
}

TEST_F(TinyProgram, VirtualTimeFollowsTheSpeedSetting) {
    struct Case {
        uint64_t speed;
    };
    for (Case c : {Case{rig::kSpeed486Dx2_66}, Case{rig::kSpeed386Dx33}}) {
        rig::RigOptions options;
        options.instructionsPerSecond = c.speed;
        RigRun run = Run(kLoop10k, options);
        ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
        // mov, 10,000 loops, mov, int: then the DOS call's own cost.
        EXPECT_EQ(run.result.instructions, 10'003u);
        const pc::Nanos cpu = 10'003ull * pc::kNanosPerSecond / c.speed;
        EXPECT_NEAR(double(run.result.virtualTime), double(cpu + rig::kFirmwareCall_ns), 2'000.0)
            << "speed " << c.speed;
    }
}

TEST_F(TinyProgram, EveryPortAccessCostsTheSetBusTime) {
    struct Case {
        const std::vector<uint8_t>* program;
        pc::Nanos portNs;
        int64_t writeNs;
        pc::Nanos perAccess;
    };
    for (Case c : {Case{&kPortReads1k, 1000, -1, 1000}, Case{&kPortReads1k, 0, -1, 0},
                   Case{&kPortReads1k, 37, -1, 37}, Case{&kPortReads1k, 250, 5, 250},
                   Case{&kPortWrites1k, 250, -1, 250}, Case{&kPortWrites1k, 250, 5, 5}}) {
        rig::RigOptions options;
        options.portAccess_ns = c.portNs;
        options.portWrite_ns = c.writeNs;
        RigRun run = Run(*c.program, options);
        ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
        EXPECT_EQ(run.result.instructions, 2'003u);
        const pc::Nanos cpu = 2'003ull * pc::kNanosPerSecond / rig::kSpeed486Dx2_66;
        EXPECT_NEAR(double(run.result.virtualTime), double(cpu + 1000 * c.perAccess + rig::kFirmwareCall_ns),
                    2'000.0)
            << (c.program == &kPortReads1k ? "reads" : "writes") << ", port access " << c.portNs
            << " ns, write " << c.writeNs << " ns";
    }
}

TEST_F(TinyProgram, NthAllocationFailsWhenAsked) {
    struct Case {
        int failAllocation;
        uint8_t carry;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}}) {
        rig::RigOptions options;
        options.failAllocation = c.failAllocation;
        RigRun run = Run(kAllocate, options);
        ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
        EXPECT_EQ(run.result.exitCode, c.carry) << "failing allocation " << c.failAllocation;
    }
}

TEST_F(TinyProgram, FreeMemoryIsWhatWasAskedFor) {
    // A program that asks for FFFFh paragraphs learns the largest block.
    const std::vector<uint8_t> probe = {0xb4, 0x48, 0xbb, 0xff, 0xff, 0xcd, 0x21, 0xb8, 0x00, 0x4c, 0xcd, 0x21};
    for (int64_t free : {31'250, 31'249}) {
        rig::RigOptions options;
        options.freeParagraphs = free;
        RigRun run = Run(probe, options);
        ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
        EXPECT_NE(run.trace.find("allocate 65535 failed largest " + std::to_string(free)), std::string::npos)
            << run.trace;
    }
    rig::RigOptions tooMuch;
    tooMuch.freeParagraphs = 0xFFFF;
    EXPECT_EQ(Run(probe, tooMuch).result.end, rig::RunEnd::kLoadFailed);
}

TEST_F(TinyProgram, ProgramFileCutShortOrHidden) {
    struct Case {
        int64_t bytes;
        bool hidden;
        uint8_t exit;  // bytes read at 250h, or FFh when the open failed
    };
    // 512 header bytes, 65 of image (to 241h), then 32 bytes of trailer: 609 bytes.
    for (Case c : {Case{-1, false, 16}, Case{0x258, false, 8}, Case{0x250, false, 0}, Case{0x241, false, 0},
                   Case{-1, true, 0xFF}}) {
        rig::RigOptions options;
        options.programBytes = c.bytes;
        options.programFileHidden = c.hidden;
        RigRun run = Run(kReadSelf, options, 32);
        ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
        EXPECT_EQ(run.result.exitCode, c.exit) << "cut to " << c.bytes << " hidden " << c.hidden;
    }
}

TEST_F(TinyProgram, EndStateShowsWhatTheProgramLeftChanged) {
    RigRun clean = Run(kHelloExit7);
    EXPECT_EQ(clean.start, clean.end) << clean.start.Text() << "\n---\n" << clean.end.Text();

    RigRun left = Run(kSetVector60);
    ASSERT_EQ(left.result.end, rig::RunEnd::kExited);
    EXPECT_NE(left.start, left.end);
    EXPECT_EQ(left.end.vectors[0x60] & 0xFFFF, 0x1234u);
    EXPECT_NE(left.end.Text().find("vector 60 "), std::string::npos);
    left.end.vectors[0x60] = left.start.vectors[0x60];
    EXPECT_EQ(left.start, left.end);  // and nothing else
}

TEST_F(TinyProgram, TwoRunsGiveTheSameTrace) {
    rig::RigOptions options;
    std::string error;
    rig::KeyEvent key;
    key.at = 70'000'000;
    ASSERT_TRUE(rig::ParseKeys("x", key.codes, error));
    options.keys.push_back(key);
    options.traceMask = 0xFFFFFFFFu;
    RigRun a = Run(kOwnTimer, options), b = Run(kOwnTimer, options);
    ASSERT_EQ(a.result.end, rig::RunEnd::kExited);
    EXPECT_NE(a.trace.find("irq 08"), std::string::npos);
    EXPECT_NE(a.trace.find("keys time 2D AD"), std::string::npos);
    EXPECT_EQ(a.trace, b.trace);
    EXPECT_EQ(a.result.virtualTime, b.result.virtualTime);
    EXPECT_EQ(a.result.instructions, b.result.instructions);
}

TEST(KeyScript, TurnsTextIntoScanCodes) {
    struct Case {
        const char* text;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {"y", {0x15, 0x95}},
        {"Y4~", {0x15, 0x95, 0x05, 0x85, 0x1C, 0x9C}},
        {"<esc>", {0x01, 0x81}},
        {"<+space><-space>", {0x39, 0xB9}},
        {"<kp+><+kp->", {0x4E, 0xCE, 0x4A}},
        {"<up>", {0xE0, 0x48, 0xE0, 0xC8}},
        {"<e0><1d>", {0xE0, 0x1D}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> codes;
        std::string error;
        EXPECT_TRUE(rig::ParseKeys(c.text, codes, error)) << c.text << ": " << error;
        EXPECT_EQ(codes, c.codes) << c.text;
    }
    for (const char* bad : {"<nosuchkey>", "<esc", "\x01"}) {
        std::vector<uint8_t> codes;
        std::string error;
        EXPECT_FALSE(rig::ParseKeys(bad, codes, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
