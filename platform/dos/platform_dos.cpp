// The platform layer inside the DOS executable: each call is a few instructions of inline
// assembly on the real machine (see platform.h for the contract of each).
#include "platform/platform.h"

extern "C" {
// Carries out each platform call on the real machine: port access, the interrupt flag,
// segment-relative memory, and DOS and BIOS interrupts. SetFs and SetGs load a segment that later
// Fs and Gs accesses rely on, while the Far functions borrow ES or DS for one operation and put
// them back. Near buffers reach DOS and the BIOS as 16-bit offsets from NearOffset, so DS must
// hold the data segment. The bool DOS calls turn the carry flag, which DOS sets on failure, into
// their result.
uint16_t QuibPspSegment;  // set by the start-up code
// Static rather than on the stack, because CallInt1C loads and stores it while BP and the other
// registers hold the service's values.
plat::ServiceRegs quib_int1c_regs;
}

namespace plat {

uint8_t In8(uint16_t port) {
    uint8_t v;
    // The constraint lets a constant port up to 255 go into the instruction itself; other ports
    // travel in DX.
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}
void Out8(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }
uint16_t In16(uint16_t port) {
    uint16_t v;
    asm volatile("inw %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}
void Out16(uint16_t port, uint16_t value) { asm volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }

// The memory clobber keeps the compiler from moving memory accesses out of the section that runs
// with interrupts off.
void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
void EnableInterrupts() { asm volatile("sti" ::: "memory"); }
uint16_t SaveFlagsDisable() {
    uint16_t f;
    // The flags are taken before cli, so the result holds the caller's interrupt state. An inner
    // section entered with interrupts off therefore leaves them off when RestoreFlags ends it.
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(f) : : "memory");
    return f;
}
void RestoreFlags(uint16_t flags) { asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc"); }

// Volatile makes the compiler perform each access as written, which device memory and flags
// changed by an interrupt handler need.
#define FS8(off) (*(volatile __seg_fs uint8_t*)(uintptr_t)(off))
#define FS16(off) (*(volatile __seg_fs uint16_t*)(uintptr_t)(off))
#define FS32(off) (*(volatile __seg_fs uint32_t*)(uintptr_t)(off))
#define GS8(off) (*(volatile __seg_gs uint8_t*)(uintptr_t)(off))
#define GS16(off) (*(volatile __seg_gs uint16_t*)(uintptr_t)(off))
#define GS32(off) (*(volatile __seg_gs uint32_t*)(uintptr_t)(off))

// The memory clobber stops the compiler from moving a segment-relative access across the change of
// segment.
void SetFs(uint16_t seg) { asm volatile("movw %0, %%fs" : : "r"(seg) : "memory"); }
uint8_t FsRead8(uint16_t off) { return FS8(off); }
uint16_t FsRead16(uint16_t off) { return FS16(off); }
uint32_t FsRead32(uint16_t off) { return FS32(off); }
void FsWrite8(uint16_t off, uint8_t v) { FS8(off) = v; }
void FsWrite16(uint16_t off, uint16_t v) { FS16(off) = v; }
void FsWrite32(uint16_t off, uint32_t v) { FS32(off) = v; }
void SetGs(uint16_t seg) { asm volatile("movw %0, %%gs" : : "r"(seg) : "memory"); }
uint8_t GsRead8(uint16_t off) { return GS8(off); }
uint16_t GsRead16(uint16_t off) { return GS16(off); }
uint32_t GsRead32(uint16_t off) { return GS32(off); }
void GsWrite8(uint16_t off, uint8_t v) { GS8(off) = v; }
void GsWrite16(uint16_t off, uint16_t v) { GS16(off) = v; }
void GsWrite32(uint16_t off, uint32_t v) { GS32(off) = v; }

// ES is put back after the one access because compiled code expects the data segment there.
// Addressing through BX keeps the offset to 16 bits.
uint8_t FarRead8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("pushw %%es\n\tmovw %1, %%es\n\tmovb %%es:(%%bx), %0\n\tpopw %%es"
                 : "=q"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
uint16_t FarRead16(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("pushw %%es\n\tmovw %1, %%es\n\tmovw %%es:(%%bx), %0\n\tpopw %%es"
                 : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
void FarWrite8(uint16_t seg, uint16_t off, uint8_t v) {
    asm volatile("pushw %%es\n\tmovw %0, %%es\n\tmovb %2, %%es:(%%bx)\n\tpopw %%es"
                 : : "r"(seg), "b"(off), "q"(v) : "memory");
}
void FarWrite16(uint16_t seg, uint16_t off, uint16_t v) {
    asm volatile("pushw %%es\n\tmovw %0, %%es\n\tmovw %2, %%es:(%%bx)\n\tpopw %%es"
                 : : "r"(seg), "b"(off), "r"(v) : "memory");
}

// AX and DX bring in the segments, as DS and ES cannot be asm operands. Bytes are copied upwards,
// so with overlapping ranges the destination must not lie above the source.
void FarCopy(uint16_t dstSeg, uint16_t dstOff, uint16_t srcSeg, uint16_t srcOff, uint16_t count) {
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\t"
        "movw %%ax, %%es\n\tmovw %%dx, %%ds\n\t"
        "rep movsb\n\t"
        "popw %%es\n\tpopw %%ds"
        : "+D"(dstOff), "+S"(srcOff), "+c"(count)
        : "a"(dstSeg), "d"(srcSeg)
        : "memory");
}
void FarFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
    asm volatile("pushw %%es\n\tmovw %%dx, %%es\n\trep stosb\n\tpopw %%es"
                 : "+D"(off), "+c"(count) : "a"(value), "d"(seg) : "memory");
}
// The source has to lie in the data segment, since only its 16-bit offset is passed on.
void CopyToFar(uint16_t seg, uint16_t off, const void* src, uint16_t count) {
    FarCopy(seg, off, DataSegment(), NearOffset(src), count);
}
void CopyFromFar(void* dst, uint16_t seg, uint16_t off, uint16_t count) {
    FarCopy(DataSegment(), NearOffset(dst), seg, off, count);
}

uint16_t DataSegment() {
    uint16_t s;
    asm("movw %%ds, %0" : "=r"(s));
    return s;
}
uint16_t NearOffset(const void* p) { return uint16_t(uintptr_t(p)); }
uint16_t CodeSegment() {
    uint16_t s;
    asm("movw %%cs, %0" : "=r"(s));
    return s;
}

// ---- DOS ----
FarPtr DosGetVector(uint8_t n) {
    uint16_t seg, off;
    // DOS answers in ES:BX, so ES is moved to DX before the pop brings the old value back.
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
                 : "=b"(off), "=d"(seg) : "a"(uint16_t(0x3500 | n)) : "memory");
    return {off, seg};
}
void DosSetVector(uint8_t n, FarPtr h) {
    // DOS expects the handler in DS:DX; its segment waits in CX and enters DS only for the call,
    // so compiled code never runs with a foreign DS.
    asm volatile("pushw %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : : "a"(uint16_t(0x2500 | n)), "d"(h.off), "c"(h.seg) : "memory");
}
bool DosOpenRead(const char* zname, uint16_t& handle) {
    uint16_t ax = 0x3D00;
    uint8_t cf;
    asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(cf) : "d"(NearOffset(zname)) : "memory", "cc");
    // On failure AX is an error code, not a handle, so the output stays untouched.
    if (cf) return false;
    handle = ax;
    return true;
}
bool DosSeek(uint16_t handle, uint32_t pos) {
    // AL = 0 measures from the start of the file. The position is split over CX:DX, so 0x00012345
    // goes in as CX = 1 and DX = 0x2345.
    uint16_t ax = 0x4200;
    uint8_t cf;
    asm volatile("int $0x21\n\tsetc %1"
                 : "+a"(ax), "=qm"(cf)
                 : "b"(handle), "c"(uint16_t(pos >> 16)), "d"(uint16_t(pos))
                 : "memory", "cc");
    return !cf;
}
bool DosRead(uint16_t handle, uint16_t seg, uint16_t off, uint16_t count, uint16_t& got) {
    uint16_t ax = 0x3F00;
    uint8_t cf;
    // The pops leave the flags alone, so setc can wait until the stack is level again; cf may be a
    // stack slot whose address depends on that.
    asm volatile("pushw %%ds\n\tmovw %%si, %%ds\n\tint $0x21\n\tpopw %%ds\n\tsetc %1"
                 : "+a"(ax), "=qm"(cf)
                 : "b"(handle), "c"(count), "d"(off), "S"(seg)
                 : "memory", "cc");
    if (cf) return false;
    // Fewer bytes than asked for is still success and is how the end of a file shows.
    got = ax;
    return true;
}
bool DosReadNear(uint16_t handle, void* dst, uint16_t count, uint16_t& got) {
    return DosRead(handle, DataSegment(), NearOffset(dst), count, got);
}
bool DosClose(uint16_t handle) {
    uint16_t ax = 0x3E00;
    uint8_t cf;
    asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=qm"(cf) : "b"(handle) : "memory", "cc");
    return !cf;
}
bool DosAllocate(uint16_t paragraphs, uint16_t& seg, uint16_t& largest) {
    uint16_t ax = 0x4800, bx = paragraphs;
    uint8_t cf;
    asm volatile("int $0x21\n\tsetc %2" : "+a"(ax), "+b"(bx), "=qm"(cf) : : "memory", "cc");
    if (cf) {
        // When DOS refuses, BX comes back as the largest free block in paragraphs, so the caller
        // can ask again with that size.
        largest = bx;
        return false;
    }
    seg = ax;
    return true;
}
bool DosFreeSeg(uint16_t seg) {
    uint16_t ax = 0x4900;
    uint8_t cf;
    asm volatile("pushw %%es\n\tmovw %%dx, %%es\n\tint $0x21\n\tpopw %%es\n\tsetc %1"
                 : "+a"(ax), "=qm"(cf) : "d"(seg) : "memory", "cc");
    return !cf;
}
bool DosResize(uint16_t seg, uint16_t paragraphs, uint16_t& largest) {
    uint16_t ax = 0x4A00, bx = paragraphs;
    uint8_t cf;
    asm volatile("pushw %%es\n\tmovw %%dx, %%es\n\tint $0x21\n\tpopw %%es\n\tsetc %2"
                 : "+a"(ax), "+b"(bx), "=qm"(cf) : "d"(seg) : "memory", "cc");
    // Here BX is the largest size this block could have; on success the output keeps its old
    // value.
    if (cf) largest = bx;
    return !cf;
}
void DosWriteConsole(const char* text, uint16_t length) {
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(uint16_t(1)), "c"(length), "d"(NearOffset(text)) : "memory", "cc");
}
// The text must contain a '$', because DOS prints until it meets one.
void DosWriteString(const char* dollarTerminated) {
    uint16_t ax = 0x0900;
    asm volatile("int $0x21" : "+a"(ax) : "d"(NearOffset(dollarTerminated)) : "memory", "cc");
}
void DosCreatePsp(uint16_t seg, uint16_t memTop) {
    asm volatile("int $0x21" : : "a"(uint16_t(0x5500)), "d"(seg), "S"(memTop) : "memory", "cc");
}
// DOS looks up file handles through the current prefix, so switching it changes whose open files
// the file calls use.
void DosSetPsp(uint16_t seg) { asm volatile("int $0x21" : : "a"(uint16_t(0x5000)), "b"(seg) : "memory"); }
uint16_t DosGetPsp() {
    uint16_t bx;
    asm volatile("int $0x21" : "=b"(bx) : "a"(uint16_t(0x6200)) : "memory");
    return bx;
}
void DosExit(uint8_t code) {
    asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)) : "memory");
    // Function 4Ch does not come back, so the compiler need not produce a return path.
    __builtin_unreachable();
}

// ---- BIOS ----
void BiosSetMode(uint8_t mode) {
    // BP is saved by hand around the video calls, since a BIOS may change it and compiled code may
    // use it as frame pointer.
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : : "a"(uint16_t(mode)) : "memory", "cc");
}
void BiosSetAttrPalette(const uint8_t* table17) {
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : : "a"(uint16_t(0x1002)), "d"(NearOffset(table17)) : "memory", "cc");
}
void BiosSetDacBlock(uint8_t first, uint16_t count, uint16_t seg, uint16_t off) {
    asm volatile("pushl %%ebp\n\tpushw %%es\n\tmovw %%si, %%es\n\tint $0x10\n\tpopw %%es\n\tpopl %%ebp"
                 : : "a"(uint16_t(0x1012)), "b"(uint16_t(first)), "c"(count), "d"(off), "S"(seg)
                 : "memory", "cc");
}
bool BiosKeyAvailable() {
    uint8_t nz;
    // The BIOS clears the zero flag when a key is waiting and leaves that key in its buffer for
    // BiosReadKey.
    asm volatile("int $0x16\n\tsetnz %0" : "=qm"(nz) : "a"(uint16_t(0x0100)) : "memory", "cc");
    return nz;
}
uint16_t BiosReadKey() {
    uint16_t ax = 0;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    return ax;
}

// ---- processor probe ----
uint16_t ProbeFlags(uint16_t image) {
    uint16_t got;
    // The original flags stay underneath on the stack while the image is loaded and read back, and
    // the last popfw restores them.
    asm volatile("pushfw\n\tpushw %1\n\tpopfw\n\tpushfw\n\tpopw %0\n\tpopfw" : "=r"(got) : "r"(image) : "cc");
    return got;
}
uint16_t ReadMsw() {
    uint16_t msw;
    // This instruction exists from the 286 on, so the processor must be known first. Bit 0 is set
    // in protected and virtual-86 mode.
    asm volatile("smsw %0" : "=r"(msw));
    return msw;
}

// The block is shared, so calls must not overlap. It is filled and read back through DS, which the
// service therefore has to preserve; pushal and popal keep the compiler's own registers intact.
void CallInt1C(ServiceRegs& r) {
    quib_int1c_regs = r;
    asm volatile(
        "pushal\n\tpushw %%es\n\t"
        "movw quib_int1c_regs+14, %%es\n\t"
        "movw quib_int1c_regs+0, %%ax\n\tmovw quib_int1c_regs+2, %%bx\n\t"
        "movw quib_int1c_regs+4, %%cx\n\tmovw quib_int1c_regs+6, %%dx\n\t"
        "movw quib_int1c_regs+8, %%si\n\tmovw quib_int1c_regs+10, %%di\n\t"
        "movw quib_int1c_regs+12, %%bp\n\t"
        "int $0x1c\n\t"
        "movw %%ax, quib_int1c_regs+0\n\tmovw %%bx, quib_int1c_regs+2\n\t"
        "movw %%cx, quib_int1c_regs+4\n\tmovw %%dx, quib_int1c_regs+6\n\t"
        "movw %%si, quib_int1c_regs+8\n\tmovw %%di, quib_int1c_regs+10\n\t"
        "movw %%bp, quib_int1c_regs+12\n\tmovw %%es, quib_int1c_regs+14\n\t"
        "popw %%es\n\tpopal"
        : : : "memory", "cc");
    r = quib_int1c_regs;
}

}  // namespace plat
