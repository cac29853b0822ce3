// The recorder's pieces: frames of every VGA shape scaled to one size, the card's samples
// laid on a timeline, the demo's stages followed from the rig's trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/record/record.h"

namespace {

using record::kOutHeight;
using record::kOutWidth;

pc::VgaFrame Frame(int w, int h, uint8_t fill = 0) {
    pc::VgaFrame f;
    f.width = w;
    f.height = h;
    f.rgb.assign(size_t(w) * size_t(h) * 3, fill);
    return f;
}

uint8_t Red(const std::vector<uint8_t>& rgb, int x, int y) { return rgb[(size_t(y) * kOutWidth + size_t(x)) * 3]; }

struct Shape {
    int w, h;
};
const Shape kShapes[] = {{320, 200}, {320, 400}, {640, 350}, {640, 400}, {720, 400}};

TEST(Scaler, EveryShapeFillsTheWholeOutputAndKeepsAPlainColour) {
    record::Scaler s;
    std::vector<uint8_t> out;
    for (const Shape& shape : kShapes) {
        pc::VgaFrame f = Frame(shape.w, shape.h);
        for (size_t i = 0; i < f.rgb.size(); i += 3) {
            f.rgb[i] = 201;
            f.rgb[i + 1] = 3;
            f.rgb[i + 2] = 255;
        }
        s.Scale(f, out);
        ASSERT_EQ(out.size(), size_t(kOutWidth) * kOutHeight * 3);
        for (size_t i = 0; i < out.size(); i += 3) {
            ASSERT_EQ(out[i], 201) << shape.w << "x" << shape.h << " at pixel " << i / 3;
            ASSERT_EQ(out[i + 1], 3);
            ASSERT_EQ(out[i + 2], 255);
        }
    }
}

TEST(Scaler, WholeNumberRatiosCopyEachSourcePixel) {
    record::Scaler s;
    std::vector<uint8_t> out;
    for (const Shape& shape : {Shape{320, 200}, Shape{320, 400}, Shape{640, 400}}) {
        pc::VgaFrame f = Frame(shape.w, shape.h);
        for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = uint8_t(i * 2654435761u >> 24);
        s.Scale(f, out);
        for (int y = 0; y < kOutHeight; ++y)
            for (int x = 0; x < kOutWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int sx = x * shape.w / kOutWidth, sy = y * shape.h / kOutHeight;
                    ASSERT_EQ(out[(size_t(y) * kOutWidth + size_t(x)) * 3 + size_t(c)],
                              f.rgb[(size_t(sy) * size_t(shape.w) + size_t(sx)) * 3 + size_t(c)])
                        << shape.w << "x" << shape.h << " at " << x << "," << y;
                }
    }
}

// One white source row or column among black: it lands where it covers the output, each
// output pixel getting the share of it that lies under it.
TEST(Scaler, OtherRatiosShareAPixelByTheAreaItCovers) {
    record::Scaler s;
    std::vector<uint8_t> out;

    // 640 x 350: row 175 covers output rows [200, 201.14); output row 201 covers source
    // rows [175.875, 176.75), 1/7 of it white: 37 of the weights' 256.
    pc::VgaFrame rows = Frame(640, 350);
    std::fill_n(rows.rgb.begin() + 175 * 640 * 3, 640 * 3, 255);
    s.Scale(rows, out);
    for (int y = 0; y < kOutHeight; ++y) {
        const int want = y == 200 ? 255 : y == 201 ? 37 : 0;
        EXPECT_EQ(Red(out, 0, y), want) << "row " << y;
        EXPECT_EQ(Red(out, 639, y), want) << "row " << y;
    }

    // 720 x 400 text: column 9 covers output columns [8, 8.89); output column 8 covers source
    // columns [9, 10.125), 8/9 of it white.
    pc::VgaFrame cols = Frame(720, 400);
    for (int y = 0; y < 400; ++y)
        for (int c = 0; c < 3; ++c) cols.rgb[(size_t(y) * 720 + 9) * 3 + size_t(c)] = 255;
    s.Scale(cols, out);
    for (int x = 0; x < kOutWidth; ++x) {
        const int want = x == 8 ? 227 : 0;  // 228 of the weights' 256
        EXPECT_EQ(Red(out, x, 0), want) << "column " << x;
        EXPECT_EQ(Red(out, x, 399), want) << "column " << x;
    }
}

TEST(Scaler, AFrameWithoutPixelsIsBlackAndTheNextShapeIsScaledAfresh) {
    record::Scaler s;
    std::vector<uint8_t> out(7, 99);
    s.Scale(pc::VgaFrame{}, out);
    ASSERT_EQ(out.size(), size_t(kOutWidth) * kOutHeight * 3);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), std::ptrdiff_t(out.size()));

    // A short buffer for its size is not read past.
    pc::VgaFrame torn = Frame(320, 200, 50);
    torn.rgb.resize(100);
    s.Scale(torn, out);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), std::ptrdiff_t(out.size()));

    // 320 x 200, then 720 x 400, then 320 x 200 again: each with its own weights.
    s.Scale(Frame(320, 200, 10), out);
    EXPECT_EQ(out.front(), 10);
    s.Scale(Frame(720, 400, 20), out);
    EXPECT_EQ(out.back(), 20);
    pc::VgaFrame f = Frame(320, 200, 0);
    f.rgb[(199 * 320 + 319) * 3] = 77;  // the bottom-right pixel
    s.Scale(f, out);
    EXPECT_EQ(Red(out, 639, 399), 77);
    EXPECT_EQ(Red(out, 638, 398), 77);
    EXPECT_EQ(Red(out, 637, 399), 0);
}

// ---- audio ----

using Played = std::vector<pc::SoundBlaster::PlayedSample>;
constexpr pc::Nanos kMs = 1'000'000;

TEST(AudioTimeline, SamplesGoToTheSlotOfTheirTime) {
    record::AudioTimeline a;
    // At 1000 Hz a slot is a millisecond. Slot 2 empty between two samples: the card a
    // little slow, the sample before is held. 3.5 ms shares slot 3: the later one counts.
    // 4 to 6 empty: the card stopped, silence.
    a.Add({{0, 10}, {1 * kMs, 11}, {3 * kMs, 13}, {3 * kMs + kMs / 2, 14}}, 1000);
    a.Add({{7 * kMs + 999'999, 17}}, 22050);  // the rate stays the one of the first samples
    EXPECT_EQ(a.Rate(), 1000u);
    EXPECT_EQ(a.Samples(), (std::vector<uint8_t>{10, 11, 11, 14, 0x80, 0x80, 0x80, 17}));
}

TEST(AudioTimeline, FinishGivesExactlyTheFramesLengthOfSound) {
    // 70 frames at 125,875 / 1,796 Hz are 0.99876 s: 19,975 samples at 20,000 Hz.
    record::AudioTimeline late;
    late.Add({{500 * kMs, 200}}, 20'000);  // silence until the card starts half a second in
    late.Finish(70);
    ASSERT_EQ(late.Samples().size(), 19'975u);
    EXPECT_EQ(late.Samples()[9'999], 0x80);
    EXPECT_EQ(late.Samples()[10'000], 200);
    EXPECT_EQ(late.Samples().back(), 0x80);

    record::AudioTimeline over;  // played past the last frame: cut
    Played p;
    for (pc::Nanos t = 0; t < 2'000 * kMs; t += 50'000) p.push_back({t, 1});
    over.Add(p, 20'000);
    over.Finish(70);
    EXPECT_EQ(over.Samples().size(), 19'975u);

    record::AudioTimeline none;  // music declined: a silent track all the same
    none.Finish(70);
    EXPECT_EQ(none.Rate(), record::AudioTimeline::kDefaultRate);
    EXPECT_EQ(none.Samples(), std::vector<uint8_t>(19'975, 0x80));
}

// ---- stages ----

TEST(EventMatches, StarsStandForOneWordAndWordsMatchWhole) {
    struct Case {
        const char* pattern;
        const char* event;
        bool match;
    } cases[] = {
        {"seek handle * 124000", "seek handle 3 124000", true},
        {"seek handle * 124000", "seek handle 12 124000", true},
        {"seek handle * 124000", "seek handle 3 1240000", false},
        {"seek handle * 124000", "seek handle 3 124000 failed", false},
        {"seek handle * 124000", "seek handle 124000", false},
        {"mode *", "mode 13", true},
        {"mode 03", "mode 13", false},
        {"exit * psp *", "exit 0 psp 0206", true},
        {"mode *", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(record::EventMatches(c.pattern, c.event), c.match) << c.pattern << " | " << c.event;
}

// The stage lines of a whole run of the demo in the rig (allocations, opens and most seeks
// left out), with lines of other kinds among them.
const char kRun[] =
    "0 keys time 15 95 05 85 1C 9C 1C 9C\n"
    "12 stage seek handle 3 576080\n"
    "50 stage seek handle 3 124000\n"
    "51 stage mode 13\n"
    "99 frame 3 instructions 1000\n"
    "5540 stage seek handle 3 189000\n"
    "5541 stage mode 13\n"
    "14740 stage mode 13\n"
    "25460 stage seek handle 3 104000\n"
    "25461 stage child-psp 4A0B\n"
    "25470 stage seek handle 4 272000\n"
    "25471 stage mode 13\n"
    "76830 stage exit 0 psp 0206\n"
    "76831 stage seek handle 3 40000\n"
    "76860 stage mode 13\n"
    "76861 stage seek handle 4 430778\n"
    "98320 stage exit 0 psp 0206\n"
    "98321 stage mode 13\n"
    "144380 stage seek handle 3 845000\n"
    "144381 stage mode 13\n"
    "157230 stage mode 13\n"
    "157231 stage exit 0 psp 0206\n"
    "162380 stage seek handle 3 496080\n"
    "162440 stage mode 13\n"
    "162441 stage seek handle 3 725000\n"
    "168580 stage seek handle 3 405000\n"
    "168581 stage seek handle 3 254000\n"
    "168582 stage mode 10\n"
    "223660 stage seek handle 3 855000\n"
    "223710 stage mode 13\n"
    "233700 keys time 39 B9\n"
    "233701 stage exit 0 psp 1291\n"
    "233702 stage mode 03\n"
    "233703 stage exit 0 psp 0206\n";

TEST(StageTracker, FollowsTheDemoThroughItsWholeSequence) {
    record::StageTracker t;
    EXPECT_STREQ(t.Name(), "sound dialog");
    std::vector<std::pair<std::string, pc::Nanos>> seen;
    std::string text = kRun;
    for (size_t at = 0, next; at < text.size(); at = next + 1) {
        next = text.find('\n', at);
        if (t.Feed(std::string_view(text).substr(at, next - at))) seen.emplace_back(t.Name(), t.StartedAt());
    }
    const std::vector<std::pair<std::string, pc::Nanos>> want = {
        {"first picture", 50},     {"second picture", 5540}, {"star field", 14740},
        {"point scenes", 25460},   {"texture floor", 76831}, {"glow trails", 98321},
        {"flame field", 144380},   {"change of music", 157231}, {"animation", 162441},
        {"credits", 168580},       {"waving picture", 223660}, {"farewell", 233702},
    };
    EXPECT_EQ(seen, want);
    EXPECT_EQ(t.Index() + 1, t.Count());
    EXPECT_FALSE(t.Feed("233800 stage mode 13"));  // nothing after the last
}

}  // namespace
