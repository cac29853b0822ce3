// The mixer's inner loop: one voice over one piece. Written in assembly for the DOS build
// (mix_voice_dos.S: it runs up to 8 x 20,000 times a second inside the timer interrupt) and
// in C++ for the host build (mix_voice_host.cpp); both follow MixChunk's step 2 exactly.
#pragma once
#include <stdint.h>

#include "sound/mixer.h"

// Adds `voice` into the `count` (1..65,535) bytes of the ring segment (GS) from offset `out`
// on, and stores its position, fraction and end back. The voice is active (sampleSegment set).
extern "C" void MixVoiceLoop(MixVoice* voice, uint16_t count, uint16_t out);

// The assembly relies on this layout.
static_assert(sizeof(MixVoice) == 16);
static_assert(__builtin_offsetof(MixVoice, sampleSegment) == 0);
static_assert(__builtin_offsetof(MixVoice, position) == 2);
static_assert(__builtin_offsetof(MixVoice, loopStart) == 4);
static_assert(__builtin_offsetof(MixVoice, loopEnd) == 6);
static_assert(__builtin_offsetof(MixVoice, stepInt) == 8);
static_assert(__builtin_offsetof(MixVoice, end) == 10);
static_assert(__builtin_offsetof(MixVoice, positionFrac) == 12);
static_assert(__builtin_offsetof(MixVoice, volume) == 13);
static_assert(__builtin_offsetof(MixVoice, stepFrac) == 14);
