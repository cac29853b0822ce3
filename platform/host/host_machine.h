// The host platform's PC: unit tests make a fresh machine, let the demo's code drive it
// through platform.h, then look at the devices, the memory and the console.
//
// How the host platform behaves (so tests can rely on it):
// - Every port access costs pc::kPortAccess_ns of virtual time, every far memory access
//   kFarAccess_ns, so polling loops (retrace, DMA count, a far flag) see time pass.
// - Interrupts are delivered natively: when the interrupt flag is set and the 8259 pair has
//   a request, the vector is looked up in the machine's interrupt vector table; a handler
//   body registered through QUIB_IRQ/QUIB_SERVICE is called (with the flag cleared, as an
//   interrupt gate does), a firmware entry is served by the BIOS/DOS models. Delivery is
//   checked after every port access, far access and whenever the flag is set again.
// - CallInt1C goes through vector 1Ch the same way.
// - The demo's data segment is a DOS block owned by a program prefix made at Reset();
//   NearOffset() gives each near object a stable offset there (a window of 2 KB each, up to
//   29 objects), and far accesses to that
//   segment reach the object itself, so a service's segment:offset answer is usable.
// - DosExit throws ProgramExit; a test catches it.
#pragma once
#include <stdint.h>

#include <vector>

#include "pc/machine.h"

namespace plat::host {

inline constexpr pc::Nanos kFarAccess_ns = 20;

struct ProgramExit {
    uint8_t code;
};

// A fresh machine (booted BIOS and DOS, text mode 3, the program's prefix current) and a
// fresh platform state (interrupt flag set, no registered handler installed anywhere).
void Reset(const pc::MachineConfig& config = {});
pc::Machine& Machine();

// Lets `ns` of virtual time pass as if the program idled with interrupts as they stand.
void Idle(pc::Nanos ns);
bool InterruptsEnabled();

// While a log is set, every port access the demo's code makes is appended to it, in order
// (tests of port sequences). Null stops logging.
struct PortAccess {
    uint16_t port;
    uint8_t value;
    bool write;
    bool operator==(const PortAccess&) const = default;
};
void SetPortLog(std::vector<PortAccess>* log);
uint64_t InterruptsDelivered();
uint16_t ProgramPsp();  // the prefix made by Reset()

// The processor ProbeFlags/ReadMsw behave as (a 386 in real mode unless a test says so).
enum class CpuKind { k8086, k286, k386Real, k386Virtual86 };
void SetCpuKind(CpuKind kind);

// A program that waits for a key (BiosReadKey, or BiosKeyAvailable polled in a loop) longer
// than this much virtual time without one arriving makes the host throw KeyWaitTimeout,
// so a test without enough keys ends instead of hanging.
struct KeyWaitTimeout {};
void SetKeyWaitLimit(pc::Nanos ns);  // Reset() sets 2 s

}  // namespace plat::host
