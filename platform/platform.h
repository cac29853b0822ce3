// The demo's one door to the PC: ports, far memory, interrupt flag and vectors,
// DOS and BIOS services. Every subsystem reaches the machine only through these.
//
// Two implementations with the same names:
//   platform/dos/   the real one, inline assembly inside quib2.exe (and the part programs)
//   platform/host/  over the device models in pc/, so the same demo source runs in unit tests.
//
// Memory model (DOS build, small model): DS = SS = ES = the data segment inside C++ code.
// Far data is reached through FS and GS (the hot loops) or through the Far* calls, which
// borrow ES inside one instruction sequence and give it back. Offsets are 16-bit and wrap
// explicitly; segments are paragraph numbers.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace plat {

struct FarPtr {
    uint16_t off;
    uint16_t seg;
};
inline bool operator==(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }
inline uint32_t Linear(FarPtr p) { return (uint32_t(p.seg) << 4) + p.off; }

// ---- ports ----
uint8_t In8(uint16_t port);
void Out8(uint16_t port, uint8_t value);
uint16_t In16(uint16_t port);
void Out16(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

// ---- interrupt flag ----
void DisableInterrupts();  // cli
void EnableInterrupts();   // sti
uint16_t SaveFlagsDisable();        // pushf; cli — returns the flags to give back
void RestoreFlags(uint16_t flags);  // popf

// ---- far memory ----
// FS and GS stay loaded between calls: set once, then read and write many times.
void SetFs(uint16_t seg);
uint8_t FsRead8(uint16_t off);
uint16_t FsRead16(uint16_t off);
uint32_t FsRead32(uint16_t off);
void FsWrite8(uint16_t off, uint8_t v);
void FsWrite16(uint16_t off, uint16_t v);
void FsWrite32(uint16_t off, uint32_t v);
void SetGs(uint16_t seg);
uint8_t GsRead8(uint16_t off);
uint16_t GsRead16(uint16_t off);
uint32_t GsRead32(uint16_t off);
void GsWrite8(uint16_t off, uint8_t v);
void GsWrite16(uint16_t off, uint16_t v);
void GsWrite32(uint16_t off, uint32_t v);

// One-off far accesses; they leave FS and GS alone.
uint8_t FarRead8(uint16_t seg, uint16_t off);
uint16_t FarRead16(uint16_t seg, uint16_t off);
void FarWrite8(uint16_t seg, uint16_t off, uint8_t v);
void FarWrite16(uint16_t seg, uint16_t off, uint16_t v);
// Block moves within one 64 KB window of each side (count <= 65535, offsets do not wrap).
void FarCopy(uint16_t dstSeg, uint16_t dstOff, uint16_t srcSeg, uint16_t srcOff, uint16_t count);
void FarFill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count);
void CopyToFar(uint16_t seg, uint16_t off, const void* src, uint16_t count);
void CopyFromFar(void* dst, uint16_t seg, uint16_t off, uint16_t count);

// The data segment (DS of the demo) and the 16-bit offset of a near object in it.
uint16_t DataSegment();
uint16_t NearOffset(const void* p);
// The code segment and the offset of an interrupt entry (see QUIB_IRQ below).
uint16_t CodeSegment();

// ---- DOS (INT 21h); each returns true when DOS reports success (carry clear) ----
FarPtr DosGetVector(uint8_t n);               // 35h
void DosSetVector(uint8_t n, FarPtr handler);  // 25h
bool DosOpenRead(const char* zname, uint16_t& handle);  // 3Dh, access 0
bool DosSeek(uint16_t handle, uint32_t pos);            // 42h, method 0
// 3Fh into far memory / into a near buffer; got = bytes read (short at end of file)
bool DosRead(uint16_t handle, uint16_t seg, uint16_t off, uint16_t count, uint16_t& got);
bool DosReadNear(uint16_t handle, void* dst, uint16_t count, uint16_t& got);
bool DosClose(uint16_t handle);  // 3Eh
// 48h: on failure `largest` holds the largest free block in paragraphs
bool DosAllocate(uint16_t paragraphs, uint16_t& seg, uint16_t& largest);
bool DosFreeSeg(uint16_t seg);                     // 49h
bool DosResize(uint16_t seg, uint16_t paragraphs, uint16_t& largest);  // 4Ah
void DosWriteConsole(const char* text, uint16_t length);  // 40h to handle 1 (redirectable)
void DosWriteString(const char* dollarTerminated);       // 09h: text up to its '$'
void DosCreatePsp(uint16_t seg, uint16_t memTop);  // 55h (DX = seg, SI = memory top)
void DosSetPsp(uint16_t seg);                       // 50h
uint16_t DosGetPsp();                               // 62h
[[noreturn]] void DosExit(uint8_t code);            // 4Ch

// ---- BIOS ----
void BiosSetMode(uint8_t mode);                                     // INT 10h AH=00h
void BiosSetAttrPalette(const uint8_t* table17);                    // INT 10h AX=1002h
void BiosSetDacBlock(uint8_t first, uint16_t count, uint16_t seg, uint16_t off);  // 1012h
bool BiosKeyAvailable();           // INT 16h AH=01h
uint16_t BiosReadKey();            // INT 16h AH=00h: AH = scan code, AL = character

// ---- processor probe (the 386 test) ----
// Writes `image` into FLAGS, reads FLAGS back, restores the caller's flags.
uint16_t ProbeFlags(uint16_t image);
uint16_t ReadMsw();  // smsw

// ---- software interrupt issued by the demo itself (INT 1Ch services) ----
struct ServiceRegs {
    uint16_t ax, bx, cx, dx, si, di, bp, es;
};
void CallInt1C(ServiceRegs& r);

}  // namespace plat

// ---- interrupt handlers ----
// QUIB_IRQ(Name) { body }  defines a hardware-interrupt handler: the entry saves every
// register, loads DS = ES = the data segment, moves onto the demo's own stack when the
// interrupted code was on another one (a part program's), clears the direction flag, runs
// the body with interrupts disabled and returns with iret. The body sends its own EOI.
//
// QUIB_SERVICE(Name) { body }  defines a software-interrupt service: the body gets the
// caller's AX and DX in `regs` and may change both; on return BX = ES = the data segment,
// every other register and the flags are the caller's.
//
// Name##Vector() gives the far address to hand to DosSetVector.
namespace plat {
struct IsrRegs {
    uint16_t ax;
    uint16_t dx;
};
}  // namespace plat

#if defined(QUIB_DOS)
#include "platform/dos/isr_dos.h"
#else
#include "platform/host/isr_host.h"
#endif
