// What the shell and the stages ask of the music: load a module, start and stop it, fade it.
// The music drives the sound output (sound/) and the output calls back only through its
// tick handler (sound/ring.h), which MusicUnitInit registers.
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "platform/platform.h"
#include "sound/ring.h"

// Sets the output up (SoundInit with mode, rate and gain), then loads the module stored at
// `offset` of the file `fileName` into DOS blocks; returns LoadOk or the failure's code
// (mod_loader.h). After a failure the output may still be started: it plays silence.
uint8_t LoadModule(const char* fileName, ContainerOffset offset, uint16_t mode, uint16_t rate, uint16_t gain);
// The failures that mean the module could not be placed at all (no file, no memory, more
// patterns than the table holds): the demo ends on them; after the others it plays on.
bool LoadRefused(uint8_t code);

enum : uint16_t {
    FadeGainStep = 2,  // per pre-fill tick (fade-in) and per retrace (the shell's fade-out)
};
extern uint16_t FadeGain;  // 0..254; its low byte is the channel gain
void ApplyFadeGain();  // FadeGain to every channel and to the voices already sounding
// Fills nearly the whole ring at start while fading the music in from gain 0.
void PrefillRing();

// The output started (with the pre-fill) and the music's INT 1Ch services in place; and
// back: the output stopped, the services given back, the module's blocks freed.
void MusicStart();
void MusicStop();
extern uint8_t MusicPlaying;  // between MusicStart and MusicStop
void MusicUnitInit();  // module initialisation of the music and its output (besides SoundOutputInit)
