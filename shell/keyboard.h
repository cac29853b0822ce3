// Keyboard flags and the 70 Hz frame timer: the demo's own INT 9 and INT 8 handlers, and the
// bracketing InstallHandlers / RemoveHandlers.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

struct KeyStateRecord {  // five bytes in this order: the INT 1Ch service 1 interface
    uint8_t quit;
    uint8_t spaceHeld;
    uint8_t f1Held;
    uint8_t plusHeld;
    uint8_t minusHeld;
};
extern volatile KeyStateRecord KeyState;

enum : uint16_t { FrameTimerDivisor = 17045 };  // 1,193,180 / 70

void KeyboardInit();  // module initialisation: ClearKeys, saved vectors null
void ClearKeys();
void KeyboardInstall();
void KeyboardRemove();
void FrameTimerInstall();
void FrameTimerRemove();
void InstallHandlers();
void RemoveHandlers();

QUIB_DECLARE_ISR(KeyboardHandler);
QUIB_DECLARE_ISR(FrameTimerHandler);
