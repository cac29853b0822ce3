// The INT 1Ch services offered to part programs and to the demo's own stages.
#pragma once
#include <stdint.h>

#include "container/service_call.h"
#include "platform/platform.h"

extern volatile uint16_t MusicTicks;  // one per replay tick, never reset, wraps

// Shared decoding of services 0 and 1. Returns true when it answered; otherwise regs.ax has
// been lowered by one (the rest of the decoding is the caller's).
bool DecodeAddressServices(plat::IsrRegs& regs);

QUIB_DECLARE_ISR(BasicServiceHandler);
extern plat::FarPtr SavedInt1CVector;  // what InstallHandlers found
