// The replay's trace lines (host build only).
#include "music/replay_trace.h"

#include "music/mod_loader.h"
#include "music/replay.h"

namespace {
uint16_t TracedChannels() { return ActiveVoices(); }
}  // namespace

std::string TraceColumns() {
    std::string line = "# TICK ORDER ROW TICKINROW SPEED";
    for (uint16_t c = 0; c < TracedChannels(); ++c) {
        const std::string n = std::to_string(c);
        line += " PERIOD" + n + " VOLUME" + n + " SAMPLE" + n;
    }
    return line;
}

// The fields must keep the order of TraceColumns, since nothing else ties a value to its name.
std::string TraceLine(uint32_t tick) {
    std::string line = std::to_string(tick) + ' ' + std::to_string(RowOrderPos) + ' ' +
                       std::to_string(RowNumber) + ' ' + std::to_string(TickCounter) + ' ' +
                       std::to_string(Speed);
    for (uint16_t c = 0; c < TracedChannels(); ++c)
        line += ' ' + std::to_string(StepPeriod[c]) + ' ' + std::to_string(VolumeLevel[c]) + ' ' +
                std::to_string(ModChannels[c].sampleNumber);
    return line;
}

bool TraceTick() {
    // ReplayTick leaves TickBusy at 1 after a run, so whether this tick ran can only be told from
    // the value before the call.
    const bool ran = TickBusy == 0;
    ReplayTick();
    // Without this clear the next ReplayTick would return at once.
    TickBusy = 0;
    return ran;
}
