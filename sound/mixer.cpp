// The software mixer. Each piece is summed voice by voice into the ring; there is no clipping
// (the replay keeps the volumes low enough for the channel count). Every step on an output
// byte is an addition modulo 256, so clearing to 80h gives the same bytes as clearing to 0
// (signed silence) and flipping the top bit afterwards, without a second pass over the piece.
#include "sound/mixer.h"

#include "platform/platform.h"
#include "sound/mix_voice.h"
#include "sound/ring.h"

MixVoice MixVoices[MaxVoices];
uint16_t ChannelCount;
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

enum : uint32_t { PositionWrap = 0x1000000 };  // position and fraction as one 24-bit number

// How many of the next `limit` output bytes read the voice's sample before its position,
// starting at `at` (position x 256 + fraction) and advancing by `step`, is found at or past
// `end` x 256. The position wraps at 65,536 without being found there, so a step that jumps
// over the last bytes below 65,536 carries on from the bottom.
uint16_t BytesBeforeEnd(uint32_t at, uint32_t step, uint16_t end, uint16_t limit) {
    const uint32_t endAt = uint32_t(end) << 8;
    uint16_t n = 0;
    while (n < limit && at < endAt) {
        if (step == 0) return limit;
        const uint32_t steps = (endAt - at + step - 1) / step;  // the first step at or past end
        if (steps >= uint32_t(limit - n)) return limit;
        n = uint16_t(n + steps);
        at = (at + steps * step) & (PositionWrap - 1);
    }
    return n;
}

// One voice's share of a piece: the test of position against end is made once per run
// (a division) instead of once per byte, which leaves the inner loop the mixing alone.
void MixOneVoice(MixVoice& voice, uint16_t count) {
    MixRunState run = {voice.sampleSegment, voice.position, voice.stepInt, voice.positionFrac,
                       voice.stepFrac,      voice.volume,   0};
    const uint32_t step = uint32_t(voice.stepInt) << 8 | voice.stepFrac;
    uint16_t end = voice.end;
    uint16_t out = RingWritePos;
    uint16_t left = count;
    while (left != 0) {
        uint32_t at = uint32_t(run.position) << 8 | run.positionFrac;
        uint16_t n;
        if (run.position >= end) {
            if (voice.loopEnd == 0) break;  // stopped: silent for the rest of the piece
            // The overshoot is dropped, the fraction kept; this byte is read without a test.
            run.position = voice.loopStart;
            end = voice.loopEnd;
            at = (uint32_t(run.position) << 8 | run.positionFrac) + step;
            n = uint16_t(1 + BytesBeforeEnd(at & (PositionWrap - 1), step, end, uint16_t(left - 1)));
        } else {
            n = BytesBeforeEnd(at, step, end, left);
        }
        MixRun(&run, n, out);
        out = uint16_t(out + n);
        left = uint16_t(left - n);
    }
    voice.position = run.position;
    voice.positionFrac = run.positionFrac;
    voice.end = end;
}
}  // namespace

void MixChunk(uint16_t count) {
    plat::SetGs(RingBlock.seg);
    RingFill(RingWritePos, count, UnsignedSilence);
    const uint16_t voices = ActiveVoices();
    for (uint16_t v = 0; v < voices; ++v) {
        if (MixVoices[v].sampleSegment == 0) continue;
        MixOneVoice(MixVoices[v], count);
    }
    RingWritePos = uint16_t(RingWritePos + count);
    TickSamplesLeft = uint16_t(TickSamplesLeft - count);
}
