// The sequencer: one call per tick, rows read on the first tick of each row, the continuing
// effects on the others, then the move to the next row, a repeat, a loop or the next order
// position. Also the timing values and the period-to-step conversion.
#include "music/replay.h"

#include "music/mod_loader.h"
#include "platform/platform.h"
#include "sound/sound_output.h"

ModChannel ModChannels[MaxVoices];

uint8_t Speed;
uint8_t TickCounter;
uint16_t RowOffset;
uint8_t OrderPos;
uint8_t BreakRow;
uint8_t PositionJump;
uint8_t LoopJump;
uint8_t DelayRequest;
uint8_t DelayCount;
uint8_t SlideMask = 0xFF;  // FFh from the start, like ReplayInit gives
uint8_t TickBusy;

uint32_t StepNumerator;

uint16_t StepPeriod[MaxVoices];
uint8_t VolumeLevel[MaxVoices];
uint8_t RowOrderPos;
uint8_t RowNumber;

namespace {
enum : uint16_t { StepPerDivisor = 784, StartSpeed = 6 };
enum : uint8_t { AllBits = 0xFF };


// The move to the next order position, at a pattern's end or a jump: the row to start on is
// the break row (0 unless a break set one), and the song wraps at its length (an equality test, so a
// jump beyond the length plays on up to 127 and wraps there).
void NextOrder() {
    RowOffset = uint16_t(BreakRow * Song.rowSize);
    BreakRow = 0;
    PositionJump = 0;
    OrderPos = uint8_t((OrderPos + 1) & 127);
    if (OrderPos == SongLength()) OrderPos = 0;
}

// One cell per channel from the current row; an order entry without a pattern block gives
// an empty row.
void ReadRow() {
    const uint8_t pattern = OrderEntry(OrderPos);
    const uint16_t block = pattern < MaxPatterns ? PatternBlocks[pattern] : 0;
    const uint16_t channels = ActiveVoices();
    for (uint16_t c = 0; c < channels; ++c) {
        uint16_t note = 0, effect = 0;
        if (block != 0) {
            const uint16_t at = uint16_t(RowOffset + 4 * c);
            note = uint16_t(plat::FarRead8(block, at) << 8 | plat::FarRead8(block, uint16_t(at + 1)));
            effect = uint16_t(plat::FarRead8(block, uint16_t(at + 2)) << 8 |
                              plat::FarRead8(block, uint16_t(at + 3)));
        }
        ChannelRow(uint8_t(c), note, effect);
    }
}

void TickAllChannels() {
    const uint16_t channels = ActiveVoices();
    for (uint16_t c = 0; c < channels; ++c) ChannelTick(uint8_t(c));
}
}  // namespace

void ReplayInit() {
    for (uint16_t c = 0; c < MaxVoices; ++c) {
        ModChannels[c] = ModChannel{};
        StepPeriod[c] = 0;
        VolumeLevel[c] = 0;
    }
    Speed = TickCounter = OrderPos = BreakRow = PositionJump = LoopJump = 0;
    DelayRequest = DelayCount = TickBusy = 0;
    RowOffset = 0;
    SlideMask = AllBits;
    StepNumerator = 0;
    RowOrderPos = RowNumber = 0;
    LoaderInit();
}

void ComputeTiming() {
    ComputeTickTiming();
    // A rate of 0 would divide by zero, one below 19 Hz would not give a 16-bit quotient.
    uint32_t divisor = SampleRate ? PitInputClockHz / SampleRate : 0;
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    StepNumerator = divisor * StepPerDivisor;
}

void SetVoiceStep(MixVoice& voice, uint16_t period) {
    const uint16_t index = uint16_t(&voice - MixVoices);
    if (index < MaxVoices) StepPeriod[index] = period;
    if (period == 0) {
        voice.stepInt = 0;
        voice.stepFrac = 0;
        return;
    }
    // Small periods at low rates would not fit the 8.8 step: limit it instead.
    uint32_t q = StepNumerator / period;
    if (q > 0xFFFF) q = 0xFFFF;
    voice.stepInt = uint16_t(q >> 8);
    voice.stepFrac = uint8_t(q);
}

void SetVoiceStep(uint8_t channel) { SetVoiceStep(MixVoices[channel], ModChannels[channel].period); }

void ReplayReset() {
    OrderPos = 0;
    RowOffset = 0;
    TickCounter = 0;
    RowOrderPos = 0;
    RowNumber = 0;
    for (uint16_t c = 0; c < MaxVoices; ++c) {
        MixVoices[c] = MixVoice{};
        StepPeriod[c] = 0;
        VolumeLevel[c] = 0;
        // The previous module's sample blocks have gone back to DOS: a note without a sample
        // number plays nothing until the channel gets a sample of this module.
        ModChannels[c].sampleBlock = 0;
        ModChannels[c].sampleNumber = 0;
        ModChannels[c].playingWords = 0;
    }
    ComputeTiming();
    const uint16_t channels = ActiveVoices();
    for (uint16_t c = 0; c < channels; ++c) ModChannels[c].gain = uint8_t(DefaultGain);
}

void ReplayTick() {
    if (TickBusy) return;
    TickBusy = 1;
    if (Song.rowSize == 0) return;  // no module has been loaded

    TickCounter = uint8_t(TickCounter + 1);
    if (TickCounter < Speed) {
        TickAllChannels();
    } else {
        TickCounter = 0;
        RowOrderPos = OrderPos;
        RowNumber = uint8_t(RowOffset / Song.rowSize);
        if (DelayCount != 0)
            TickAllChannels();  // the row repeats without being read
        else
            ReadRow();

        RowOffset = uint16_t(RowOffset + Song.rowSize);
        if (DelayRequest != 0) {
            DelayCount = DelayRequest;
            DelayRequest = 0;
        }
        if (DelayCount != 0) {
            DelayCount = uint8_t(DelayCount - 1);
            if (DelayCount != 0) RowOffset = uint16_t(RowOffset - Song.rowSize);
        }
        if (LoopJump) {
            LoopJump = 0;
            RowOffset = uint16_t(BreakRow * Song.rowSize);
            BreakRow = 0;
        }
        if (RowOffset >= Song.patternSize) {
            NextOrder();
            return;
        }
    }
    if (PositionJump) NextOrder();
}
