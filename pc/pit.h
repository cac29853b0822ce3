// The 8253/8254 programmable interval timer at 40h..43h, input clock 1,193,182 Hz.
// Channel 0 drives IRQ 0; channel 2's gate and the speaker data bit are port 61h's
// bits 0 and 1 (the machine forwards them with SetGate2). Channel 1 (refresh) is ignored.
#pragma once
#include <stdint.h>

#include "pc/device.h"

namespace pc {

class Pit8253 : public PortDevice {
public:
    static constexpr uint16_t kChannel0 = 0x40, kChannel2 = 0x42, kControl = 0x43;

    explicit Pit8253(IrqSink& irq);  // as the BIOS leaves it: channel 0 mode 3, count 65536

    uint8_t ReadPort(uint16_t port) override;  // latched or live count, low/high as programmed
    void WritePort(uint16_t port, uint8_t value) override;

    // Runs the counters up to `now` and raises IRQ 0 for every channel 0 output edge.
    void AdvanceTo(Nanos now);
    // When channel 0's next IRQ edge falls (for the machine's scheduling); ~0 when none.
    Nanos NextEventAt() const;

    void SetGate2(bool high);
    uint32_t Channel0Reload() const;  // 1..65536
    uint8_t Channel0Mode() const;
    uint64_t Irq0Count() const;       // edges raised since power-on

private:
    struct Channel {
        uint8_t mode = 3, access = 3;  // access: 1 low, 2 high, 3 low then high
        uint32_t reload = 65536;
        bool writeHigh = false, readHigh = false;
        bool latched = false;
        uint16_t latch = 0;
        uint8_t pendingLow = 0;
        Nanos loadedAt = 0;            // when the current count started
        bool gate = true;
    };
    uint16_t CurrentCount(const Channel& c, Nanos now) const;
    IrqSink& irq_;
    Channel ch_[3];
    Nanos now_ = 0;
    Nanos nextIrq_ = 0;
    uint64_t irq0Count_ = 0;
};

}  // namespace pc
