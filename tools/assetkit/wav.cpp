/*
 * Writes sample vectors to WAV files through libsndfile. Both public functions go through one
 * helper that opens, writes and closes, and differ in the sample format and in how they report
 * failure: one returns false, the other throws.
 */
#include "tools/assetkit/wav.h"

#include <sndfile.h>

#include <stdexcept>

namespace qa {

namespace {

// Opens, writes the bytes through `write`, closes; false on any failure.
template <class Write>
bool WriteWith(const std::string& path, int format, int rate, int channels, sf_count_t items, Write write) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const bool written = write(f) == items;
    // The close stands first in the condition so that it runs even after a short write.
    return sf_close(f) == 0 && written;
}

}  // namespace

bool WriteWav8(const std::string& path, uint32_t rate, const std::vector<uint8_t>& samples) {
    // Raw bytes: libsndfile's unsigned 8-bit format stores them unchanged.
    return WriteWith(path, SF_FORMAT_PCM_U8, int(rate), 1, sf_count_t(samples.size()),
                     [&](SNDFILE* f) { return sf_write_raw(f, samples.data(), sf_count_t(samples.size())); });
}

// The count is in single values, not frames: 100 stereo frames are 200 items, and the vector must
// hold whole frames.
void WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    if (!WriteWith(path, SF_FORMAT_PCM_16, rate, channels, sf_count_t(samples.size()),
                   [&](SNDFILE* f) { return sf_write_short(f, samples.data(), sf_count_t(samples.size())); }))
        throw std::runtime_error("cannot write " + path);
}

}  // namespace qa
