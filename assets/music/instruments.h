// The synthesized instruments of both modules: the recipes (partials, envelopes, filters)
// behind every sample.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetkit/modfile.h"

namespace instruments {

// A chord pad of detuned saw-like voices, one 64-byte cycle per root period (C-2 sounds C3),
// a slow swell into an exact loop. `intervals` are semitones above the root; `drive` > 0
// saturates it (denser and brighter).
qa::ModSample Pad(const char* name, const std::vector<int>& intervals, uint32_t seed, uint8_t volume,
                  float brightness = 0.09f, int attack = 4000, float drive = 0.0f);
// A round plucked bass, 128 bytes a cycle (C-2 sounds C2), bright attack into a warm loop;
// `drive` > 0 saturates it.
qa::ModSample Bass(const char* name, uint8_t volume, float brightness = 0.05f, float bite = 1.0f,
                   float drive = 0.0f);
// A breathy reed-flute lead, 32 bytes a cycle (C-2 sounds C4): a loop of `cycles` cycles
// that holds `vibratoCycles` whole cycles of vibrato, swell and brightness, all growing in
// over the attack. One loop length suits notes within about half an octave: the vibrato's
// rate rises with the note.
qa::ModSample Flute(const char* name, uint8_t volume, int cycles, int vibratoCycles);
// An electric-piano bell: FM tone with a short tine, 32 bytes a cycle, one shot of `length`.
qa::ModSample Bell(const char* name, uint8_t volume, int length, float decay);
// A soft kick drum at C-2; a higher `drive` saturates it harder.
qa::ModSample Kick(const char* name, uint8_t volume, float punch = 1.0f, int length = 3000, float drive = 1.4f);
// Snare with a noise tail, read at twice the base rate (played at C-3); `hiss` the level of its top.
qa::ModSample Snare(const char* name, uint8_t volume, int length = 5000, float tone = 0.4f, float hiss = 0.35f);
// Closed hi-hat or shaker: filtered noise at twice the base rate.
qa::ModSample Hat(const char* name, uint8_t volume, int length, float decay, float cutoff, uint32_t seed);
// A rising noise swell that ends at its loudest: for the bar before a new section.
qa::ModSample Swell(const char* name, uint8_t volume, int length);
// A square-and-saw lead for the driving module, 32 bytes a cycle, loop with a slow chorus.
qa::ModSample SynthLead(const char* name, uint8_t volume);
// A saw pluck (for arpeggios by effect 0), 32 bytes a cycle, looped tail.
qa::ModSample SawPluck(const char* name, uint8_t volume, float brightness);
// A crash cymbal at twice the base rate.
qa::ModSample Crash(const char* name, uint8_t volume, int length);
// Silence with volume 0: its sample number alone ends a sound.
qa::ModSample Silence();

}  // namespace instruments
