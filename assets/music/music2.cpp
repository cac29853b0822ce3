// "Overdrive": the second module. A minor, 125 beats a minute at speed 3, eight rows a beat,
// two bars to a pattern. Channel 0 drums, 1 bass, 2 saw chords arpeggiated by effect 0 (or a
// pad), 3 the lead with vibrato and slides. Speed 3 is set on row 0 of every pattern; the last
// pattern jumps back to order position 3, so the intro plays once.
#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "assets/music/instruments.h"
#include "assets/music/modules.h"
#include "tools/modgen/score.h"

namespace {

enum Sample : uint8_t {
    Off = 1, Kick, Snare, Hat, OpenHat, Crash, Bass, Lead, Saw, PadMinor, Riser, PadMajor,
};

struct Chord {
    const char* root;    // saw chord root (C-2 sounds C4)
    uint8_t arp;         // effect 0 parameter: minor 37h, major 47h
    const char* bass;    // bass root and octave (C-2 sounds C2)
    const char* bassOctave;
};

const std::map<std::string, Chord> Chords = {
    {"Am", {"A1", 0x37, "A1", "A2"}}, {"F", {"F1", 0x47, "F1", "F2"}},  {"C", {"C2", 0x47, "C2", "C3"}},
    {"G", {"G1", 0x47, "G1", "G2"}},  {"Dm", {"D2", 0x37, "D2", "D3"}}, {"E", {"E1", 0x47, "E1", "E2"}},
};

const score::Voice LeadVoice{Lead, Off};
const score::Voice BassVoice{Bass, Off};

const std::map<char, score::Hit> Kit = {
    {'k', {Kick, 12}},  {'s', {Snare, 24}}, {'h', {Hat, 24}}, {'g', {Hat, 24, 0xC, 0x20}},
    {'o', {OpenHat, 24}}, {'c', {Crash, 24}}, {'x', {Riser, 12}},
    {'1', {Snare, 24, 0xC, 0x10}}, {'2', {Snare, 24, 0xC, 0x18}}, {'3', {Snare, 24, 0xC, 0x20}},
    {'4', {Snare, 24, 0xC, 0x28}}, {'5', {Snare, 24, 0xC, 0x30}}, {'6', {Snare, 24, 0xC, 0x38}},
    {'7', {Snare, 24, 0xE, 0x91}},  // a buzz roll: the snare restarted on every tick
};

// A bar of drums is 32 steps.
const char* const Four = "k.......h.......k.......h.......";
const char* const Beat = "k...h...s...h.g.k...h.k.s...h.g.";
const char* const BeatB = "k...h.g.s...h...k.k.h...s...h.o.";
const char* const BeatOpen = "k...o...s...o...k...o.k.s...o...";
const char* const RollA = "k...h...s...h...k...s...s.s.ssss";
const char* const RollUp = "1...1...2...2...3.3.3.3.4.4.5.5.";
const char* const RollTop = "5.5.5.5.6.6.6.6.6666666677777777";

void DrumBars(qa::ModPattern& p, const char* first, const char* second) {
    if (first) score::Steps(p, 0, 0, first, Kit);
    if (second) score::Steps(p, 0, 32, second, Kit);
}

// Bass of one bar from a figure of R (root) and O (octave) notes, `step` rows each; '_'
// lengthens the note before it by a step. Every note is played short: its last row is a
// release, the volume sliding down 15 a tick until the next note, instead of a cut.
void BassBar(qa::ModPattern& p, int bar, const std::string& chord, const char* figure, int step = 4) {
    const Chord& c = Chords.at(chord);
    std::string line;
    for (const char* f = figure; *f; ++f) {
        if (*f != 'R' && *f != 'O') throw std::invalid_argument("bass figure");
        int length = step;
        while (f[1] == '_') length += step, ++f;
        line += std::string(*f == 'R' ? c.bass : c.bassOctave) + ":" + std::to_string(length - 1) + " ~:1@A0F ";
    }
    score::Line(p, 1, bar * 32, BassVoice, line);
}

// Saw chords of one bar: 'x' a new stab arpeggiated for two rows, '-' the arpeggio goes on,
// '.' a rest; two rows a step.
void ChordBar(qa::ModPattern& p, int bar, const std::string& chord, const char* rhythm) {
    const Chord& c = Chords.at(chord);
    score::Voice v{Saw, Off};
    char arp[8];
    std::snprintf(arp, sizeof arp, "@*0%02X", c.arp);
    std::string line;
    bool resting = false;
    for (const char* r = rhythm; *r; ++r) {
        if (*r == 'x') line += std::string(c.root) + ":2" + arp + " ", resting = false;
        else if (*r == '-') line += std::string("~:2") + arp + " ", resting = false;
        else line += resting ? "-:2 " : "r:2 ", resting = true;
    }
    score::Line(p, 2, bar * 32, v, line);
}

void PadBar(qa::ModPattern& p, int bar, const std::string& chord) {
    const Chord& c = Chords.at(chord);
    uint8_t pad = c.arp == 0x37 ? PadMinor : PadMajor;
    score::Line(p, 2, bar * 32, score::Voice{pad, Off, 12}, std::string(c.bass) + ":32");
}

const char* const Stabs = "x-.x-.x-x-.x-.x-";
const char* const Drive = "x-x-x-x-x-x-x-x-";
const char* const Sparse = "x---....x---....";

// Speed 3 goes into the first free effect of row 0, the jump into row 63 of the last pattern.
void PlaceControl(qa::ModPattern& p, int row, uint8_t effect, uint8_t param) {
    for (auto& cell : p.rows[row])
        if (cell.effect == 0 && cell.param == 0) {
            cell.effect = effect;
            cell.param = param;
            return;
        }
    throw std::logic_error("no free effect for a control command");
}

}  // namespace

qa::ModModule ComposeSecondModule() {
    qa::ModModule m;
    m.title = "overdrive";
    m.samples = {
        instruments::Silence(),
        instruments::Kick("kick", 64, 1.4f, 2800),
        instruments::Snare("snare", 64, 4200, 0.55f),
        instruments::Hat("hat", 60, 700, 140.0f, 0.3f, 0x7A11),
        instruments::Hat("open hat", 52, 2400, 900.0f, 0.27f, 0x0BE7),
        instruments::Crash("crash", 52, 7000),
        instruments::Bass("bass", 64, 0.085f, 1.6f),
        instruments::SynthLead("lead", 64),
        instruments::SawPluck("saw", 64, 0.16f),
        instruments::Pad("pad minor", {0, 7, 15, 19, 24}, 0xA11A, 64, 0.12f, 2500),
        instruments::Swell("riser", 44, 7000),
        instruments::Pad("pad major", {0, 7, 16, 19, 24}, 0xA22A, 64, 0.12f, 2500),
    };
    m.patterns.resize(11);
    auto& P = m.patterns;

    // 0..2: the intro, once: kick and pad, then the bass, then the first build.
    DrumBars(P[0], Four, Four);
    PadBar(P[0], 0, "Am");
    PadBar(P[0], 1, "Am");
    score::Line(P[0], 3, 0, LeadVoice, "E3:24@*443 r:8 A2:4 C3:4 E3:4 G3:4 E3:16@*443");

    DrumBars(P[1], Beat, Beat);
    BassBar(P[1], 0, "Am", "RRORRORO");
    BassBar(P[1], 1, "F", "RRORRORO");
    ChordBar(P[1], 0, "Am", Sparse);
    ChordBar(P[1], 1, "F", Sparse);

    DrumBars(P[2], RollA, RollUp);
    score::Steps(P[2], 3, 48, "x", Kit);  // the riser on the lead's channel, into the drop
    BassBar(P[2], 0, "F", "RRORRORO");
    BassBar(P[2], 1, "G", "RRRRRRRR");
    ChordBar(P[2], 0, "F", Stabs);
    ChordBar(P[2], 1, "G", Drive);
    score::Line(P[2], 3, 0, LeadVoice, "C3:4 D3:4 E3:4 F3:4 E3:4 D3:4 C3:4 B2:4 ~:16@*A04");

    // 3, 4: the theme (played twice: order positions 3, 4 and 9, 10).
    DrumBars(P[3], "c...h...s...h.g.k...h.k.s...h.g.", Beat);
    BassBar(P[3], 0, "Am", "RRORRORO");
    BassBar(P[3], 1, "F", "RRORRORO");
    ChordBar(P[3], 0, "Am", Stabs);
    ChordBar(P[3], 1, "F", Stabs);
    score::Line(P[3], 3, 0, LeadVoice, "A2:6 C3:6 E3:4 D3:6 C3:6 A2:4 C3:6 A2:6 F2:4 A2:8 C3:8@*443");

    DrumBars(P[4], Beat, BeatB);
    BassBar(P[4], 0, "C", "RRORRORO");
    BassBar(P[4], 1, "G", "RRORRORO");
    ChordBar(P[4], 0, "C", Stabs);
    ChordBar(P[4], 1, "G", Stabs);
    score::Line(P[4], 3, 0, LeadVoice, "E3:6 G3:6 E3:4 D3:6 C3:6 D3:4 D3:12@*443 B2:4 G2:8 A2:8@308");

    // 5, 6: the theme answered higher, then D minor and E major, the pull home.
    DrumBars(P[5], BeatOpen, Beat);
    BassBar(P[5], 0, "Am", "ROROROROR_R_RORO", 2);
    BassBar(P[5], 1, "F", "ROROROROR_R_RORO", 2);
    ChordBar(P[5], 0, "Am", Drive);
    ChordBar(P[5], 1, "F", Drive);
    score::Line(P[5], 3, 0, LeadVoice, "A3:6 G3:6 E3:4 G3:6 E3:6 D3:4 C3:6 D3:6 E3:4 F3:8 E3:8@*443");

    DrumBars(P[6], Beat, RollA);
    BassBar(P[6], 0, "Dm", "RRORRORO");
    BassBar(P[6], 1, "E", "RRORRORO");
    ChordBar(P[6], 0, "Dm", Stabs);
    ChordBar(P[6], 1, "E", Drive);
    score::Line(P[6], 3, 0, LeadVoice, "F3:6 E3:6 D3:4 A2:8 D3:8 B2:6 C3:6 D3:4 G#2:16@*464");

    // 7: the break: pad, bass and hats, the lead slides in from below.
    DrumBars(P[7], "....h.......h.......h.......h.g.", "....h.......h.......h...s.s.s.s.");
    BassBar(P[7], 0, "Am", "R___R___", 4);
    BassBar(P[7], 1, "F", "R___R_RO", 4);
    PadBar(P[7], 0, "Am");
    PadBar(P[7], 1, "F");
    score::Line(P[7], 3, 0, LeadVoice, "r:16 E2:8 A2:8@310 C3:16@*443 A2:8 F2:8@310");

    // 8: the build: D minor to E, the snare rising to a buzz.
    DrumBars(P[8], RollUp, RollTop);
    BassBar(P[8], 0, "Dm", "RRRRRRRR");
    BassBar(P[8], 1, "E", "RRRRRRRROROROROO", 2);
    ChordBar(P[8], 0, "Dm", Drive);
    ChordBar(P[8], 1, "E", Drive);
    score::Line(P[8], 3, 0, LeadVoice, "D3:4 E3:4 F3:4 A3:4 D3:4 E3:4 F3:4 A3:4 B2:4 D3:4 E3:4 G#3:4 B3:16@*464");

    // 9, 10: the climax, then home to A minor and E, and round again.
    DrumBars(P[9], "c...h...s...h.g.k...h.k.s...h.g.", BeatOpen);
    BassBar(P[9], 0, "F", "ROROROROR_R_RORO", 2);
    BassBar(P[9], 1, "G", "ROROROROR_R_RORO", 2);
    ChordBar(P[9], 0, "F", Drive);
    ChordBar(P[9], 1, "G", Drive);
    score::Line(P[9], 3, 0, LeadVoice, "A3:6 C3:2 F3:8 E3:8 C3:8 D3:6 B2:2 G3:8 F3:8 D3:8@*443");

    DrumBars(P[10], BeatB, RollA);
    BassBar(P[10], 0, "Am", "RRORRORO");
    BassBar(P[10], 1, "E", "RRORRORO");
    ChordBar(P[10], 0, "Am", Stabs);
    ChordBar(P[10], 1, "E", Drive);
    score::Line(P[10], 3, 0, LeadVoice, "E3:6 C3:2 A2:8 C3:8 E3:8 G#2:8 B2:8 E3:16@*443");

    for (auto& p : P) PlaceControl(p, 0, 0xF, 3);
    PlaceControl(P[10], 63, 0xB, 3);

    m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 4, 9, 10};
    m.restart = 127;
    return m;
}
