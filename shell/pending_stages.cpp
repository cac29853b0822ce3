// Placeholders for stages whose rooms are still being built: each is a weak definition that
// the real one replaces at link time, so the sequence runs end to end meanwhile. Each room
// deletes its entries here when its real definitions land.
#include "container/part_runner.h"
#include "sound/music_control.h"
#include "video/stages.h"

#define PENDING __attribute__((weak))

PENDING void WaitRetrace() {}
PENDING void ShowPicture(const char*, ContainerOffset, uint16_t) {}
PENDING void StarFieldEffect() {}
PENDING void GlowTrailsEffect() {}
PENDING void PlayAnimation(const char*) {}
PENDING void CreditsScroller() {}


PENDING char ModuleFileName[256];
PENDING ContainerOffset ModuleBase;
PENDING uint8_t ModuleLoadFailed;
PENDING void LoadModule(uint16_t, uint16_t, uint16_t) {}
PENDING plat::FarPtr RingBlock;
PENDING uint16_t TransferLength;
PENDING uint8_t FadeGain;
PENDING uint8_t MusicPlaying;
PENDING void ApplyFadeGain() {}
PENDING void MusicStart() {}
PENDING void MusicStop() {}
PENDING void MixPump() {}
PENDING void MusicUnitInit() {}
