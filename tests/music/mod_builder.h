// A fixture that loads small modules made in code (mod_file.h) into a fresh host PC and runs
// the replay tick by tick.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_file.h"
#include "music/mod_loader.h"
#include "music/replay.h"
#include "music/replay_trace.h"
#include "platform/host/host_machine.h"
#include "sound/mixer.h"
#include "sound/sound_output.h"

namespace modtest {

// The replay state after one tick, as the trace shows it.
struct Tick {
    int order, row, tickInRow, speed;
    std::array<int, 8> period, level, sample, volume;
};

class MusicTest : public ::testing::Test {
public:
    std::filesystem::path dir;

    void SetUp() override {
        char tmpl[] = "/tmp/quib-music-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        Boot();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A fresh PC whose drive C is this test's folder, and the music unit at its start-up state.
    void Boot(pc::MachineConfig config = {}) {
        config.driveC = dir.string();
        plat::host::Reset(config);
        SoundOutputInit();
        ReplayInit();
        for (MixVoice& v : MixVoices) v = MixVoice{};
    }
    pc::Machine& PC() { return plat::host::Machine(); }

    void Write(const ModFile& mod, uint32_t base = 0, const char* name = "song.mod") {
        std::vector<uint8_t> bytes(base, 0xEE);
        const std::vector<uint8_t> m = mod.Bytes();
        bytes.insert(bytes.end(), m.begin(), m.end());
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    uint8_t LoadFile(const char* name = "song.mod", uint32_t base = 0, uint16_t rate = 20000) {
        return LoadModule(name, base, 1, rate, 255);
    }
    void Load(const ModFile& mod, uint16_t rate = 20000) {
        Write(mod);
        ASSERT_EQ(LoadFile("song.mod", 0, rate), LoadOk);
    }

    Tick Run() {
        TraceTick();
        Tick t{RowOrderPos, RowNumber, TickCounter, Speed, {}, {}, {}, {}};
        for (int c = 0; c < 8; ++c) {
            t.period[c] = StepPeriod[c];
            t.level[c] = VolumeLevel[c];
            t.sample[c] = ModChannels[c].sampleNumber;
            t.volume[c] = MixVoices[c].volume;
        }
        return t;
    }
    std::vector<Tick> Run(int n) {
        std::vector<Tick> out;
        for (int i = 0; i < n; ++i) out.push_back(Run());
        return out;
    }
    // The first call after a load (lost to TickBusy) and the ticks up to the reading of row 0
    // at speed 6; returns that row tick.
    Tick ToFirstRow() {
        EXPECT_FALSE(TraceTick());
        Run(5);
        return Run();
    }
    // Per tick: order and row of the row most recently read.
    static std::vector<std::pair<int, int>> Rows(const std::vector<Tick>& ticks) {
        std::vector<std::pair<int, int>> rows;
        for (const Tick& t : ticks)
            if (t.tickInRow == 0) rows.emplace_back(t.order, t.row);
        return rows;
    }
    uint16_t FreeParagraphs() { return PC().dos.LargestFree(); }
};

}  // namespace modtest
