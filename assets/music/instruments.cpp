/*
 * Computes instrument samples in memory, one float wave per call, and hands the result to
 * synth::ToSample. Sustained sounds hold an attack part followed by a loop: LoopBytes gives the
 * loop's size, synth::LoopPeriod the period in which partials or phases must complete whole
 * cycles, and ToSample gets the start and length of the loop. Drums, bells and noise effects are
 * one-shots that fade out instead. Noise generators and filters are local to a call, so no state
 * passes from one instrument to another. Shaping runs in a fixed order: build the wave, saturate
 * it where wanted, then fade.
 */
#include "assets/music/instruments.h"

#include <cmath>

#include "tools/modgen/synth.h"

namespace instruments {

using synth::Noise;
using synth::Partial;
using synth::Wave;

namespace {

// Fourth-order roll-off around `cutoff` cycles per byte.
float Rolloff(float cyclesPerByte, float cutoff) {
    float r = cyclesPerByte / cutoff;
    // The gain is one half at the cutoff and 1/17 at twice the cutoff, so `cutoff` must not be
    // zero.
    return 1.0f / (1.0f + r * r * r * r);
}

// A noise value of -1 gives phase 0 and +1 gives 2 pi. Each call advances the generator, so adding
// or reordering partials changes the phases of those that follow.
float Phase(Noise& n) { return float(M_PI) * (n.next() + 1.0f); }

// Soft saturation: the wave scaled to a peak of 1 and bent through tanh by `drive` (0 leaves
// it as it is). It lifts the body of a sound towards its peak and adds upper harmonics; a
// periodic wave stays periodic.
void Drive(Wave& w, float drive) {
    if (drive <= 0) return;
    float biggest = 0;
    for (float v : w) biggest = std::fmax(biggest, std::fabs(v));
    // A silent wave has no peak to scale by; going on would divide by zero.
    if (biggest <= 0) return;
    // Dividing by tanh(drive) puts the peak back at 1. With drive 1.5, a value at half the peak
    // becomes tanh(0.75) / tanh(1.5), about 0.70.
    for (float& v : w) v = std::tanh(drive * v / biggest) / std::tanh(drive);
}

// A loop of whole root cycles that the demo's mixer repeats in phase: `cycles` periods of
// `bytesPerCycle` bytes plus the three bytes it skips, rounded up to a whole word.
int LoopBytes(int bytesPerCycle, int cycles) {
    // For 64 bytes and 128 cycles this is 8195, which is odd, so the loop becomes 8196 bytes.
    int l = bytesPerCycle * cycles + 3;
    return l + (l & 1);
}

}  // namespace

// Sums three slightly detuned harmonic series for each chord tone. Frequencies are whole numbers
// of cycles per loop period, which is what lets chord and detuning repeat without a seam.
qa::ModSample Pad(const char* name, const std::vector<int>& intervals, uint32_t seed, uint8_t volume,
                  float brightness, int attack, float drive) {
    const int rootCycles = 128, bytesPerCycle = 64;
    const int loop = LoopBytes(bytesPerCycle, rootCycles), period = synth::LoopPeriod(loop);
    const int start = 4096;
    Noise noise(seed);
    std::vector<Partial> partials;
    for (size_t t = 0; t < intervals.size(); ++t) {
        double ratio = std::pow(2.0, intervals[t] / 12.0);
        // Rounds the tone to whole cycles per period. With a period near 8192, the root gets 128
        // cycles and a fifth (7 semitones) 128 * 1.498, rounded to 192.
        int k = int(std::lround(rootCycles * ratio * period / double(bytesPerCycle * rootCycles)));
        // The root is loudest and the top tone softest; a lone interval counts as the root.
        float toneLevel = t == 0 ? 1.0f : (t + 1 == intervals.size() ? 0.55f : 0.8f);
        const int detune[3] = {-1, 0, 1};
        const float voiceLevel[3] = {0.6f, 1.0f, 0.6f};
        for (int v = 0; v < 3; ++v) {
            // One cycle more or less per period is the smallest detuning that still loops, and it
            // beats against the middle voice once per period.
            int base = k + detune[v];
            for (int h = 1;; ++h) {
                float f = float(h * base) / period;
                // The only way out of the loop, so `base` must be positive. Stopping at 0.3 cycles
                // per byte stays below the 0.5 where partials would alias.
                if (f > 0.3f) break;
                partials.push_back({h * base, toneLevel * voiceLevel[v] / float(h) * Rolloff(f, brightness),
                                    Phase(noise)});
            }
        }
    }
    Wave w = synth::Additive(partials, period, start + loop);
    Drive(w, drive);
    // The fade must end before `start`, or its ramp would be heard again at every repeat; the
    // default 4000 fits within 4096.
    synth::FadeIn(w, attack);
    return synth::ToSample(name, w, volume, start, loop);
}

// Builds a saw from harmonics of one root, with an extra boost for those above the fundamental,
// then lowers the level into the loop before saturating. The louder attack is therefore bent
// harder than the loop.
qa::ModSample Bass(const char* name, uint8_t volume, float brightness, float bite, float drive) {
    const int bytesPerCycle = 128, cycles = 16;
    const int loop = LoopBytes(bytesPerCycle, cycles), period = synth::LoopPeriod(loop);
    const int start = 2048;
    int k = int(std::lround(double(period) / bytesPerCycle));
    std::vector<Partial> partials;
    for (int h = 1;; ++h) {
        float f = float(h * k) / period;
        if (f > 0.35f) break;
        float saw = 1.0f / float(h);
        float steady = saw * Rolloff(f, brightness) * (h == 1 ? 1.3f : 1.0f);
        // The boost uses a cutoff four times as high as the steady level, so it favours the upper
        // harmonics.
        float boost = h >= 2 ? bite * saw * Rolloff(f, brightness * 4.0f) : 0.0f;
        partials.push_back({h * k, steady, h % 2 ? 0.0f : float(M_PI) * 0.5f, 1400.0f, boost});
    }
    Wave w = synth::Additive(partials, period, start + loop);
    for (int n = 0; n < start; ++n) {
        float x = 1.0f - float(n) / start;
        // The gain falls from 1 to 0.7 along a cubic: halfway, at byte 1024, it is already about
        // 0.74.
        w[size_t(n)] *= 0.7f + 0.3f * x * x * x;
    }
    // The loop keeps the gain the attack ended on, so there is no step at the join and none at the
    // repeat.
    for (int n = start; n < int(w.size()); ++n) w[size_t(n)] *= 0.7f;
    Drive(w, drive);
    synth::FadeIn(w, 12);
    return synth::ToSample(name, w, volume, start, loop);
}

// Sums eight harmonics of a phase-modulated tone and adds filtered noise. Both `cycles` and
// `vibratoCycles` are whole numbers per period, so tone and vibrato return to their starting point
// together.
qa::ModSample Flute(const char* name, uint8_t volume, int cycles, int vibratoCycles) {
    const int bytesPerCycle = 32;
    const int loop = LoopBytes(bytesPerCycle, cycles), period = synth::LoopPeriod(loop);
    const int start = 2048, length = start + loop;
    // A reedy flute: strong low harmonics and an airy top, so it carries over the pads.
    const float harmonics[] = {1.0f, 0.5f, 0.36f, 0.26f, 0.19f, 0.14f, 0.1f, 0.07f};
    // Dividing by the vibrato rate keeps the pitch swing at 1.6 percent whatever the loop length;
    // `vibratoCycles` must not be zero.
    const float depth = 0.016f * cycles / vibratoCycles;  // about a quarter of a semitone
    Noise noise(0x51F7);
    synth::Svf breathFilter;
    // One period of breath noise is made in advance and read modulo the period, since fresh noise
    // would not match when the loop repeats.
    std::vector<float> air(static_cast<size_t>(period));
    for (float& a : air) {
        float high = 0;
        breathFilter.step(noise.next(), 0.3f, 0.2f, &high);
        a = high;
    }
    Wave w(static_cast<size_t>(length), 0.0f);
    for (int n = 0; n < length; ++n) {
        // The vibrato and the swell grow in over the attack and then breathe with the loop.
        float ramp = n < 500 ? 0.0f : n >= start ? 1.0f : float(n - 500) / float(start - 500);
        // Smoothstep: the ramp leaves 0 and reaches 1 without a kink. It stays at 1 through the
        // loop, as the repeat requires.
        ramp = ramp * ramp * (3 - 2 * ramp);
        double t = double(n % period) / period;
        double wobble = std::sin(2.0 * M_PI * vibratoCycles * t);
        double phase = 2.0 * M_PI * (cycles * t) + depth * ramp * wobble;
        float swell = 1.0f + 0.14f * ramp * float(std::sin(2.0 * M_PI * vibratoCycles * t - 0.6));
        float bright = 1.0f + 0.35f * ramp * float(wobble);
        float v = 0;
        for (int h = 0; h < 8; ++h) v += harmonics[h] * (h ? bright : 1.0f) * float(std::sin((h + 1) * phase));
        // The extra breath has decayed to about 0.002 by `start`, so dropping it there makes
        // hardly any step and leaves the loop periodic.
        float attack = n < start ? 0.3f * std::exp(-float(n) / 400.0f) : 0.0f;
        float breath = (attack + 0.045f) * air[size_t(n % period)];
        w[size_t(n)] = swell * (0.75f + 0.25f * ramp) * v + breath;
    }
    // A light saturation lifts the tone's body towards its peak, so the lead sits level with
    // the bass and the mix's loudest moments use the headroom (about 108 of 127).
    Drive(w, 1.1f);
    synth::FadeIn(w, 120);
    return synth::ToSample(name, w, volume, start, loop);
}

// The modulator runs at the carrier's own frequency, so the overtones stay harmonic. Its index
// falls from 2.05 towards 0.25, which mellows the tone as it rings; the tine and octave have their
// own, additional decays.
qa::ModSample Bell(const char* name, uint8_t volume, int length, float decay) {
    const double f = 1.0 / 32.0;  // cycles per byte
    Wave w(static_cast<size_t>(length), 0.0f);
    for (int n = 0; n < length; ++n) {
        double t = n;
        double index = 1.8 * std::exp(-t / 700.0) + 0.25;
        double mod = std::sin(2.0 * M_PI * f * t);
        double body = std::sin(2.0 * M_PI * f * t + index * mod);
        double tine = 0.22 * std::exp(-t / 140.0) * std::sin(2.0 * M_PI * f * 7.0 * t);
        double octave = 0.18 * std::exp(-t / 1500.0) * std::sin(2.0 * M_PI * f * 2.0 * t);
        w[size_t(n)] = float((body + tine + octave) * std::exp(-t / decay));
    }
    synth::FadeIn(w, 8);
    synth::FadeOut(w, length / 5);
    return synth::ToSample(name, w, volume);
}

qa::ModSample Kick(const char* name, uint8_t volume, float punch, int length, float drive) {
    Wave w(static_cast<size_t>(length), 0.0f);
    double phase = 0;
    for (int n = 0; n < length; ++n) {
        double t = n;
        double f = 0.0066 + 0.022 * std::exp(-t / (180.0 * punch)) + 0.004 * std::exp(-t / 900.0);
        // The pitch drops from 0.0326 towards 0.0066 cycles per byte, so the phase is accumulated;
        // multiplying the current frequency by the time would bend the sweep.
        phase += 2.0 * M_PI * f;
        double body = std::sin(phase) * std::exp(-t / (length * 0.33));
        double click = 0.3 * punch * std::exp(-t / 18.0) * std::sin(2.0 * M_PI * 0.21 * t);
        // Not divided by tanh(drive) as in Drive, so a higher `drive` also raises the level.
        w[size_t(n)] = float(std::tanh(drive * (body + click)));
    }
    synth::FadeOut(w, length / 6);
    return synth::ToSample(name, w, volume);
}

// A falling sine gives the drum's body, and one noise stream feeds both filters for the rattle.
qa::ModSample Snare(const char* name, uint8_t volume, int length, float tone, float hiss) {
    Noise noise(0x5A4E);
    synth::Svf band, air;
    Wave w(static_cast<size_t>(length), 0.0f);
    double phase = 0;
    for (int n = 0; n < length; ++n) {
        double t = n;
        phase += 2.0 * M_PI * (0.0118 + 0.008 * std::exp(-t / 250.0));
        float body = float(tone * std::sin(phase) * std::exp(-t / 700.0));
        float x = noise.next();
        band.step(x, 0.16f, 0.4f);
        float high = 0;
        air.step(x, 0.35f, 0.1f, &high);
        // The second, slower decay starts at only 0.12 but outlasts the first and forms the tail.
        float rattle = (0.8f * band.band + hiss * high) * float(std::exp(-t / 900.0) + 0.12 * std::exp(-t / 3000.0));
        w[size_t(n)] = body + rattle;
    }
    synth::FadeOut(w, length / 4);
    return synth::ToSample(name, w, volume);
}

// Filters noise twice, taking the high output of the first filter into the second, then applies a
// 30-byte attack and an exponential decay.
qa::ModSample Hat(const char* name, uint8_t volume, int length, float decay, float cutoff, uint32_t seed) {
    Noise noise(seed);
    synth::Svf filter, smooth;
    Wave w(static_cast<size_t>(length), 0.0f);
    for (int n = 0; n < length; ++n) {
        float high = 0;
        filter.step(noise.next(), cutoff, 0.2f, &high);
        float s = smooth.step(high, 0.42f, 0.0f);
        float attack = n < 30 ? float(n) / 30.0f : 1.0f;
        w[size_t(n)] = s * attack * std::exp(-float(n) / decay);
    }
    synth::FadeOut(w, length / 4);
    return synth::ToSample(name, w, volume);
}

qa::ModSample Swell(const char* name, uint8_t volume, int length) {
    Noise noise(0x5E11);
    synth::Svf filter;
    Wave w(static_cast<size_t>(length), 0.0f);
    for (int n = 0; n < length; ++n) {
        float x = float(n) / length;
        float cutoff = 0.02f + 0.3f * x * x;
        filter.step(noise.next(), cutoff, 0.55f);
        // Level and cutoff rise together: halfway through, the level factor is about 0.16 and the
        // cutoff 0.095, so most of the swell comes late.
        w[size_t(n)] = filter.band * x * x * (0.3f + 0.7f * x);
    }
    // A short fixed fade keeps the peak close to the end while avoiding a click.
    synth::FadeOut(w, 200);
    return synth::ToSample(name, w, volume);
}

// Two voices, one cycle per period below and above the nominal pitch, beat twice per period; that
// beating is the chorus, and it loops exactly.
qa::ModSample SynthLead(const char* name, uint8_t volume) {
    const int bytesPerCycle = 32, cycles = 128;
    const int loop = LoopBytes(bytesPerCycle, cycles), period = synth::LoopPeriod(loop);
    const int start = 1024;
    int k = int(std::lround(double(period) / bytesPerCycle));
    Noise noise(0x1EAD);
    std::vector<Partial> partials;
    for (int d = -1; d <= 1; d += 2) {
        for (int h = 1;; ++h) {
            float f = float(h * (k + d)) / period;
            if (f > 0.3f) break;
            float square = h % 2 ? 1.0f / h : 0.35f / h;  // square with some even harmonics: reedy
            partials.push_back({h * (k + d), square * Rolloff(f, 0.16f), Phase(noise), 700.0f,
                                0.5f * square * Rolloff(f, 0.3f)});
        }
    }
    Wave w = synth::Additive(partials, period, start + loop);
    synth::FadeIn(w, 40);
    return synth::ToSample(name, w, volume, start, loop);
}

qa::ModSample SawPluck(const char* name, uint8_t volume, float brightness) {
    const int bytesPerCycle = 32, cycles = 64;
    const int loop = LoopBytes(bytesPerCycle, cycles), period = synth::LoopPeriod(loop);
    const int start = 2048;
    int k = int(std::lround(double(period) / bytesPerCycle));
    std::vector<Partial> partials;
    for (int h = 1;; ++h) {
        float f = float(h * k) / period;
        if (f > 0.3f) break;
        float saw = 1.0f / float(h);
        partials.push_back({h * k, saw * Rolloff(f, brightness * 0.5f), 0.0f, 1200.0f, saw * Rolloff(f, brightness * 2.0f)});
    }
    Wave w = synth::Additive(partials, period, start + loop);
    for (int n = 0; n < int(w.size()); ++n) {
        float x = n < start ? 1.0f - float(n) / start : 0.0f;
        // The gain falls from 1 to 0.35 at `start` and holds there, so the looped tail is level.
        w[size_t(n)] *= 0.35f + 0.65f * x * x;
    }
    synth::FadeIn(w, 6);
    return synth::ToSample(name, w, volume, start, loop);
}

// High-passed noise is mixed with a resonant band taken from that same noise. The decay scales
// with `length`, so a longer crash also rings longer.
qa::ModSample Crash(const char* name, uint8_t volume, int length) {
    Noise noise(0xC4A5);
    synth::Svf filter, ring;
    Wave w(static_cast<size_t>(length), 0.0f);
    for (int n = 0; n < length; ++n) {
        float high = 0;
        filter.step(noise.next(), 0.22f, 0.3f, &high);
        ring.step(high, 0.3f, 0.7f);
        float env = std::exp(-float(n) / (length * 0.3f)) * (n < 40 ? float(n) / 40.0f : 1.0f);
        w[size_t(n)] = (high + 0.5f * ring.band) * env;
    }
    synth::FadeOut(w, length / 3);
    return synth::ToSample(name, w, volume);
}

// The first module lists this sample first, matching its sample number Off = 1; moving it there
// would shift the numbers of the others.
qa::ModSample Silence() {
    qa::ModSample s;
    s.name = "off";
    s.volume = 0;
    s.data.assign(8, 0);
    return s;
}

}  // namespace instruments
