// The music's start and stop around the sound output, its fades, and its tick handler.
#include "music/music_control.h"

#include "music/mod_loader.h"
#include "music/replay.h"
#include "platform/pc_ports.h"
#include "sound/mixer.h"
#include "sound/sb_driver.h"

uint16_t FadeGain;
uint8_t MusicPlaying;

namespace {
plat::FarPtr SavedInt1C;

// The output's one call into the music, at the end of every tick. TickBusy is cleared only
// here, after the tick: a load sets it so that the first call after a load reads nothing.
void ReplayStep() {
    ReplayTick();
    TickBusy = 0;
}

// The gain reaches the notes the replay starts or changes from now on.
void SetChannelGains() {
    for (uint16_t c = 0; c < ActiveVoices(); ++c) ModChannels[c].gain = uint8_t(FadeGain);
}
}  // namespace

// The gain reaches the notes already sounding too, so a held note fades with the rest of the
// music and nothing is left to cut off when it stops. Interrupts are held off so that the
// replay cannot set a voice's level between its read and the write of the new volume.
void ApplyFadeGain() {
    const uint16_t flags = plat::SaveFlagsDisable();
    SetChannelGains();
    for (uint16_t c = 0; c < ActiveVoices(); ++c) UpdateVoiceVolume(uint8_t(c), VolumeLevel[c]);
    plat::RestoreFlags(flags);
}

void PrefillRing() {
    if (SamplesPerTick == 0) return;
    const uint16_t ticks = uint16_t(0xFFFFu / SamplesPerTick);
    FadeGain = 0;
    for (uint16_t t = 0; t < ticks; ++t) {
        MixAndAdvance(SamplesPerTick);
        // Rises by 2 up to the default gain and stops there (an odd default would otherwise
        // be stepped over and the gain would wrap round).
        const uint8_t target = uint8_t(DefaultGain);
        // The fade-in reaches only the notes started after each step: the module's first
        // seconds sound as they always have.
        if (FadeGain < target) {
            FadeGain = uint16_t(target - FadeGain < FadeGainStep ? target : FadeGain + FadeGainStep);
            SetChannelGains();
        }
    }
}

void MusicStart() {
    SoundStart();
    PrefillRing();
    SoundStartTimer();
    TickBusy = 0;
    SavedInt1C = plat::DosGetVector(VectorServices);
    plat::DosSetVector(VectorServices, MusicServiceHandlerVector());
    MusicPlaying = 1;
}

void MusicStop() {
    if (MusicPlaying) plat::DosSetVector(VectorServices, SavedInt1C);
    MusicPlaying = 0;
    StopModule();
}

void MusicUnitInit() {
    ReplayInit();
    SoundUnitInit();
    SetTickHandler(ReplayStep);
    FadeGain = 0;
    MusicPlaying = 0;
    SavedInt1C = {0, 0};
}
