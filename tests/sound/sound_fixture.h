// A fresh PC with a ring and sample blocks in DOS memory, for the sound output's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "music/mod_loader.h"
#include "music/music_control.h"
#include "music/replay.h"
#include "platform/pc_ports.h"
#include "platform/platform.h"
#include "sound/mixer.h"
#include "sound/ring.h"
#include "sound/sb_driver.h"
#include "sound/sound_output.h"
#include "tests/support/host_fixture.h"
#include "tiny_mod.h"

namespace soundtest {

class SoundTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        SoundOutputInit();
        MusicUnitInit();
        ChannelCount = 4;
        TransferLength = 0xFFFF;
    }

    uint16_t Alloc(uint16_t paragraphs) {
        uint16_t seg = 0, largest = 0;
        EXPECT_TRUE(plat::DosAllocate(paragraphs, seg, largest));
        return seg;
    }
    // A 64 KB ring at offset 0 of a fresh block, filled with `fill`.
    void MakeRing(uint8_t fill = 0x55) {
        RingBlock = {0, Alloc(0x1000)};
        std::memset(Ram(RingBlock.seg), fill, 0x10000);
    }
    // A sample block holding `bytes`.
    uint16_t MakeSample(const std::vector<int8_t>& bytes) {
        uint16_t seg = Alloc(uint16_t(bytes.size() / 16 + 2));
        std::memcpy(Ram(seg), bytes.data(), bytes.size());
        return seg;
    }
    // Loads `mod` through the real loader, from a file on drive C.
    void Load(const TinyMod& mod, uint16_t rate) {
        WriteFile("tune.mod", mod.Bytes());
        ASSERT_EQ(LoadModule("tune.mod", 0, 1, rate, 255), LoadOk);
    }
    // Puts `count` into the current-count register of a masked DMA channel: the pump reads
    // it and nothing moves it.
    void SetDmaCount(uint16_t channel, uint16_t count) {
        plat::Out8(DmaSingleMask, uint8_t(DmaMaskSet + channel));
        plat::Out8(DmaFlipFlopReset, 0);
        plat::Out8(DmaCountPort(channel), uint8_t(count));
        plat::Out8(DmaCountPort(channel), uint8_t(count >> 8));
    }
    uint8_t BiosTickByte() { return *Ram(0x40, 0x6C); }

    uint8_t* Ram(uint16_t seg, uint16_t off = 0) { return M().Ram() + (uint32_t(seg) << 4) + off; }
    uint8_t RingByte(uint16_t index) { return *Ram(RingBlock.seg, index); }
    std::vector<uint8_t> RingBytes(uint16_t index, uint16_t count) {
        std::vector<uint8_t> out;
        for (uint16_t i = 0; i < count; ++i) out.push_back(RingByte(uint16_t(index + i)));
        return out;
    }
};

}  // namespace soundtest
