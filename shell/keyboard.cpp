// The demo's keyboard handler (scan codes to KeyState) and its 70 Hz frame timer. Neither
// passes the interrupt on: while they are in place the BIOS sees no keys and no ticks, which
// is what frees INT 1Ch for the demo's services.
#include "shell/keyboard.h"

#include "container/services.h"
#include "platform/pc_ports.h"

namespace {
plat::FarPtr SavedInt9;
plat::FarPtr SavedInt8;

enum : uint8_t {
    ScanEsc = 0x01,
    ScanSpace = 0x39,
    ScanF1 = 0x3B,
    ScanKeypadMinus = 0x4A,
    ScanKeypadPlus = 0x4E,
    ScanReleaseBit = 0x80,
};

bool IsNull(plat::FarPtr p) { return p.seg == 0 && p.off == 0; }
}  // namespace

void KeyboardInit() {
    ClearKeys();
    SavedInt9 = {0, 0};
    SavedInt8 = {0, 0};
}

QUIB_IRQ(KeyboardHandler) {
    uint8_t code = plat::In8(KbcData);
    uint8_t portB = plat::In8(SystemControlB);
    plat::Out8(SystemControlB, uint8_t(portB | KbcAckBit));
    plat::Out8(SystemControlB, portB);
    uint8_t held = (code & ScanReleaseBit) ? 0 : 1;
    switch (code) {
        case ScanEsc: KeyState.quit = 1; break;  // releasing Esc keeps it
        case ScanSpace:
        case ScanSpace | ScanReleaseBit: KeyState.spaceHeld = held; break;
        case ScanF1:
        case ScanF1 | ScanReleaseBit: KeyState.f1Held = held; break;
        case ScanKeypadPlus:
        case ScanKeypadPlus | ScanReleaseBit: KeyState.plusHeld = held; break;
        case ScanKeypadMinus:
        case ScanKeypadMinus | ScanReleaseBit: KeyState.minusHeld = held; break;
        default: break;
    }
    plat::Out8(PicMasterCommand, PicNonSpecificEoi);
}

// Only the low word of the BIOS tick count: no carry into the high word, no midnight flag.
QUIB_IRQ(FrameTimerHandler) {
    plat::FarWrite16(BiosDataSegment, BiosTickCount, uint16_t(plat::FarRead16(BiosDataSegment, BiosTickCount) + 1));
    plat::Out8(PicMasterCommand, PicNonSpecificEoi);
}

void KeyboardInstall() {
    SavedInt9 = plat::DosGetVector(VectorKeyboard);
    plat::DosSetVector(VectorKeyboard, KeyboardHandlerVector());
}

void KeyboardRemove() {
    if (!IsNull(SavedInt9)) plat::DosSetVector(VectorKeyboard, SavedInt9);
    uint16_t flags = plat::SaveFlagsDisable();
    plat::Out8(PicMasterMask, uint8_t(plat::In8(PicMasterMask) & ~PicIrq1Bit));
    plat::RestoreFlags(flags);
}

void FrameTimerInstall() {
    SavedInt8 = plat::DosGetVector(VectorTimer);
    plat::DosSetVector(VectorTimer, FrameTimerHandlerVector());
    uint16_t flags = plat::SaveFlagsDisable();
    plat::Out8(PitControl, PitCh0LoHiMode3);
    plat::Out8(PitChannel0, uint8_t(FrameTimerDivisor & 0xFF));
    plat::Out8(PitChannel0, uint8_t(FrameTimerDivisor >> 8));
    plat::RestoreFlags(flags);
}

void FrameTimerRemove() {
    if (!IsNull(SavedInt8)) plat::DosSetVector(VectorTimer, SavedInt8);
}

// The frame timer goes in before the services: the BIOS timer handler calls INT 1Ch on each
// tick and does not save the BX and ES that the services change.
void InstallHandlers() {
    KeyboardInstall();
    FrameTimerInstall();
    SavedInt1CVector = plat::DosGetVector(VectorServices);
    plat::DosSetVector(VectorServices, BasicServiceHandlerVector());
}

// INT 1Ch goes back before INT 8, so no BIOS tick can reach the services.
void RemoveHandlers() {
    KeyboardRemove();
    if (!IsNull(SavedInt1CVector)) plat::DosSetVector(VectorServices, SavedInt1CVector);
    FrameTimerRemove();
    plat::BiosSetMode(3);
}
