#include "pc/keyboard_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/pic.h"
#include "pc/pit.h"

namespace pc {
namespace {

constexpr uint8_t kEoi = 0x20;

struct KeyboardTest : ::testing::Test {
    Pic8259Pair pic;
    Pit8253 pit{pic};
    KeyboardController kbc{pic, pit};

    // KeyboardHandler's port work: the scan code, then the XT acknowledge pulse on 61h.
    uint8_t HandlerReads() {
        const uint8_t code = kbc.ReadPort(0x60);
        const uint8_t b = kbc.ReadPort(0x61);
        kbc.WritePort(0x61, b | 0x80);
        kbc.WritePort(0x61, b);
        return code;
    }
    // Runs interrupts as a CPU with interrupts enabled would, IRQ 1 served by the handler.
    std::vector<uint8_t> ServeInterrupts() {
        std::vector<uint8_t> got;
        while (pic.PendingVector() == 0x09) {
            pic.Acknowledge();
            got.push_back(HandlerReads());
            pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);
        }
        return got;
    }
};

TEST_F(KeyboardTest, QueuedCodesArriveOneInterruptEachAndInOrder) {
    EXPECT_EQ(kbc.ReadPort(0x64) & KeyboardController::kStatusOutputFull, 0);
    for (uint8_t code : {0x01, 0x81, 0xE0, 0x48, 0xE0, 0xC8}) kbc.QueueScanCode(code);
    EXPECT_NE(kbc.ReadPort(0x64) & KeyboardController::kStatusOutputFull, 0);
    EXPECT_EQ(kbc.Queued(), 5u) << "one byte sits in the output buffer";
    EXPECT_EQ(ServeInterrupts(), (std::vector<uint8_t>{0x01, 0x81, 0xE0, 0x48, 0xE0, 0xC8}));
    EXPECT_FALSE(kbc.OutputFull());
    EXPECT_EQ(pic.PendingVector(), -1);
    // A second read of an empty buffer gives the last byte and takes nothing.
    kbc.QueueScanCode(0x39);
    EXPECT_EQ(kbc.ReadPort(0x60), 0x39);
    kbc.QueueScanCode(0xB9);
    EXPECT_EQ(kbc.ReadPort(0x60), 0xB9);
    EXPECT_EQ(kbc.ReadPort(0x60), 0xB9);
    EXPECT_EQ(kbc.Queued(), 0u);
}

// A byte that becomes ready while the handler of the previous one is still in service waits
// for the EOI rather than being lost, and the acknowledge pulse drops nothing.
TEST_F(KeyboardTest, KeysDuringTheHandlerAreNotLost) {
    kbc.QueueScanCode(0x39);
    ASSERT_EQ(pic.Acknowledge(), 0x09);
    EXPECT_EQ(HandlerReads(), 0x39);
    kbc.QueueScanCode(0xB9);  // arrives inside the handler, before its EOI
    kbc.QueueScanCode(0x3B);
    EXPECT_EQ(pic.PendingVector(), -1);
    pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);
    EXPECT_EQ(ServeInterrupts(), (std::vector<uint8_t>{0xB9, 0x3B}));
}

// The closing part program keeps IRQ 1 masked and polls the 8259's request register, then
// reads 60h and pulses 61h bit 7: each key shows exactly once.
TEST_F(KeyboardTest, PollingTheRequestRegisterSeesEachByteOnce) {
    pic.WritePort(Pic8259Pair::kMasterData, 0xFF);
    kbc.QueueScanCode(0x1C);
    kbc.QueueScanCode(0x9C);
    std::vector<uint8_t> got;
    for (int frame = 0; frame < 5; ++frame) {
        pic.WritePort(Pic8259Pair::kMasterCommand, 0x0A);
        if (pic.ReadPort(Pic8259Pair::kMasterCommand) & 0x02) got.push_back(HandlerReads());
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{0x1C, 0x9C}));
}

TEST_F(KeyboardTest, PortBDrivesTimer2AndShowsItsOutput) {
    // Channel 2 in mode 3 at 100 ticks; its gate is port 61h bit 0.
    pit.WritePort(Pit8253::kControl, 0xB6);
    pit.WritePort(Pit8253::kChannel2, 100);
    pit.WritePort(Pit8253::kChannel2, 0);
    kbc.WritePort(0x61, 0x03);
    auto Tick = [](uint64_t k) { return Nanos((k * kNanosPerSecond + kPitInput_hz - 1) / kPitInput_hz); };
    pit.AdvanceTo(Tick(1 + 60));
    uint8_t b = kbc.ReadPort(0x61);
    EXPECT_EQ(b & 0x03, 0x03);
    EXPECT_EQ(b & 0x20, 0) << "second half of the square wave";
    pit.AdvanceTo(Tick(1 + 100));
    EXPECT_NE(kbc.ReadPort(0x61) & 0x20, 0);
    // Gate off: mode 3 holds OUT high and the count still.
    kbc.WritePort(0x61, 0x00);
    pit.AdvanceTo(Tick(1 + 160));
    EXPECT_NE(kbc.ReadPort(0x61) & 0x20, 0);
    EXPECT_EQ(kbc.ReadPort(0x61) & 0x03, 0);
    // The refresh bit changes from read to read, so wait loops on it end.
    EXPECT_NE(kbc.ReadPort(0x61) & 0x10, kbc.ReadPort(0x61) & 0x10);
    // The acknowledge pulse's bit 7 and the read-only bits are not stored.
    kbc.WritePort(0x61, 0xF2);
    EXPECT_EQ(kbc.ReadPort(0x61) & 0xCF, 0x02);
}

TEST_F(KeyboardTest, KeyboardAnswersAndDisable) {
    kbc.QueueScanCode(0x1E);
    kbc.WritePort(0x60, 0xED);  // LED command while a key waits in the buffer
    kbc.WritePort(0x60, 0x02);
    EXPECT_EQ(ServeInterrupts(), (std::vector<uint8_t>{0x1E, 0xFA, 0xFA}));
    kbc.WritePort(0x60, 0xFF);
    EXPECT_EQ(ServeInterrupts(), (std::vector<uint8_t>{0xFA, 0xAA}));

    kbc.WritePort(0x64, 0xAD);  // disable: keys wait
    kbc.QueueScanCode(0x10);
    EXPECT_FALSE(kbc.OutputFull());
    EXPECT_EQ(pic.PendingVector(), -1);
    kbc.WritePort(0x64, 0xAE);
    EXPECT_EQ(ServeInterrupts(), (std::vector<uint8_t>{0x10}));
}

TEST(KeyboardPair, TwoControllersAreIndependent) {
    Pic8259Pair picA, picB;
    Pit8253 pitA(picA), pitB(picB);
    KeyboardController a(picA, pitA), b(picB, pitB);
    a.QueueScanCode(0x01);
    EXPECT_TRUE(a.OutputFull());
    EXPECT_FALSE(b.OutputFull());
    EXPECT_EQ(picA.PendingVector(), 0x09);
    EXPECT_EQ(picB.PendingVector(), -1);
    a.WritePort(0x61, 0x01);
    EXPECT_EQ(b.ReadPort(0x61) & 0x01, 0);
}

}  // namespace
}  // namespace pc
