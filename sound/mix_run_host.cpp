// The mixer's inner loop for the host build; see mix_voice.h.
#include "platform/platform.h"
#include "sound/mix_voice.h"

uint64_t MixRunBytesRead;

extern "C" void MixRun(MixRunState* run, uint16_t count, uint16_t out) {
    MixRunBytesRead += count;
    uint16_t position = run->position;
    uint8_t positionFrac = run->positionFrac;
    uint8_t remainder = run->remainder;
    const int16_t volume = run->volume;
    plat::SetFs(run->sampleSegment);
    for (uint16_t left = count; left != 0; --left) {
        // Signed 8 x 8 bits; the low byte goes into the remainder, the high byte and the
        // remainder's carry into the output byte.
        const uint16_t product = uint16_t(int16_t(int8_t(plat::FsRead8(position))) * volume);
        const uint16_t low = uint16_t(remainder + (product & 0xFF));
        remainder = uint8_t(low);
        plat::GsWrite8(out, uint8_t(plat::GsRead8(out) + (product >> 8) + (low >> 8)));
        const uint16_t frac = uint16_t(positionFrac + run->stepFrac);
        positionFrac = uint8_t(frac);
        position = uint16_t(position + run->stepInt + (frac >> 8));
        out = uint16_t(out + 1);
    }
    run->position = position;
    run->positionFrac = positionFrac;
    run->remainder = remainder;
}
