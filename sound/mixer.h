// The software mixer: the voices of the playing module summed into MixRing, 8-bit mono,
// unsigned. The replay sets the voices up between two pieces; the mixer only reads the sample
// bytes and advances the positions.
#pragma once
#include <stdint.h>

// One mixer voice per module channel, written by the replay and advanced by the mixer.
// Field order and widths are fixed: the replay and the mixing loop both rely on them.
struct MixVoice {
    uint16_t sampleSegment;  // block of the sample's bytes (offset 0); 0 = idle, skipped
    uint16_t position;       // integer part of the read position
    uint16_t loopStart;      // where the position jumps at a wrap
    uint16_t loopEnd;        // what `end` becomes at each wrap; 0 = does not loop
    uint16_t stepInt;        // integer part of the step (source bytes per output sample)
    uint16_t end;            // offset at which the voice wraps or stops
    uint8_t positionFrac;    // fraction of the position, 1/256; only the mixer changes it
    int8_t volume;           // multiplier of every sample byte, 0..63 in use
    uint8_t stepFrac;        // fraction of the step, 1/256
};

enum : uint16_t {
    MaxVoices = 8,  // the most channels a module can have
};

// The voice table, channel order; the first ActiveVoices() are mixed.
extern MixVoice MixVoices[MaxVoices];
// Voices in use: the module loader sets it from the module's signature (4, 6 or 8).
extern uint16_t ChannelCount;
inline uint16_t ActiveVoices() { return ChannelCount < MaxVoices ? ChannelCount : uint16_t(MaxVoices); }

// Next byte of MixRing to mix; all arithmetic on it wraps at 65,536.
extern uint16_t RingWritePos;

// Mixes `count` (1..65,535) output samples into MixRing from RingWritePos on, advances
// RingWritePos by count and lowers TickSamplesLeft by count. The running remainder of each
// voice starts at 0 in every piece.
void MixChunk(uint16_t count);
