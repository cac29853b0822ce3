// Weak stand-ins for the replay's definitions until music/ provides them; the real ones win
// at link time. Deleted as soon as the replay's sources define all of these.
#include "music/mod_loader.h"
#include "music/replay.h"

#define PENDING __attribute__((weak))

PENDING uint16_t ChannelCount;
PENDING uint16_t DefaultGain;
PENDING ModChannel ModChannels[MaxChannels];
PENDING uint16_t PatternBlocks[MaxPatterns];
PENDING uint16_t SampleBlocks[MaxSamples];
PENDING uint16_t Pit50HzCount;
PENDING uint16_t SamplesPerTick;
PENDING uint16_t TickSamplesLeft;
PENDING uint8_t TickBusy;
PENDING void ReplayTick() {}
