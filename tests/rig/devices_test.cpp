// RIGTEST.EXE (tests/rig/rigtest.cpp, built for DOS) in the rig: each check drives one device the
// way the demo does; the test compares what the program saw, and what the machine showed
// and played, with what the device should have done.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "rig/rig.h"

namespace {

const std::string kRigTest = std::string(QUIB_OUT_DIR) + "/dos/rigtest.exe";

struct CheckRun {
    rig::RunResult result;
    std::map<std::string, std::vector<long>> lines;  // "name value" lines of the console
    std::string console;
    std::vector<pc::VgaFrame> frames;
    std::vector<pc::SoundBlaster::PlayedSample> played;
    std::string trace;
};

CheckRun RunCheck(const std::string& check, rig::RigOptions options = {}, bool keepFrames = false) {
    CheckRun run;
    if (!std::filesystem::exists(kRigTest)) {
        ADD_FAILURE() << kRigTest << " is missing: build the DOS programs first (make dos)";
        return run;
    }
    options.program = kRigTest;
    options.commandTail = " " + check;
    options.timeLimit = 20 * pc::kNanosPerSecond;
    options.traceMask = 0xFFFFFFFFu & ~uint32_t(rig::kTraceIn);
    rig::Rig rig(options);
    std::ostringstream trace;
    rig.trace = &trace;
    if (keepFrames) rig.onFrame = [&](const pc::VgaFrame& f) { run.frames.push_back(f); };
    run.result = rig.Run();
    EXPECT_EQ(run.result.end, rig::RunEnd::kExited) << check << ": " << run.result.detail;
    run.console = rig.Machine().Console();
    run.played = rig.Machine().sb.Played();
    run.trace = trace.str();
    std::istringstream in(run.console);
    std::string name;
    long value = 0;
    while (in >> name >> value) run.lines[name].push_back(value);
    return run;
}

long Value(const CheckRun& run, const std::string& name) {
    auto it = run.lines.find(name);
    if (it == run.lines.end() || it->second.empty()) {
        ADD_FAILURE() << "no line \"" << name << "\" in:\n" << run.console;
        return -1;
    }
    return it->second.front();
}

std::array<uint8_t, 3> Pixel(const pc::VgaFrame& f, int x, int y) {
    const uint8_t* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

std::array<uint8_t, 3> Widen(int r, int g, int b) {
    return {uint8_t(r * 255 / 63), uint8_t(g * 255 / 63), uint8_t(b * 255 / 63)};
}

// Every pixel of the frame has the colour its column's plane gives it on that page.
bool ShowsPage(const pc::VgaFrame& f, int page) {
    if (f.width != 320 || f.height != 200) return false;
    for (int y = 0; y < 200; y += 7) {
        for (int x = 0; x < 320; ++x) {
            const int p = x & 3;
            const auto want = page == 0 ? Widen(16 * p, 63, 0) : Widen(0, 16 * p, 63);
            if (Pixel(f, x, y) != want) return false;
        }
    }
    return true;
}

TEST(RigDevices, PlanarPagesAndMapMaskWritesShowAsTheCardLaysThemOut) {
    CheckRun run = RunCheck("planar", {}, true);
    EXPECT_EQ(Value(run, "read-plane2"), 3);        // plane 2 of page 0 holds colour 3
    EXPECT_EQ(Value(run, "read-page1-plane2"), 7);  // and of page 1 colour 7
    int firstPage0 = -1, firstPage1 = -1;
    for (size_t i = 0; i < run.frames.size(); ++i) {
        if (firstPage0 < 0 && ShowsPage(run.frames[i], 0)) firstPage0 = int(i);
        if (firstPage1 < 0 && ShowsPage(run.frames[i], 1)) firstPage1 = int(i);
    }
    ASSERT_GE(firstPage0, 0) << "no frame shows page 0";
    ASSERT_GE(firstPage1, 0) << "no frame shows page 1 after the start address moved";
    EXPECT_LT(firstPage0, firstPage1);
}

TEST(RigDevices, OffsetWrittenDuringAFrameChangesThePictureFromItsLine) {
    CheckRun run = RunCheck("offset", {}, true);
    ASSERT_EQ(Value(run, "offset"), 1);
    // Rows are filled with colour = row; the program sets Offset 0 after 200 scan lines
    // (row 100 of the double-scanned mode), so in that frame every later row repeats one.
    int framesWithChange = 0;
    for (const pc::VgaFrame& f : run.frames) {
        if (f.width != 320 || f.height != 200) continue;
        int lastChange = -1;
        for (int y = 0; y + 1 < 200; ++y)
            if (Pixel(f, 0, y) != Pixel(f, 0, y + 1)) lastChange = y;
        if (lastChange == 198) continue;  // a whole gradient: a frame before or after
        ++framesWithChange;
        EXPECT_GE(lastChange, 97) << "frame " << f.number;
        EXPECT_LE(lastChange, 100) << "frame " << f.number;
        for (int y = 0; y < lastChange; ++y) EXPECT_NE(Pixel(f, 0, y), Pixel(f, 0, y + 1)) << "row " << y;
    }
    EXPECT_EQ(framesWithChange, 1);
}

TEST(RigDevices, DmaCountRunsDownAtTheCardsRateAndTheBlockEndsWithOneIrq) {
    CheckRun run = RunCheck("dmacount");
    const long start = Value(run, "count-start"), after = Value(run, "count-after-10");
    // 10 retraces at 70.086 Hz of 10,000 bytes a second.
    EXPECT_NEAR(double(start - after), 10 * 10000.0 / 70.086, 15.0);
    EXPECT_EQ(Value(run, "irqs-before-end"), 0);
    EXPECT_EQ(Value(run, "count-at-end"), 0xFFFF);
    EXPECT_EQ(Value(run, "irqs-at-end"), 1);
    ASSERT_EQ(run.played.size(), 10000u);
    for (size_t i = 0; i < run.played.size(); ++i) {
        ASSERT_EQ(run.played[i].value, uint8_t(i)) << "sample " << i;
        if (i) ASSERT_EQ(run.played[i].at_ns - run.played[i - 1].at_ns, 100'000u) << "sample " << i;
    }
}

TEST(RigDevices, AutoInitialisedTransferWrapsAndKeepsPlayingTheRing) {
    CheckRun run = RunCheck("autoinit");
    EXPECT_GE(Value(run, "wraps"), 5);
    EXPECT_LE(Value(run, "wraps"), 6);
    // One IRQ per 500-byte block, for as long as the card played.
    const long irqs = Value(run, "irqs");
    EXPECT_NEAR(double(irqs), double(run.played.size()) / 500.0, 1.0);
    ASSERT_GT(run.played.size(), 5000u);
    for (size_t i = 0; i < run.played.size(); ++i)
        ASSERT_EQ(run.played[i].value, uint8_t(i % 1000)) << "sample " << i;
}

TEST(RigDevices, IrqMaskedAtThe8259DoesNotArriveButIsRequested) {
    CheckRun run = RunCheck("masked");
    EXPECT_EQ(Value(run, "ticks-masked"), 0);
    EXPECT_EQ(Value(run, "irr-timer"), 1);
    // 20 retraces are 5.2 BIOS ticks; the one held while masked comes at once.
    EXPECT_GE(Value(run, "ticks-unmasked"), 5);
    EXPECT_LE(Value(run, "ticks-unmasked"), 7);
}

TEST(RigDevices, ScriptedScanCodesArriveThroughIrq1AtTheirRetrace) {
    rig::RigOptions options;
    for (auto [retrace, keys] : {std::pair{10, "<esc>"}, std::pair{20, "<+space>"}}) {
        rig::KeyEvent k;
        k.clock = rig::KeyEvent::Clock::kRetrace;
        k.at = uint64_t(retrace);
        std::string error;
        ASSERT_TRUE(rig::ParseKeys(keys, k.codes, error));
        options.keys.push_back(k);
    }
    CheckRun run = RunCheck("keys", options);
    std::istringstream in(run.console);
    std::vector<std::pair<long, long>> got;  // code, retrace
    std::string word1, word2;
    long code = 0, retrace = 0;
    while (in >> word1 >> code >> word2 >> retrace) got.emplace_back(code, retrace);
    ASSERT_EQ(got.size(), 3u) << run.console;
    EXPECT_EQ(got[0].first, 0x01);
    EXPECT_EQ(got[1].first, 0x81);
    EXPECT_EQ(got[2].first, 0x39);
    EXPECT_EQ(got[0].second, got[1].second);       // press and release together
    EXPECT_EQ(got[2].second - got[0].second, 10);  // ten retraces apart, as scripted
}

TEST(RigDevices, NoCardOrACardElsewhereIsNotFoundAtItsUsualBase) {
    struct Case {
        bool present;
        uint16_t base;
    };
    for (Case c : {Case{false, 0x220}, Case{true, 0x240}}) {
        rig::RigOptions options;
        options.machine.soundBlaster.present = c.present;
        options.machine.soundBlaster.base = c.base;
        CheckRun run = RunCheck("dmacount", options);
        EXPECT_EQ(Value(run, "no-card"), 1) << "present " << c.present << " base " << std::hex << c.base;
        EXPECT_TRUE(run.played.empty());
    }
}

TEST(RigDevices, SameProgramSameInputsSameTraceAndSound) {
    CheckRun a = RunCheck("autoinit"), b = RunCheck("autoinit");
    EXPECT_GT(a.trace.size(), 10000u);
    EXPECT_TRUE(a.trace == b.trace) << "traces differ";
    ASSERT_EQ(a.played.size(), b.played.size());
    for (size_t i = 0; i < a.played.size(); ++i) {
        ASSERT_EQ(a.played[i].at_ns, b.played[i].at_ns);
        ASSERT_EQ(a.played[i].value, b.played[i].value);
    }
}

}  // namespace
