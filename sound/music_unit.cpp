// The music unit's start-up state: the replay's (everything 0, SlideMask FFh) and the sound
// output's own (voices idle, ring and driver state cleared). The settings of the output are
// SoundOutputInit's.
#include "music/replay.h"
#include "sound/mixer.h"
#include "sound/ring.h"
#include "sound/sb_driver.h"

void MusicUnitInit() {
    ReplayInit();
    for (uint16_t v = 0; v < MaxVoices; ++v) MixVoices[v] = MixVoice{};
    RingWritePos = 0;
    RingBlock = {0, 0};
    TransferLength = 0;
    FadeGain = 0;
    SoundDriverInit();
}
