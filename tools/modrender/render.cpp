/*
 * Runs the demo's own loader, pre-fill and mixer on the host machine and copies what they leave in
 * the ring out of that machine's RAM. Start has to succeed first: it resets the machine, loads the
 * module and sets up the ring that Render and PrefillVoiceBytes then have filled. The working
 * state sits in the demo's globals, so every run starts over and two runs cannot overlap.
 */
#include "tools/modrender/render.h"

#include <cstring>
#include <filesystem>

#include "music/mod_loader.h"
#include "music/music_control.h"
#include "music/replay.h"
#include "platform/host/host_machine.h"
#include "platform/platform.h"
#include "sound/mix_voice.h"
#include "sound/mixer.h"
#include "sound/ring.h"
#include "sound/sound_output.h"
#include "tools/modrender/module_extent.h"

namespace modrender {
namespace {

// 0x1000 paragraphs of 16 bytes are 65,536 bytes, so a uint16_t position wraps exactly at the
// ring's end.
constexpr uint16_t kRingParagraphs = 0x1000;  // 64 KB at offset 0 of its own block

void Append(std::vector<uint8_t>& out, uint16_t from, uint16_t count, uint32_t limit) {
    const uint8_t* ram = plat::host::Machine().Ram() + (uint32_t(RingBlock.seg) << 4);
    // The cast wraps the index inside the ring: with `from` at 0xFFFE, the third byte comes from
    // offset 0.
    for (uint16_t i = 0; i < count && out.size() < limit; ++i) out.push_back(ram[uint16_t(from + i)]);
}

// Loads the module on a fresh machine and hands the ring over; false with `error` set.
bool Start(const std::string& path, uint32_t offset, uint16_t rate, bool allowShort, std::string& error,
           std::string& warning) {
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    if (name.empty() || name.size() > 255) {
        error = "bad file name";
        return false;
    }
    if (rate < 50) {
        error = "the rate must be at least 50 Hz";
        return false;
    }
    error = modextent::BeforeLoad(path, offset);
    if (!error.empty()) return false;
    pc::MachineConfig config;
    // The loader gets a bare file name, so the file's own directory has to be drive C.
    config.driveC = file.has_parent_path() ? file.parent_path().string() : ".";
    config.soundBlaster.present = false;  // nothing plays: the ring is read here
    plat::host::Reset(config);
    plat::DisableInterrupts();  // no timer or card: the tool drives the pieces itself

    SoundOutputInit();
    MusicUnitInit();
    const uint8_t code = LoadModule(name.c_str(), offset, 1, rate, 255);
    if (code != LoadOk) {
        error = "the loader refused the module (error code " + std::to_string(code) + ")";
        return false;
    }
    // Must follow the load, because the claimed size is counted from the fields of Song.
    const std::string shortfall = modextent::Shortfall(path, offset);
    if (!shortfall.empty()) {
        if (!allowShort) {
            error = shortfall;
            return false;
        }
        warning = shortfall;
    }
    uint16_t seg = 0, largest = 0;
    if (!plat::DosAllocate(kRingParagraphs, seg, largest)) {
        error = "no memory for the ring";
        return false;
    }
    RingBlock = {0, seg};
    TransferLength = 0xFFFF;
    // Render takes the position after the pre-fill as its length, which holds only for a start at
    // 0.
    RingWritePos = 0;
    return true;
}

}  // namespace

RenderResult Render(const std::string& path, uint32_t offset, uint16_t rate, uint32_t sampleCount,
                    bool allowShort) {
    RenderResult result;
    if (!Start(path, offset, rate, allowShort, result.error, result.warning)) return result;
    PrefillRing();
    Append(result.samples, 0, RingWritePos, sampleCount);
    TickBusy = 0;  // as the output start leaves it
    while (result.samples.size() < sampleCount) {
        // Taken before mixing, since the copy needs to know where the piece began. Append cuts the
        // last piece: with 400 samples per tick and 300 still wanted, it copies 300.
        const uint16_t from = RingWritePos;
        MixChunk(SamplesPerTick);
        TickAdvance();
        Append(result.samples, from, SamplesPerTick, sampleCount);
    }
    result.ok = true;
    return result;
}

// The demo's own pre-fill, with the bytes its mixing loop reads counted.
VoiceBytesResult PrefillVoiceBytes(const std::string& path, uint32_t offset, uint16_t rate, bool allowShort) {
    VoiceBytesResult result;
    if (!Start(path, offset, rate, allowShort, result.error, result.warning)) return result;
    const uint64_t before = MixRunBytesRead;
    PrefillRing();
    result.bytes = MixRunBytesRead - before;
    result.ok = true;
    return result;
}

}  // namespace modrender
