// Output settings of the sound output and the search for the Sound Blaster.
#pragma once
#include <stdint.h>

extern uint16_t SampleRate;  // Hz
extern uint16_t DmaChannel;  // 0..3
extern uint16_t CardIrq;     // 0..7, master 8259
extern uint16_t DspPort;     // card base + 0Ch, set by the scan
extern uint8_t CardFound;

enum : uint16_t {
    SbFirstBase = 0x210,
    SbLastBase = 0x260,
    SbBaseStep = 0x10,
    SbResetPort = 0x06,      // from the base
    SbStatusPort = 0x0C,     // from the base: write data/command, bit 7 busy
    SbCmdSpeakerOn = 0xD1,
    SbResetPollRounds = 10,  // 10 x 255 reads
    SbResetPollReads = 255,
};

void SoundOutputInit();  // module initialisation: the start-up values
void SoundInit(uint16_t mode, uint16_t rate, uint16_t gain);
extern uint16_t SoundInitGain;  // the gain SoundInit was handed (the loader replaces it)
