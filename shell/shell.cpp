// The spine of the demo: start-up, the processor and memory checks, the fixed sequence of
// stages, and ShellExit, the one way a fatal failure ends once the handlers are in (the
// stages reach it through FatalEnd, core/fatal_end.h).
#include "shell/shell.h"

#include "container/part_runner.h"
#include "container/services.h"
#include "core/dos_blocks.h"
#include "core/fatal_end.h"
#include "music/music_control.h"
#include "platform/pc_ports.h"
#include "platform/platform.h"
#include "shell/keyboard.h"
#include "shell/sound_dialog.h"
#include "sound/ring.h"
#include "sound/sb_driver.h"
#include "sound/sound_output.h"
#include "video/stages.h"

const char ContainerFileName[] = "quib2.exe";

uint16_t CpuClass;

uint8_t HandlersInstalled;

DosBlock MusicBlock;

namespace {

enum : uint16_t {
    MusicBlockUnits = 128,
    PauseRetraces = 300,  // the counter after the increment stays at most this: 301 waits
    FlagsHighNibble = 0xF000,
    FlagsReservedBit = 0x0002,
    MswProtectionEnable = 0x0001,
    FadeStartGain = 254,
    LoaderGain = 255,
    RetracesPerSecondCeiling = 71,  // the modes used retrace 70.09 times a second
    StillRetraces = 8,              // about 0.11 s without a move: no transfer is running
};
enum : uint32_t { RingBytes = 0x10000 };
enum : uint8_t { CpuReal386 = 0, CpuTooOld = 1, CpuVirtual86 = 2 };

void ResetTimerToBiosRate() {
    uint16_t flags = plat::SaveFlagsDisable();
    plat::Out8(PitControl, PitCh0LoHiMode3);
    plat::Out8(PitChannel0, 0);  // count 0 stands for 65,536: about 18.2 Hz
    plat::Out8(PitChannel0, 0);
    plat::RestoreFlags(flags);
}
}  // namespace

// 8086/80186: bits 12-15 of FLAGS always read 1. 80286 in real mode: they always read 0.
void CheckCpu() {
    uint16_t got = plat::ProbeFlags(FlagsReservedBit);
    if ((got & FlagsHighNibble) == FlagsHighNibble) {
        CpuClass = CpuTooOld;
        return;
    }
    got = plat::ProbeFlags(FlagsHighNibble | FlagsReservedBit);
    if ((got & FlagsHighNibble) == 0) {
        CpuClass = CpuTooOld;
        return;
    }
    CpuClass = (plat::ReadMsw() & MswProtectionEnable) ? CpuVirtual86 : CpuReal386;
}

uint16_t LargestFreeBlock() {
    uint16_t seg = 0, largest = 0;
    if (plat::DosAllocate(0xFFFF, seg, largest)) {  // cannot happen below 1 MB; give it back
        plat::DosFreeSeg(seg);
        return 0xFFFF;
    }
    return largest;
}

uint16_t DmaCount() {
    uint16_t flags = plat::SaveFlagsDisable();  // the pump reads the same flip-flop from IRQ 0
    const uint16_t count = ReadDmaCount();
    plat::RestoreFlags(flags);
    return count;
}

void StartModule(const char* fileName, ContainerOffset offset) {
    if (MusicEnabled == 0) return;
    if (DosAlloc(MusicBlock, MusicBlockUnits) != 0) ShellExit(ExitNoBlock, "Not enough memory for the music");
    RingBlock = MusicBlock;
    TransferLength = 0xFFFF;
    if (LoadRefused(LoadModule(fileName, offset, OutputMode, DialogSampleRate, LoaderGain)))
        ShellExit(ExitMusicLoad, "Memory Error allocating modules...");
    MusicStart();
}

// Adds up how far the count has run down, one reading per retrace, until a whole ring has gone
// by. A count that moves in steps passes the value first read without ever showing it, so the
// distance is what counts, not the value. A count that stands still for StillRetraces readings
// (no transfer running) ends the wait, and two passes' worth of retraces at `sampleRate` bound it.
uint16_t WaitRingPass(uint16_t (*readCount)(), uint16_t sampleRate) {
    const uint16_t passRetraces = sampleRate ? uint16_t(65536u * RetracesPerSecondCeiling / sampleRate) : 0;
    const uint16_t retraceLimit = uint16_t(2u * passRetraces + 2u);
    uint16_t last = readCount();
    uint32_t travelled = 0;
    uint16_t still = 0, retraces = 0;
    while (retraces < retraceLimit && travelled < RingBytes) {
        WaitRetrace();
        ++retraces;
        const uint16_t now = readCount();
        const uint16_t moved = uint16_t(last - now);  // it runs down, and wraps at the ring's end
        still = moved == 0 ? uint16_t(still + 1) : 0;
        if (still == StillRetraces) break;
        travelled += moved;
        last = now;
    }
    return retraces;
}

void FadeOutMusic() {
    if (MusicEnabled == 0) return;
    FadeGain = FadeStartGain;
    do {
        WaitRetrace();
        FadeGain = uint16_t(FadeGain - FadeGainStep);
        ApplyFadeGain();
    } while (FadeGain != 0);

    WaitRingPass(DmaCount, SampleRate);  // what was mixed before the fade ended is played
    MusicStop();
    if (DosFree(MusicBlock) != 0) ShellExit(ExitBlockNotFreed, "Cannot free the memory of the music");
}

// A child may change the vectors the shell's handlers sit on and the interrupt masks. The
// stored part programs put back what they change; the shell does not count on it and puts
// both back itself from copies taken just before the child ran, so that a damaged child
// cannot leave the shell's handlers or the masks changed for the stages after it.
void RunPartStage(ContainerOffset offset) {
    enum : uint8_t { OwnedVectors = 4, IvtSegment = 0 };
    constexpr uint16_t VectorBytes = 4;
    const uint16_t at[OwnedVectors] = {uint16_t(VectorTimer * VectorBytes), uint16_t(VectorKeyboard * VectorBytes),
                                       uint16_t(VectorServices * VectorBytes), CardVectorAddress()};
    const uint8_t owned = MusicPlaying ? OwnedVectors : OwnedVectors - 1;  // the card's only with music
    plat::FarPtr vectors[OwnedVectors];
    uint16_t flags = plat::SaveFlagsDisable();
    for (uint8_t i = 0; i < owned; ++i)
        vectors[i] = {plat::FarRead16(IvtSegment, at[i]), plat::FarRead16(IvtSegment, uint16_t(at[i] + 2))};
    const uint8_t masterMask = plat::In8(PicMasterMask), slaveMask = plat::In8(PicSlaveMask);
    plat::RestoreFlags(flags);

    RunPartProgram(ContainerFileName, offset);  // a refused child is a skipped stage

    flags = plat::SaveFlagsDisable();
    for (uint8_t i = 0; i < owned; ++i) {
        plat::FarWrite16(IvtSegment, at[i], vectors[i].off);
        plat::FarWrite16(IvtSegment, uint16_t(at[i] + 2), vectors[i].seg);
    }
    plat::Out8(PicMasterMask, masterMask);
    plat::Out8(PicSlaveMask, slaveMask);
    plat::RestoreFlags(flags);
}

void ShellExit(uint8_t exitCode, const char* message) {
    if (HandlersInstalled) {
        if (MusicPlaying) MusicStop();
        ResetTimerToBiosRate();
        RemoveHandlers();
        HandlersInstalled = 0;
    }
    if (message) ConsoleWriteLine(message);
    plat::DosExit(exitCode);
}

void DemoSequence() {
    CheckCpu();
    if (CpuClass == CpuTooOld) {
        ConsoleWriteLine("This demo needs at least a 386 computer to run...");
        plat::DosExit(ExitOldProcessor);
    }
    if (LargestFreeBlock() < MinFreeParagraphs) {
        ConsoleWriteLine("Not Enough memory to run QUIB II intro...");
        ConsoleWriteLine("This demo needs at least 560 kbytes of memory to run");
        ConsoleWriteLine("");
        ConsoleWriteLine("NOTE: you CAN use EMM386 or QEMM...");
        plat::DosExit(ExitTooLittleMemory);
    }
    SoundDialog();
    InstallHandlers();
    HandlersInstalled = 1;
    StartModule(ContainerFileName, FirstModuleOffset);
    ShowPicture(ContainerFileName, FirstPictureOffset, 150);
    ShowPicture(ContainerFileName, SecondPictureOffset, 400);
    StarFieldEffect();
    RunPartStage(PointsPartOffset);
    RunPartStage(FloorPartOffset);
    GlowTrailsEffect();
    RunPartStage(FlamePartOffset);
    FadeOutMusic();
    StartModule(ContainerFileName, SecondModuleOffset);
    PlayAnimation(ContainerFileName);
    uint16_t retraces = 0;
    do {
        WaitRetrace();
        ++retraces;
    } while (retraces <= PauseRetraces);
    CreditsScroller();
    FadeOutMusic();
    RunPartStage(WavePartOffset);
    ResetTimerToBiosRate();
    RemoveHandlers();
    HandlersInstalled = 0;
    ConsoleWriteLine("We will back soon!!!");
    plat::DosExit(ExitFarewell);
}

// Every module sets its own defaults, in this order, before the sequence starts.
void ModulesInit() {
    RegisterFatalEnd(ShellExit);  // the stages' fatal failures end as the shell's own do
    KeyboardInit();
    SoundOutputInit();
    MusicUnitInit();
}
