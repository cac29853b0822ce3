// The real quib2.exe in the rig against the host build of the same stages over the device
// models: the same frames (pixels and colours) at chosen points, the pictures' show times,
// the glow phases' clean screens, the credits' length, and Esc ending the star field and one
// glow phase only. One run of the whole demo (music on, 386DX-33) serves every case.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "container/block_reader.h"
#include "container/container_map.h"
#include "platform/host/host_machine.h"
#include "rig/rig.h"
#include "rig/trace_lines.h"
#include "core/dos_blocks.h"
#include "shell/keyboard.h"
#include "video/credits.h"
#include "video/glow_trails.h"
#include "video/palette.h"
#include "video/stages.h"
#include "video/star_field.h"
#include "video/vga_regs.h"

namespace {

const std::string kDemo = std::string(QUIB_OUT_DIR) + "/quib2.exe";
constexpr int kStarCompareFrame = 300, kStarEscFrame = 400;
constexpr int kGlowEscFrame = 500;
constexpr int kCreditsCompareFrame = 500;

// Every byte of mode 13h's 64 KB window (chain-4: address a in plane a & 3 at a & ~3).
bool WindowClear(pc::Machine& m) {
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (m.vga.Plane(int(a & 3), a & ~3u)) return false;
    return true;
}

bool Black(const pc::VgaFrame& f) {
    for (uint8_t b : f.rgb)
        if (b) return false;
    return !f.rgb.empty();
}

// Follows the run through its trace as the rig writes it: which stage is on, the effects'
// frames (by the per-frame port traffic each one makes), and the frames to keep.
class Watch : public rig::TraceLines {
public:
    rig::Rig* run = nullptr;  // its machine exists once the run has started

    // Results.
    std::vector<pc::VgaFrame> pictureFrames[2];  // every frame of each picture's show
    int pictureShowFrames[2] = {0, 0};            // retraces from the first fade step to the last
    std::optional<pc::VgaFrame> starFrame, animationLast, creditsFrame;
    int starFrames = 0, creditsFrames = 0;
    std::vector<int> glowPhaseFrames;
    std::vector<bool> windowClearAfterPhase;  // every byte 0 once each phase's trail is gone
    int glowCompareFrame[3] = {0, 0, 0};
    std::optional<pc::VgaFrame> glowFrame[3];

    void OnFrame(const pc::VgaFrame& f) {
        if (stage_ == Stage::kPicture && picture_ < 2) pictureFrames[picture_].push_back(f);
        if (stage_ == Stage::kStars && starFrames == kStarCompareFrame && !starFrame) starFrame = f;
        if (stage_ == Stage::kStars && starFrames == kStarEscFrame && !starEscSent_) {
            Press(0x01);
            starEscSent_ = true;
        }
        if (stage_ == Stage::kGlow && inBracket_ && glowPhaseFrames.size() == 1 && glowPhaseFrames[0] == kGlowEscFrame &&
            !glowEscSent_) {
            Press(0x01);
            glowEscSent_ = true;
        }
        if (stage_ == Stage::kGlow && inBracket_) {
            const size_t phase = glowPhaseFrames.size() - 1;  // this frame's retrace already counted
            if (phase < 3 && glowPhaseFrames[phase] == glowCompareFrame[phase] + 1) glowFrame[phase] = f;
        }
        if (stage_ == Stage::kAnimation) animationLast = f;
        // A start address written before its retrace shows from the frame after that one.
        if (stage_ == Stage::kCredits && creditsFrames == kCreditsCompareFrame + 1 && !creditsFrame) creditsFrame = f;
    }

private:
    enum class Stage { kNone, kPicture, kStars, kGlow, kAnimation, kCredits, kDone };
    void Press(uint8_t code) {
        run->Machine().kbc.QueueScanCode(code);
        run->Machine().kbc.QueueScanCode(uint8_t(code | 0x80));
    }
    bool Is(const char* kind, const char* text) { return std::strncmp(kind, text, std::strlen(text)) == 0; }
    void OnLine(const std::string& line) override {
        const char* kind = std::strchr(line.c_str(), ' ');
        if (!kind) return;
        ++kind;
        if (Is(kind, "frame ")) {
            ++frame_;
            if (stage_ == Stage::kGlow && inBracket_) ++glowPhaseFrames.back();  // one retrace a frame
            return;
        }
        switch (stage_) {
        case Stage::kNone:
            if (Is(kind, "stage exit")) ++exits_;
            if (Is(kind, "stage mode 13")) {
                if (picture_ < 2) stage_ = Stage::kPicture;
                else if (!starsSeen_) stage_ = Stage::kStars, starsSeen_ = true;
                else if (exits_ == 2 && glowPhaseFrames.empty()) stage_ = Stage::kGlow;
            }
            if (Is(kind, "stage seek handle") && std::strstr(kind, " 725000")) stage_ = Stage::kAnimation;
            break;
        case Stage::kPicture:
            // The mode set's second black load comes after "mode 13"; then the fade steps.
            if (Is(kind, "out 03C8 00") && ++uploads_ > 1) {
                const int retrace = int(run->Machine().vga.RetraceCount());
                if (uploads_ == 2) firstUpload_ = retrace;
                pictureShowFrames[picture_] = retrace - firstUpload_ + 1;  // the waits' retraces
            }
            if (Is(kind, "stage free")) {
                ++picture_;
                uploads_ = 0;
                stage_ = Stage::kNone;
            }
            break;
        case Stage::kStars:
            if (Is(kind, "int 1C ax=0002")) ++starFrames;
            if (Is(kind, "int 1C ax=0004")) stage_ = Stage::kNone;
            break;
        case Stage::kGlow:
            if (Is(kind, "int 1C ax=0003")) {
                if (!glowPhaseFrames.empty()) windowClearAfterPhase.push_back(WindowClear(run->Machine()));
                glowPhaseFrames.push_back(0);
                inBracket_ = true;
            }
            if (Is(kind, "int 1C ax=0004")) inBracket_ = false;
            if (Is(kind, "stage open")) {  // the next part program is being loaded
                windowClearAfterPhase.push_back(WindowClear(run->Machine()));
                stage_ = Stage::kNone;
            }
            break;
        case Stage::kAnimation:
            if (Is(kind, "stage mode 10")) stage_ = Stage::kCredits;
            break;
        case Stage::kCredits:
            if (Is(kind, "out 03D4 0C")) ++creditsFrames;
            if (Is(kind, "stage mode 10")) stage_ = Stage::kDone;
            break;
        case Stage::kDone: break;
        }
    }
    Stage stage_ = Stage::kNone;
    int picture_ = 0, exits_ = 0, uploads_ = 0, frame_ = 0, firstUpload_ = 0;
    bool inBracket_ = false, starEscSent_ = false, glowEscSent_ = false, starsSeen_ = false;
};

// A frame of a glow phase while its trail still grows (nothing is taken away) and whose new
// disc lies low on the screen: the frame's work is then done before the beam gets there,
// whatever the processor's speed (mode 13h has one page).
int GlowCompareFrame(int phase) {
    GlowAngles angles;
    GlowStartAngles(uint8_t(phase), angles);
    for (int k = 1; k <= TrailLength; ++k) {
        int16_t x, y;
        GlowNextPosition(uint8_t(phase), angles, x, y);
        if (k > 100 && y >= 140) return k;
    }
    return 0;
}

// One run of the demo from the dialog's answers until `seconds` of virtual time; the closing
// part ends at a key pressed at 300 s.
Watch* RunDemo(const char* dialogKeys, uint64_t seconds, rig::RunResult& result) {
    rig::RigOptions o;
    o.program = kDemo;
    o.instructionsPerSecond = rig::kSpeed386Dx33;
    o.timeLimit = seconds * pc::kNanosPerSecond;
    o.traceMask = rig::kTraceOut | rig::kTraceFrame | rig::kTraceStage | rig::kTraceInt;
    std::string error;
    rig::KeyEvent dialog, last;
    rig::ParseKeys(dialogKeys, dialog.codes, error);
    rig::ParseKeys("<space>", last.codes, error);
    last.at = 300ull * pc::kNanosPerSecond;
    o.keys = {dialog, last};
    Watch* watch = new Watch;
    for (int p = 0; p < 3; ++p) watch->glowCompareFrame[p] = GlowCompareFrame(p);
    std::ostream trace(watch);
    rig::Rig r(o);
    watch->run = &r;
    r.trace = &trace;
    r.onFrame = [watch](const pc::VgaFrame& f) { watch->OnFrame(f); };
    result = r.Run();
    trace.flush();
    watch->run = nullptr;
    return watch;
}

class VideoRig : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kDemo)) return;
        // Music at 20,000 Hz for the whole demo; and the pictures once more without music,
        // where no timer interrupt long enough to hide a retrace pulse runs during the show.
        rig::RunResult quiet;
        std::thread pictures([&] { quietPictures_ = RunDemo("n", 18, quiet); });
        watch_ = RunDemo("y4~~", 400, result_);
        pictures.join();
    }
    static void TearDownTestSuite() {
        delete watch_;
        delete quietPictures_;
        watch_ = quietPictures_ = nullptr;
    }
    void SetUp() override {
        if (!watch_) GTEST_SKIP() << kDemo << " is missing: pack the demo first";
        // The host build's machine, with the same Container in its current directory.
        dir_ = std::filesystem::temp_directory_path() / ("quib2-videorig-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::copy_file(kDemo, dir_ / "quib2.exe", std::filesystem::copy_options::overwrite_existing);
        pc::MachineConfig config;
        config.driveC = dir_.string();
        plat::host::Reset(config);
        KeyboardInit();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    static pc::VgaFrame HostFrame() { return plat::host::Machine().vga.RenderNow(); }
    static void ExpectSameFrame(const pc::VgaFrame& rigFrame, const pc::VgaFrame& host, const char* what) {
        ASSERT_EQ(rigFrame.width, host.width) << what;
        ASSERT_EQ(rigFrame.height, host.height) << what;
        size_t differing = 0;
        for (size_t i = 0; i < host.rgb.size(); ++i) differing += rigFrame.rgb[i] != host.rgb[i];
        EXPECT_EQ(differing, 0u) << what << ": bytes that differ";
        EXPECT_FALSE(Black(host)) << what << ": a frame with something in it";
    }
    static Watch *watch_, *quietPictures_;
    static rig::RunResult result_;
    std::filesystem::path dir_;
};
Watch* VideoRig::watch_ = nullptr;
Watch* VideoRig::quietPictures_ = nullptr;
rig::RunResult VideoRig::result_;

TEST_F(VideoRig, TheDemoRunsToItsEnd) {
    EXPECT_EQ(result_.end, rig::RunEnd::kExited) << result_.detail;
    EXPECT_EQ(result_.exitCode, 0);
}

TEST_F(VideoRig, FirstPictureAtFullColourAndBothShowTimes) {
    // The host build draws the picture with the same helpers and brings its palette in.
    DosBlock block;
    ASSERT_EQ(DosAlloc(block, 64), 0);
    ReadBlock(block, "quib2.exe", FirstPictureOffset, 1, 64778, 0);
    SetPlanarMode(PlanarLineCompare, PlanarRowWords);
    CopyPictureToPlanes({778, block.seg}, PlanarRowWords, 0, 200);
    CopyPalette(PalSource, {10, block.seg});
    PrepareFade();
    for (int i = 0; i < 63; ++i) FadeStep(PalCurrent, PalTarget, DacPaletteBytes, FadeUp);
    const pc::VgaFrame full = HostFrame();
    for (const Watch* w : {watch_, quietPictures_}) {
        int same = 0;
        for (const pc::VgaFrame& f : w->pictureFrames[0]) same += f.rgb == full.rgb;
        // Full colour from the 63rd fade-in step to the first fade-out step: 37 + 150 + 1 frames
        // (a few more where the music's timer interrupt hid a retrace from the wait).
        EXPECT_GE(same, 187);
        ExpectSameFrame(w->pictureFrames[0][w->pictureFrames[0].size() / 2], full, "first picture");
    }
    // From the first fade step to the last: 100 + hold + 100 retraces.
    EXPECT_EQ(quietPictures_->pictureShowFrames[0], 350);
    EXPECT_EQ(quietPictures_->pictureShowFrames[1], 600);
    // With music the pump in the timer interrupt now and then outlasts the two-line retrace
    // pulse, and that wait returns a frame later.
    EXPECT_GE(watch_->pictureShowFrames[0], 350);
    EXPECT_LE(watch_->pictureShowFrames[0], 350 + 350 / 10);
}

TEST_F(VideoRig, StarFieldFrameAndEscEndingIt) {
    ASSERT_TRUE(watch_->starFrame.has_value());
    StarFieldBegin();
    for (int i = 0; i < kStarCompareFrame; ++i) StarFieldFrame();
    ExpectSameFrame(*watch_->starFrame, HostFrame(), "star field");
    EXPECT_GE(watch_->starFrames, kStarEscFrame);
    EXPECT_LE(watch_->starFrames, kStarEscFrame + 2) << "Esc ends the star field";
}

TEST_F(VideoRig, GlowPhasesEscOnlyEndsTheOneRunningAndEachLeavesTheWindowClear) {
    ASSERT_EQ(watch_->glowPhaseFrames.size(), 3u);
    EXPECT_GE(watch_->glowPhaseFrames[0], kGlowEscFrame);
    EXPECT_LE(watch_->glowPhaseFrames[0], kGlowEscFrame + 2);
    EXPECT_EQ(watch_->glowPhaseFrames[1], 1000);
    EXPECT_EQ(watch_->glowPhaseFrames[2], 1000);
    EXPECT_EQ(watch_->windowClearAfterPhase, (std::vector<bool>{true, true, true}));
}

TEST_F(VideoRig, AGlowFrameOfEachPhase) {
    BuildGlowDisc();
    for (uint8_t phase = 0; phase < 3; ++phase) {
        const int k = watch_->glowCompareFrame[phase];
        ASSERT_GT(k, 0) << "no frame low enough in phase " << int(phase) + 1;
        ASSERT_TRUE(watch_->glowFrame[phase].has_value()) << int(phase) + 1;
        SetBiosMode(BiosMode320x200x256);
        GlowPhaseBegin(phase);
        for (int f = 0; f < k; ++f) GlowFrame();
        ExpectSameFrame(*watch_->glowFrame[phase], HostFrame(),
                        ("glow phase " + std::to_string(phase + 1) + " frame " + std::to_string(k)).c_str());
    }
}

TEST_F(VideoRig, AnimationLastFrame) {
    ASSERT_TRUE(watch_->animationLast.has_value());
    PlayAnimation("quib2.exe");
    ExpectSameFrame(*watch_->animationLast, HostFrame(), "animation's last frame");
}

TEST_F(VideoRig, CreditsFrameWithTextAndTheirLength) {
    ASSERT_TRUE(watch_->creditsFrame.has_value());
    CreditsBegin();
    for (int i = 0; i < kCreditsCompareFrame; ++i) CreditsFrame();
    ExpectSameFrame(*watch_->creditsFrame, HostFrame(), "credits");
    EXPECT_EQ(watch_->creditsFrames, 3500);
}

}  // namespace
