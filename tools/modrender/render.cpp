#include "tools/modrender/render.h"

#include <cstring>
#include <filesystem>

#include "music/mod_loader.h"
#include "music/replay.h"
#include "platform/host/host_machine.h"
#include "platform/platform.h"
#include "sound/mixer.h"
#include "sound/music_control.h"
#include "sound/ring.h"
#include "sound/sound_output.h"

namespace modrender {
namespace {

constexpr uint16_t kRingParagraphs = 0x1000;  // 64 KB at offset 0 of its own block

void Append(std::vector<uint8_t>& out, uint16_t from, uint16_t count, uint32_t limit) {
    const uint8_t* ram = plat::host::Machine().Ram() + (uint32_t(RingBlock.seg) << 4);
    for (uint16_t i = 0; i < count && out.size() < limit; ++i) out.push_back(ram[uint16_t(from + i)]);
}

}  // namespace

RenderResult Render(const std::string& path, uint32_t offset, uint16_t rate, uint32_t sampleCount) {
    RenderResult result;
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    if (name.empty() || name.size() > 255) {
        result.error = "bad file name";
        return result;
    }
    if (rate < 50) {
        result.error = "the rate must be at least 50 Hz";
        return result;
    }
    pc::MachineConfig config;
    config.driveC = file.has_parent_path() ? file.parent_path().string() : ".";
    config.soundBlaster.present = false;  // nothing plays: the ring is read here
    plat::host::Reset(config);
    plat::DisableInterrupts();  // no timer or card: the tool drives the pieces itself

    SoundOutputInit();
    MusicUnitInit();
    std::strcpy(ModuleFileName, name.c_str());
    ModuleBase = offset;
    LoadModule(1, rate, 255);
    if (ModuleLoadFailed || LoadError != LoadOk) {
        result.error = "the loader refused the module (error code " + std::to_string(LoadError) + ")";
        return result;
    }

    uint16_t seg = 0, largest = 0;
    if (!plat::DosAllocate(kRingParagraphs, seg, largest)) {
        result.error = "no memory for the ring";
        return result;
    }
    RingBlock = {0, seg};
    TransferLength = 0xFFFF;
    RingWritePos = 0;

    PrefillRing();
    Append(result.samples, 0, RingWritePos, sampleCount);
    TickBusy = 0;  // as the output start leaves it
    while (result.samples.size() < sampleCount) {
        const uint16_t from = RingWritePos;
        MixChunk(SamplesPerTick);
        TickAdvance();
        Append(result.samples, from, SamplesPerTick, sampleCount);
    }
    result.ok = true;
    return result;
}

std::vector<uint8_t> WavBytes(const std::vector<uint8_t>& samples, uint32_t rate) {
    std::vector<uint8_t> out;
    auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto le16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const uint32_t dataSize = uint32_t(samples.size());
    text("RIFF");
    le32(36 + dataSize + (dataSize & 1));
    text("WAVE");
    text("fmt ");
    le32(16);
    le16(1);  // PCM
    le16(1);  // mono
    le32(rate);
    le32(rate);  // bytes per second
    le16(1);     // block align
    le16(8);     // bits per sample
    text("data");
    le32(dataSize);
    out.insert(out.end(), samples.begin(), samples.end());
    if (dataSize & 1) out.push_back(0);  // chunks are padded to even sizes
    return out;
}

}  // namespace modrender
