// What the shell asks of the music path (implemented by the sound output and the loader).
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "platform/platform.h"

// Module loader inputs and result.
extern char ModuleFileName[256];
extern ContainerOffset ModuleBase;
extern uint8_t ModuleLoadFailed;
void LoadModule(uint16_t mode, uint16_t rate, uint16_t gain);

// Streaming and the driver.
extern plat::FarPtr RingBlock;   // the shell's MusicBlock
extern uint16_t TransferLength;  // the shell sets FFFFh
extern uint16_t FadeGain;  // 0..254; its low byte is the channel gain
void ApplyFadeGain();  // FadeGain to every channel and to the voices already sounding
void MusicStart();
void MusicStop();
extern uint8_t MusicPlaying;  // between MusicStart and MusicStop
void MixPump();
void MusicUnitInit();  // module initialisation of the music unit (besides SoundOutputInit)
