// The module writer and the two composed modules: the layout the demo's loader and replay
// expect, levels that the demo's wrapping 8-bit mixer can take, and a clean load in a
// trusted player.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <sstream>

#include "assets/music/modules.h"
#include "tools/assetkit/modfile.h"
#include "tools/modgen/score.h"

namespace {

qa::ModModule Tiny() {
    qa::ModModule m;
    m.title = "tiny";
    qa::ModSample looped;
    looped.name = "loop";
    looped.data.assign(64, 10);
    looped.volume = 40;
    looped.finetune = 3;
    looped.loopStart = 16;
    looped.loopLength = 48;
    qa::ModSample shot;
    shot.name = "shot";
    shot.data.assign(20, -5);
    m.samples = {looped, shot};
    m.patterns.resize(2);
    m.patterns[0].rows[0][0] = {1, 428, 0xC, 0x20};
    m.patterns[1].rows[63][3] = {2, 113, 0xB, 0x00};
    m.patterns[1].rows[5][2] = {2, 856, 0, 0};
    m.orders = {0, 1, 1};
    return m;
}

TEST(ModWriter, RoundTripKeepsEveryField) {
    qa::ModModule m = Tiny();
    std::vector<uint8_t> bytes = qa::WriteMod(m);
    ASSERT_EQ(bytes.size(), 1084u + 2 * 1024 + 64 + 20);
    EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
    // A one-shot sample is stored with a repeat of one word, a loop in words.
    EXPECT_EQ(bytes[20 + 26] << 8 | bytes[20 + 27], 8);
    EXPECT_EQ(bytes[20 + 28] << 8 | bytes[20 + 29], 24);
    EXPECT_EQ(bytes[50 + 28] << 8 | bytes[50 + 29], 1);
    // The cell nibbles: sample high nibble with the period's top bits, then the low nibble
    // with the effect.
    EXPECT_EQ(bytes[1084 + 0], 0x01);
    EXPECT_EQ(bytes[1084 + 1], 0xAC);
    EXPECT_EQ(bytes[1084 + 2], 0x1C);
    EXPECT_EQ(bytes[1084 + 3], 0x20);

    qa::ModModule back;
    std::string error;
    ASSERT_TRUE(qa::ReadMod(bytes, back, error)) << error;
    EXPECT_EQ(back.title, "tiny");
    EXPECT_EQ(back.orders, m.orders);
    ASSERT_EQ(back.samples.size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(back.samples[s].data, m.samples[s].data);
        EXPECT_EQ(back.samples[s].volume, m.samples[s].volume);
        EXPECT_EQ(back.samples[s].finetune, m.samples[s].finetune);
        EXPECT_EQ(back.samples[s].loopStart, m.samples[s].loopStart);
        EXPECT_EQ(back.samples[s].loopLength, m.samples[s].loopLength);
    }
    ASSERT_EQ(back.patterns.size(), 2u);
    EXPECT_EQ(back.patterns[1].rows[63][3], m.patterns[1].rows[63][3]);
    EXPECT_EQ(back.patterns[1].rows[5][2], m.patterns[1].rows[5][2]);
}

TEST(ModWriter, RefusesWhatTheReplayCannotTake) {
    struct Case {
        const char* what;
        void (*spoil)(qa::ModModule&);
    };
    const Case cases[] = {
        {"loop under 4 words", [](qa::ModModule& m) { m.samples[0].loopLength = 6, m.samples[0].loopStart = 0; }},
        {"loop past the end", [](qa::ModModule& m) { m.samples[0].loopStart = 32; }},
        {"odd length", [](qa::ModModule& m) { m.samples[1].data.push_back(0); }},
        {"sample of 64 KB", [](qa::ModModule& m) { m.samples[1].data.assign(65536, 0); }},
        {"volume above 64", [](qa::ModModule& m) { m.samples[1].volume = 65; }},
        {"cell names a missing sample", [](qa::ModModule& m) { m.patterns[0].rows[1][1].sample = 3; }},
        {"order names a missing pattern", [](qa::ModModule& m) { m.orders.push_back(2); }},
        {"pattern never played", [](qa::ModModule& m) { m.patterns.emplace_back(); }},
        {"period beyond 12 bits", [](qa::ModModule& m) { m.patterns[0].rows[1][1].period = 0x1000; }},
    };
    for (const Case& c : cases) {
        qa::ModModule m = Tiny();
        c.spoil(m);
        EXPECT_THROW(qa::WriteMod(m), std::invalid_argument) << c.what;
    }
}

TEST(ScoreLine, TokensBecomeCells) {
    qa::ModPattern p;
    p.rows[20][2] = {9, 300, 0, 0};  // under a hold: must stay
    score::Voice v{5, 1, 0};
    int end = score::Line(p, 2, 4, v, "C1:2 D#2 r:3 ~@C10 -:8 Bb3:2@*401");
    EXPECT_EQ(end, 4 + 2 + 2 + 3 + 3 + 8 + 2);
    EXPECT_EQ(p.rows[4][2], (qa::ModCell{5, 856, 0, 0}));
    EXPECT_EQ(p.rows[6][2], (qa::ModCell{5, 360, 0, 0}));  // D#2, the length 2 carried over
    EXPECT_EQ(p.rows[7][2], qa::ModCell{});
    EXPECT_EQ(p.rows[8][2], (qa::ModCell{1, 0, 0, 0}));    // a rest: the silent sample alone
    EXPECT_EQ(p.rows[11][2], (qa::ModCell{0, 0, 0xC, 0x10}));
    EXPECT_EQ(p.rows[20][2], (qa::ModCell{9, 300, 0, 0}));
    EXPECT_EQ(p.rows[22][2], (qa::ModCell{5, 120, 4, 0x01}));
    EXPECT_EQ(p.rows[23][2], (qa::ModCell{0, 0, 4, 0x01}));  // "@*": the effect on every row
    EXPECT_EQ(p.rows[24][2], qa::ModCell{});

    qa::ModPattern t;
    score::Line(t, 0, 0, score::Voice{2, 0, 12}, "A1:1");
    EXPECT_EQ(t.rows[0][0].period, 254);  // transposed an octave up
}

TEST(ScoreLine, RefusesBadLines) {
    const char* bad[] = {"H2", "C4", "C0", "Cb1", "B3:0", "A2@G00", "A2@C1", "-@C10", "A2:65", "A2:60 A2:8"};
    for (const char* line : bad) {
        qa::ModPattern p;
        EXPECT_THROW(score::Line(p, 0, 0, score::Voice{1, 1, 0}, line), std::invalid_argument) << line;
    }
    qa::ModPattern p;
    EXPECT_THROW(score::Line(p, 0, 0, score::Voice{1, 1, 1}, "B3"), std::invalid_argument) << "transposed past B-3";
}

// Both modules, as the generator writes them.
struct Composed {
    qa::ModModule module;
    std::vector<uint8_t> bytes;
};
const Composed& First() {
    static Composed c{ComposeFirstModule(), {}};
    if (c.bytes.empty()) c.bytes = qa::WriteMod(c.module);
    return c;
}
const Composed& Second() {
    static Composed c{ComposeSecondModule(), {}};
    if (c.bytes.empty()) c.bytes = qa::WriteMod(c.module);
    return c;
}

TEST(ComposedModules, ShapeAndSlots) {
    struct Case {
        const char* name;
        const Composed& c;
        size_t patterns, songLength, limit;
    };
    const Case cases[] = {{"first", First(), 22, 25, 150000}, {"second", Second(), 11, 13, 80000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<uint8_t>& b = k.c.bytes;
        EXPECT_LE(b.size(), k.limit);
        EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
        EXPECT_EQ(b[950], k.songLength);
        // The loader counts patterns from all 128 order entries.
        EXPECT_EQ(*std::max_element(b.begin() + 952, b.begin() + 1080) + 1u, k.patterns);
        EXPECT_EQ(k.c.module.patterns.size(), k.patterns);
    }
    EXPECT_EQ(Second().bytes[951], 127);
}

// The first module's only effect is the break that ends a pattern of fewer than four bars,
// on the last row of a bar or half bar; nothing in it changes speed, volume or pitch.
TEST(ComposedModules, FirstHasNoEffectButBreaksAtBarEnds) {
    int breaks = 0;
    for (const qa::ModPattern& p : First().module.patterns)
        for (int r = 0; r < qa::ModRows; ++r)
            for (const qa::ModCell& c : p.rows[size_t(r)]) {
                if (c.effect == 0 && c.param == 0) continue;
                EXPECT_EQ(c.effect, 0xD) << "row " << r;
                EXPECT_EQ(c.param, 0) << "row " << r;
                EXPECT_EQ(r % 8, 7) << "a break inside a half bar";
                ++breaks;
            }
    EXPECT_GT(breaks, 0);
}

TEST(ComposedModules, SecondSetsSpeedThreeAndJumpsBackToThree) {
    const qa::ModModule& m = Second().module;
    for (size_t i = 0; i < m.patterns.size(); ++i) {
        const auto& row0 = m.patterns[i].rows[0];
        EXPECT_TRUE(std::any_of(row0.begin(), row0.end(),
                                [](const qa::ModCell& c) { return c.effect == 0xF && c.param == 3; }))
            << "pattern " << i;
        // Nothing else changes the speed or jumps anywhere but at the very end.
        for (int r = 0; r < 64; ++r)
            for (const qa::ModCell& c : m.patterns[i].rows[r]) {
                if (c.effect == 0xF) EXPECT_TRUE(r == 0 && c.param == 3) << "pattern " << i << " row " << r;
                if (c.effect == 0xB || c.effect == 0xD) {
                    EXPECT_EQ(i, size_t(m.orders.back())) << "row " << r;
                    EXPECT_EQ(r, 63);
                    EXPECT_EQ(c.effect, 0xB);
                    EXPECT_EQ(c.param, 3);
                }
            }
    }
    const auto& last = m.patterns[m.orders.back()].rows[63];
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](const qa::ModCell& c) { return c.effect == 0xB && c.param == 3; }));
}

// Every sample's bytes stay within +-124, so four voices at full volume, each taking at most
// (volume x byte + 255) / 256 with the replay's gain of 254 ((63 x 124 + 255) / 256 < 32),
// never sum past 127 and the 8-bit mixer never wraps.
TEST(ComposedModules, LevelsLeaveHeadroomInTheWrappingMixer) {
    for (const Composed* c : {&First(), &Second()})
        for (const qa::ModSample& s : c->module.samples) {
            int peak = 0;
            for (int8_t b : s.data) peak = std::max(peak, std::abs(int(b)));
            EXPECT_LE(peak, 124) << s.name;
            EXPECT_LE(s.volume, 64) << s.name;
        }
}

// The demo's mixer plays a looped sample to its end once, then wraps three bytes before the
// end on every later pass. Both wraps must be seamless: no step between neighbouring bytes at
// either seam is bigger than the biggest step inside the loop.
TEST(ComposedModules, LoopsJoinSmoothlyOnTheFirstPassAndTheLaterOnes) {
    int loops = 0;
    for (const Composed* c : {&First(), &Second()})
        for (const qa::ModSample& s : c->module.samples) {
            if (!s.loopLength) continue;
            ++loops;
            EXPECT_EQ(s.loopStart + s.loopLength, s.data.size()) << s.name << ": bytes behind the loop play once";
            const auto byte = [&](size_t i) { return int(s.data[i]); };
            const size_t start = s.loopStart, end = s.data.size(), later = end - 3;
            int inside = 0;
            for (size_t i = start; i + 1 < later; ++i) inside = std::max(inside, std::abs(byte(i + 1) - byte(i)));
            int first = std::abs(byte(start) - byte(end - 1));
            for (size_t i = later - 1; i + 1 < end; ++i) first = std::max(first, std::abs(byte(i + 1) - byte(i)));
            EXPECT_LE(first, inside) << s.name << ": the first wrap";
            EXPECT_LE(std::abs(byte(start) - byte(later - 1)), inside) << s.name << ": the later wraps";
        }
    EXPECT_GT(loops, 0);
}

// A rest (the silent sample) on the bass channel sets its volume to 0 at once: a hard cut of
// the note before it. Once the bass has played, it may rest only right after a row that
// slides its volume down (a release); otherwise each note runs into the next or to the end.
TEST(ComposedModules, BassNotesEndWithoutACut) {
    for (const Composed* c : {&First(), &Second()}) {
        const qa::ModModule& m = c->module;
        SCOPED_TRACE(m.title);
        bool played = false, releasing = false;
        for (size_t position = 0; position < m.orders.size(); ++position) {
            const qa::ModPattern& p = m.patterns[m.orders[position]];
            for (int r = 0; r < qa::ModRows; ++r) {
                const qa::ModCell& cell = p.rows[size_t(r)][1];
                if (cell.sample && m.samples[cell.sample - 1].volume == 0)
                    EXPECT_TRUE(!played || releasing) << "a cut at position " << position << ", row " << r;
                else if (cell.period)
                    played = true;
                releasing = cell.effect == 0xA && cell.param >> 4 == 0 && (cell.param & 0xF) != 0;
                const auto& row = p.rows[size_t(r)];
                if (std::any_of(row.begin(), row.end(), [](const qa::ModCell& x) { return x.effect == 0xB || x.effect == 0xD; }))
                    break;
            }
        }
        EXPECT_TRUE(played);
    }
}

TEST(ComposedModules, LoadInLibopenmptWithoutWarnings) {
    struct Case {
        const char* name;
        const Composed& c;
        double seconds;
    };
    // The first plays 88 and a half bars of 16 rows of 6 ticks at 50 ticks a second: past the
    // first module's fade-out after the flame field, so it never wraps; the second 13 x 64
    // rows of 3 ticks up to its jump.
    const Case cases[] = {{"first", First(), 88.5 * 16 * 6 / 50.0}, {"second", Second(), 13 * 64 * 3 / 50.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::ostringstream log;
        openmpt::module mod(k.c.bytes, log);
        EXPECT_EQ(log.str(), "");
        EXPECT_EQ(mod.get_num_channels(), 4);
        EXPECT_NEAR(mod.get_duration_seconds(), k.seconds, 0.05);
        // It plays: some sound in the first half minute.
        std::vector<float> pcm(44100);
        float peak = 0;
        for (int i = 0; i < 30; ++i) {
            mod.read(44100, pcm.size(), pcm.data());
            for (float v : pcm) peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(peak, 0.05f);
        EXPECT_EQ(log.str(), "");
    }
}

}  // namespace
