// The 64 KB DMA ring and the mix-ahead streaming that keeps it filled in front of the card.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

enum : uint16_t {
    RingMargin = 5120,      // bytes kept between the write position and the play position
    PumpGiveUp = 0x8000,    // an available amount this large means "too close" or "too late"
    TicksPerSecond = 50,    // the replay's tick: the music's timing is counted in these
};
enum : uint32_t { PitInputClockHz = 1193180 };

extern plat::FarPtr RingBlock;   // the shell's MusicBlock
extern uint16_t TransferLength;  // the shell sets FFFFh

// Tick timing, from SampleRate (ComputeTickTiming).
extern uint16_t SamplesPerTick;
extern uint16_t TickSamplesLeft;  // output samples before the current tick ends
extern uint16_t Pit50HzCount;     // the timer's count for TicksPerSecond
void ComputeTickTiming();

// The one call from the output into the music: at the end of every tick TickAdvance calls
// the registered handler (the replay's tick), so the output needs to know nothing of what
// it plays. None registered: the ticks are only counted.
typedef void (*TickHandler)();
void SetTickHandler(TickHandler handler);

// Mixes what the card has played since the last call (a call that strikes another one
// returns at once): from the timer while music plays, from a stage through service 2.
void MixPump();
// The DMA channel's current count: flip-flop reset, low byte, high byte. A caller that the
// pump may interrupt keeps interrupts off around it (the two share the flip-flop).
uint16_t ReadDmaCount();
// Mixes `count` samples and counts the tick if that ended it: every piece goes this way.
void MixAndAdvance(uint16_t count);

// Offset of the next byte the DMA controller reads: TransferLength - count, modulo 65,536.
inline uint16_t PlayPosition(uint16_t count) { return uint16_t(TransferLength - count); }
// Bytes the pump may mix for a count register value; at or above PumpGiveUp it mixes none.
inline uint16_t AvailableBytes(uint16_t count, uint16_t writePos) {
    return uint16_t(TransferLength - count - RingMargin - writePos);
}

// Counts a finished tick (after every MixChunk): the BIOS tick byte, MusicTicks, the handler.
void TickAdvance();
// The output's start-up state: voices idle, ring and driver state cleared, no handler.
void SoundUnitInit();
// Moves RingBlock to the start of the next 64 KB physical page if it does not begin on one,
// clearing the ring's first 65,535 bytes there. Returns the DMA page.
uint8_t PlaceRing();

QUIB_DECLARE_ISR(MixTimerHandler);
