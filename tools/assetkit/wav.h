// WAV files, written by libsndfile: the card's 8-bit bytes as they are (the rig, modrender)
// and the 16-bit previews.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qa {

// 8-bit unsigned mono PCM, the bytes as given (128 = silence), at `rate` Hz. False when the
// file cannot be written.
bool WriteWav8(const std::string& path, uint32_t rate, const std::vector<uint8_t>& samples);

// Interleaved 16-bit PCM; throws std::runtime_error when the file cannot be written.
void WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples);

}  // namespace qa
