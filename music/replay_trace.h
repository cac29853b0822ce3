// The replay's trace, one line per tick that runs (host build only): the interface of
// modtrace and of the replay's tests. Keep the format stable.
//   # TICK ORDER ROW TICKINROW SPEED PERIOD0 VOLUME0 SAMPLE0 PERIOD1 ...
// TICK counts the ticks that ran from 0; ORDER and ROW are the row most recently read or
// repeated; TICKINROW and SPEED are TickCounter and Speed after the tick; per channel the
// period the voice step was last set from (0 if never), the level 0..64 its volume was last
// derived from and the channel's sample number (0 if none yet).
#pragma once
#include <stdint.h>

#include <string>

std::string TraceColumns();
std::string TraceLine(uint32_t tick);
// One tick as the output side runs it (ReplayTick, then TickBusy cleared); false when the
// tick found TickBusy set and did nothing.
bool TraceTick();
