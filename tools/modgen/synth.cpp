#include "tools/modgen/synth.h"

#include <cmath>
#include <stdexcept>

namespace synth {

float Noise::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(int32_t(state)) / 2147483648.0f;
}

Wave Additive(const std::vector<Partial>& partials, int loop, int length) {
    Wave w(size_t(length), 0.0f);
    for (const Partial& p : partials) {
        if (p.cycles <= 0 || 2 * p.cycles >= loop) continue;  // nothing at or above half the rate
        double step = 2.0 * M_PI * p.cycles / loop;
        for (int n = 0; n < length; ++n) {
            float a = p.amplitude;
            if (p.settle > 0 && n < p.settle) a += p.attackBoost * 0.5f * (1.0f + std::cos(float(M_PI) * n / p.settle));
            w[size_t(n)] += a * float(std::sin(step * (n % loop) + p.phase));
        }
    }
    return w;
}

void FadeIn(Wave& w, int attack) {
    for (int n = 0; n < attack && n < int(w.size()); ++n)
        w[size_t(n)] *= 0.5f * (1.0f - std::cos(float(M_PI) * n / attack));
}

void Decay(Wave& w, float decay, int from) {
    for (size_t n = size_t(from); n < w.size(); ++n) w[n] *= std::exp(-float(n - from) / decay);
}

void FadeOut(Wave& w, int tail) {
    int size = int(w.size());
    for (int k = 0; k < tail && k < size; ++k) w[size_t(size - 1 - k)] *= 0.5f * (1.0f - std::cos(float(M_PI) * k / tail));
}

float Svf::step(float in, float cutoff, float resonance, float* high) {
    float f = 2.0f * std::sin(float(M_PI) * std::fmin(cutoff, 0.45f) * 0.5f);
    float q = 1.0f - resonance;
    // Two passes per input byte keep the filter stable up to the top cutoff.
    float h = 0;
    for (int i = 0; i < 2; ++i) {
        low += f * band;
        h = in - low - q * band;
        band += f * h;
    }
    if (high) *high = h;
    return low;
}

qa::ModSample ToSample(const char* name, const Wave& w, uint8_t volume, int loopStart, int loopLength, float peak) {
    qa::ModSample s;
    s.name = name;
    s.volume = volume;
    float biggest = 0;
    for (float v : w) biggest = std::fmax(biggest, std::fabs(v));
    if (biggest <= 0) biggest = 1;
    for (float v : w) s.data.push_back(int8_t(std::lround(v * peak / biggest)));
    if (s.data.size() % 2) s.data.push_back(0);
    if (loopStart >= 0 && loopLength > 0) {
        if (loopStart % 2 || loopLength % 2 || size_t(loopStart + loopLength) > s.data.size())
            throw std::invalid_argument(std::string("synth: bad loop for ") + name);
        s.loopStart = uint32_t(loopStart);
        s.loopLength = uint32_t(loopLength);
        s.data.resize(size_t(loopStart + loopLength));  // nothing behind the loop: it would play once
        // The first pass runs to the sample's end, three bytes past the later passes' wrap:
        // those bytes bridge from the last byte of the period into the loop's first, so the
        // first wrap is as smooth as the later ones.
        const size_t end = s.data.size(), last = end - 4;
        const int from = s.data[last], to = s.data[size_t(loopStart)];
        for (int k = 1; k <= 3; ++k) s.data[last + size_t(k)] = int8_t(from + (to - from) * k / 4);
    } else {
        s.data[0] = s.data[1] = 0;
    }
    return s;
}

}  // namespace synth
