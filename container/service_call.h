// The INT 1Ch services as their callers see them: the function numbers and the call. The
// demo's stages and the part programs (whose services are the demo's) both call this way.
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

// Issues service `function` (the stages and the part programs use 2, 3 and 4).
inline void CallService(uint16_t function) {
    plat::ServiceRegs r{};
    r.ax = function;
    plat::CallInt1C(r);
}
