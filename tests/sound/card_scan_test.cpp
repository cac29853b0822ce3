// The Sound Blaster search over 210h..260h and the output settings it leaves.
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "sound/sound_output.h"
#include "tests/support/host_fixture.h"

namespace {

// The first fields after the name describe the machine, the last two what the scan must report. A
// card that is found has its DSP port at base + 0Ch, so 220h gives 22Ch; otherwise the port stays
// 0.
struct ScanCase {
    const char* name;
    bool present;
    uint16_t base;
    uint8_t found;
    uint16_t dspPort;
};

class CardScanTest : public quibtest::HostTest, public ::testing::WithParamInterface<ScanCase> {
protected:
    void ConfigureMachine(pc::MachineConfig& c) override {
        c.soundBlaster.present = GetParam().present;
        c.soundBlaster.base = GetParam().base;
    }
};

TEST_P(CardScanTest, FindsTheCardWhereItAnswers) {
    ModulesInit();
    // Differs from the 16000 passed below, so the later check proves that SoundInit stored its
    // argument.
    EXPECT_EQ(SampleRate, 20000);
    EXPECT_EQ(DmaChannel, 1);
    EXPECT_EQ(CardIrq, 7);
    SoundInit(1, 16000, 255);
    EXPECT_EQ(SampleRate, 16000);
    EXPECT_EQ(CardFound, GetParam().found);
    EXPECT_EQ(DspPort, GetParam().dspPort);
    EXPECT_EQ(M().sb.SpeakerOn(), GetParam().found == 1) << "speaker on only for a card found";
}

// 210h and 260h are the two ends of the searched range. The card at 280h exists but lies beyond
// it, so it must give the same result as no card.
INSTANTIATE_TEST_SUITE_P(
    Bases, CardScanTest,
    ::testing::Values(ScanCase{"at220", true, 0x220, 1, 0x22C}, ScanCase{"at210", true, 0x210, 1, 0x21C},
                      ScanCase{"at260", true, 0x260, 1, 0x26C}, ScanCase{"at280", true, 0x280, 0, 0},
                      ScanCase{"none", false, 0x220, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
