// The sound set-up dialog: answers by single keys from the BIOS buffer, defaults, extended keys.
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "shell/sound_dialog.h"
#include "platform/platform.h"
#include "sound/sound_output.h"
#include "tests/support/host_fixture.h"

namespace {

// Packs a key as the BIOS buffer holds it, scan code in the high byte and character in the low:
// Key(0x15, 'y') is 1579h. The uint8_t cast keeps a negative char from spilling ones into the scan
// code.
constexpr uint16_t Key(uint8_t scan, char ch) { return uint16_t((scan << 8) | uint8_t(ch)); }
constexpr uint16_t kY = Key(0x15, 'y'), kShiftY = Key(0x15, 'Y'), kN = Key(0x31, 'n'),
                   kShiftN = Key(0x31, 'N'), kX = Key(0x2D, 'x'), kEnter = Key(0x1C, '\r');
constexpr uint16_t kAltB = Key(0x30, 0);  // extended: 0, then its scan code 30h = "0"
constexpr uint16_t kF1 = Key(0x3B, 0);
// The top-row scan codes run 02h to 0Ah for '1' to '9', and '0' follows at 0Bh, so it needs its
// own branch. Digit('4') gives 0534h.
uint16_t Digit(char d) { return Key(uint8_t(d == '0' ? 0x0B : 0x02 + (d - '1')), d); }

const char kWelcome[] =
    "Welcome to QUIB 2 - a 1994 intro by the QUIB crew\r\n\r\n"
    "Do you want soundblaster muzak (y/n)? ";
// Names no RET default, yet Enter here keeps 12000.
const char kRate[] = "Sampling rate -> 1:8000, 2:12000, 3:16000, 4:20000\r\n";
const char kDma[] = "Dma Channel -> 0:0, 1:1, 2:2, 3:3 (RET : Default)\r\n";
const char kIrq[] = "Soundblaster Irq -> 0:0, 1:1, 2:2, 3:3, 4:4, 5:5, 6:6, 7:7 (RET: Default)\r\n";

class SoundDialogTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        ModulesInit();
        // With this limit, a dialog that asks for more keys than a test queued throws
        // KeyWaitTimeout instead of polling forever.
        plat::host::SetKeyWaitLimit(pc::kNanosPerSecond / 10);
    }
};

TEST_F(SoundDialogTest, AnswersAndDefaults) {
    struct Case {
        const char* name;
        // May hold fewer keys than there are questions, since an extended key delivers two
        // characters. With y, Alt-B, '5' the 0 leaves the rate at 12000, the "0" picks DMA 0 and
        // '5' the IRQ. F1 gives 0 and then 3Bh, a semicolon, so DMA and IRQ both keep their
        // defaults.
        std::vector<uint16_t> keys;
        uint8_t music;
        uint16_t rate, dma, irq;
    } cases[] = {
        {"no", {kN}, 0, 12000, 1, 7},
        {"No", {kShiftN}, 0, 12000, 1, 7},
        {"other key means no", {kX}, 0, 12000, 1, 7},
        {"Enter everywhere keeps the defaults", {kY, kEnter, kEnter, kEnter}, 1, 12000, 1, 7},
        {"every field", {kShiftY, Digit('4'), Digit('3'), Digit('0')}, 1, 20000, 3, 0},
        {"rate 8000, DMA 0, IRQ 1 (the keyboard's line is accepted)",
         {kY, Digit('1'), Digit('0'), Digit('1')}, 1, 8000, 0, 1},
        {"out-of-range digits keep the defaults", {kY, Digit('5'), Digit('4'), Digit('8')}, 1, 12000, 1, 7},
        {"an extended key answers two questions", {kY, kAltB, Digit('5')}, 1, 12000, 0, 5},
        {"F1's scan code is not a digit", {kY, Digit('3'), kF1}, 1, 16000, 1, 7},
    };
    for (const auto& c : cases) {
        FreshMachine();
        for (uint16_t k : c.keys) M().bios.PushKey(k);
        SoundDialog();
        EXPECT_EQ(MusicEnabled, c.music) << c.name;
        EXPECT_EQ(DialogSampleRate, c.rate) << c.name;
        EXPECT_EQ(DmaChannel, c.dma) << c.name;
        EXPECT_EQ(CardIrq, c.irq) << c.name;
        // Expected in every case, even when music is declined.
        EXPECT_EQ(OutputMode, 1) << c.name;
    }
}

TEST_F(SoundDialogTest, TranscriptWithMusic) {
    TypeAhead({kY, Digit('2'), kEnter, Digit('7')});
    SoundDialog();
    // Only the first answer is echoed, as "Yes"; the digits and Enter leave no trace between the
    // prompts.
    EXPECT_EQ(Console(), std::string(kWelcome) + "Yes\r\n" + kRate + kDma + kIrq);
}

TEST_F(SoundDialogTest, OtherKeyAtFirstQuestionLeavesTheLineOpen) {
    TypeAhead({kX, Digit('4')});
    SoundDialog();
    // The welcome text ends without a line break, so equality also proves that nothing was printed
    // after the refusal.
    EXPECT_EQ(Console(), kWelcome);
    EXPECT_TRUE(plat::BiosKeyAvailable()) << "no further key is read";
}

TEST_F(SoundDialogTest, WaitsForAKey) {
    // No key at all: the dialog polls and never decides on its own.
    EXPECT_THROW(SoundDialog(), plat::host::KeyWaitTimeout);
    // The question is already on screen when the wait times out.
    EXPECT_EQ(Console(), kWelcome);
}

}  // namespace
