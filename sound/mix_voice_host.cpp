// The mixer's inner loop for the host build; see mix_voice.h.
#include "sound/mix_voice.h"

#include "platform/platform.h"

// Position, step, volume, remainder and output index stay in locals for the whole piece and
// are written back once.
extern "C" void MixVoiceLoop(MixVoice* voice, uint16_t count, uint16_t out) {
    uint16_t position = voice->position;
    uint16_t end = voice->end;
    uint8_t positionFrac = voice->positionFrac;
    const uint16_t loopStart = voice->loopStart;
    const uint16_t loopEnd = voice->loopEnd;
    const uint16_t stepInt = voice->stepInt;
    const uint8_t stepFrac = voice->stepFrac;
    const int16_t volume = voice->volume;
    uint8_t remainder = 0;

    plat::SetFs(voice->sampleSegment);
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
    voice->position = position;
    voice->positionFrac = positionFrac;
    voice->end = end;
}
