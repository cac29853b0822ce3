// Sample synthesis for the modules: everything is computed in floats at the rate the sample
// will be read at when played on its home note, then scaled into signed 8-bit bytes.
// Loops are exact for the demo's mixer, which wraps a loop of L bytes three bytes early
// (after L - 3 bytes) on every pass but the first, which plays the sample to its end: a
// looped sound is a sum of partials with a whole number of cycles in L - 3 bytes
// (`LoopPeriod`), so the later wraps land in phase, and `ToSample` fills the last three
// bytes with a ramp from the period's last byte to the loop's first, so the first wrap does
// too. Players that play all L bytes hear that short ramp once per loop, far less than a click.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetkit/modfile.h"

namespace synth {

using Wave = std::vector<float>;

// Bytes per second of a sample played at period 428 (C-2) on the PAL Amiga clock; all
// tuning is relative to this, so the demo's own mixer and libopenmpt agree on the notes.
constexpr double BaseRate = 7093789.2 / (2 * 428);

// Seeded xorshift: the same noise on every build.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    float next();  // -1..1
};

// One partial of a looped tone: `cycles` whole cycles per loop.
struct Partial {
    int cycles;
    float amplitude;
    float phase;  // radians
    float settle = 0;  // bytes over which an extra attack brightness dies away (0 = none)
    float attackBoost = 0;  // extra amplitude at byte 0, fading to 0 over `settle`
};

// The repeat period, in bytes, of a loop of `loopBytes` bytes in the demo's mixer.
constexpr int LoopPeriod(int loopBytes) { return loopBytes - 3; }

// The sum of the partials over `length` bytes, periodic with `loop` bytes.
Wave Additive(const std::vector<Partial>& partials, int loop, int length);

// Amplitude envelope: rises from 0 over `attack` bytes (raised-cosine), then holds at 1.
void FadeIn(Wave& w, int attack);
// Multiplies by exp(-t / decay) (t in bytes), from `from` on.
void Decay(Wave& w, float decay, int from = 0);
// A gentle ramp to silence over the last `tail` bytes.
void FadeOut(Wave& w, int tail);

// Resonant state-variable low-pass and high-pass, cutoff as a fraction of the rate (0..0.5).
struct Svf {
    float low = 0, band = 0;
    float step(float in, float cutoff, float resonance, float* high = nullptr);
};

// Turns the wave into a module sample: scaled so that its largest magnitude is `peak`
// (at the replay's gain of 254 a voice at full volume adds at most (63 × 124 + 255) / 256,
// under 32, to an output byte, so four voices at 124 never wrap the 8-bit sum), rounded,
// made even in length. Without a loop the first word is
// zero, as players that repeat the first word after a one-shot sample ends expect.
qa::ModSample ToSample(const char* name, const Wave& w, uint8_t volume, int loopStart = -1, int loopLength = 0,
                       float peak = 124.0f);

}  // namespace synth
