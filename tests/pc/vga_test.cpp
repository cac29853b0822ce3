// The VGA model as the demo drives it: memory layouts, registers, the beam's timing.
#include "pc/vga.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

constexpr uint32_t kA000 = 0xA0000;

// Advances the beam in steps of `step` until Input Status 1 matches, returning the time.
Nanos WaitStatus(Vga& v, Nanos& t, uint8_t bit, bool set, Nanos step = 100) {
    for (int i = 0; i < 10'000'000; ++i) {
        v.AdvanceTo(t);
        if (bool(v.ReadPort(Vga::kInputStatus1) & bit) == set) return t;
        t += step;
    }
    ADD_FAILURE() << "status never changed";
    return t;
}

TEST(VgaMemory, ChainFourWriteLandsInPlaneOfLowBits) {
    Vga v;
    v.BiosSetMode(0x13);
    struct Case { uint32_t offset; uint8_t value; };
    for (Case c : {Case{0, 0x11}, Case{1, 0x22}, Case{2, 0x33}, Case{3, 0x44}, Case{321, 0x55}, Case{63999, 0x66}}) {
        v.WriteMemory(kA000 + c.offset, c.value);
        EXPECT_EQ(v.Plane(int(c.offset & 3), c.offset & ~3u), c.value) << c.offset;
        EXPECT_EQ(v.ReadMemory(kA000 + c.offset), c.value) << c.offset;
    }
    // The other planes at the same plane offset stay as they were.
    EXPECT_EQ(v.Plane(0, 320), 0);
    EXPECT_EQ(v.Plane(2, 320), 0);
}

}  // namespace
}  // namespace pc
