#include "tests/fuzz/mod_fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "music/mod_loader.h"
#include "music/music_control.h"
#include "music/replay.h"
#include "platform/host/host_machine.h"
#include "platform/platform.h"
#include "sound/mixer.h"
#include "sound/ring.h"
#include "sound/sb_driver.h"
#include "sound/sound_output.h"

namespace {

constexpr int kTicksPerLoad = 1500;
// Samples mixed per tick: fewer than a tick's worth, since every far access of the host
// platform costs device time; voices still reach their ends and loops within a song.
constexpr uint16_t kPieceLimit = 48;
constexpr uint16_t kRates[] = {8000, 12000, 16000, 20000};

[[noreturn]] void Fault(const char* what, int voice, uint32_t detail) {
    std::fprintf(stderr, "mod_fuzz: %s (voice %d, %u)\n", what, voice, unsigned(detail));
    std::abort();
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/quib-modfuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        static std::string made = tmpl;
        std::atexit([] { std::filesystem::remove_all(made); });
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

// Bytes of the sample block `seg` of the loaded module, or 0 when it is none of them.
uint32_t SampleBytes(uint16_t seg) {
    for (uint8_t s = 1; s <= MaxSamples; ++s)
        if (SampleBlocks[s - 1] == seg) return 2u * SampleField16(s, SampleLengthField);
    return 0;
}

// Walks each voice through the next `count` output samples exactly as the mixer does and
// checks every byte it would read lies inside that voice's sample.
void CheckVoiceReads(uint16_t count) {
    const uint16_t voices = ActiveVoices();
    for (uint16_t v = 0; v < voices; ++v) {
        const MixVoice& voice = MixVoices[v];
        if (voice.sampleSegment == 0) continue;
        const uint32_t size = SampleBytes(voice.sampleSegment);
        if (size == 0) Fault("voice plays a block that is not a sample of this module", v, voice.sampleSegment);
        uint16_t position = voice.position, end = voice.end;
        uint8_t frac = voice.positionFrac;
        for (uint16_t i = 0; i < count; ++i) {
            if (position >= end) {
                if (voice.loopEnd == 0) break;
                position = voice.loopStart;
                end = voice.loopEnd;
            }
            if (position >= size) Fault("voice reads past its sample", v, position);
            const uint16_t sum = uint16_t(frac + voice.stepFrac);
            frac = uint8_t(sum);
            position = uint16_t(position + voice.stepInt + (sum >> 8));
        }
        if (voice.volume < 0 || voice.volume > 63) Fault("voice volume out of range", v, uint8_t(voice.volume));
    }
}

void CheckSequencer() {
    if (Song.patternSize != 0 && RowOffset >= Song.patternSize) Fault("row outside the pattern", -1, RowOffset);
    if (Speed == 0 || Speed > 31) Fault("speed out of range", -1, Speed);
    if (ChannelCount > MaxVoices) Fault("too many channels", -1, ChannelCount);
}

void PlayLoaded(uint16_t ringSeg, uint8_t loadCode) {
    // The shell starts the output after every load it does not refuse, loaded or not.
    if (LoadRefused(loadCode)) return;
    RingBlock = {0, ringSeg};
    TransferLength = 0xFFFF;
    RingWritePos = 0;
    TickBusy = 0;
    for (int t = 0; t < kTicksPerLoad; ++t) {
        CheckSequencer();
        const uint16_t count = SamplesPerTick < kPieceLimit ? SamplesPerTick : kPieceLimit;
        if (count != 0) {
            CheckVoiceReads(count);
            MixChunk(count);
        }
        TickSamplesLeft = 0;
        TickAdvance();
    }
}

uint8_t LoadFrom(const std::filesystem::path& file, uint16_t rate) {
    return LoadModule(file.filename().c_str(), 0, 1, rate, 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = Folder() / "fuzz.mod";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));

    pc::MachineConfig config;
    config.driveC = Folder().string();
    config.soundBlaster.base = 0x210;  // the scan's first base: it answers at once
    plat::host::Reset(config);
    plat::DisableInterrupts();
    SoundOutputInit();
    MusicUnitInit();

    uint16_t ringSeg = 0, largest = 0;
    if (!plat::DosAllocate(0x1000, ringSeg, largest)) std::abort();
    // The song title is never used: its first byte picks the rates.
    const uint8_t pick = size > 0 ? data[0] : 0;
    for (int load = 0; load < 2; ++load) {
        PlayLoaded(ringSeg, LoadFrom(file, kRates[(pick >> (2 * load)) & 3]));
        StopModule();
        for (uint16_t b : SampleBlocks)
            if (b) Fault("sample block kept after the release", -1, b);
        for (uint16_t b : PatternBlocks)
            if (b) Fault("pattern block kept after the release", -1, b);
    }
    if (!plat::host::Machine().dos.ChainValid()) Fault("memory chain damaged", -1, 0);
    return 0;
}
