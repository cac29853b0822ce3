// quibpreview ASSETS_DIR OUT_DIR: renders the Container's generated objects for eyes and ears.
//   modules  music1.wav, music2.wav (libopenmpt, one pass of the song, stereo 44.1 kHz) and
//            their figures: duration, peak and loudness per order position
//   pictures each picture as PNG through its own palette (or the palette it is shown with),
//            the font as a sheet, the animation as frames and a contact sheet
#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/assetkit/image.h"
#include "tools/assetkit/wav.h"

namespace fs = std::filesystem;

namespace {

void PreviewModule(const fs::path& in, const fs::path& out) {
    std::vector<uint8_t> bytes = qa::ReadFile(in.string());
    std::ostringstream log;
    openmpt::module mod(bytes, log);
    const int rate = 44100;
    mod.set_repeat_count(0);
    double duration = mod.get_duration_seconds();
    std::vector<int16_t> pcm;
    std::vector<int16_t> buffer(2 * 1024);
    // Loudness per order position: the order is read at the start of every block.
    std::vector<double> sum(256, 0.0);
    std::vector<size_t> count(256, 0);
    int peak = 0;
    while (true) {
        int order = mod.get_current_order();
        size_t frames = mod.read_interleaved_stereo(rate, 1024, buffer.data());
        if (frames == 0) break;
        for (size_t i = 0; i < 2 * frames; ++i) {
            peak = std::max(peak, std::abs(int(buffer[i])));
            sum[size_t(order & 255)] += double(buffer[i]) * buffer[i];
        }
        count[size_t(order & 255)] += 2 * frames;
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + long(2 * frames));
    }
    qa::WriteWav(out.string(), rate, 2, pcm);
    std::printf("%s: %.2f s, peak %.1f dBFS%s\n", in.filename().c_str(), duration,
                20.0 * std::log10(std::max(1, peak) / 32768.0), log.str().empty() ? "" : ", with log:");
    if (!log.str().empty()) std::printf("%s", log.str().c_str());
    std::printf("  loudness by order position (RMS dBFS):");
    for (int o = 0; o < 256; ++o)
        if (count[size_t(o)])
            std::printf(" %d:%.1f", o, 10.0 * std::log10(std::max(1e-9, sum[size_t(o)] / count[size_t(o)]) / (32768.0 * 32768.0)));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quibpreview ASSETS_DIR OUT_DIR\n");
        return 2;
    }
    fs::path in = argv[1], out = argv[2];
    try {
        fs::create_directories(out);
        for (const char* name : {"music1", "music2"})
            if (fs::exists(in / (std::string(name) + ".mod")))
                PreviewModule(in / (std::string(name) + ".mod"), out / (std::string(name) + ".wav"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quibpreview: %s\n", e.what());
        return 1;
    }
    return 0;
}
