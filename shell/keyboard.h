// Keyboard flags and the 70 Hz frame timer: the demo's own INT 9 and INT 8 handlers, and the
// bracketing InstallHandlers / RemoveHandlers.
#pragma once
#include <stdint.h>

#include "core/keys.h"
#include "platform/platform.h"

enum : uint16_t { FrameTimerDivisor = 17045 };  // 1,193,180 / 70

void KeyboardInit();  // module initialisation: ClearKeys, saved vectors null
void KeyboardInstall();
void KeyboardRemove();
void FrameTimerInstall();
void FrameTimerRemove();
void InstallHandlers();
void RemoveHandlers();

QUIB_DECLARE_ISR(KeyboardHandler);
QUIB_DECLARE_ISR(FrameTimerHandler);
