// What every part program shares: the INT 1Ch services of the demo that runs it (CallService,
// container/service_call.h), and the far accesses of the hot loops. In the DOS build those are
// single instructions through FS and GS (a call per pixel would cost more than the frame
// has); on the host they are the platform's own calls, so the same loops run over the device
// models.
#pragma once
#include <stdint.h>

#include "container/service_call.h"
#include "platform/pc_ports.h"
#include "platform/platform.h"
#include "platform/vga_io.h"

namespace part {

#if defined(QUIB_DOS)
// Offsets are taken 32 bits wide so that an offset known to stay below 64 KB costs no
// masking; the caller keeps them below 64 KB.
inline void Fs8(uint32_t off, uint8_t v) { *(volatile __seg_fs uint8_t*)(uintptr_t)off = v; }
inline uint8_t FsGet8(uint32_t off) { return *(volatile __seg_fs uint8_t*)(uintptr_t)off; }
inline void Gs8(uint32_t off, uint8_t v) { *(volatile __seg_gs uint8_t*)(uintptr_t)off = v; }
inline uint8_t GsGet8(uint32_t off) { return *(volatile __seg_gs uint8_t*)(uintptr_t)off; }
// GS:(base + add) with the offset wrapping at 64 KB as 16-bit addressing does, in the two
// instructions that costs there (32-bit addressing needs a zero extension more).
inline uint8_t GsGet8Wrap(uint16_t base, uint16_t add) {
    uint8_t v;
    asm volatile("addw %[add], %[at]\n\tmovb %%gs:(%[at]), %[v]" : [v] "=q"(v), [at] "+S"(base) : [add] "r"(add) : "cc");
    return v;
}
inline uint8_t Port8(uint16_t port) {
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}
inline void PortOut8(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }
#else
inline void Fs8(uint32_t off, uint8_t v) { plat::FsWrite8(uint16_t(off), v); }
inline uint8_t FsGet8(uint32_t off) { return plat::FsRead8(uint16_t(off)); }
inline void Gs8(uint32_t off, uint8_t v) { plat::GsWrite8(uint16_t(off), v); }
inline uint8_t GsGet8(uint32_t off) { return plat::GsRead8(uint16_t(off)); }
inline uint8_t GsGet8Wrap(uint16_t base, uint16_t add) { return plat::GsRead8(uint16_t(base + add)); }
inline uint8_t Port8(uint16_t port) { return plat::In8(port); }
inline void PortOut8(uint16_t port, uint8_t v) { plat::Out8(port, v); }
#endif

// The start of a vertical retrace, and DAC loads and the black DAC (platform/vga_io.h) through the inline ports.
inline void WaitRetraceStart() { WaitRetraceStartWith(Port8); }
inline void LoadDacContinue(const uint8_t* rgb, uint16_t entries) { LoadDacContinueWith(PortOut8, rgb, entries); }
inline void LoadDac(const uint8_t* rgb, uint16_t first, uint16_t entries) { LoadDacWith(PortOut8, rgb, first, entries); }
inline void BlackDac() { BlackDacWith(PortOut8); }

}  // namespace part
