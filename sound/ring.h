// The 64 KB DMA ring and the mix-ahead streaming that keeps it filled in front of the card.
#pragma once
#include <stdint.h>

#include "platform/platform.h"
#include "sound/music_control.h"

enum : uint16_t {
    RingMargin = 5120,      // bytes kept between the write position and the play position
    PumpGiveUp = 0x8000,    // an available amount this large means "too close" or "too late"
    FadeGainStep = 2,       // per pre-fill tick (fade-in) and per retrace (the shell's fade-out)
    BiosDataSegment = 0x40,
    BiosTickLowByte = 0x6C,  // lowest byte of the BIOS time-of-day count
};

// Offset of the next byte the DMA controller reads: TransferLength - count, modulo 65,536.
inline uint16_t PlayPosition(uint16_t count) { return uint16_t(TransferLength - count); }
// Bytes the pump may mix for a count register value; at or above PumpGiveUp it mixes none.
inline uint16_t AvailableBytes(uint16_t count, uint16_t writePos) {
    return uint16_t(TransferLength - count - RingMargin - writePos);
}

// Counts a finished tick (after every MixChunk): the BIOS tick byte, MusicTicks, ReplayTick.
void TickAdvance();
// Fills nearly the whole ring at start while fading the music in from gain 0.
void PrefillRing();
// Moves RingBlock to the start of the next 64 KB physical page if it does not begin on one,
// clearing the ring's first 65,535 bytes there. Returns the DMA page.
uint8_t PlaceRing();

QUIB_DECLARE_ISR(MixTimerHandler);
