// The registers a BIOS or DOS service sees and changes. The rig fills it from the CPU
// emulator; the host platform fills it for the calls the demo makes natively.
#pragma once
#include <stdint.h>

namespace pc {

// Holds a register set as plain values that services read arguments from and write results to. The
// 32-bit fields are the storage; the 16-bit and 8-bit accessors are views cut out of them, so a
// change made through one shows in the others.
struct CpuRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
    uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;
    uint16_t ip = 0;
    // Bit 1 of FLAGS reads as 1 on x86, so a fresh set already has it.
    uint16_t flags = 0x0002;

    static constexpr uint16_t kCarry = 0x0001;
    static constexpr uint16_t kZero = 0x0040;
    static constexpr uint16_t kInterrupt = 0x0200;

    uint16_t ax() const { return uint16_t(eax); }
    uint16_t bx() const { return uint16_t(ebx); }
    uint16_t cx() const { return uint16_t(ecx); }
    uint16_t dx() const { return uint16_t(edx); }
    uint16_t si() const { return uint16_t(esi); }
    uint16_t di() const { return uint16_t(edi); }
    uint16_t sp() const { return uint16_t(esp); }
    uint8_t al() const { return uint8_t(eax); }
    uint8_t ah() const { return uint8_t(eax >> 8); }
    uint8_t bl() const { return uint8_t(ebx); }
    uint8_t bh() const { return uint8_t(ebx >> 8); }
    uint8_t cl() const { return uint8_t(ecx); }
    uint8_t dl() const { return uint8_t(edx); }
    // The upper 16 bits survive, as on a 386: EAX 12345678h set to ABCDh becomes 1234ABCDh.
    void set_ax(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
    void set_bx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
    void set_cx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
    void set_dx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
    void set_si(uint16_t v) { esi = (esi & 0xFFFF0000u) | v; }
    void set_di(uint16_t v) { edi = (edi & 0xFFFF0000u) | v; }
    void set_sp(uint16_t v) { esp = (esp & 0xFFFF0000u) | v; }
    void set_al(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
    void set_ah(uint8_t v) { eax = (eax & 0xFFFF00FFu) | (uint32_t(v) << 8); }
    // Leaves the other flag bits alone; DOS calls report failure this way, with the error code in
    // AX.
    void SetCarry(bool on) { flags = on ? (flags | kCarry) : (flags & ~kCarry); }
    bool Carry() const { return flags & kCarry; }
};

}  // namespace pc
