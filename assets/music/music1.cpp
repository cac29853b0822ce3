// "Stillwater": the first module. D minor, four bars of four beats to a pattern (four rows a
// beat at speed 6, 125 beats a minute felt as half time, 1.92 s a bar). Channel 0 drums (or
// echoed bells where there are no drums), 1 bass, 2 chord pads, 3 lead or bells. Its sections
// follow the demo's stages, in bars from the music's start after a half-bar pickup: the
// pictures (0), the star field (8), the point scenes (13), the floor (40), the trails (51) and
// the flame field (75), where the fullest section plays until the music fades. The music
// changes 0.5 to 1.6 s after the stages begin on a 486, and 0.7 to 2.1 s before them on a
// 386, whose picture show runs longer. The song lasts 88 and a half bars (170 s), past the fade even on
// the 386, so it never wraps back to its quiet opening. A pattern shorter than four bars ends
// in a pattern break, the only effect; every other dynamic is in the choice of sample, and a
// rest is the silent sample's number alone.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "assets/music/instruments.h"
#include "assets/music/modules.h"
#include "tools/modgen/score.h"

namespace {

enum Sample : uint8_t {
    Off = 1, PadMinor, PadMajor, PadAdd9, Bass, FluteLow, FluteMid, FluteHigh, Bell, BellEcho, Kick, Snare, Hat,
    Shaker, SwellUp, Crash,
};

struct Chord {
    const char* pad;      // pad root note (the pad sounds an octave above the tracker's name)
    uint8_t padSample;
    const char* root;     // bass: root, fifth, octave (C-2 sounds C2)
    const char* fifth;
    const char* octave;
    std::array<const char*, 5> tones;  // bell tones, low to high
};

const std::map<std::string, Chord> Chords = {
    {"Dm", {"D2", PadMinor, "D2", "A2", "D3", {"D2", "F2", "A2", "C3", "E3"}}},
    {"Bb", {"A#1", PadMajor, "A#1", "F2", "A#2", {"A#1", "D2", "F2", "A2", "C3"}}},
    {"F", {"F2", PadMajor, "F1", "C2", "F2", {"F2", "A2", "C3", "E3", "G3"}}},
    {"C", {"C2", PadAdd9, "C2", "G2", "C3", {"C2", "E2", "G2", "D3", "E3"}}},
    {"Gm", {"G1", PadMinor, "G1", "D2", "G2", {"G2", "A#2", "D3", "F3", "A3"}}},
    {"Am", {"A1", PadMinor, "A1", "E2", "A2", {"A2", "C3", "E3", "G3", "B3"}}},
};

using Progression = std::array<const char*, 4>;
const Progression ProgA = {"Dm", "Bb", "F", "C"};
const Progression ProgB = {"Gm", "Dm", "Bb", "Am"};
const Progression ProgC1 = {"Bb", "F", "C", "Dm"};
const Progression ProgC2 = {"Bb", "C", "Am", "Dm"};

const score::Voice LeadVoice{FluteMid, Off};  // SplitLead picks the flute for each note
const score::Voice BellVoice{Bell, Off};
const score::Voice EchoVoice{BellEcho, Off};
const score::Voice BassVoice{Bass, Off};
const score::Voice PadVoice{0, Off};

const std::map<char, score::Hit> Kit = {
    {'k', {Kick, 12}}, {'s', {Snare, 24}}, {'h', {Hat, 24}}, {'z', {Shaker, 24}},
    {'t', {Snare, 19}}, {'u', {Snare, 15}}, {'w', {SwellUp, 12}}, {'c', {Crash, 24}},
};

void Pads(qa::ModPattern& p, const Progression& prog, int bars = 4) {
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = Chords.at(prog[bar]);
        score::Voice v{c.padSample, Off};
        score::Line(p, 2, bar * 16, v, std::string(c.pad) + ":16");
    }
}

// Bass figures for one bar: R root, F fifth, O octave; lengths in rows.
void BassLine(qa::ModPattern& p, const Progression& prog, const std::array<const char*, 4>& figures, int bars = 4) {
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = Chords.at(prog[bar]);
        std::string line;
        for (const char* f = figures[bar]; *f; ++f) {
            const char* note = nullptr;
            switch (*f) {
            case 'R': note = c.root; break;
            case 'F': note = c.fifth; break;
            case 'O': note = c.octave; break;
            case 'r': note = "r"; break;
            case ' ': continue;
            default: line += *f; continue;  // digits and ':' of the length
            }
            line += std::string(line.empty() ? "" : " ") + note;
        }
        score::Line(p, 1, bar * 16, BassVoice, line);
    }
}

// Bell arpeggios: one tone index (0..4) per step, `step` rows each, for every bar.
void Arp(qa::ModPattern& p, int channel, const score::Voice& voice, const Progression& prog, int step,
         const std::string& indices, int delay = 0, int bars = 4) {
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = Chords.at(prog[bar]);
        std::string line;
        for (char i : indices) line += std::string(c.tones[size_t(i - '0')]) + ":" + std::to_string(step) + " ";
        int row = bar * 16 + delay;
        int rows = 16 - delay;
        // An echo that would run past the bar's end is cut at it.
        std::string cut;
        int used = 0;
        size_t pos = 0;
        while (used + step <= rows && pos < line.size()) {
            size_t end = line.find(' ', pos);
            cut += line.substr(pos, end - pos) + " ";
            used += step;
            pos = end + 1;
        }
        score::Line(p, channel, row, voice, cut);
    }
}

void Drums(qa::ModPattern& p, const std::array<const char*, 4>& bars) {
    for (int bar = 0; bar < 4; ++bar)
        if (bars[bar]) score::Steps(p, 0, bar * 16, bars[bar], Kit);
}

const char* const Hats = "..h...h.z.h...hz";
const char* const GrooveA = "k.h.h.z.s.h.h.zh";
const char* const GrooveB = "k.hhz.h.s.hhz.hk";
const char* const GrooveC = "khhzk.hhs.hzhhhz";
const char* const FillA = "k.h.z.h.s.s.t.u.";
const char* const FillB = "k.s.k.ssttttuuuu";
const char* const Lift = "k...h.z.s...w...";
const char* const Drive = "khhzshhzkhhzshhz";
const char* const Opening = "c.hzk.hhs.hzhhhz";

// A pattern of `bars` bars: a break on the last row of the last bar.
void EndAfter(qa::ModPattern& p, int bars) { score::Effect(p, 1, bars * 16 - 1, 0xD, 0x00); }
void EndAfterRows(qa::ModPattern& p, int rows) { score::Effect(p, 1, rows - 1, 0xD, 0x00); }

// The flute's vibrato, swell and brightness live in its loop, whose rate rises with the note:
// each third of the lead's range gets a flute whose loop is as long as keeps it near 5 Hz.
void SplitLead(std::vector<qa::ModPattern>& patterns) {
    const int a2 = score::NoteIndex("A2"), e3 = score::NoteIndex("E3");
    for (auto& p : patterns)
        for (auto& row : p.rows) {
            qa::ModCell& cell = row[3];
            if (cell.sample != FluteMid) continue;
            int note = 0;
            while (qa::ModPeriods[size_t(note)] != cell.period) ++note;
            cell.sample = note < a2 ? FluteLow : note < e3 ? FluteMid : FluteHigh;
        }
}

}  // namespace

qa::ModModule ComposeFirstModule() {
    qa::ModModule m;
    m.title = "stillwater";
    m.samples = {
        instruments::Silence(),
        instruments::Pad("pad min9", {0, 7, 15, 22, 26}, 0xD0A1, 64, 0.24f, 2000, 1.5f),
        instruments::Pad("pad maj9", {0, 7, 16, 23, 26}, 0xB0B2, 64, 0.24f, 2000, 1.5f),
        instruments::Pad("pad add9", {0, 7, 14, 16, 24}, 0xC0C3, 64, 0.24f, 2000, 1.5f),
        instruments::Bass("bass", 64, 0.05f, 1.0f, 1.5f),
        // 3 vibrato cycles a loop: about 4.5 Hz at the bottom of each flute's notes.
        instruments::Flute("flute low", 64, 194, 3),
        instruments::Flute("flute mid", 64, 290, 3),
        instruments::Flute("flute high", 64, 435, 3),
        instruments::Bell("bell", 58, 9000, 2600.0f),
        instruments::Bell("bell echo", 28, 5000, 1400.0f),
        instruments::Kick("kick", 64, 0.8f, 5000, 3.0f),
        instruments::Snare("snare", 64, 5000, 0.4f, 0.8f),
        instruments::Hat("hat", 64, 900, 160.0f, 0.28f, 0x4A71),
        instruments::Hat("shaker", 60, 2400, 500.0f, 0.22f, 0x54A6),
        instruments::Swell("swell", 36, 6000),
        instruments::Crash("crash", 40, 9000),
    };
    m.patterns.resize(22);
    auto& P = m.patterns;

    // The pictures. 21: half a bar of bells as a pickup; 0, 1: the pads alone, then bells,
    // echoed on channel 0.
    score::Line(P[21], 3, 0, BellVoice, "D2:4 A2:4");
    score::Line(P[21], 1, 0, BassVoice, "r:1");  // a player that repeats the song ends the last bass note here
    score::Line(P[21], 0, 2, EchoVoice, "D2:4 A2:2");
    EndAfterRows(P[21], 8);
    Pads(P[0], ProgA);
    Arp(P[0], 3, BellVoice, ProgA, 8, "02");
    Pads(P[1], ProgA);
    Arp(P[1], 3, BellVoice, ProgA, 4, "0243");
    Arp(P[1], 0, EchoVoice, ProgA, 4, "024", 2);

    // The star field. 2: bass and hats come in; 3: one bar of fill that brings in the kick.
    Pads(P[2], ProgA);
    BassLine(P[2], ProgA, {"R:16", "R:16", "R:16", "R:16"});
    Arp(P[2], 3, BellVoice, ProgA, 2, "02430243");
    Drums(P[2], {Hats, Hats, Hats, Hats});
    const Progression toTheme = {"C", "C", "C", "C"};
    Pads(P[3], toTheme, 1);
    BassLine(P[3], toTheme, {"R:8 F:4 O:4", "", "", ""}, 1);
    Arp(P[3], 3, BellVoice, toTheme, 2, "02431342", 0, 1);
    Drums(P[3], {FillA, nullptr, nullptr, nullptr});
    EndAfter(P[3], 1);

    // The point scenes. 4, 5: the theme on the flute.
    Pads(P[4], ProgA);
    BassLine(P[4], ProgA, {"R:8 F:4 O:4", "R:8 F:4 O:4", "R:8 F:4 O:4", "R:8 F:4 O:4"});
    score::Line(P[4], 3, 0, LeadVoice, "A2:6 G2:2 F2:4 E2:4 D2:6 F2:2 A2:8 C3:6 A2:2 G2:4 F2:4 E2:8 G2:4 r:4");
    Drums(P[4], {GrooveA, GrooveA, GrooveA, GrooveA});
    Pads(P[5], ProgA);
    BassLine(P[5], ProgA, {"R:6 R:2 F:4 O:4", "R:6 R:2 F:4 O:4", "R:6 R:2 F:4 O:4", "R:6 R:2 F:4 F:4"});
    score::Line(P[5], 3, 0, LeadVoice, "A2:4 D3:4 C3:4 A2:4 A#2:6 A2:2 F2:8 G2:4 A2:4 C3:4 E3:4 D3:12 r:4");
    Drums(P[5], {GrooveB, GrooveB, GrooveB, FillA});

    // 6, 7: the second theme over G minor.
    Pads(P[6], ProgB);
    BassLine(P[6], ProgB, {"R:8 F:4 O:4", "R:8 F:4 O:4", "R:8 F:4 O:4", "R:8 F:4 O:4"});
    score::Line(P[6], 3, 0, LeadVoice, "D3:4 A#2:4 A2:4 G2:4 F2:4 A2:4 D3:8 F3:6 E3:2 D3:4 C3:4 E3:8 C3:4 B2:4");
    Drums(P[6], {GrooveB, GrooveB, GrooveB, GrooveB});
    Pads(P[7], ProgB);
    BassLine(P[7], ProgB, {"R:6 R:2 F:4 O:4", "R:6 R:2 F:4 O:4", "R:6 R:2 F:4 O:4", "R:4 O:4 F:4 R:4"});
    score::Line(P[7], 3, 0, LeadVoice, "D3:2 F3:2 G3:4 F3:4 D3:4 A3:8 F3:4 D3:4 F3:4 E3:4 D3:4 C3:4 E3:12 r:4");
    Drums(P[7], {GrooveC, GrooveC, GrooveC, FillB});

    // 8, 9: the theme again, ornamented.
    Pads(P[8], ProgA);
    BassLine(P[8], ProgA, {"R:8 F:4 O:4", "R:8 F:4 O:4", "R:8 F:4 O:4", "R:8 F:4 O:4"});
    score::Line(P[8], 3, 0, LeadVoice,
                "A2:4 A2:2 G2:2 F2:2 G2:2 E2:4 D2:6 F2:2 A2:4 C3:4 C3:4 D3:2 C3:2 A2:4 F2:4 E2:6 F2:2 G2:8");
    Drums(P[8], {GrooveA, GrooveB, GrooveA, GrooveB});
    Pads(P[9], ProgA);
    BassLine(P[9], ProgA, {"R:6 R:2 F:4 O:4", "R:6 R:2 F:4 O:4", "R:6 R:2 F:4 O:4", "R:6 R:2 F:4 F:4"});
    score::Line(P[9], 3, 0, LeadVoice,
                "A2:2 C3:2 D3:4 E3:4 C3:4 A#2:4 D3:4 F3:8 E3:4 C3:4 G2:4 E3:4 D3:8 C3:4 r:4");
    Drums(P[9], {GrooveB, GrooveB, GrooveB, FillA});

    // 10: three bars that breathe out of the scenes, long notes over a thinning groove.
    Pads(P[10], ProgB, 3);
    BassLine(P[10], ProgB, {"R:8 F:4 O:4", "R:8 F:8", "R:16", ""}, 3);
    score::Line(P[10], 3, 0, LeadVoice, "G2:8 A#2:4 A2:4 A2:8 F2:8 F2:4 D2:4 E2:8");
    Drums(P[10], {GrooveA, Hats, Hats, nullptr});
    EndAfter(P[10], 3);

    // The floor. 11: a break, bells and their echo over the pads; 12: the hats and a bass
    // figure come back; 13: three bars that build, a swell into the trails.
    Pads(P[11], ProgA);
    BassLine(P[11], ProgA, {"R:16", "R:16", "R:16", "R:16"});
    Arp(P[11], 3, BellVoice, ProgA, 2, "43201234");
    Arp(P[11], 0, EchoVoice, ProgA, 2, "4320123", 3);
    Pads(P[12], ProgB);
    BassLine(P[12], ProgB, {"R:8 O:8", "R:8 O:8", "R:8 O:8", "R:8 F:8"});
    Arp(P[12], 3, BellVoice, ProgB, 2, "01234321");
    Drums(P[12], {Hats, Hats, Hats, Hats});
    const Progression build = {"Gm", "Bb", "Am", "Am"};
    Pads(P[13], build, 3);
    BassLine(P[13], build, {"R:4 O:4 F:4 R:4", "R:4 O:4 F:4 R:4", "R:4 O:4 F:4 O:4", ""}, 3);
    score::Line(P[13], 3, 0, LeadVoice, "D3:4 A#2:4 G2:4 A#2:4 D3:4 F3:8 D3:4 E3:16");
    Drums(P[13], {GrooveA, GrooveB, Lift, nullptr});
    EndAfter(P[13], 3);

    // The trails: the themes once more (4, 5, 14, 15), then 8 and 16, which lifts into the
    // flame field. 14, 15: the second theme lower, then higher.
    Pads(P[14], ProgB);
    BassLine(P[14], ProgB, {"R:4 O:4 F:4 R:4", "R:4 O:4 F:4 R:4", "R:4 O:4 F:4 R:4", "R:4 O:4 F:4 O:4"});
    score::Line(P[14], 3, 0, LeadVoice, "G2:8 A#2:4 A2:4 A2:8 F2:8 F2:4 D2:4 F2:4 A2:4 E2:8 r:8");
    Drums(P[14], {GrooveA, GrooveA, GrooveA, GrooveA});
    Pads(P[15], ProgB);
    BassLine(P[15], ProgB, {"R:8 F:4 O:4", "R:8 F:4 O:4", "R:8 F:4 O:4", "R:4 O:4 F:4 O:4"});
    score::Line(P[15], 3, 0, LeadVoice, "D3:4 A#2:4 G2:4 A#2:4 A2:4 D3:4 F3:8 D3:4 F3:4 A3:8 E3:8 r:8");
    Drums(P[15], {GrooveB, GrooveB, GrooveC, FillB});
    Pads(P[16], ProgA);
    BassLine(P[16], ProgA, {"R:6 R:2 F:4 O:4", "R:6 R:2 F:4 O:4", "R:6 R:2 F:4 O:4", "R:4 O:4 F:4 O:4"});
    score::Line(P[16], 3, 0, LeadVoice,
                "A2:2 C3:2 D3:4 E3:4 C3:4 A#2:4 D3:4 F3:8 E3:4 C3:4 G2:4 E3:4 D3:8 E3:4 F3:4");
    Drums(P[16], {GrooveB, GrooveC, GrooveC, Lift});

    // The flame field: the lift, the highest and fullest part of the piece (17, 18, 19),
    // then a last bar on D minor (20) while the music fades, every voice held to the end
    // (a rest there would cut the bass).
    Pads(P[17], ProgC1);
    BassLine(P[17], ProgC1, {"R:2 O:2 R:2 O:2 F:4 O:4", "R:2 O:2 R:2 O:2 F:4 O:4", "R:2 O:2 R:2 O:2 F:4 O:4",
                             "R:2 O:2 R:2 O:2 F:4 O:4"});
    score::Line(P[17], 3, 0, LeadVoice, "D3:4 F3:4 A3:8 G3:4 F3:4 E3:4 C3:4 E3:4 G3:4 D3:8 F3:6 E3:2 D3:8");
    Drums(P[17], {Opening, Drive, Drive, Drive});
    Pads(P[18], ProgC2);
    BassLine(P[18], ProgC2, {"R:2 O:2 R:2 O:2 F:4 O:4", "R:2 O:2 R:2 O:2 F:4 O:4", "R:2 O:2 R:2 O:2 F:4 O:4",
                             "R:4 O:4 F:4 R:4"});
    score::Line(P[18], 3, 0, LeadVoice, "A3:6 G3:2 F3:4 D3:4 G3:6 F3:2 E3:4 C3:4 E3:4 C3:4 B2:4 E3:4 D3:12 r:4");
    Drums(P[18], {Drive, Drive, Drive, FillB});
    Pads(P[19], ProgC1);
    BassLine(P[19], ProgC1, {"R:2 O:2 R:2 O:2 F:4 O:4", "R:2 O:2 R:2 O:2 F:4 O:4", "R:2 O:2 R:2 O:2 F:4 O:4",
                             "R:2 O:2 R:2 O:2 F:4 O:4"});
    score::Line(P[19], 3, 0, LeadVoice, "F3:4 A3:4 G3:4 F3:4 E3:4 G3:4 E3:4 C3:4 E3:4 G3:4 A3:4 G3:4 F3:6 E3:2 D3:8");
    Drums(P[19], {Opening, Drive, Drive, FillB});
    const Progression home = {"Dm", "Dm", "Dm", "Dm"};
    Pads(P[20], home, 1);
    BassLine(P[20], home, {"R:16", "", "", ""}, 1);
    score::Line(P[20], 3, 0, LeadVoice, "D3:16");
    Drums(P[20], {"c...............", nullptr, nullptr, nullptr});
    EndAfter(P[20], 1);

    SplitLead(P);
    m.orders = {21, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 4, 5, 14, 15, 8, 16, 17, 18, 19, 20};
    m.restart = 127;
    return m;
}
