// The real quib2.exe in the rig, end to end: the dialog's transcripts are the ones DOSBox
// writes (tests/dosbox/*.txt), the machine is put back at the end, the memory check's
// threshold holds, two runs are byte-identical, every stage keeps its length on a fast PC, the
// fade-out waits one pass however the card moves its count, and failed allocations end as they
// should.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "container/container_map.h"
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
    uint64_t frameHash = 0xcbf29ce484222325ull;  // FNV-1a over every frame, a word at a time
    size_t frames = 0;
    std::vector<pc::SoundBlaster::PlayedSample> played;
    std::vector<rig::FrameStat> frameStats;
};

// The dialog's answers at the start, then Esc every 3 s: it ends every effect that listens
// to it and the closing part, which ends at any key.
// Frames are drawn only with `pixels` (drawing them is the rig's dearest work); without, each
// frame still counts with its number and size.
DemoRun RunDemo(const std::string& dialogKeys, rig::RigOptions options = {}, bool trace = false,
                bool pixels = false) {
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
    if (options.traceMask == rig::kTraceDefault) options.traceMask = 0xFFFFFFFFu & ~uint32_t(rig::kTraceIn);
    rig::Rig rig(options);
    std::ostringstream traceText;
    if (trace) rig.trace = &traceText;
    if (!pixels) rig.frameWanted = [](uint64_t) { return false; };
    rig.onFrame = [&](const pc::VgaFrame& f) {
        ++run.frames;
        auto mix = [&](uint64_t v) { run.frameHash = (run.frameHash ^ v) * 0x100000001b3ull; };
        mix(f.number);
        mix(uint64_t(f.width) << 32 | uint32_t(f.height));
        // Eight bytes a step: a byte a step took a third of each whole run's time.
        size_t i = 0;
        for (uint64_t word; i + 8 <= f.rgb.size(); i += 8) {
            std::memcpy(&word, f.rgb.data() + i, 8);
            mix(word);
        }
        for (; i < f.rgb.size(); ++i) mix(f.rgb[i]);
    };
    run.result = rig.Run();
    run.console = rig.Machine().Console();
    run.start = rig.StateAtStart();
    run.end = rig.StateAtEnd();
    run.trace = traceText.str();
    run.played = rig.Machine().sb.Played();
    run.frameStats = rig.FrameStats();
    return run;
}

// DOS itself points INT 22h (and 23h, 24h) at the terminate address of each child that
// ends, so at the demo's own exit they hold its part-program runner's; everything else
// must be as the demo found it.
// An early end may leave blocks to DOS, which frees them at the exit.
void ExpectMachinePutBack(const DemoRun& run, bool blocksGivenBack = true) {
    rig::MachineState start = run.start, end = run.end;
    for (int v : {0x22, 0x23, 0x24}) end.vectors[size_t(v)] = start.vectors[size_t(v)];
    end.programBlocks = start.programBlocks;
    EXPECT_EQ(start, end) << "at the start:\n" << start.Text() << "\nat the end:\n" << end.Text();
    if (blocksGivenBack) EXPECT_EQ(run.end.programBlocks, 0) << "DOS blocks the demo did not give back";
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
            EXPECT_EQ(run.result.exitCode, 5) << "too little memory";
            EXPECT_EQ(run.console, c.consoleStart);
            EXPECT_EQ(run.start, run.end);  // nothing was installed
        }
    }
}

void ExpectSameRun(const DemoRun& a, const DemoRun& b) {
    EXPECT_EQ(a.result.end, b.result.end);
    EXPECT_EQ(a.result.virtualTime, b.result.virtualTime);
    EXPECT_EQ(a.result.instructions, b.result.instructions);
    EXPECT_TRUE(a.trace == b.trace) << "traces differ";
    EXPECT_EQ(a.console, b.console);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.frameHash, b.frameHash);
    EXPECT_TRUE(std::equal(a.frameStats.begin(), a.frameStats.end(), b.frameStats.begin(), b.frameStats.end(),
                           [](const auto& x, const auto& y) {
                               return x.number == y.number && x.at == y.at && x.instructions == y.instructions;
                           }))
        << "frame statistics differ";
    ASSERT_EQ(a.played.size(), b.played.size());
    EXPECT_TRUE(std::equal(a.played.begin(), a.played.end(), b.played.begin(),
                           [](const auto& x, const auto& y) { return x.at_ns == y.at_ns && x.value == y.value; }))
        << "samples differ";
}

// The stage and frame lines of a whole run with music and no key but one for the closing part.
std::string TraceToTheClosing(rig::RigOptions options) {
    options.program = kDemo;
    std::string error;
    rig::KeyEvent dialog, closing;
    EXPECT_TRUE(rig::ParseKeys("y4~~", dialog.codes, error)) << error;
    closing.clock = rig::KeyEvent::Clock::kRetrace;
    closing.at = 16'000;  // well inside the closing part at any speed
    EXPECT_TRUE(rig::ParseKeys("x", closing.codes, error)) << error;
    options.keys = {dialog, closing};
    options.traceMask = rig::kTraceStage | rig::kTraceFrame;
    rig::Rig rig(options);
    std::ostringstream trace;
    rig.trace = &trace;
    rig.frameWanted = [](uint64_t) { return false; };  // only the frames' trace lines count
    rig::RunResult result = rig.Run();
    EXPECT_EQ(result.end, rig::RunEnd::kExited) << result.detail;
    return trace.str();
}

// The retraces of each stretch of that run: before the first part program, each part program
// (prefix made to exit), and each stretch between two of them.
std::vector<uint64_t> StageRetraces(const rig::RigOptions& options) {
    std::vector<uint64_t> stretches(1, 0);
    std::istringstream in(TraceToTheClosing(options));
    for (std::string line; std::getline(in, line);) {
        if (line.find(" frame ") != std::string::npos) ++stretches.back();
        else if (line.find(" stage child-psp ") != std::string::npos ||
                 line.find(" stage exit ") != std::string::npos)
            stretches.push_back(0);
    }
    return stretches;
}

// A fast PC whose bus posts writes (the palette uploads cost next to nothing) while a read of
// the status port still stalls: a frame's work ends inside the retrace it waited for. Each
// stage paced by retraces must still take as many as on the 486, less only the loading that the
// 486 spends frames on; the point scenes take their 5 x 720.
TEST(RigDemo, EveryStageKeepsItsRetracesOnAFastPcWithPostedWrites) {
    if (!std::filesystem::exists(kDemo)) GTEST_SKIP() << kDemo << " is missing: pack the demo first";
    rig::RigOptions fast;
    fast.instructionsPerSecond = 2'400'000'000;
    fast.portWrite_ns = 5;
    std::vector<uint64_t> onFast, on486;
    std::thread other([&] { onFast = StageRetraces(fast); });
    on486 = StageRetraces({});
    other.join();
    // Before the point scenes, the point scenes, the step to the floor, the floor, the glow
    // trails, the flame field, the music's change up to the last fade-out, the closing part,
    // the farewell, and after the demo's exit.
    ASSERT_EQ(onFast.size(), 10u);
    ASSERT_EQ(on486.size(), 10u);
    EXPECT_EQ(onFast[1], 3600u) << "the point scenes: five scenes of 720 frames";
    EXPECT_EQ(on486[1], 3601u) << "the point scenes and the one retrace of their loading";
    struct Stretch {
        size_t index;
        const char* name;
    };
    // The 486 spends up to about 85 retraces of a stretch on loading (the pictures decoded, the
    // module read); a stage whose wait misses retraces loses hundreds.
    constexpr uint64_t kLoading = 150;
    for (Stretch st : {Stretch{0, "pictures and star field"}, Stretch{1, "point scenes"},
                       Stretch{3, "texture floor"}, Stretch{4, "glow trails"}, Stretch{5, "flame field"},
                       Stretch{6, "fade-out, animation, pause, credits, fade-out"}}) {
        EXPECT_LE(onFast[st.index], on486[st.index]) << st.name;
        EXPECT_GE(onFast[st.index] + kLoading, on486[st.index]) << st.name << ": too short on the fast PC";
    }
}

// A fast PC whose port accesses cost next to nothing, as in an emulator at full speed: writes
// 5 ns, reads 250 ns (the point scenes' frame wait gives up after 65,534 reads a half, which at
// this cost still spans a frame, 16.4 ms; below about 220 ns a read the bound ends the wait
// before the retrace does). One whole run with music; each stage found by the trace lines
// around it, and its retraces: what its own pacing gives, with nothing spent on loading.
TEST(RigDemo, EveryStageTakesItsRetracesOnAFastPcWithCheapPorts) {
    if (!std::filesystem::exists(kDemo)) GTEST_SKIP() << kDemo << " is missing: pack the demo first";
    rig::RigOptions options;
    options.instructionsPerSecond = 2'400'000'000;
    options.portAccess_ns = 250;
    options.portWrite_ns = 5;
    const std::string trace = TraceToTheClosing(options);
    ASSERT_FALSE(HasFailure()) << "the run did not reach its end";

    // The stage lines, each with the retraces begun before it (frame N is finished, and its line
    // written, as retrace N + 1 begins).
    struct Landmark {
        uint64_t retraces;
        std::string line;
    };
    std::vector<Landmark> marks;
    uint64_t retraces = 0;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" frame ");
        if (at != std::string::npos) retraces = std::stoull(line.substr(at + 7)) + 1;
        else if (line.find(" stage ") != std::string::npos) marks.push_back({retraces, line});
    }

    const auto seek = [](uint32_t offset) { return "seek handle 3 " + std::to_string(offset); };
    struct Stage {
        const char* name;
        std::string from;  // the first stage line holding this after the previous stage's end ("": that end)
        std::string to;    // the first one after `from`
        uint64_t least, most;
    };
    const Stage stages[] = {
        {"first picture: 100 fade steps, hold 150, 100 fade steps", seek(FirstPictureOffset), "free", 350, 350},
        {"second picture: hold 400", seek(SecondPictureOffset), "free", 600, 600},
        {"star field: frames 1 to 751", "allocate", "free", 751, 751},
        {"point scenes: five scenes of 720 frames", "child-psp", "exit", 3600, 3600},
        // Paced by its own timer: 1,501 ticks at 70.0018 Hz are 1,502.8 retraces.
        {"texture floor", "child-psp", "exit", 1503, 1505},
        {"glow trails: three phases of 1,000 frames and 75 retraces of removal", "mode 13", "open", 3225, 3225},
        {"flame field: frames 0 to 900", "child-psp", "exit", 901, 901},
        // One pass of 65,536 samples at 20,000 Hz is 229.7 retraces, read once a retrace.
        {"fade-out: 127 steps and one pass of the ring", "", seek(SecondModuleOffset), 357, 359},
        {"animation: 23 pictures of 5 retraces", seek(AnimationOffset), "free", 115, 115},
        {"pause: 301 retraces", "", "mode 10", 301, 301},
        {"credits: 3,500 frames", "", "mode 10", 3500, 3500},
        {"fade-out before the closing part", "", seek(WavePartOffset), 357, 359},
    };
    size_t cursor = 0;
    const auto find = [&](const std::string& text, size_t from) {
        for (size_t i = from; i < marks.size(); ++i)
            if (marks[i].line.find(" stage " + text) != std::string::npos) return i;
        return marks.size();
    };
    for (const Stage& st : stages) {
        const size_t begin = st.from.empty() ? cursor : find(st.from, cursor);
        ASSERT_LT(begin, marks.size()) << st.name << ": no line with '" << st.from << "'";
        const size_t end = find(st.to, begin + 1);
        ASSERT_LT(end, marks.size()) << st.name << ": no line with '" << st.to << "' after " << marks[begin].line;
        const uint64_t took = marks[end].retraces - marks[begin].retraces;
        EXPECT_GE(took, st.least) << st.name << ": from " << marks[begin].line << " to " << marks[end].line;
        EXPECT_LE(took, st.most) << st.name << ": from " << marks[begin].line << " to " << marks[end].line;
        cursor = end;
    }
}

// The whole demo through every stage, three times side by side in one process (two rigs share
// nothing): the same run again, and the same run with the fast paths off, byte for byte.
TEST(RigDemo, RunsAreByteIdenticalAgainAndWithoutTheFastPaths) {
    rig::RigOptions slow;
    slow.fastPaths = false;
    DemoRun again, withoutFastPaths;
    std::thread second([&] { again = RunDemo("y4~~", {}, true, true); });
    std::thread third([&] { withoutFastPaths = RunDemo("y4~~", slow, true, true); });
    DemoRun a = RunDemo("y4~~", {}, true, true);
    second.join();
    third.join();
    ASSERT_EQ(a.result.end, rig::RunEnd::kExited) << a.result.detail;
    {
        SCOPED_TRACE("again");
        ExpectSameRun(a, again);
    }
    {
        SCOPED_TRACE("without the fast paths");
        ExpectSameRun(a, withoutFastPaths);
    }
}

// With port reads traced every read is listed, the retrace polls too, whether the fast paths
// are asked for or not.
TEST(RigDemo, TracedPortReadsAreEveryRead) {
    rig::RigOptions fast, slow;
    fast.traceMask = slow.traceMask = 0xFFFFFFFFu;
    fast.timeLimit = slow.timeLimit = pc::kNanosPerSecond;  // the dialog and the first retrace waits
    slow.fastPaths = false;
    DemoRun a = RunDemo("y4~~", fast, true, true), b = RunDemo("y4~~", slow, true, true);
    EXPECT_NE(a.trace.find(" in 03DA "), std::string::npos);
    ExpectSameRun(a, b);
}

// How a run with music ends when the n-th DOS allocation fails, by what that allocation was
// for in a run where none fails.
struct AllocationCase {
    int n;
    uint8_t code;      // 0: the run goes on to the farewell
    std::string line;  // the console's last line starts with it
};

std::vector<AllocationCase> AllocationCases(const std::string& trace) {
    std::vector<AllocationCase> cases;
    std::istringstream in(trace);
    bool inChild = false, afterProbe = false, inModule = false;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" stage child-psp ") != std::string::npos) inChild = true;
        if (line.find(" stage exit ") != std::string::npos) inChild = false;
        const size_t at = line.find(" stage allocate ");
        if (at == std::string::npos) continue;
        ++n;
        const int paragraphs = std::stoi(line.substr(at + 16));
        AllocationCase c{n, 0, "We will back soon!!!"};
        if (paragraphs == 0xFFFF || afterProbe || inChild) {
            // A probe for the largest block fails anyway and says how large it is (the memory
            // check's, the part-program runner's); the runner's block or a part program's own
            // failing, the part program does not run or ends by itself, and the demo goes on.
        } else if (paragraphs == 8192) {
            c = {n, 7, "Not enough memory for the music"};
            inModule = true;
        } else if (paragraphs == 4096) {
            c = {n, 7, "Not enough memory for "};
            inModule = false;
        } else if (inModule) {
            c = {n, 6, "Memory Error allocating modules..."};
        } else {
            ADD_FAILURE() << "allocation " << n << " of " << paragraphs << " paragraphs is not known: " << line;
        }
        afterProbe = paragraphs == 0xFFFF && n > 1;
        cases.push_back(c);
    }
    return cases;
}

std::string LastLine(const std::string& console) {
    std::string text = console;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t from = text.find_last_of('\n');
    return from == std::string::npos ? text : text.substr(from + 1);
}

// A whole run with music, each DOS allocation made to fail in turn: every block the demo
// itself needs (the music's ring, each picture, the star field, the animation's, the font),
// the first and the last block of each module, and the first and the last of the others
// (the probes for the largest block, the part-program runner's, the part programs' own). Each ends
// with its code and its one line and the machine put back, or goes on to the farewell.
TEST(RigDemo, EachFailedAllocationEndsWithItsCodeAndLineOrTheRunGoesOn) {
    if (!std::filesystem::exists(kDemo)) GTEST_SKIP() << kDemo << " is missing: pack the demo first";
    rig::RigOptions traced;
    traced.traceMask = rig::kTraceStage;
    const DemoRun whole = RunDemo("y4~~", traced, true);
    ASSERT_EQ(whole.result.exitCode, 0);
    const std::vector<AllocationCase> all = AllocationCases(whole.trace);
    ASSERT_GT(all.size(), 40u);
    std::vector<AllocationCase> picked;
    std::map<std::string, std::vector<AllocationCase>> byKind;
    for (size_t i = 0; i < all.size(); ++i) {
        const AllocationCase& c = all[i];
        if (c.code == 7) picked.push_back(c);  // each of the demo's own blocks
        else if (c.code == 6 && all[i - 1].code == 7) picked.push_back(c);
        else byKind[std::to_string(c.code) + c.line].push_back(c);
    }
    for (const auto& [kind, cases] : byKind) {
        picked.push_back(cases.front());
        if (cases.size() > 1) picked.push_back(cases.back());
    }

    std::vector<DemoRun> runs(picked.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < picked.size();) {
            rig::RigOptions options;
            options.failAllocation = picked[i].n;
            runs[i] = RunDemo("y4~~", options);
        }
    };
    std::vector<std::thread> workers;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::thread& t : workers) t.join();

    for (size_t i = 0; i < picked.size(); ++i) {
        const AllocationCase& c = picked[i];
        const DemoRun& run = runs[i];
        SCOPED_TRACE("allocation " + std::to_string(c.n) + " fails");
        ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
        EXPECT_EQ(run.result.exitCode, c.code);
        EXPECT_EQ(LastLine(run.console).substr(0, c.line.size()), c.line) << run.console;
        ExpectMachinePutBack(run, false);
    }
    std::cout << "allocations " << all.size() << ", failed in turn " << picked.size() << "\n";
}

// The first module's fade-out on cards whose DMA count moves a byte a period, or in bursts
// that pass the value first read without showing it (20 bytes), or that stand still over a
// retrace (512 bytes): 127 steps, then one pass of the ring (65,536 samples at 20,000 Hz,
// 229.7 retraces), read once a retrace.
TEST(RigDemo, FadeOutWaitsOnePassHoweverTheCountMoves) {
    if (!std::filesystem::exists(kDemo)) GTEST_SKIP() << kDemo << " is missing: pack the demo first";
    const uint16_t bursts[] = {1, 20, 512};
    std::vector<DemoRun> runs(3);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < 3; ++i)
        workers.emplace_back([&, i] {
            rig::RigOptions options;
            options.machine.soundBlaster.dmaBurst = bursts[i];
            options.traceMask = rig::kTraceStage | rig::kTraceFrame;
            options.timeLimit = 120 * pc::kNanosPerSecond;  // past the first module's end
            runs[i] = RunDemo("y4~~", options, true);
        });
    for (std::thread& t : workers) t.join();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("bursts of " + std::to_string(bursts[i]));
        // From the third part program's end to the first block freed after a retrace: the
        // module's, right after the wait.
        std::istringstream in(runs[i].trace);
        int exits = 0, retraces = -1;
        for (std::string line; std::getline(in, line);) {
            if (line.find(" stage exit ") != std::string::npos && ++exits == 3) retraces = 0;
            else if (retraces >= 0 && line.find(" frame ") != std::string::npos) ++retraces;
            else if (retraces > 0 && line.find(" stage free ") != std::string::npos) break;
        }
        EXPECT_GE(retraces, 127 + 230);
        EXPECT_LE(retraces, 127 + 232);
    }
}

// The Container cut inside the animation's block table: the stages before it run (the part
// program behind it is refused), and the animation's read ends the run with its code and line.
TEST(RigDemo, AnimationCutShortEndsWithItsCodeAndLineAndTheMachinePutBack) {
    if (!std::filesystem::exists(kDemo)) GTEST_SKIP() << kDemo << " is missing: pack the demo first";
    rig::RigOptions options;
    options.programBytes = 725'100;  // 100 bytes into the animation
    const DemoRun run = RunDemo("y4~~", options);
    ASSERT_EQ(run.result.end, rig::RunEnd::kExited) << run.result.detail;
    EXPECT_EQ(run.result.exitCode, 2);
    EXPECT_EQ(LastLine(run.console), "Cannot read the animation") << run.console;
    ExpectMachinePutBack(run, false);
}

}  // namespace
