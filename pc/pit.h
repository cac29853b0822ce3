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
    bool Output2() const;             // channel 2's OUT (port 61h bit 5 on an AT)
    uint32_t Channel0Reload() const;  // 1..65536
    uint8_t Channel0Mode() const;
    uint64_t Irq0Count() const;       // edges raised since power-on

private:
    // A channel's state is kept as the clock tick at which its current cycle began; its
    // count and output at any later tick follow from the mode by arithmetic alone.
    struct Channel {
        uint8_t mode = 3, access = 3;  // access: 1 low, 2 high, 3 low then high
        bool bcd = false;
        uint32_t reload = 65536;       // 1..65536 (1..10000 in BCD)
        bool reloadPending = false;    // mode 2/3: a count written while counting
        uint32_t nextReload = 0;
        int64_t reloadAt = 0;          // the tick at which it takes over
        int64_t nextStart = 0;         // the cycle start that makes the phase right there
        bool armed = true;             // a whole count has been written since the control word
        bool counting = true;          // clock enabled: gate, trigger
        bool triggered = false;        // modes 1 and 5: the gate has fired once
        int64_t startTick = 0;         // the tick at which the counter held `reload`
        int64_t frozen = 0;            // elapsed ticks kept while modes 0/4 wait for the gate
        bool writeHigh = false, readHigh = false;
        bool latched = false;
        uint16_t latch = 0;
        bool statusLatched = false;
        uint8_t status = 0;
        uint8_t pendingLow = 0;
        bool gate = true;
    };
    static int64_t TickAt(Nanos t);
    static Nanos TimeOfTick(int64_t tick);
    static int64_t Elapsed(const Channel& c, int64_t tick);  // -1: the count is not loaded yet
    static uint32_t Modulus(const Channel& c) { return c.bcd ? 10000 : 65536; }
    static uint16_t Count(const Channel& c, int64_t tick);    // as read: binary or BCD
    static bool Out(const Channel& c, int64_t tick);
    static int64_t Rises(const Channel& c, int64_t tick);    // OUT's rising edges since the cycle start
    static int64_t NextRise(const Channel& c, int64_t after);  // -1: none
    static void ApplyReload(Channel& c);
    static void Settle(Channel& c, int64_t tick);
    void Emit0(int64_t rises, bool out);
    void ProcessChannel0(int64_t tick);
    void SetLine0(bool high);
    void UpdateNextIrq();
    void WriteControl(uint8_t value);
    void WriteCount(int index, uint8_t value);
    void LoadCount(int index, uint32_t count);
    void StartCounting(Channel& c);
    uint8_t ReadCount(Channel& c);
    IrqSink& irq_;
    Channel ch_[3];
    Nanos now_ = 0;
    int64_t tick_ = 0;        // the clock tick reached by now_
    bool line0_ = true;       // IRQ 0 as the 8259 sees it
    Nanos nextIrq_ = 0;
    uint64_t irq0Count_ = 0;
};

}  // namespace pc
