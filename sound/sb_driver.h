// The Sound Blaster driver: DSP rate and transfers, the DMA channel over the whole ring, the
// card's interrupt, and the timer at 50 Hz while music plays.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

enum : uint8_t {
    DspCmdDma8Single = 0x14,  // then the transfer length minus one, low byte, high byte
    DspCmdTimeConstant = 0x40,
    DspCmdHaltDma = 0xD0,
    DspBusy = 0x80,         // bit 7 of DspPort while the DSP cannot take a byte
    VectorFirstIrq = 0x08,  // INT 08h + IRQ line on the master controller
};
enum : uint16_t {
    DspAckOffset = 0x02,       // from DspPort: base + 0Eh, acknowledges the 8-bit DMA interrupt
    DspWaitLimit = 0xFFFF,     // reads of the busy bit before a byte is given up
    TimerRestoreCount = 0x0533,  // channel 2 after the music (1,331, about 896 Hz)
};

extern uint8_t TimerTaken;  // SoundStart took the timer; SoundStop gives it back

void SoundDriverInit();  // nothing taken, nothing saved
uint16_t CardVectorAddress();  // the card's interrupt vector, as a byte offset in the table
// The start in two halves, with the pre-fill between them: the timer, the card, the DMA
// channel and its first pass; then the mixing timer at 50 Hz.
void SoundStart();
void SoundStartTimer();
// The card halted, the timer and the vectors given back, the voices silent.
void SoundStop();

// Internal steps, here for the tests.
void DspWrite(uint8_t value);
void DspSetRate();
void DspHalt();
void StartTransfer();
void IrqHook();
void IrqUnhook();
void TimerRestore();
void TimerDefault();

QUIB_DECLARE_ISR(SbIrqHandler);
QUIB_DECLARE_ISR(MusicServiceHandler);
