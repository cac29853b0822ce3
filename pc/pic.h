// The 8259A pair of a PC/AT: master at 20h/21h (IRQ 0..7), slave at A0h/A1h (IRQ 8..15)
// cascaded on the master's IRQ 2. Edge-triggered: a rising edge sets the request bit.
#pragma once
#include <stdint.h>

#include "pc/device.h"

namespace pc {

class Pic8259Pair : public PortDevice, public IrqSink {
public:
    static constexpr uint16_t kMasterCommand = 0x20, kMasterData = 0x21;
    static constexpr uint16_t kSlaveCommand = 0xA0, kSlaveData = 0xA1;

    Pic8259Pair();  // as the BIOS leaves it: bases 08h and 70h, the BIOS's masks

    uint8_t ReadPort(uint16_t port) override;  // data: mask (IMR); command: IRR or ISR (OCW3)
    void WritePort(uint16_t port, uint8_t value) override;  // ICW1..4, OCW1..3
    void RaiseIrq(int line) override;
    void LowerIrq(int line) override;

    // The vector the CPU would take now if interrupts are enabled, or -1. Takes masks,
    // priorities and the in-service bits into account.
    int PendingVector() const;
    // The CPU's interrupt acknowledge: request → in service; returns the vector (or -1).
    int Acknowledge();

    uint8_t MasterMask() const;
    uint8_t SlaveMask() const;
    uint8_t MasterInService() const;
    uint8_t MasterRequest() const;
    uint8_t MasterBase() const;  // vector of IRQ 0
    uint8_t SlaveBase() const;   // vector of IRQ 8
    uint32_t EoiCount() const;   // non-specific EOIs received on the master, for traces

private:
    struct Chip {
        uint8_t irr = 0, isr = 0, imr = 0xFF, base = 0;
        uint8_t icwStep = 0;     // 0: ready; 2..4: expecting ICW2..ICW4
        bool icw4Needed = false;
        bool single = false;     // ICW1 SNGL: no ICW3
        bool readIsr = false;    // OCW3 register select
        bool poll = false;       // OCW3 poll: the next command-port read is a poll
        bool specialMask = false;
        bool autoEoi = false, rotateOnAutoEoi = false;
        uint8_t lowest = 7;      // the level of lowest priority (rotation)
        uint8_t lineLevel = 0;   // for edge detection
    };
    int HighestPending(const Chip& c) const;
    int HighestInService(const Chip& c) const;
    uint8_t Requests(const Chip& c) const;  // IRR, with the slave's output on the master's IR2
    bool SlaveRequesting() const;
    void Take(Chip& c, int level);
    uint8_t ReadChip(Chip& c, bool data);
    void WriteChip(Chip& c, bool data, uint8_t value, bool master);
    Chip master_, slave_;
    uint32_t eoiCount_ = 0;
};

}  // namespace pc
