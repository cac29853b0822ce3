#include "tools/preview/anim_play.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "container/container_map.h"
#include "platform/host/host_machine.h"
#include "video/animation.h"
#include "video/stages.h"

namespace {
animplay::Played* Playing;
uint64_t Waits;
}  // namespace

// The player waits AnimShowRetraces retraces before each show, then copies the frame buffer
// to the screen: after the last wait the buffer and the DAC hold what is shown.
void AnimPlayerWaitRetrace() {
    if (!Playing || ++Waits % AnimShowRetraces != 0) return;
    const uint8_t* buffer = plat::host::Machine().Ram() + (uint32_t(FrameBuffer.seg) << 4);
    animplay::ShownFrame f{std::vector<uint8_t>(buffer, buffer + AnimFrameBytes), {}};
    for (int e = 0; e < 256; ++e)
        for (int k = 0; k < 3; ++k) f.palette[size_t(e * 3 + k)] = plat::host::Machine().vga.Dac(uint8_t(e))[size_t(k)];
    Playing->frames.push_back(std::move(f));
}

namespace animplay {

Played Play(const std::vector<uint8_t>& file) {
    char tmpl[] = "/tmp/quib-animplay-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("no scratch folder");
    const std::filesystem::path dir = tmpl;
    {
        std::ofstream out(dir / "quib2.exe", std::ios::binary);
        out.seekp(AnimationOffset);  // the bytes before it are a hole in the file
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    pc::MachineConfig config;
    config.driveC = dir.string();
    plat::host::Reset(config);
    plat::host::SetKeyWaitLimit(3600 * pc::kNanosPerSecond);  // the key test after each frame finds none
    Played played;
    Playing = &played;
    Waits = 0;
    try {
        PlayAnimation("quib2.exe");
    } catch (const plat::host::ProgramExit& e) {
        played.exitCode = e.code;
    } catch (...) {
        Playing = nullptr;
        std::filesystem::remove_all(dir);
        throw;
    }
    Playing = nullptr;
    std::filesystem::remove_all(dir);
    return played;
}

}  // namespace animplay
