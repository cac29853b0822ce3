// The software mixer. Each piece is summed voice by voice into the ring as signed bytes, then
// turned into the card's unsigned samples in one pass; there is no clipping (the replay keeps
// the volumes low enough for the channel count).
#include "sound/mixer.h"

#include "platform/platform.h"
#include "music/replay.h"
#include "music/mod_loader.h"
#include "sound/ring.h"

MixVoice MixVoices[MaxVoices];
uint16_t RingWritePos;

namespace {
enum : uint8_t { SignFlip = 0x80 };

// Mixes one voice into the `count` ring bytes from RingWritePos on. Position, step, volume,
// remainder and output index stay in locals for the whole piece and are written back once.
void MixOneVoice(MixVoice& voice, uint16_t count) {
    uint16_t position = voice.position;
    uint16_t end = voice.end;
    uint8_t positionFrac = voice.positionFrac;
    const uint16_t loopStart = voice.loopStart;
    const uint16_t loopEnd = voice.loopEnd;
    const uint16_t stepInt = voice.stepInt;
    const uint8_t stepFrac = voice.stepFrac;
    const int16_t volume = voice.volume;
    uint8_t remainder = 0;
    uint16_t out = RingWritePos;

    plat::SetFs(voice.sampleSegment);
    for (uint16_t left = count; left != 0; --left) {
        if (position >= end) {
            if (loopEnd == 0) break;  // stopped: silent for the rest of the piece
            position = loopStart;     // the overshoot is dropped, the fraction kept
            end = loopEnd;
        }
        const uint16_t product = uint16_t(int16_t(int8_t(plat::FsRead8(position))) * volume);
        const uint16_t low = uint16_t(remainder + (product & 0xFF));
        remainder = uint8_t(low);
        const uint8_t add = uint8_t((product >> 8) + (low >> 8));
        plat::GsWrite8(out, uint8_t(plat::GsRead8(out) + add));
        const uint16_t frac = uint16_t(positionFrac + stepFrac);
        positionFrac = uint8_t(frac);
        position = uint16_t(position + stepInt + (frac >> 8));
        out = uint16_t(out + 1);
    }
    voice.position = position;
    voice.positionFrac = positionFrac;
    voice.end = end;
}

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
    RingFill(RingWritePos, count, 0);
    const uint16_t voices = ChannelCount < MaxVoices ? ChannelCount : uint16_t(MaxVoices);
    for (uint16_t v = 0; v < voices; ++v) {
        if (MixVoices[v].sampleSegment == 0) continue;
        MixOneVoice(MixVoices[v], count);
    }
    uint16_t out = RingWritePos;
    for (uint16_t left = count; left != 0; --left) {
        plat::GsWrite8(out, uint8_t(plat::GsRead8(out) ^ SignFlip));
        out = uint16_t(out + 1);
    }
    RingWritePos = uint16_t(RingWritePos + count);
    TickSamplesLeft = uint16_t(TickSamplesLeft - count);
}
