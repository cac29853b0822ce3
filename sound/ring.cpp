// Mix-ahead streaming: the pump mixes what the card has played since its last call, in
// pieces that end on replay-tick boundaries, so the music's timing is counted in output
// samples whatever the timing of the calls.
#include "sound/ring.h"

#include "container/services.h"
#include "platform/pc_ports.h"
#include "sound/mixer.h"
#include "sound/sb_driver.h"
#include "sound/sound_output.h"

plat::FarPtr RingBlock;
uint16_t TransferLength;
uint16_t SamplesPerTick;
uint16_t TickSamplesLeft;
uint16_t Pit50HzCount;

namespace {
// Set while a pump call runs: a call that arrives meanwhile (the timer striking a main-line
// call) leaves its work to the next one.
volatile uint8_t PumpBusy;
TickHandler OnTick;

enum : uint32_t { DmaPageSize = 0x10000 };
enum : uint16_t { ParagraphsPerPage = 0x1000 };
enum : uint8_t { RingSilence = 0x80 };

void Pump() {
    const uint16_t available = AvailableBytes(ReadDmaCount(), RingWritePos);
    if (available >= PumpGiveUp) return;
    if (available < TickSamplesLeft) {
        if (available != 0) MixAndAdvance(available);
        return;
    }
    if (TickSamplesLeft == 0) return;  // no replay reset yet
    const uint16_t rest = uint16_t(available - TickSamplesLeft);
    MixAndAdvance(TickSamplesLeft);
    if (SamplesPerTick == 0) return;
    const uint16_t perTick = SamplesPerTick;
    for (uint16_t ticks = uint16_t(rest / perTick); ticks != 0; --ticks) MixAndAdvance(perTick);
    const uint16_t remainder = uint16_t(rest % perTick);
    if (remainder != 0) MixAndAdvance(remainder);
}
}  // namespace

uint16_t ReadDmaCount() {
    plat::Out8(DmaFlipFlopReset, 0);
    const uint8_t low = plat::In8(DmaCountPort(DmaChannel));
    const uint8_t high = plat::In8(DmaCountPort(DmaChannel));
    return uint16_t(high << 8 | low);
}

void MixAndAdvance(uint16_t count) {
    MixChunk(count);
    TickAdvance();
}

void SetTickHandler(TickHandler handler) { OnTick = handler; }

void ComputeTickTiming() {
    SamplesPerTick = uint16_t(SampleRate / TicksPerSecond);
    TickSamplesLeft = SamplesPerTick;
    Pit50HzCount = uint16_t(PitInputClockHz / uint32_t(TicksPerSecond));
}

void SoundUnitInit() {
    for (uint16_t v = 0; v < MaxVoices; ++v) MixVoices[v] = MixVoice{};
    RingWritePos = 0;
    RingBlock = {0, 0};
    TransferLength = 0;
    SamplesPerTick = TickSamplesLeft = Pit50HzCount = 0;
    OnTick = nullptr;
    SoundDriverInit();
}

void MixPump() {
    const uint16_t flags = plat::SaveFlagsDisable();
    const bool busy = PumpBusy != 0;
    PumpBusy = 1;
    plat::RestoreFlags(flags);
    if (busy) return;
    Pump();
    PumpBusy = 0;
}

void TickAdvance() {
    if (TickSamplesLeft != 0) return;
    // No other timer handler runs while the music's is in: keep the BIOS tick byte moving.
    plat::FarWrite8(BiosDataSegment, BiosTickCount, uint8_t(plat::FarRead8(BiosDataSegment, BiosTickCount) + 1));
    TickSamplesLeft = SamplesPerTick;
    MusicTicks = uint16_t(MusicTicks + 1);
    if (OnTick) OnTick();
}

uint8_t PlaceRing() {
    const uint32_t physical = plat::Linear(RingBlock);
    uint8_t page = uint8_t(physical >> 16);
    const uint32_t room = DmaPageSize - (physical & 0xFFFF);
    if (TransferLength >= room) {
        page = uint8_t(page + 1);
        RingBlock = {0, uint16_t(page * ParagraphsPerPage)};
        // Unsigned silence: the card starts on these bytes before the pre-fill reaches them.
        plat::FarFill(RingBlock.seg, 0, RingSilence, 0xFFFF);
    }
    return page;
}

QUIB_IRQ(MixTimerHandler) {
    MixPump();
    plat::Out8(PicMasterCommand, PicNonSpecificEoi);
}
