// The start-up checks: processor class, the memory threshold, and what each failure prints.
#include <gtest/gtest.h>

#include "core/fatal_end.h"
#include "shell/keyboard.h"
#include "shell/shell.h"
#include "shell/sound_dialog.h"
#include "tests/support/host_fixture.h"

namespace {
using plat::host::CpuKind;

class StartupTest : public quibtest::HostTest {
protected:
    void Prepare() override {
        ModulesInit();
    }
    // Takes memory away until the largest free block is exactly `paragraphs`.
    void LeaveLargestFree(uint16_t paragraphs) {
        uint16_t largest = M().dos.LargestFree();
        ASSERT_GT(largest, paragraphs + 1);
        uint16_t seg = 0, ignored = 0;
        ASSERT_TRUE(plat::DosAllocate(uint16_t(largest - paragraphs - 1), seg, ignored));
        ASSERT_EQ(M().dos.LargestFree(), paragraphs);
    }
};

TEST_F(StartupTest, ProcessorClassFromFlagsAndMachineStatusWord) {
    struct Case {
        CpuKind cpu;
        uint16_t cpuClass;
    } cases[] = {
        {CpuKind::k8086, 1},
        {CpuKind::k286, 1},
        {CpuKind::k386Real, 0},
        {CpuKind::k386Virtual86, 2},
    };
    for (const auto& c : cases) {
        plat::host::SetCpuKind(c.cpu);
        CpuClass = 99;
        CheckCpu();
        EXPECT_EQ(CpuClass, c.cpuClass) << int(c.cpu);
        EXPECT_TRUE(plat::host::InterruptsEnabled()) << "the caller's flags come back";
    }
}

TEST_F(StartupTest, OldProcessorGetsOneLineAndTheMachineIsUntouched) {
    plat::host::SetCpuKind(CpuKind::k286);
    const uint16_t int9Seg = M().VectorSegment(9), int8Seg = M().VectorSegment(8);
    try {
        DemoSequence();
        FAIL() << "the sequence went on";
    } catch (const plat::host::ProgramExit& e) {
        EXPECT_EQ(e.code, ExitOldProcessor);
    }
    EXPECT_EQ(Console(), "This demo needs at least a 386 computer to run...\r\n");
    EXPECT_EQ(M().VectorSegment(9), int9Seg);
    EXPECT_EQ(M().VectorSegment(8), int8Seg);
    EXPECT_EQ(M().pit.Channel0Reload(), 65536u);
}

TEST_F(StartupTest, VirtualModeProcessorRunsOn) {
    plat::host::SetCpuKind(CpuKind::k386Virtual86);
    plat::host::SetKeyWaitLimit(pc::kNanosPerSecond / 10);
    // The dialog is reached and waits for a key that never comes.
    EXPECT_THROW(DemoSequence(), plat::host::KeyWaitTimeout);
    EXPECT_NE(Console().find("Do you want soundblaster muzak (y/n)? "), std::string::npos);
}

TEST_F(StartupTest, MemoryThresholdIsInclusive) {
    LeaveLargestFree(MinFreeParagraphs);
    EXPECT_EQ(LargestFreeBlock(), 31250);
    plat::host::SetKeyWaitLimit(pc::kNanosPerSecond / 10);
    EXPECT_THROW(DemoSequence(), plat::host::KeyWaitTimeout);
    EXPECT_EQ(Console().find("Not Enough memory"), std::string::npos);
}

TEST_F(StartupTest, OneParagraphShortEndsWithTheFourLines) {
    LeaveLargestFree(MinFreeParagraphs - 1);
    try {
        DemoSequence();
        FAIL() << "the sequence went on";
    } catch (const plat::host::ProgramExit& e) {
        EXPECT_EQ(e.code, ExitTooLittleMemory);
    }
    EXPECT_EQ(Console(),
              "Not Enough memory to run QUIB II intro...\r\n"
              "This demo needs at least 560 kbytes of memory to run\r\n"
              "\r\n"
              "NOTE: you CAN use EMM386 or QEMM...\r\n");
    EXPECT_EQ(M().VectorSegment(9), pc::Bios::kFirmwareSegment) << "nothing installed";
}

// The shell's own failures call ShellExit; a stage's go through FatalEnd, which ModulesInit
// points at ShellExit: both must leave the machine as the demo found it.
TEST_F(StartupTest, ShellExitAndAStagesFatalEndPutTheMachineBack) {
    const struct {
        const char* name;
        void (*end)(uint8_t, const char*);
    } cases[] = {{"ShellExit", ShellExit}, {"FatalEnd", FatalEnd}};
    for (const auto& c : cases) {
        plat::host::Reset(config_);  // a fresh machine for each
        ModulesInit();
        const auto before8 = plat::DosGetVector(8), before9 = plat::DosGetVector(9),
                   before1C = plat::DosGetVector(0x1C);
        InstallHandlers();
        HandlersInstalled = 1;
        plat::BiosSetMode(0x13);
        ASSERT_EQ(M().pit.Channel0Reload(), FrameTimerDivisor) << c.name;
        try {
            c.end(0, "Memory Error allocating modules...");
            FAIL() << c.name;
        } catch (const plat::host::ProgramExit& e) {
            EXPECT_EQ(e.code, 0) << c.name;
        }
        EXPECT_EQ(plat::DosGetVector(8), before8) << c.name;
        EXPECT_EQ(plat::DosGetVector(9), before9) << c.name;
        EXPECT_EQ(plat::DosGetVector(0x1C), before1C) << c.name;
        EXPECT_EQ(M().pit.Channel0Reload(), 65536u) << c.name;
        EXPECT_EQ(M().vga.BiosMode(), 3) << c.name;
        EXPECT_EQ(M().pic.MasterMask() & 0x02, 0) << c.name << ": IRQ 1 unmasked";
        EXPECT_EQ(Console(), "Memory Error allocating modules...\r\n") << c.name;
        EXPECT_EQ(HandlersInstalled, 0) << c.name;
    }
}

// The music's block: one that DOS cannot give and one that DOS will not take back each end
// the run with their own code and a line that names what failed, the machine put back.
TEST_F(StartupTest, TheMusicsBlockEndsWithItsCodeAndALineWhenDosFails) {
    struct Case {
        const char* name;
        bool start;  // StartModule with no memory left; else FadeOutMusic on a block DOS does not know
        uint8_t code;
        const char* line;
    };
    for (Case c : {Case{"allocation", true, ExitNoBlock, "Not enough memory for the music\r\n"},
                   Case{"release", false, ExitBlockNotFreed, "Cannot free the memory of the music\r\n"}}) {
        FreshMachine();
        const auto before8 = plat::DosGetVector(8), before9 = plat::DosGetVector(9);
        InstallHandlers();
        HandlersInstalled = 1;
        MusicEnabled = 1;
        try {
            if (c.start) {
                LeaveLargestFree(100);
                StartModule(ContainerFileName, FirstModuleOffset);
            } else {
                MusicBlock = {0, 0x0001};  // no memory control block in front of it
                FadeOutMusic();
            }
            FAIL() << c.name << ": went on";
        } catch (const plat::host::ProgramExit& e) {
            EXPECT_EQ(e.code, c.code) << c.name;
        }
        EXPECT_EQ(Console(), c.line) << c.name;
        EXPECT_EQ(plat::DosGetVector(8), before8) << c.name;
        EXPECT_EQ(plat::DosGetVector(9), before9) << c.name;
        EXPECT_EQ(M().pit.Channel0Reload(), 65536u) << c.name;
        EXPECT_EQ(M().vga.BiosMode(), 3) << c.name;
    }
}

}  // namespace
