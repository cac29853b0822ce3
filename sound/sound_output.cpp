// Settings of the sound output and the scan for a Sound Blaster over its possible bases.
#include "sound/sound_output.h"

#include "platform/pc_ports.h"
#include "platform/platform.h"
#include "sound/sb_driver.h"

// Holds the output's settings and finds the card. SoundOutputInit puts in start-up values;
// SoundInit then replaces rate and gain and, in Sound Blaster mode, resets one base after another
// until one answers. The driver reads these variables afterwards and writes to the DSP only while
// CardFound is set.
uint16_t SampleRate;
uint16_t DmaChannel;
uint16_t CardIrq;
uint16_t DspPort;
uint8_t CardFound;
uint16_t SoundInitGain;

namespace {
enum : uint16_t {
    StartSampleRate = 20000,
    StartDmaChannel = 1,
    StartCardIrq = 7,
    OutputModeSpeaker = 0,
    OutputModeSoundBlaster = 1,
    ResetPulseRounds = 10,  // a few microseconds between the two reset writes
};

// The base answers once bit 7 of its status port reads clear. A port that floats at FFh keeps that
// bit set and fails after 10 x 255 reads.
bool ResetAnswers(uint16_t base) {
    plat::Out8(uint16_t(base + SbResetPort), 1);
    // The volatile counter keeps the compiler from dropping this empty wait.
    for (volatile uint16_t i = 0; i < ResetPulseRounds; i = uint16_t(i + 1)) {
    }
    plat::Out8(uint16_t(base + SbResetPort), 0);
    for (uint16_t round = 0; round < SbResetPollRounds; ++round)
        for (uint16_t read = 0; read < SbResetPollReads; ++read)
            if ((plat::In8(uint16_t(base + SbStatusPort)) & DspBusy) == 0) return true;
    return false;
}

// Without a card the speaker is made ready; nothing ever plays through it.
void PrepareSpeaker() {
    plat::Out8(SystemControlB, uint8_t(plat::In8(SystemControlB) | SpeakerBits));
    plat::Out8(PitControl, PitCh2LoHiSquare);
    plat::Out8(PitControl, PitCh2LoHiMode0);
    plat::Out8(PitControl, PitCh0LoHiRate);
    plat::Out8(PitChannel2, 0);
    plat::Out8(PitChannel2, 0);
    plat::Out8(PitControl, PitCh2LoMode0);
    CardFound = 0;
}
}  // namespace

void SoundOutputInit() {
    SampleRate = StartSampleRate;
    DmaChannel = StartDmaChannel;
    CardIrq = StartCardIrq;
    DspPort = 0;
    CardFound = 0;
}

void SoundInit(uint16_t mode, uint16_t rate, uint16_t gain) {
    SampleRate = rate;
    SoundInitGain = gain;
    // A mode other than these two leaves CardFound and DspPort as they were.
    if (mode == OutputModeSoundBlaster) {
        for (uint16_t base = SbFirstBase; base <= SbLastBase; base = uint16_t(base + SbBaseStep)) {
            if (ResetAnswers(base)) {
                // Base 220h gives 22Ch, from which the driver reaches its acknowledge port, 22Eh.
                DspPort = uint16_t(base + SbStatusPort);
                plat::Out8(DspPort, SbCmdSpeakerOn);
                CardFound = 1;
                return;
            }
        }
        PrepareSpeaker();
    } else if (mode == OutputModeSpeaker) {
        PrepareSpeaker();
    }
}
