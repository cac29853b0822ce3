// One PC: 1 MB of conventional and upper memory plus the high memory area, the port bus,
// the devices, a BIOS and a DOS, and virtual time. The rig puts a CPU emulator in front of
// it; the host platform lets the demo's own code, compiled for Linux, drive it directly.
// A test makes as many as it likes.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/cpu_regs.h"
#include "pc/device.h"
#include "pc/dma.h"
#include "pc/dos.h"
#include "pc/keyboard_controller.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"

namespace pc {

struct MachineConfig {
    SoundBlasterConfig soundBlaster;
    uint32_t conventionalKb = 640;  // top of DOS memory; the first block starts at kFirstMcbSegment
    std::string driveC = ".";       // host directory that DOS shows as the current directory
    Nanos portAccess_ns = kPortAccess_ns;  // bus time of one port read
    Nanos portWrite_ns = kPortAccess_ns;   // and of one port write
};

class Machine : public MemoryBus {
public:
    static constexpr uint32_t kMemorySize = 0x110000;  // 1 MB + the high memory area

    explicit Machine(const MachineConfig& config = {});
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- memory (linear addresses; A0000h..BFFFFh go to the VGA) ----
    uint8_t Read8(uint32_t linear);
    void Write8(uint32_t linear, uint8_t v);
    uint16_t Read16(uint32_t linear) { return uint16_t(Read8(linear) | (Read8(linear + 1) << 8)); }
    void Write16(uint32_t linear, uint16_t v) { Write8(linear, uint8_t(v)); Write8(linear + 1, uint8_t(v >> 8)); }
    uint8_t* Ram() { return ram_.data(); }  // plain RAM (the VGA window is not in it)
    uint8_t ReadPhysical(uint32_t address) override { return Read8(address); }
    void WritePhysical(uint32_t address, uint8_t value) override { Write8(address, value); }
    static uint32_t LinearOf(uint16_t seg, uint16_t off) { return ((uint32_t(seg) << 4) + off) & 0x1FFFFF; }

    // ---- ports: each read costs config.portAccess_ns of virtual time, each write portWrite_ns ----
    uint8_t In8(uint16_t port);
    void Out8(uint16_t port, uint8_t value);

    // ---- time ----
    Nanos Now() const { return now_; }
    void Advance(Nanos delta) { AdvanceTo(now_ + delta); }
    void AdvanceTo(Nanos t);  // every device up to t (they raise their IRQs on the way)
    Nanos NextEventAt() const;

    // ---- interrupts ----
    // The vector the CPU would take now (interrupt flag aside), or -1; Acknowledge takes it.
    int PendingVector() const { return pic.PendingVector(); }
    int Acknowledge() { return pic.Acknowledge(); }
    uint16_t VectorSegment(uint8_t n) { return Read16(n * 4u + 2); }
    uint16_t VectorOffset(uint8_t n) { return Read16(n * 4u); }

    // The firmware: true when `seg:off` is the built-in handler of some vector, and that
    // vector's number. Serve() runs it (BIOS, DOS, or the default "iret" handlers).
    bool IsFirmwareEntry(uint16_t seg, uint16_t off, uint8_t& vector) const;
    void Serve(uint8_t vector, CpuRegs& regs);

    // Text written through DOS to the console (handle 1 and 2, function 09h).
    std::string& Console() { return console_; }

    // Unknown ports read FFh; every port ever touched that no device claims is kept here
    // so a test or trace can see it.
    const std::vector<uint16_t>& UnclaimedPorts() const { return unclaimed_; }

    const MachineConfig config;
    Pic8259Pair pic;
    Pit8253 pit;
    Dma8237 dma;
    SoundBlaster sb;
    KeyboardController kbc;
    Vga vga;
    Bios bios;
    Dos dos;

private:
    std::vector<uint8_t> ram_;
    Nanos now_ = 0;
    std::string console_;
    std::vector<uint16_t> unclaimed_;
};

}  // namespace pc
