// The shared key state and the console's key read.
#include "core/keys.h"

#include "platform/platform.h"

volatile KeyStateRecord KeyState;

namespace {
bool PendingScan;
uint8_t PendingScanCode;
}  // namespace

void ClearKeys() {
    KeyState.quit = 0;
    KeyState.spaceHeld = 0;
    KeyState.f1Held = 0;
    KeyState.plusHeld = 0;
    KeyState.minusHeld = 0;
}

// A held scan code counts as a waiting key, so polling callers also collect the second half.
bool ConsoleKeyPressed() { return PendingScan || plat::BiosKeyAvailable(); }

char ConsoleReadKey() {
    if (PendingScan) {
        PendingScan = false;
        return char(PendingScanCode);
    }
    uint16_t key = plat::BiosReadKey();
    uint8_t ch = uint8_t(key);
    // A zero low byte marks an extended key, delivered over two calls: 3B00h (F1) returns 0, then
    // 3Bh.
    if (ch == 0) {
        PendingScan = true;
        PendingScanCode = uint8_t(key >> 8);
    }
    return char(ch);
}
