// The basic INT 1Ch services: function decoding, the two addresses, and nothing else.
#include <gtest/gtest.h>

#include "container/services.h"
#include "shell/keyboard.h"
#include "shell/shell.h"
#include "tests/support/host_fixture.h"

namespace {

// Raises INT 1Ch with chosen registers and compares what comes back. Prepare installs the handlers
// before each test, Call is the way into the interrupt, and the last test removes the handlers and
// inspects the vector itself.
class ServicesTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        ModulesInit();
        InstallHandlers();
    }
    // Distinct marker values show which registers the handler set: DX still at 0x1234 means no
    // address was returned.
    plat::ServiceRegs Call(uint16_t ax, uint16_t dx = 0x1234) {
        plat::ServiceRegs r{};
        r.ax = ax;
        r.dx = dx;
        r.bx = 0xBBBB;
        r.cx = 0xCCCC;
        r.es = 0xEEEE;
        plat::CallInt1C(r);
        return r;
    }
};

// When no service matches, AX keeps its decremented value: 2 comes back as 1, and 0x8000 as
// 0x7FFF.
TEST_F(ServicesTest, FunctionDecoding) {
    const uint16_t ds = plat::DataSegment();
    const uint16_t ticks = plat::NearOffset(const_cast<uint16_t*>(&MusicTicks));
    const uint16_t keys = plat::NearOffset(const_cast<KeyStateRecord*>(&KeyState));
    struct Case {
        uint16_t ax;
        uint16_t wantAx, wantDx;
    } cases[] = {
        {0, ds, ticks},
        {1, ds, keys},
        {0xFFFF, ds, ticks},   // negative after the decrement: service 0
        {0x8001, ds, ticks},
        {0x8000, 0x7FFF, 0x1234},  // positive after the decrement: nothing
        {2, 1, 0x1234},            // mix now, mask, unmask: nothing without music
        {3, 2, 0x1234},
        {4, 3, 0x1234},
        {5, 4, 0x1234},
    };
    const uint8_t mask = M().pic.MasterMask();
    for (const auto& c : cases) {
        auto r = Call(c.ax);
        EXPECT_EQ(r.ax, c.wantAx) << std::hex << c.ax;
        EXPECT_EQ(r.dx, c.wantDx) << std::hex << c.ax;
        EXPECT_EQ(r.bx, ds) << "BX comes back as the data segment";
        EXPECT_EQ(r.es, ds) << "ES too";
        EXPECT_EQ(r.cx, 0xCCCC);
        EXPECT_EQ(M().pic.MasterMask(), mask) << std::hex << c.ax;
    }
}

TEST_F(ServicesTest, AddressesReachTheLiveValues) {
    auto keys = Call(1);
    // The address was fetched before the key arrives, so the read below must follow later changes;
    // idling for 10 ms gives the key time to be handled.
    M().kbc.QueueScanCode(0x01);  // Esc
    plat::host::Idle(pc::kNanosPerSecond / 100);
    EXPECT_EQ(plat::FarRead8(keys.ax, keys.dx), 1) << "a part program polling byte 0 sees Esc";
    auto ticks = Call(0);
    EXPECT_EQ(plat::FarRead16(ticks.ax, ticks.dx), MusicTicks);
}

TEST_F(ServicesTest, RemovedWithTheOtherHandlers) {
    RemoveHandlers();
    uint8_t fw = 0;
    // With the handler gone, the vector must lead back to the firmware's own entry for 0x1C.
    EXPECT_TRUE(M().IsFirmwareEntry(M().VectorSegment(0x1C), M().VectorOffset(0x1C), fw));
    EXPECT_EQ(fw, 0x1C);
}

}  // namespace
