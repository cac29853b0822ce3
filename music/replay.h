// The replay: the sequencer that advances the loaded module tick by tick, the channel records
// it keeps, the timing values the output side uses and the period-to-step conversion.
#pragma once
#include <stdint.h>

#include "sound/mixer.h"
#include "sound/ring.h"

// The replay state of one channel. Channel c drives MixVoices[c].
struct ModChannel {
    uint16_t cellNote;     // bytes 0 and 1 of the current cell
    uint16_t cellEffect;   // bytes 2 and 3 of the current cell
    uint16_t sampleBlock;  // segment of the current sample's block, 0 = none
    uint16_t sampleWords;  // its length in words
    uint16_t repeatStart;  // loop start in bytes, 0 without a loop
    uint16_t repeatWords;  // loop length in words, sampleWords without a loop
    uint16_t period;       // the note's pitch before arpeggio, vibrato and glissando
    uint8_t finetune;      // 0..15, row of PeriodTable
    uint8_t channelVolume; // 0..64
    uint8_t portaDirection;  // 0: the period rises toward the target, 1: it falls
    uint8_t portaSpeed;
    uint16_t portaTarget;  // 0 = no slide in progress
    uint8_t vibratoCmd;    // speed (high nibble), depth (low nibble)
    uint8_t vibratoPos;
    uint8_t tremoloCmd;
    uint8_t tremoloPos;
    uint8_t waveControl;   // vibrato waveform (low nibble), tremolo waveform (high nibble)
    uint8_t glissFunk;     // glissando switch (low nibble), funk speed (high nibble)
    uint8_t offsetMemory;
    uint8_t loopRow;
    uint8_t loopCount;
    uint8_t funkCounter;
    uint8_t gain;          // DefaultGain after a load, FadeGain during fades
    // Beyond the classic record, so that a voice never plays past its block:
    uint8_t sampleNumber;  // 1..31, 0 = none since the load
    uint16_t loopEndValue; // the voice's loopEnd for the current sample, 0 = does not loop
    uint16_t playingWords; // length of the sample whose block the voice plays
};

extern ModChannel ModChannels[MaxVoices];

// Sequencer state.
extern uint8_t Speed;        // ticks per row, 1..31
extern uint8_t TickCounter;  // tick within the row; 0 reads the row
extern uint16_t RowOffset;   // row x row size
extern uint8_t OrderPos;     // 0..127
extern uint8_t BreakRow;
extern uint8_t PositionJump;
extern uint8_t LoopJump;
extern uint8_t DelayRequest;
extern uint8_t DelayCount;
extern uint8_t SlideMask;
extern uint8_t TickBusy;     // a tick runs, or a load has not yet been started

// Timing values, from SampleRate: the output's tick timing (sound/ring.h) and the step rule's.
extern uint32_t StepNumerator;

// What the voices were last set from, per channel, and the row last read or repeated: the
// replay keeps them for its own trace (modtrace).
extern uint16_t StepPeriod[MaxVoices];  // period the step was last set from
extern uint8_t VolumeLevel[MaxVoices];  // level 0..64 the volume was last derived from
extern uint8_t RowOrderPos;
extern uint8_t RowNumber;

void ReplayInit();  // the music unit's start-up state (loader too): all 0, SlideMask FFh
void ComputeTiming();
void SetVoiceStep(MixVoice& voice, uint16_t period);
void SetVoiceStep(uint8_t channel);  // from the channel's own period
void ReplayTick();
// The replay reset at the end of a load: row 0 of order 0, voices cleared, timing, gains.
void ReplayReset();

// Row and tick handling of one channel (notes and effects).
void ChannelRow(uint8_t channel, uint16_t cellNote, uint16_t cellEffect);
void ChannelTick(uint8_t channel);
void RowEffects(uint8_t channel);
void ExtendedEffects(uint8_t channel);
void RestartVoice(uint8_t channel);
void FunkStep(uint8_t channel);
void UpdateVoiceVolume(uint8_t channel, uint8_t level);
