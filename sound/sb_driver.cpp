// The Sound Blaster driver. Every multi-port sequence (DMA channel, masks, vectors) runs with
// interrupts disabled. Without a card the DSP is never written: its port holds no card's.
#include "sound/sb_driver.h"

#include "container/services.h"
#include "platform/pc_ports.h"
#include "sound/mixer.h"
#include "sound/ring.h"
#include "sound/sound_output.h"

uint8_t TimerTaken;

namespace {
plat::FarPtr SavedInt8;
plat::FarPtr SavedCardVector;
uint8_t SavedMasterMask;  // as SoundStart found it
uint8_t SavedSlaveMask;
uint8_t HookMasterMask;   // as IrqHook found it
uint8_t IrqHooked;

enum : uint32_t { DspClock = 1000000 };
enum : uint16_t { VectorEntrySize = 4, IvtSegment = 0 };
enum : uint8_t { AllMasked = 0xFF };


// Starts one pass over the whole ring: the DSP plays TransferLength + 1 bytes, then interrupts.
void DspStartPass() {
    if (!CardFound) return;
    DspWrite(DspCmdDma8Single);
    DspWrite(uint8_t(TransferLength & 0xFF));
    DspWrite(uint8_t(TransferLength >> 8));
}
}  // namespace

uint16_t CardVectorAddress() { return uint16_t((VectorFirstIrq + CardIrq) * VectorEntrySize); }

void SoundDriverInit() {
    TimerTaken = 0;
    IrqHooked = 0;
    SavedInt8 = SavedCardVector = {0, 0};
    SavedMasterMask = SavedSlaveMask = HookMasterMask = 0;
}

// A DSP that never gets ready loses the byte rather than hanging the demo.
void DspWrite(uint8_t value) {
    for (uint16_t tries = 0; tries < DspWaitLimit; ++tries) {
        if ((plat::In8(DspPort) & DspBusy) == 0) {
            plat::Out8(DspPort, value);
            return;
        }
    }
}

void DspSetRate() {
    if (!CardFound || SampleRate == 0) return;
    const uint16_t q = uint16_t(DspClock / SampleRate);
    DspWrite(DspCmdTimeConstant);
    DspWrite(uint8_t(256 - q));
}

void DspHalt() {
    if (CardFound) DspWrite(DspCmdHaltDma);
}

void StartTransfer() {
    const uint16_t flags = plat::SaveFlagsDisable();
    const uint8_t page = PlaceRing();
    const uint16_t address = uint16_t(plat::Linear(RingBlock) & 0xFFFF);
    const uint16_t channel = DmaChannel & 3;
    plat::Out8(DmaSingleMask, uint8_t(DmaMaskSet + channel));
    plat::Out8(DmaFlipFlopReset, 0);
    plat::Out8(DmaMode, uint8_t(DmaModeAutoRead + channel));
    plat::Out8(DmaAddressPort(channel), uint8_t(address & 0xFF));
    plat::Out8(DmaAddressPort(channel), uint8_t(address >> 8));
    plat::Out8(DmaCountPort(channel), uint8_t(TransferLength & 0xFF));
    plat::Out8(DmaCountPort(channel), uint8_t(TransferLength >> 8));
    plat::Out8(DmaPagePort(channel), page);
    plat::Out8(DmaSingleMask, uint8_t(channel));
    DspStartPass();
    plat::RestoreFlags(flags);
}

// The DMA controller starts over from the ring's first byte by itself; only the DSP needs
// the next pass.
QUIB_IRQ(SbIrqHandler) {
    plat::In8(uint16_t(DspPort + DspAckOffset));
    DspStartPass();
    plat::Out8(PicMasterCommand, PicNonSpecificEoi);
}

void IrqHook() {
    const uint16_t flags = plat::SaveFlagsDisable();
    HookMasterMask = plat::In8(PicMasterMask);
    plat::Out8(PicMasterMask, uint8_t(HookMasterMask & ~(1u << (CardIrq & 7))));
    const uint16_t at = CardVectorAddress();
    SavedCardVector = {plat::FarRead16(IvtSegment, at), plat::FarRead16(IvtSegment, uint16_t(at + 2))};
    const plat::FarPtr handler = SbIrqHandlerVector();
    plat::FarWrite16(IvtSegment, at, handler.off);
    plat::FarWrite16(IvtSegment, uint16_t(at + 2), handler.seg);
    IrqHooked = 1;
    plat::RestoreFlags(flags);
}

void IrqUnhook() {
    const uint16_t flags = plat::SaveFlagsDisable();
    plat::Out8(PicMasterMask, HookMasterMask);
    const uint16_t at = CardVectorAddress();
    plat::FarWrite16(IvtSegment, at, SavedCardVector.off);
    plat::FarWrite16(IvtSegment, uint16_t(at + 2), SavedCardVector.seg);
    IrqHooked = 0;
    plat::RestoreFlags(flags);
}

void TimerRestore() {
    if (!TimerTaken) return;
    TimerTaken = 0;
    const uint16_t flags = plat::SaveFlagsDisable();
    plat::Out8(PicMasterMask, AllMasked);
    plat::Out8(PitControl, PitCh2LoHiSquare);
    plat::Out8(PitChannel2, uint8_t(TimerRestoreCount & 0xFF));
    plat::Out8(PitChannel2, uint8_t(TimerRestoreCount >> 8));
    plat::DosSetVector(VectorTimer, SavedInt8);
    plat::Out8(PicMasterMask, SavedMasterMask);
    plat::Out8(PicSlaveMask, SavedSlaveMask);
    plat::RestoreFlags(flags);
}

void TimerDefault() {
    const uint16_t flags = plat::SaveFlagsDisable();
    plat::Out8(SystemControlB, uint8_t(plat::In8(SystemControlB) & ~SpeakerBits));
    plat::Out8(PitControl, PitCh0LoHiRate);
    plat::Out8(PitChannel0, 0);  // 65,536: the BIOS rate of about 18.2 Hz
    plat::Out8(PitChannel0, 0);
    plat::RestoreFlags(flags);
}

void SoundStart() {
    TimerTaken = 1;
    SavedInt8 = plat::DosGetVector(VectorTimer);
    uint16_t flags = plat::SaveFlagsDisable();
    SavedMasterMask = plat::In8(PicMasterMask);
    SavedSlaveMask = plat::In8(PicSlaveMask);
    plat::Out8(PicSlaveMask, AllMasked);  // IRQ 8 to 15 stay masked while music plays
    plat::RestoreFlags(flags);
    RingWritePos = 0;
    DspSetRate();
    IrqHook();
    plat::Out8(DmaSingleMask, uint8_t(DmaMaskSet + (DmaChannel & 3)));
    StartTransfer();
}

void SoundStartTimer() {
    if (CardFound) plat::DosSetVector(VectorTimer, MixTimerHandlerVector());
    const uint16_t flags = plat::SaveFlagsDisable();
    plat::Out8(PitControl, PitCh0LoHiMode3);
    plat::Out8(PitChannel0, uint8_t(Pit50HzCount & 0xFF));
    plat::Out8(PitChannel0, uint8_t(Pit50HzCount >> 8));
    plat::RestoreFlags(flags);
}

void SoundStop() {
    if (IrqHooked) IrqUnhook();
    DspHalt();
    TimerRestore();
    TimerDefault();
    // The voices may name sample blocks about to go back to DOS; none may be played again.
    for (uint16_t v = 0; v < MaxVoices; ++v) MixVoices[v].sampleSegment = 0;
}

// Services 2 to 4 beside the two address services: mix now, mask and unmask IRQ 0.
QUIB_SERVICE(MusicServiceHandler) {
    plat::EnableInterrupts();
    if (DecodeAddressServices(regs)) return;
    regs.ax = uint16_t(regs.ax - 1);
    if (regs.ax == 0) {
        MixPump();
        return;
    }
    regs.ax = uint16_t(regs.ax - 1);
    if (regs.ax == 0) {
        const uint16_t flags = plat::SaveFlagsDisable();
        plat::Out8(PicMasterMask, uint8_t(plat::In8(PicMasterMask) | PicIrq0Bit));
        plat::RestoreFlags(flags);
        return;
    }
    regs.ax = uint16_t(regs.ax - 1);
    if (regs.ax == 0) {
        const uint16_t flags = plat::SaveFlagsDisable();
        plat::Out8(PicMasterMask, uint8_t(plat::In8(PicMasterMask) & ~PicIrq0Bit));
        plat::RestoreFlags(flags);
    }
}
