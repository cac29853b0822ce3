// What every part program shares: the INT 1Ch services of the demo that runs it, and the
// far accesses of the hot loops. In the DOS build those are single instructions through FS
// and GS (a call per pixel would cost more than the frame has); on the host they are the
// platform's own calls, so the same loops run over the device models.
#pragma once
#include <stdint.h>

#include "platform/pc_ports.h"
#include "platform/platform.h"

namespace part {

enum : uint16_t { ServiceMixNow = 2, ServiceMaskTimer = 3, ServiceUnmaskTimer = 4 };
enum : uint16_t { VideoSegment = 0xA000, BiosDataSegment = 0x40 };

inline void Service(uint16_t function) {
    plat::ServiceRegs r{};
    r.ax = function;
    plat::CallInt1C(r);
}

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

// Port 3DAh bit 3: wait for the start of a vertical retrace (first out of it, then in).
inline void WaitRetraceStart() {
    while (Port8(0x3DA) & 0x08) {
    }
    while (!(Port8(0x3DA) & 0x08)) {
    }
}

// Entries to the DAC from where its write index stands (data port 3C9h).
inline void LoadDacContinue(const uint8_t* rgb, uint16_t entries) {
    for (uint16_t i = 0; i < entries * 3u; ++i) PortOut8(0x3C9, rgb[i]);
}
// Entries to the DAC from entry `first` (index port 3C8h).
inline void LoadDac(const uint8_t* rgb, uint16_t first, uint16_t entries) {
    PortOut8(0x3C8, uint8_t(first));
    LoadDacContinue(rgb, entries);
}

}  // namespace part
