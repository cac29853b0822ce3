// Mono or stereo 16-bit PCM WAV files for the module previews.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qa {

// Interleaved samples; throws std::runtime_error when the file cannot be written.
void WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples);

}  // namespace qa
