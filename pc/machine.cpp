// The PC: memory with the VGA window, the port bus, time, and the firmware vectors.
#include "pc/machine.h"

#include <algorithm>

namespace pc {

namespace {
// Routes memory accesses, port accesses and firmware calls to the devices, and keeps the one clock
// they share. Port accesses move that clock forward before they reach a device, so a program
// polling a port makes time pass. Interrupt vectors that point into the firmware segment are
// recognised by IsFirmwareEntry and run natively by Serve.
constexpr uint32_t kAddressMask = 0x1FFFFF;   // A20 enabled: the high memory area is reachable
constexpr uint16_t kDmaPageFirst = 0x81, kDmaPageLast = 0x8F;
constexpr uint16_t kDmaLast = 0x0F;
constexpr uint16_t kPicMasterFirst = 0x20, kPicMasterLast = 0x21;
constexpr uint16_t kPicSlaveFirst = 0xA0, kPicSlaveLast = 0xA1;
constexpr uint16_t kPitFirst = 0x40, kPitLast = 0x43;
}  // namespace

Machine::Machine(const MachineConfig& cfg)
    : config(cfg),
      pic(),
      pit(pic),
      dma(*this),
      sb(cfg.soundBlaster, dma, pic),
      kbc(pic, pit),
      vga(),
      bios(*this),
      dos(*this),
      ram_(kMemorySize, 0) {
    // Must stay in the body: ram_ is declared after bios and dos, so it does not exist yet while
    // their constructors run with *this.
    bios.PowerOn();
    dos.Boot();
}

uint8_t Machine::Read8(uint32_t linear) {
    // Addresses wrap at 2 MB, so 200000h reads address 0; 110000h to 1FFFFFh has no RAM behind it
    // and reads FFh.
    linear &= kAddressMask;
    if (linear >= Vga::kWindowStart && linear < Vga::kWindowEnd) return vga.ReadMemory(linear);
    if (linear >= kMemorySize) return 0xFF;
    return ram_[linear];
}

void Machine::Write8(uint32_t linear, uint8_t v) {
    linear &= kAddressMask;
    if (linear >= Vga::kWindowStart && linear < Vga::kWindowEnd) {
        vga.WriteMemory(linear, v);
        return;
    }
    // The ROM area keeps its contents, as on a real machine.
    if (linear >= 0xF0000 && linear < 0x100000) return;
    if (linear >= kMemorySize) return;
    ram_[linear] = v;
}

uint8_t Machine::In8(uint16_t port) {
    // Time moves first, so the device answers with its state at the end of the bus access.
    Advance(config.portAccess_ns);
    if (port <= kDmaLast || (port >= kDmaPageFirst && port <= kDmaPageLast)) return dma.ReadPort(port);
    if (port >= kPicMasterFirst && port <= kPicMasterLast) return pic.ReadPort(port);
    if (port >= kPicSlaveFirst && port <= kPicSlaveLast) return pic.ReadPort(port);
    if (port >= kPitFirst && port <= kPitLast) return pit.ReadPort(port);
    if (port == KeyboardController::kData || port == KeyboardController::kPortB ||
        port == KeyboardController::kStatus)
        return kbc.ReadPort(port);
    if (vga.Handles(port)) return vga.ReadPort(port);
    if (sb.Handles(port)) return sb.ReadPort(port);
    // The search keeps each port once, in order of first touch, in a list shared with Out8.
    if (std::find(unclaimed_.begin(), unclaimed_.end(), port) == unclaimed_.end())
        unclaimed_.push_back(port);
    return 0xFF;
}

void Machine::Out8(uint16_t port, uint8_t value) {
    Advance(config.portWrite_ns);
    if (port <= kDmaLast || (port >= kDmaPageFirst && port <= kDmaPageLast)) return dma.WritePort(port, value);
    if (port >= kPicMasterFirst && port <= kPicMasterLast) return pic.WritePort(port, value);
    if (port >= kPicSlaveFirst && port <= kPicSlaveLast) return pic.WritePort(port, value);
    if (port >= kPitFirst && port <= kPitLast) return pit.WritePort(port, value);
    if (port == KeyboardController::kData || port == KeyboardController::kPortB ||
        port == KeyboardController::kStatus)
        return kbc.WritePort(port, value);
    if (vga.Handles(port)) return vga.WritePort(port, value);
    if (sb.Handles(port)) return sb.WritePort(port, value);
    if (std::find(unclaimed_.begin(), unclaimed_.end(), port) == unclaimed_.end())
        unclaimed_.push_back(port);
}

void Machine::AdvanceTo(Nanos t) {
    // Time never runs backwards; an earlier t is ignored.
    if (t < now_) return;
    now_ = t;
    // Each device covers the whole step before the next one starts, so a long step handles timer
    // events ahead of earlier sound or video ones.
    pit.AdvanceTo(t);
    sb.AdvanceTo(t);
    vga.AdvanceTo(t);
}

Nanos Machine::NextEventAt() const {
    return std::min({pit.NextEventAt(), sb.NextEventAt(), vga.NextEventAt()});
}

bool Machine::IsFirmwareEntry(uint16_t seg, uint16_t off, uint8_t& vector) const {
    if (seg != Bios::kFirmwareSegment) return false;
    if (off < Bios::kVectorEntryBase || off > Bios::kVectorEntryBase + 0xFF) return false;
    // The offset from the base is the vector: base + 21h gives 21h.
    vector = uint8_t(off - Bios::kVectorEntryBase);
    return true;
}

void Machine::Serve(uint8_t vector, CpuRegs& regs) {
    switch (vector) {
        case 0x20: dos.Int20(regs); break;
        // This may leave a different program's context in regs, which the caller learns from
        // dos.contextSwitched.
        case 0x21: dos.Int21(regs); break;
        default: bios.Interrupt(vector, regs); break;
    }
}

}  // namespace pc
