// The keyboard handler's KeyState, the 70 Hz frame timer, and the install/remove brackets.
#include <gtest/gtest.h>

#include "container/services.h"
#include "shell/keyboard.h"
#include "shell/shell.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr pc::Nanos kMs = pc::kNanosPerSecond / 1000;

class KeyboardTimerTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        ModulesInit();
    }
    void Press(std::initializer_list<uint8_t> codes) {
        // Each queued code needs its own keyboard interrupt, so the machine must run for a while
        // before KeyState or the BIOS buffer is looked at.
        for (uint8_t c : codes) M().kbc.QueueScanCode(c);
        plat::host::Idle(5 * kMs);
    }
    // The order here must match the keys column of the cases in KeyStateTransitions, which are
    // compared as whole vectors.
    std::vector<uint8_t> Keys() {
        return {KeyState.quit, KeyState.spaceHeld, KeyState.f1Held, KeyState.plusHeld,
                KeyState.minusHeld};
    }
    // The low word of the BIOS tick count. Callers cast differences back to 16 bits, so a wrap
    // between two readings does no harm.
    uint16_t BiosTicks() { return M().Read16(0x46C); }
};

TEST_F(KeyboardTimerTest, KeyStateTransitions) {
    struct Case {
        const char* name;
        // Set 1 scan codes: a release is the press code plus 80h, so space is 39h down and B9h up.
        std::vector<uint8_t> codes;
        std::vector<uint8_t> keys;  // quit, space, F1, plus, minus
    } cases[] = {
        {"Esc press and release keeps quit", {0x01, 0x81}, {1, 0, 0, 0, 0}},
        {"space held", {0x39}, {0, 1, 0, 0, 0}},
        {"space released", {0x39, 0xB9}, {0, 0, 0, 0, 0}},
        {"F1, keypad plus and minus held", {0x3B, 0x4E, 0x4A}, {0, 0, 1, 1, 1}},
        {"their releases", {0x3B, 0x4E, 0x4A, 0xBB, 0xCE, 0xCA}, {0, 0, 0, 0, 0}},
        {"other keys and prefixes change nothing", {0x1E, 0xE0, 0xE1, 0x9E, 0x02}, {0, 0, 0, 0, 0}},
        {"prefixed keypad-slash release leaves plus alone", {0x4E, 0xE0, 0xB5}, {0, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        FreshMachine();
        InstallHandlers();
        for (uint8_t code : c.codes) M().kbc.QueueScanCode(code);
        plat::host::Idle(10 * kMs);
        EXPECT_EQ(Keys(), c.keys) << c.name;
        EXPECT_FALSE(plat::BiosKeyAvailable()) << c.name << ": the BIOS buffer gets nothing";
        // Releasing Esc leaves quit at 1, so the first case shows that ClearKeys resets that flag
        // as well as the held keys.
        ClearKeys();
        EXPECT_EQ(Keys(), std::vector<uint8_t>(5, 0)) << c.name;
        RemoveHandlers();
    }
}

TEST_F(KeyboardTimerTest, KeysWaitingBeforeInstallStayVisible) {
    // Scan code 15h in the high byte, ASCII 79h in the low. Press then sends the same key through
    // the installed handler, and the buffer being empty after one read shows that only this
    // earlier key was in it.
    M().bios.PushKey(0x1579);
    InstallHandlers();
    Press({0x15, 0x95});
    EXPECT_TRUE(plat::BiosKeyAvailable());
    EXPECT_EQ(plat::BiosReadKey(), 0x1579);
    EXPECT_FALSE(plat::BiosKeyAvailable());
}

TEST_F(KeyboardTimerTest, FrameTimerRunsAt70HzThenBiosRateAfterRemove) {
    InstallHandlers();
    // The PIT's 1,193,182 Hz input divided by 17,045 gives 70.0 interrupts a second.
    EXPECT_EQ(M().pit.Channel0Reload(), 17045u);
    EXPECT_EQ(M().pit.Channel0Mode(), 3);
    uint16_t t0 = BiosTicks();
    plat::host::Idle(pc::kNanosPerSecond);
    EXPECT_NEAR(uint16_t(BiosTicks() - t0), 70, 1);

    // The shell's own end: PIT back to the BIOS rate, then the handlers out.
    plat::Out8(0x43, 0x36);
    // The low byte goes first, then the high. A reload of 0 counts as 65,536, and 1,193,182 /
    // 65,536 is 18.2 Hz, hence the 18 expected below.
    plat::Out8(0x40, 0);
    plat::Out8(0x40, 0);
    RemoveHandlers();
    t0 = BiosTicks();
    plat::host::Idle(pc::kNanosPerSecond);
    EXPECT_NEAR(uint16_t(BiosTicks() - t0), 18, 1);
}

TEST_F(KeyboardTimerTest, FrameTimerDoesNotCarryIntoTheHighWord) {
    M().Write16(0x46C, 0xFFFF);
    M().Write16(0x46E, 0x0005);
    InstallHandlers();
    // At 70 Hz a tick comes every 14.3 ms, so at least one falls in this time and takes the low
    // word from FFFFh past 0. With no tick it would still be FFFFh and fail the next check.
    plat::host::Idle(20 * kMs);
    EXPECT_LT(BiosTicks(), 0x10);
    EXPECT_EQ(M().Read16(0x46E), 0x0005);
}

TEST_F(KeyboardTimerTest, RemoveRestoresVectorsAndUnmasksIrq1) {
    // Taken before InstallHandlers, since afterwards the table holds the shell's own handlers.
    const auto v8 = plat::DosGetVector(8), v9 = plat::DosGetVector(9), v1C = plat::DosGetVector(0x1C);
    InstallHandlers();
    EXPECT_EQ(plat::DosGetVector(9), KeyboardHandlerVector());
    EXPECT_EQ(plat::DosGetVector(8), FrameTimerHandlerVector());
    EXPECT_EQ(plat::DosGetVector(0x1C), BasicServiceHandlerVector());
    plat::Out8(0x21, uint8_t(plat::In8(0x21) | 0x02));  // a part program masked the keyboard
    // A graphics mode is set first so that finding mode 3 at the end shows RemoveHandlers changed
    // it.
    plat::BiosSetMode(0x13);
    RemoveHandlers();
    EXPECT_EQ(plat::DosGetVector(8), v8);
    EXPECT_EQ(plat::DosGetVector(9), v9);
    EXPECT_EQ(plat::DosGetVector(0x1C), v1C);
    EXPECT_EQ(M().pic.MasterMask() & 0x02, 0);
    EXPECT_EQ(M().vga.BiosMode(), 3);
}

}  // namespace
