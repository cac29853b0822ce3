// The mixer's inner loop: one voice over a run of output bytes in which its position is not
// tested against its end (MixChunk works out how long each run may be). Written in assembly
// for the DOS build (mix_run_dos.S: it runs up to 8 x 20,000 times a second inside the timer
// interrupt) and in C++ for the host build (mix_run_host.cpp).
#pragma once
#include <stdint.h>

// What a run needs of one voice, and what it hands on to the next run of the same piece.
struct MixRunState {
    uint16_t sampleSegment;
    uint16_t position;
    uint16_t stepInt;
    uint8_t positionFrac;
    uint8_t stepFrac;
    int8_t volume;
    uint8_t remainder;  // the running remainder of the piece
};

// Adds `count` (1..65,535) samples of the voice into the ring segment (GS) from offset `out`
// on, offsets wrapping at 65,536; advances position, fraction and remainder.
extern "C" void MixRun(MixRunState* run, uint16_t count, uint16_t out);

#if !defined(QUIB_DOS)
// Host build only: sample bytes MixRun has read since the start, all voices together (one per
// output byte it mixed). modrender reports the pre-fill's share of it.
extern uint64_t MixRunBytesRead;
#endif

// The assembly relies on this layout.
static_assert(sizeof(MixRunState) == 10);
static_assert(__builtin_offsetof(MixRunState, sampleSegment) == 0);
static_assert(__builtin_offsetof(MixRunState, position) == 2);
static_assert(__builtin_offsetof(MixRunState, stepInt) == 4);
static_assert(__builtin_offsetof(MixRunState, positionFrac) == 6);
static_assert(__builtin_offsetof(MixRunState, stepFrac) == 7);
static_assert(__builtin_offsetof(MixRunState, volume) == 8);
static_assert(__builtin_offsetof(MixRunState, remainder) == 9);
