// The INT 1Ch services offered to part programs and to the demo's own stages.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

enum : uint16_t {
    ServiceMusicTicksAddress = 0,
    ServiceKeyStateAddress = 1,
    ServiceMixNow = 2,
    ServiceMaskTimer = 3,
    ServiceUnmaskTimer = 4,
};

extern volatile uint16_t MusicTicks;  // one per replay tick, never reset, wraps

// Shared decoding of services 0 and 1. Returns true when it answered; otherwise regs.ax has
// been lowered by one (the rest of the decoding is the caller's).
bool DecodeAddressServices(plat::IsrRegs& regs);

QUIB_DECLARE_ISR(BasicServiceHandler);
extern plat::FarPtr SavedInt1CVector;  // what InstallHandlers found

// Issue a service from the demo's own code (the stages use 2, 3 and 4).
void CallService(uint16_t function);
