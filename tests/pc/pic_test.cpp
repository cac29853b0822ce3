#include "pc/pic.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

constexpr uint8_t kEoi = 0x20;
constexpr uint8_t kReadIrr = 0x0A, kReadIsr = 0x0B;

struct PicTest : ::testing::Test {
    Pic8259Pair pic;

    void OpenAll() {
        pic.WritePort(Pic8259Pair::kMasterData, 0x00);
        pic.WritePort(Pic8259Pair::kSlaveData, 0x00);
    }
    uint8_t Irr(uint16_t command) {
        pic.WritePort(command, kReadIrr);
        return pic.ReadPort(command);
    }
    uint8_t Isr(uint16_t command) {
        pic.WritePort(command, kReadIsr);
        return pic.ReadPort(command);
    }
    // A fresh rising edge that stays high (the request lives while the line is up).
    void Pulse(int line) {
        pic.LowerIrq(line);
        pic.RaiseIrq(line);
    }
};

TEST_F(PicTest, PowerOnStateIsTheBiosOne) {
    EXPECT_EQ(pic.MasterBase(), 0x08);
    EXPECT_EQ(pic.SlaveBase(), 0x70);
    EXPECT_EQ(pic.ReadPort(Pic8259Pair::kMasterData), 0xB8);
    EXPECT_EQ(pic.ReadPort(Pic8259Pair::kSlaveData), 0x9D);
    EXPECT_EQ(pic.PendingVector(), -1);
    EXPECT_EQ(pic.Acknowledge(), -1);

    Pulse(0);
    EXPECT_EQ(pic.PendingVector(), 0x08);
    EXPECT_EQ(pic.Acknowledge(), 0x08);
    pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);
    Pulse(14);  // open on the slave
    EXPECT_EQ(pic.Acknowledge(), 0x76);
    Pulse(7);  // masked by the BIOS
    EXPECT_EQ(pic.PendingVector(), -1);
}

// ICW sequences with and without ICW3/ICW4: a byte taken for the wrong ICW would show up
// as a wrong base or as the mask written afterwards being swallowed.
TEST_F(PicTest, InitialisationSequencesTakeTheRightNumberOfBytes) {
    struct Case {
        uint8_t icw1;
        std::vector<uint8_t> data;  // ICW2.., then OCW1
        uint8_t base, mask;
    };
    const Case cases[] = {
        {0x11, {0x50, 0x04, 0x01, 0xFE}, 0x50, 0xFE},  // cascade, ICW4
        {0x10, {0x60, 0x04, 0xFD}, 0x60, 0xFD},        // cascade, no ICW4
        {0x13, {0x78, 0x01, 0xFB}, 0x78, 0xFB},        // single, ICW4
        {0x12, {0x1F, 0xF7}, 0x18, 0xF7},              // single, no ICW4; low bits of ICW2 ignored
    };
    for (const Case& c : cases) {
        Pic8259Pair p;
        p.WritePort(Pic8259Pair::kMasterCommand, c.icw1);
        EXPECT_EQ(p.ReadPort(Pic8259Pair::kMasterData), 0x00) << "ICW1 clears the mask";
        for (uint8_t v : c.data) p.WritePort(Pic8259Pair::kMasterData, v);
        EXPECT_EQ(p.MasterBase(), c.base) << int(c.icw1);
        EXPECT_EQ(p.MasterMask(), c.mask) << int(c.icw1);
        p.RaiseIrq(3);
        p.WritePort(Pic8259Pair::kMasterData, 0x00);
        EXPECT_EQ(p.Acknowledge(), c.base + 3) << int(c.icw1);
    }
}

TEST_F(PicTest, InitialisationClearsPendingAndInServiceState) {
    OpenAll();
    Pulse(0);
    pic.Acknowledge();
    Pulse(1);
    for (uint8_t v : {0x11, 0x08, 0x04, 0x01}) {
        pic.WritePort(v == 0x11 ? Pic8259Pair::kMasterCommand : Pic8259Pair::kMasterData, v);
    }
    EXPECT_EQ(pic.MasterInService(), 0);
    EXPECT_EQ(pic.MasterRequest(), 0);
    EXPECT_EQ(pic.PendingVector(), -1);
}

TEST_F(PicTest, EdgeTriggeredRequests) {
    OpenAll();
    // A held line is one request, however often it is reported high.
    pic.RaiseIrq(1);
    pic.RaiseIrq(1);
    EXPECT_EQ(pic.Acknowledge(), 0x09);
    EXPECT_EQ(pic.PendingVector(), -1);
    pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);
    EXPECT_EQ(pic.PendingVector(), -1) << "no new edge while the line stayed high";

    // A new edge during service is kept and comes after the EOI.
    pic.LowerIrq(1);
    pic.RaiseIrq(1);
    pic.Acknowledge();
    pic.LowerIrq(1);
    pic.RaiseIrq(1);
    EXPECT_EQ(pic.PendingVector(), -1);
    pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);
    EXPECT_EQ(pic.Acknowledge(), 0x09);
}

// The poll loop of a program that keeps IRQ 1 masked reads IRR, then port 60h, whose read
// drops the line: the request bit must go with it, or the next poll sees a stale key.
TEST_F(PicTest, LineFallingBeforeTheAcknowledgeWithdrawsTheRequest) {
    pic.WritePort(Pic8259Pair::kMasterData, 0x02);
    pic.RaiseIrq(1);
    EXPECT_EQ(Irr(Pic8259Pair::kMasterCommand), 0x02);
    pic.LowerIrq(1);
    EXPECT_EQ(Irr(Pic8259Pair::kMasterCommand), 0x00);
    pic.WritePort(Pic8259Pair::kMasterData, 0x00);
    EXPECT_EQ(pic.PendingVector(), -1);
}

TEST_F(PicTest, MaskedRequestWaitsInIrrAndComesWhenUnmasked) {
    pic.WritePort(Pic8259Pair::kMasterData, 0x01);  // IRQ 0 masked
    Pulse(0);
    EXPECT_EQ(pic.PendingVector(), -1);
    EXPECT_EQ(Irr(Pic8259Pair::kMasterCommand), 0x01);
    EXPECT_EQ(pic.ReadPort(Pic8259Pair::kMasterData), 0x01) << "the data port still reads the mask";
    pic.WritePort(Pic8259Pair::kMasterData, 0x00);
    EXPECT_EQ(pic.Acknowledge(), 0x08);
    EXPECT_EQ(Irr(Pic8259Pair::kMasterCommand), 0x00);
    EXPECT_EQ(Isr(Pic8259Pair::kMasterCommand), 0x01);
    // The register select sticks until changed.
    EXPECT_EQ(pic.ReadPort(Pic8259Pair::kMasterCommand), 0x01);
}

TEST_F(PicTest, FullyNestedPriorities) {
    OpenAll();
    Pulse(3);
    Pulse(1);
    EXPECT_EQ(pic.Acknowledge(), 0x09) << "lower line, higher priority";
    EXPECT_EQ(pic.PendingVector(), -1) << "IRQ 3 waits behind IRQ 1 in service";
    Pulse(0);
    EXPECT_EQ(pic.Acknowledge(), 0x08) << "IRQ 0 nests inside IRQ 1";
    EXPECT_EQ(pic.MasterInService(), 0x03);
    pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);  // ends IRQ 0, the highest in service
    EXPECT_EQ(pic.MasterInService(), 0x02);
    EXPECT_EQ(pic.PendingVector(), -1);
    pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);
    EXPECT_EQ(pic.Acknowledge(), 0x0B);
    EXPECT_EQ(pic.EoiCount(), 2u);
}

TEST_F(PicTest, SpecificEoiEndsTheNamedLevel) {
    OpenAll();
    Pulse(4);
    pic.Acknowledge();
    Pulse(0);
    pic.Acknowledge();
    EXPECT_EQ(pic.MasterInService(), 0x11);
    pic.WritePort(Pic8259Pair::kMasterCommand, 0x60 | 4);  // specific EOI, level 4
    EXPECT_EQ(pic.MasterInService(), 0x01);
    EXPECT_EQ(pic.EoiCount(), 0u) << "only non-specific EOIs are counted";
}

TEST_F(PicTest, SlaveCascadesThroughIrq2) {
    OpenAll();
    Pulse(12);
    EXPECT_EQ(Irr(Pic8259Pair::kMasterCommand), 0x04) << "the slave's output on IR2";
    EXPECT_EQ(pic.Acknowledge(), 0x74);
    EXPECT_EQ(pic.MasterInService(), 0x04);
    EXPECT_EQ(Isr(Pic8259Pair::kSlaveCommand), 0x10);

    Pulse(3);
    EXPECT_EQ(pic.PendingVector(), -1) << "IRQ 3 ranks below the cascade in service";
    Pulse(0);
    EXPECT_EQ(pic.PendingVector(), 0x08) << "IRQ 0 ranks above it";

    // The handler's two EOIs: slave first, then master.
    pic.WritePort(Pic8259Pair::kSlaveCommand, kEoi);
    pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);
    EXPECT_EQ(Isr(Pic8259Pair::kSlaveCommand), 0x00);
    EXPECT_EQ(pic.MasterInService(), 0x00);
    EXPECT_EQ(pic.EoiCount(), 1u);
}

TEST_F(PicTest, MasksOnEitherChipHoldBackSlaveRequests) {
    OpenAll();
    pic.WritePort(Pic8259Pair::kSlaveData, 0x10);  // IRQ 12 masked on the slave
    Pulse(12);
    EXPECT_EQ(pic.PendingVector(), -1);
    EXPECT_EQ(Irr(Pic8259Pair::kMasterCommand), 0x00);
    pic.WritePort(Pic8259Pair::kSlaveData, 0x00);
    pic.WritePort(Pic8259Pair::kMasterData, 0x04);  // cascade masked on the master
    EXPECT_EQ(pic.PendingVector(), -1);
    pic.WritePort(Pic8259Pair::kMasterData, 0x00);
    EXPECT_EQ(pic.Acknowledge(), 0x74);
}

TEST_F(PicTest, SlavePrioritiesAndItsOwnEoi) {
    OpenAll();
    Pulse(15);
    Pulse(2);  // the bus's IRQ 2 arrives as IRQ 9
    EXPECT_EQ(pic.Acknowledge(), 0x71);
    pic.WritePort(Pic8259Pair::kSlaveCommand, kEoi);
    EXPECT_EQ(pic.PendingVector(), -1) << "master still has the cascade in service";
    pic.WritePort(Pic8259Pair::kMasterCommand, kEoi);
    EXPECT_EQ(pic.Acknowledge(), 0x77);
}

TEST_F(PicTest, RotationAndAutomaticEoi) {
    OpenAll();
    // Rotate on non-specific EOI: the level just ended becomes the lowest.
    Pulse(0);
    pic.Acknowledge();
    pic.WritePort(Pic8259Pair::kMasterCommand, 0xA0);
    Pulse(0);
    Pulse(5);
    EXPECT_EQ(pic.Acknowledge(), 0x0D);
    pic.WritePort(Pic8259Pair::kMasterCommand, 0xC7);  // set priority: 7 lowest again
    pic.WritePort(Pic8259Pair::kMasterCommand, 0x60 | 5);
    EXPECT_EQ(pic.Acknowledge(), 0x08);

    // ICW4 with AEOI: nothing stays in service.
    Pic8259Pair p;
    for (uint8_t v : {0x11, 0x08, 0x04, 0x03, 0x00})
        p.WritePort(v == 0x11 ? Pic8259Pair::kMasterCommand : Pic8259Pair::kMasterData, v);
    p.RaiseIrq(4);
    EXPECT_EQ(p.Acknowledge(), 0x0C);
    EXPECT_EQ(p.MasterInService(), 0x00);
    p.RaiseIrq(6);
    EXPECT_EQ(p.Acknowledge(), 0x0E);
}

TEST_F(PicTest, PollCommandReadsAndTakesTheRequest) {
    OpenAll();
    pic.WritePort(Pic8259Pair::kMasterCommand, 0x0C);
    EXPECT_EQ(pic.ReadPort(Pic8259Pair::kMasterCommand), 0x00);
    Pulse(6);
    pic.WritePort(Pic8259Pair::kMasterCommand, 0x0C);
    EXPECT_EQ(pic.ReadPort(Pic8259Pair::kMasterCommand), 0x86);
    EXPECT_EQ(pic.MasterInService(), 0x40);
    EXPECT_EQ(pic.PendingVector(), -1);
}

TEST_F(PicTest, SpecialMaskModeOpensLowerLevels) {
    OpenAll();
    Pulse(1);
    pic.Acknowledge();
    pic.WritePort(Pic8259Pair::kMasterData, 0x02);  // mask the level in service
    pic.WritePort(Pic8259Pair::kMasterCommand, 0x68);
    Pulse(5);
    EXPECT_EQ(pic.PendingVector(), 0x0D);
    pic.WritePort(Pic8259Pair::kMasterCommand, 0x48);  // back to fully nested
    EXPECT_EQ(pic.PendingVector(), -1);
}

TEST(PicPair, TwoPairsAreIndependent) {
    Pic8259Pair a, b;
    a.WritePort(Pic8259Pair::kMasterData, 0x00);
    a.RaiseIrq(3);
    b.WritePort(Pic8259Pair::kMasterData, 0xFF);
    EXPECT_EQ(a.PendingVector(), 0x0B);
    EXPECT_EQ(b.PendingVector(), -1);
    EXPECT_EQ(b.MasterMask(), 0xFF);
    EXPECT_EQ(a.MasterMask(), 0x00);
}

}  // namespace
}  // namespace pc
