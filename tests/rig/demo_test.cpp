// The real quib2.exe in the rig, end to end: the dialog's transcripts are the ones DOSBox
// writes (tests/dosbox/*.txt), the machine is put back at the end, the memory check's
// threshold holds, and two runs are byte-identical.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "rig/rig.h"

namespace {

const std::string kDemo = std::string(QUIB_OUT_DIR) + "/quib2.exe";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct DemoRun {
    rig::RunResult result;
    std::string console;
    rig::MachineState start, end;
    std::string trace;
    uint64_t frameHash = 0xcbf29ce484222325ull;  // FNV-1a over every frame
    size_t frames = 0;
    std::vector<pc::SoundBlaster::PlayedSample> played;
};

// The dialog's answers at the start, then Esc every 3 s: it ends every effect that listens
// to it and the closing part, which ends at any key.
DemoRun RunDemo(const std::string& dialogKeys, rig::RigOptions options = {}, bool trace = false) {
    DemoRun run;
    if (!std::filesystem::exists(kDemo)) {
        ADD_FAILURE() << kDemo << " is missing: build and pack the demo first (make pack)";
        return run;
    }
    options.program = kDemo;
    std::string error;
    rig::KeyEvent dialog;
    EXPECT_TRUE(rig::ParseKeys(dialogKeys, dialog.codes, error)) << error;
    options.keys.push_back(dialog);
    EXPECT_TRUE(rig::ParseKeys("<esc>", options.repeatCodes, error));
    options.repeatEvery = options.repeatFrom = 3 * pc::kNanosPerSecond;
    if (options.timeLimit == rig::RigOptions{}.timeLimit) options.timeLimit = 20 * 60 * pc::kNanosPerSecond;
    options.traceMask = 0xFFFFFFFFu & ~uint32_t(rig::kTraceIn);
    rig::Rig rig(options);
    std::ostringstream traceText;
    if (trace) rig.trace = &traceText;
    rig.onFrame = [&](const pc::VgaFrame& f) {
        ++run.frames;
        auto mix = [&](uint64_t v) { run.frameHash = (run.frameHash ^ v) * 0x100000001b3ull; };
        mix(f.number);
        mix(uint64_t(f.width) << 32 | uint32_t(f.height));
        for (uint8_t b : f.rgb) mix(b);
    };
    run.result = rig.Run();
    run.console = rig.Machine().Console();
    run.start = rig.StateAtStart();
    run.end = rig.StateAtEnd();
    run.trace = traceText.str();
    run.played = rig.Machine().sb.Played();
    return run;
}

// DOS itself points INT 22h (and 23h, 24h) at the terminate address of each child that
// ends, so at the demo's own exit they hold its part-program runner's; everything else
// must be as the demo found it.
void ExpectMachinePutBack(const DemoRun& run) {
    rig::MachineState start = run.start, end = run.end;
    for (int v : {0x22, 0x23, 0x24}) end.vectors[size_t(v)] = start.vectors[size_t(v)];
    EXPECT_EQ(start, end) << "at the start:\n" << start.Text() << "\nat the end:\n" << end.Text();
    EXPECT_EQ(run.end.programBlocks, 0) << "DOS blocks the demo did not give back";
}

struct DialogCase {
    const char* transcript;
    const char* keys;
    bool music;
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.transcript; }

// One whole demo per answer, each its own CTest case so that they run side by side.
class RigDialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(RigDialog, TranscriptIsTheOneDosBoxWritesAndTheMachineIsPutBack) {
    const DialogCase c = GetParam();
    DemoRun run = RunDemo(c.keys);
    ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.console, ReadFile(std::string(QUIB_SOURCE_DIR) + "/tests/dosbox/" + c.transcript + ".txt"));
    ExpectMachinePutBack(run);
    EXPECT_EQ(run.end.pit0Reload, 65536u);  // the BIOS rate
    EXPECT_EQ(run.end.videoMode, 3);
    if (c.music) {
        ASSERT_GT(run.played.size(), 20000u * 10);  // seconds of music at 20,000 Hz
        size_t loud = 0;
        for (const auto& s : run.played) loud += (s.value < 0x70 || s.value > 0x90);
        EXPECT_GT(loud, run.played.size() / 100) << "the card played near-silence only";
    } else {
        EXPECT_TRUE(run.played.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, RigDialog,
                         ::testing::Values(DialogCase{"music-yes", "y4~~", true},
                                           DialogCase{"music-no", "n", false},
                                           DialogCase{"other-key", "x", false}));

TEST(RigDemo, MemoryCheckPassesAtExactly500000BytesFree) {
    struct Case {
        int64_t freeParagraphs;
        const char* consoleStart;
    };
    for (Case c : {Case{31'249, "Not Enough memory to run QUIB II intro...\r\n"
                                "This demo needs at least 560 kbytes of memory to run\r\n"
                                "\r\n"
                                "NOTE: you CAN use EMM386 or QEMM...\r\n"},
                   Case{31'250, "Welcome to QUIB 2"}}) {
        rig::RigOptions options;
        options.freeParagraphs = c.freeParagraphs;
        options.timeLimit = 2 * pc::kNanosPerSecond;
        DemoRun run = RunDemo("n", options);
        EXPECT_EQ(run.console.substr(0, std::string(c.consoleStart).size()), c.consoleStart)
            << c.freeParagraphs << " paragraphs free:\n" << run.console;
        if (c.freeParagraphs < 31'250) {
            EXPECT_EQ(run.result.end, rig::RunEnd::kExited);
            EXPECT_EQ(run.console, c.consoleStart);
            EXPECT_EQ(run.start, run.end);  // nothing was installed
        }
    }
}

TEST(RigDemo, TwoRunsAreByteIdentical) {
    // Side by side, in one process: two rigs share nothing.
    DemoRun b;
    std::thread second([&] { b = RunDemo("y4~~", {}, true); });
    DemoRun a = RunDemo("y4~~", {}, true);
    second.join();
    ASSERT_EQ(a.result.end, rig::RunEnd::kExited) << a.result.detail;
    EXPECT_EQ(a.result.virtualTime, b.result.virtualTime);
    EXPECT_EQ(a.result.instructions, b.result.instructions);
    EXPECT_TRUE(a.trace == b.trace) << "traces differ";
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.frameHash, b.frameHash);
    ASSERT_EQ(a.played.size(), b.played.size());
    EXPECT_TRUE(std::equal(a.played.begin(), a.played.end(), b.played.begin(),
                           [](const auto& x, const auto& y) { return x.at_ns == y.at_ns && x.value == y.value; }))
        << "samples differ";
}

}  // namespace
