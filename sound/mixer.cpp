// The software mixer. Each piece is summed voice by voice into the ring; there is no clipping
// (the replay keeps the volumes low enough for the channel count). Every step on an output
// byte is an addition modulo 256, so clearing to 80h gives the same bytes as clearing to 0
// (signed silence) and flipping the top bit afterwards, without a second pass over the piece.
#include "sound/mixer.h"

#include "music/mod_loader.h"
#include "music/replay.h"
#include "platform/platform.h"
#include "sound/mix_voice.h"
#include "sound/ring.h"

MixVoice MixVoices[MaxVoices];
uint16_t RingWritePos;

namespace {
enum : uint8_t { UnsignedSilence = 0x80 };

// The ring lies at offset 0 of RingBlock's segment (StartTransfer places it so): ring index and
// offset are the same 16-bit number, and running past the last byte wraps to the first.

// Fills `count` ring bytes from ring index `index` on, continuing at index 0 past the end.
void RingFill(uint16_t index, uint16_t count, uint8_t value) {
    const uint32_t toEnd = 0x10000u - index;
    if (count <= toEnd) {
        plat::FarFill(RingBlock.seg, index, value, count);
        return;
    }
    plat::FarFill(RingBlock.seg, index, value, uint16_t(toEnd));
    plat::FarFill(RingBlock.seg, 0, value, uint16_t(count - toEnd));
}
}  // namespace

void MixChunk(uint16_t count) {
    plat::SetGs(RingBlock.seg);
    RingFill(RingWritePos, count, UnsignedSilence);
    const uint16_t voices = ChannelCount < MaxVoices ? ChannelCount : uint16_t(MaxVoices);
    for (uint16_t v = 0; v < voices; ++v) {
        if (MixVoices[v].sampleSegment == 0) continue;
        MixVoiceLoop(&MixVoices[v], count, RingWritePos);
    }
    RingWritePos = uint16_t(RingWritePos + count);
    TickSamplesLeft = uint16_t(TickSamplesLeft - count);
}
