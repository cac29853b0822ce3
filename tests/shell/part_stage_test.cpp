// A part-program stage as the shell runs it: whatever the child does to the vectors of the
// shell's handlers and to the interrupt masks, the next stage finds them as the shell had them.
#include <gtest/gtest.h>

#include "container/part_runner.h"
#include "music/music_control.h"
#include "platform/pc_ports.h"
#include "shell/keyboard.h"
#include "shell/shell.h"
#include "sound/sb_driver.h"
#include "sound/sound_output.h"
#include "tests/support/host_fixture.h"
#include "tools/mzwrite/mz_layout.h"

namespace {

// Counts runs of the child within one case; Prepare sets it back to 0, and the test expects
// exactly 1 after each stage.
int ChildRuns;

// What a damaged child might leave: every vector the shell owns elsewhere, both masks open.
void CarelessChild() {
    ++ChildRuns;
    // An interrupt vector takes four bytes, so a table address divided by 4 is its number: address
    // 34h is vector 0Dh.
    for (uint8_t v : {uint8_t(VectorTimer), uint8_t(VectorKeyboard), uint8_t(VectorServices),
                      uint8_t(CardVectorAddress() / 4)})
        plat::DosSetVector(v, {0x1234, 0x5678});
    plat::Out8(PicMasterMask, 0x00);
    plat::Out8(PicSlaveMask, 0x00);
    plat::DosExit(0);
}

class PartStageTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        ModulesInit();
        ChildRuns = 0;
        // The stage's behaviour comes from this host function; the program image written below is
        // only filler bytes.
        PartHostChild = &CarelessChild;
        mz::Layout child;
        child.image.resize(600, 0x90);
        child.ip = 0x10;
        // Zero padding puts the MZ header exactly at PointsPartOffset, the offset the test later
        // hands to RunPartStage.
        std::vector<uint8_t> file(PointsPartOffset, 0);
        const std::vector<uint8_t> exe = mz::Write(child);
        file.insert(file.end(), exe.begin(), exe.end());
        WriteFile("quib2.exe", file);
    }
    // These are globals that outlive the fixture, so they are cleared here to keep this child and
    // the music flag out of later tests.
    void TearDown() override {
        PartHostChild = nullptr;
        MusicPlaying = 0;
        HostTest::TearDown();
    }
};

TEST_F(PartStageTest, TheShellsVectorsAndMasksComeBackAfterTheChild) {
    const struct {
        const char* name;
        uint8_t musicPlaying;
    } cases[] = {{"without music: timer, keyboard, services", 0}, {"with music: the card's vector too", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshMachine();
        InstallHandlers();
        CardIrq = 5;
        MusicPlaying = c.musicPlaying;
        // A marker value that differs from the 1234h, 5678h pair the child writes, so the test can
        // tell a restored vector from an overwritten one.
        const plat::FarPtr card{0x0ABC, 0x0DEF};
        plat::DosSetVector(uint8_t(CardVectorAddress() / 4), card);
        const plat::FarPtr timer = plat::DosGetVector(VectorTimer), keyboard = plat::DosGetVector(VectorKeyboard),
                           services = plat::DosGetVector(VectorServices);
        // Both masks are nonzero because the child leaves 00h in each; a mask that was not put
        // back would therefore show.
        plat::Out8(PicMasterMask, 0xB8);
        plat::Out8(PicSlaveMask, 0x9D);

        RunPartStage(PointsPartOffset);
        // Without this check a stage that never ran the child would pass, as nothing would have
        // disturbed the vectors or masks.
        ASSERT_EQ(ChildRuns, 1);
        EXPECT_EQ(plat::DosGetVector(VectorTimer), timer);
        EXPECT_EQ(plat::DosGetVector(VectorKeyboard), keyboard);
        EXPECT_EQ(plat::DosGetVector(VectorServices), services);
        const plat::FarPtr cardAfter = plat::DosGetVector(uint8_t(CardVectorAddress() / 4));
        // Checks both directions: with music the marker must be back, and without music the
        // child's value must still be there.
        EXPECT_EQ(cardAfter == card, c.musicPlaying == 1) << "the card's vector is the shell's only with music";
        EXPECT_EQ(M().pic.MasterMask(), 0xB8);
        EXPECT_EQ(M().pic.SlaveMask(), 0x9D);
        RemoveHandlers();
    }
}

}  // namespace
