// What every device model shares: the one read/write-by-port interface, the line a device
// raises an interrupt on, the memory a bus master reads, and virtual time.
//
// Time is virtual and counted in nanoseconds from power-on. The machine advances every
// device to the same instant before a port access reaches it, so a device works out
// its state (retrace, timer counts, samples played) from `now_ns` alone.
#pragma once
#include <stdint.h>

namespace pc {

using Nanos = uint64_t;

inline constexpr Nanos kNanosPerSecond = 1'000'000'000;
inline constexpr Nanos kPortAccess_ns = 1'000;   // an ISA bus cycle, roughly
inline constexpr uint32_t kPitInput_hz = 1'193'182;

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t ReadPort(uint16_t port) = 0;
    virtual void WritePort(uint16_t port, uint8_t value) = 0;
};

// Where a device's interrupt request goes (the 8259 pair in a machine, a recorder in a test).
class IrqSink {
public:
    virtual ~IrqSink() = default;
    virtual void RaiseIrq(int line) = 0;  // rising edge on IRQ `line` (0..15)
    virtual void LowerIrq(int line) = 0;
};

// Memory as a bus master (the DMA controller) sees it: physical byte addresses.
class MemoryBus {
public:
    virtual ~MemoryBus() = default;
    virtual uint8_t ReadPhysical(uint32_t address) = 0;
    virtual void WritePhysical(uint32_t address, uint8_t value) = 0;
};

}  // namespace pc
