// Interrupt entries for the host build: each handler body is registered with the host
// platform under a far address of its own, which the device-model interrupt vector table
// then holds like any other vector. Delivering an interrupt through that table calls the body.
#pragma once
#include <stdint.h>

namespace plat {
namespace host {
FarPtr RegisterIrq(const char* name, void (*body)());
FarPtr RegisterService(const char* name, void (*body)(IsrRegs&));
}  // namespace host
}  // namespace plat

#define QUIB_DECLARE_ISR(Name) plat::FarPtr Name##Vector()

#define QUIB_IRQ(Name)                                                              \
    extern "C" void Name##Body();                                                   \
    plat::FarPtr Name##Vector() {                                                   \
        static const plat::FarPtr v = plat::host::RegisterIrq(#Name, &Name##Body);  \
        return v;                                                                   \
    }                                                                               \
    extern "C" void Name##Body()

#define QUIB_SERVICE(Name)                                                              \
    extern "C" void Name##Body(plat::IsrRegs& regs);                                    \
    plat::FarPtr Name##Vector() {                                                       \
        static const plat::FarPtr v = plat::host::RegisterService(#Name, &Name##Body);  \
        return v;                                                                       \
    }                                                                                   \
    extern "C" void Name##Body(plat::IsrRegs& regs)
