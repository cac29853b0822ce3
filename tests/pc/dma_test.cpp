#include "pc/dma.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

// 16 MB of bytes, each holding the low byte of its own address plus the high one, so that
// every byte read tells where it came from.
struct PatternMemory : MemoryBus {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 24);
    PatternMemory() {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i + (i >> 16));
    }
    uint8_t ReadPhysical(uint32_t address) override { return bytes.at(address); }
    void WritePhysical(uint32_t address, uint8_t value) override { bytes.at(address) = value; }
    static uint8_t At(uint32_t address) { return uint8_t(address + (address >> 16)); }
};

struct DmaTest : ::testing::Test {
    PatternMemory memory;
    Dma8237 dma{memory};

    void Out(std::initializer_list<std::pair<uint16_t, uint8_t>> writes) {
        for (auto [port, value] : writes) dma.WritePort(port, value);
    }
    // As the mixer pump reads it: clear the flip-flop, then low and high byte.
    uint16_t ReadCount(int channel) {
        dma.WritePort(Dma8237::kFlipFlopPort, 0);
        const uint8_t lo = dma.ReadPort(uint16_t(2 * channel + 1));
        return uint16_t(lo | dma.ReadPort(uint16_t(2 * channel + 1)) << 8);
    }
    uint16_t ReadAddress(int channel) {
        dma.WritePort(Dma8237::kFlipFlopPort, 0);
        const uint8_t lo = dma.ReadPort(uint16_t(2 * channel));
        return uint16_t(lo | dma.ReadPort(uint16_t(2 * channel)) << 8);
    }
    Dma8237::TransferResult Pull(int channel, uint8_t& byte) { return dma.Transfer(channel, byte); }
};

TEST_F(DmaTest, PowerOnEveryChannelIsMasked) {
    uint8_t b = 0;
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_TRUE(dma.Masked(ch));
        EXPECT_EQ(Pull(ch, b), Dma8237::TransferResult::kMasked);
    }
}

// The sound driver's ring programming, byte for byte, on channel 1 and page 3: one pass of
// 65,536 bytes, the count read back as the pump reads it, then the controller starts over.
TEST_F(DmaTest, AutoInitialisedRingOnChannel1) {
    Out({{0x0A, 0x05}, {0x0C, 0x00}, {0x0B, 0x59}, {0x02, 0x00}, {0x02, 0x00},
         {0x03, 0xFF}, {0x03, 0xFF}, {0x83, 0x03}, {0x0A, 0x01}});
    EXPECT_FALSE(dma.Masked(1));
    EXPECT_EQ(dma.Mode(1), 0x59);
    EXPECT_EQ(dma.CurrentAddress(1), 0x30000u);
    EXPECT_EQ(dma.BaseCount(1), 0xFFFF);
    EXPECT_EQ(ReadCount(1), 0xFFFF);

    uint8_t b = 0;
    for (uint32_t i = 0; i < 25536; ++i) {
        ASSERT_EQ(Pull(1, b), Dma8237::TransferResult::kByte);
        ASSERT_EQ(b, PatternMemory::At(0x30000 + i));
    }
    EXPECT_EQ(ReadCount(1), 0x9C3F) << "play position FFFFh - count = 25,536";
    EXPECT_EQ(ReadAddress(1), 25536);
    for (uint32_t i = 25536; i < 65535; ++i) ASSERT_EQ(Pull(1, b), Dma8237::TransferResult::kByte);
    EXPECT_EQ(ReadCount(1), 0x0000);
    EXPECT_EQ(Pull(1, b), Dma8237::TransferResult::kTerminalCount);
    EXPECT_EQ(b, PatternMemory::At(0x3FFFF));
    EXPECT_FALSE(dma.Masked(1)) << "auto-initialise keeps the channel going";
    EXPECT_EQ(ReadCount(1), 0xFFFF);
    EXPECT_EQ(Pull(1, b), Dma8237::TransferResult::kByte);
    EXPECT_EQ(b, PatternMemory::At(0x30000));
    EXPECT_EQ(dma.ReadPort(Dma8237::kStatusPort) & 0x0F, 0x02);
    EXPECT_EQ(dma.ReadPort(Dma8237::kStatusPort) & 0x0F, 0x00) << "reading clears TC bits";
}

TEST_F(DmaTest, EachChannelHasItsOwnPortsAndPageRegister) {
    struct Case {
        int channel;
        uint16_t address, count, page;
    };
    const Case cases[] = {{0, 0x00, 0x01, 0x87}, {1, 0x02, 0x03, 0x83},
                          {2, 0x04, 0x05, 0x81}, {3, 0x06, 0x07, 0x82}};
    for (const Case& c : cases) {
        const uint8_t ch = uint8_t(c.channel);
        Out({{0x0A, uint8_t(4 + ch)}, {0x0C, 0}, {0x0B, uint8_t(0x58 + ch)},
             {c.address, 0x34}, {c.address, 0x12}, {c.count, 0x0F}, {c.count, 0x00},
             {c.page, uint8_t(0x05 + ch)}, {0x0A, ch}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(dma.Mode(c.channel), 0x58 + c.channel);
        EXPECT_EQ(dma.CurrentAddress(c.channel), uint32_t(0x05 + c.channel) << 16 | 0x1234);
        EXPECT_EQ(dma.ReadPort(c.page), 0x05 + c.channel);
        uint8_t b = 0;
        EXPECT_EQ(Pull(c.channel, b), Dma8237::TransferResult::kByte);
        EXPECT_EQ(b, PatternMemory::At(uint32_t(0x05 + c.channel) << 16 | 0x1234));
        EXPECT_EQ(ReadCount(c.channel), 0x000E);
    }
    // The other channels were not moved by those transfers' neighbours.
    EXPECT_EQ(ReadAddress(0), 0x1235);
}

TEST_F(DmaTest, SingleCycleMasksItselfAtTerminalCount) {
    Out({{0x0A, 0x05}, {0x0C, 0}, {0x0B, 0x49}, {0x02, 0x00}, {0x02, 0x10},
         {0x03, 0x02}, {0x03, 0x00}, {0x83, 0x01}, {0x0A, 0x01}});
    uint8_t b = 0;
    EXPECT_EQ(Pull(1, b), Dma8237::TransferResult::kByte);
    EXPECT_EQ(Pull(1, b), Dma8237::TransferResult::kByte);
    EXPECT_EQ(Pull(1, b), Dma8237::TransferResult::kTerminalCount) << "count + 1 bytes";
    EXPECT_EQ(b, PatternMemory::At(0x11002));
    EXPECT_TRUE(dma.Masked(1));
    EXPECT_EQ(Pull(1, b), Dma8237::TransferResult::kMasked);
    EXPECT_EQ(ReadCount(1), 0xFFFF) << "the count rolled over and stays there";
    EXPECT_EQ(ReadAddress(1), 0x1003);
}

// The page register is not part of the counter: at FFFFh the address comes round to 0000h
// of the same page.
TEST_F(DmaTest, AddressWrapsWithinItsPage) {
    struct Case {
        uint8_t mode;
        uint16_t start;
        std::vector<uint32_t> reads;
    };
    const Case cases[] = {
        {0x58, 0xFFFE, {0x2FFFE, 0x2FFFF, 0x20000, 0x20001}},  // increment
        {0x78, 0x0001, {0x20001, 0x20000, 0x2FFFF, 0x2FFFE}},  // decrement
    };
    for (const Case& c : cases) {
        Dma8237 d(memory);
        for (auto [port, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
                 {0x0C, 0}, {0x0B, c.mode}, {0x00, uint8_t(c.start)}, {0x00, uint8_t(c.start >> 8)},
                 {0x01, 0x03}, {0x01, 0x00}, {0x87, 0x02}, {0x0A, 0x00}})
            d.WritePort(port, value);
        for (uint32_t expected : c.reads) {
            uint8_t b = 0;
            d.Transfer(0, b);
            EXPECT_EQ(b, PatternMemory::At(expected)) << std::hex << expected;
        }
    }
}

// A program that skips the flip-flop clear after an odd number of accesses writes its low
// byte into the high half: the flip-flop is one for all channels, toggled by reads too.
TEST_F(DmaTest, FlipFlopIsSharedAndToggledByEveryAccess) {
    dma.WritePort(0x0C, 0);
    dma.ReadPort(0x03);                // leaves the flip-flop on the high byte
    Out({{0x04, 0xCD}, {0x04, 0xAB}});  // channel 2's address, without a clear
    EXPECT_EQ(dma.CurrentAddress(2) & 0xFFFF, 0xCDABu);
    dma.WritePort(0x0C, 0);
    Out({{0x04, 0xCD}, {0x04, 0xAB}});
    EXPECT_EQ(dma.CurrentAddress(2) & 0xFFFF, 0xABCDu);
}

TEST_F(DmaTest, MaskRegisters) {
    Out({{0x0E, 0}});  // clear all masks
    for (int ch = 0; ch < 4; ++ch) EXPECT_FALSE(dma.Masked(ch));
    Out({{0x0F, 0x0A}});  // mask 1 and 3
    EXPECT_FALSE(dma.Masked(0));
    EXPECT_TRUE(dma.Masked(1));
    EXPECT_FALSE(dma.Masked(2));
    EXPECT_TRUE(dma.Masked(3));
    Out({{0x0A, 0x01}, {0x0A, 0x06}});  // unmask 1, mask 2
    EXPECT_FALSE(dma.Masked(1));
    EXPECT_TRUE(dma.Masked(2));
    EXPECT_EQ(dma.ReadPort(0x0F) & 0x0F, 0x0C);

    // Master clear: everything masked, flip-flop on the low byte; registers keep their values.
    Out({{0x0C, 0}, {0x03, 0x34}, {0x03, 0x12}, {0x02, 0x78}});
    Out({{0x0D, 0}});
    for (int ch = 0; ch < 4; ++ch) EXPECT_TRUE(dma.Masked(ch));
    EXPECT_EQ(dma.CurrentCount(1), 0x1234);
    dma.WritePort(0x03, 0x55);
    EXPECT_EQ(dma.CurrentCount(1), 0x1255);
}

TEST_F(DmaTest, WriteAndVerifyCyclesAndTheDisableBit) {
    Out({{0x0C, 0}, {0x0B, 0x44}, {0x00, 0x00}, {0x00, 0x00}, {0x01, 0x01}, {0x01, 0x00},
         {0x87, 0x04}, {0x0A, 0x00}});
    uint8_t b = 0xA5;
    EXPECT_EQ(Pull(0, b), Dma8237::TransferResult::kByte);
    EXPECT_EQ(memory.bytes[0x40000], 0xA5) << "write cycle: device to memory";
    dma.WritePort(0x0B, 0x40);  // verify: counts, touches nothing
    b = 0x11;
    EXPECT_EQ(Pull(0, b), Dma8237::TransferResult::kTerminalCount);
    EXPECT_EQ(memory.bytes[0x40001], PatternMemory::At(0x40001));

    Out({{0x0C, 0}, {0x0B, 0x58}, {0x01, 0x10}, {0x01, 0x00}, {0x0A, 0x00}});
    dma.WritePort(Dma8237::kStatusPort, 0x04);  // command: controller disabled
    EXPECT_EQ(Pull(0, b), Dma8237::TransferResult::kMasked);
    dma.WritePort(Dma8237::kStatusPort, 0x00);
    EXPECT_EQ(Pull(0, b), Dma8237::TransferResult::kByte);
}

TEST(DmaPair, TwoControllersAreIndependent) {
    PatternMemory m;
    Dma8237 a(m), b(m);
    for (auto [port, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
             {0x0C, 0}, {0x0B, 0x59}, {0x02, 0x00}, {0x02, 0x00}, {0x03, 0xFF}, {0x03, 0xFF},
             {0x83, 0x03}, {0x0A, 0x01}})
        a.WritePort(port, value);
    uint8_t byte = 0;
    EXPECT_EQ(a.Transfer(1, byte), Dma8237::TransferResult::kByte);
    EXPECT_EQ(b.Transfer(1, byte), Dma8237::TransferResult::kMasked);
    EXPECT_EQ(a.CurrentCount(1), 0xFFFE);
    EXPECT_EQ(b.CurrentCount(1), 0x0000);
    EXPECT_EQ(b.ReadPort(0x83), 0x00);
}

}  // namespace
}  // namespace pc
