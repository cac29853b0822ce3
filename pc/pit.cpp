// The 8253/8254. Time is counted in input clock ticks, tick k falling at the first
// nanosecond at or after k / 1,193,182 s, so periods never drift however long a run lasts.
// A count written to a channel is loaded into its counter on the next tick, as on the chip;
// IRQ 0 follows channel 0's OUT (it rises at the end of each period in modes 2 and 3).
#include "pc/pit.h"

#include <limits>

namespace pc {

namespace {
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

int64_t Mod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

uint16_t ToBcd(uint32_t v) {
    return uint16_t((v / 1000 % 10) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | v % 10);
}

uint32_t FromBcd(uint16_t raw) {
    return ((raw >> 12) & 15) * 1000u + ((raw >> 8) & 15) * 100u + ((raw >> 4) & 15) * 10u +
           (raw & 15);
}

bool Periodic(uint8_t mode) { return mode == 2 || mode == 3; }
bool GateTriggered(uint8_t mode) { return mode == 1 || mode == 5; }
}  // namespace

Pit8253::Pit8253(IrqSink& irq) : irq_(irq) {
    // Channel 0: mode 3, 65,536 (18.2 Hz), counting since power-on.
    // Channel 1: the BIOS's refresh rate, mode 2, 18.
    ch_[1].mode = 2;
    ch_[1].reload = 18;
    // Channel 2: the BIOS's beep tone, mode 3, 1,331 (896 Hz), its gate off (port 61h = 0).
    ch_[2].reload = 1331;
    ch_[2].gate = false;
    ch_[2].counting = false;
    UpdateNextIrq();
}

// Both conversions are asked for on every port access: the products fit 64 bits for the
// first four hours of a run, and only later runs pay for the 128-bit division.
int64_t Pit8253::TickAt(Nanos t) {
    if (t < ~uint64_t(0) / kPitInput_hz) return int64_t(t * kPitInput_hz / kNanosPerSecond);
    return int64_t((unsigned __int128)t * kPitInput_hz / kNanosPerSecond);
}

Nanos Pit8253::TimeOfTick(int64_t tick) {
    if (tick >= 0 && uint64_t(tick) < (~uint64_t(0) - kPitInput_hz) / kNanosPerSecond)
        return (uint64_t(tick) * kNanosPerSecond + kPitInput_hz - 1) / kPitInput_hz;
    const unsigned __int128 scaled = (unsigned __int128)tick * kNanosPerSecond;
    return Nanos((scaled + kPitInput_hz - 1) / kPitInput_hz);
}

int64_t Pit8253::Elapsed(const Channel& c, int64_t tick) {
    if (!c.counting) return c.frozen;
    return tick < c.startTick ? -1 : tick - c.startTick;
}

uint16_t Pit8253::Count(const Channel& c, int64_t tick) {
    const int64_t m = Modulus(c), n = c.reload;
    const int64_t e = c.armed ? Elapsed(c, tick) : -1;
    int64_t v = n;
    if (e >= 0) {
        switch (c.mode) {
            case 2: v = n - Mod(e, n); break;
            case 3: {
                // Counts down by two through each half; an odd count spends one more tick high.
                const int64_t p = Mod(e, n), high = (n + 1) / 2;
                if (p < high) {
                    v = (n & 1) && p > 0 ? n + 1 - 2 * p : n - 2 * p;
                } else {
                    const int64_t q = p - high;
                    v = (n & 1) && q > 0 ? n - 1 - 2 * q : n - 2 * q;
                }
                break;
            }
            default: v = n - Mod(e, m); break;  // modes 0, 1, 4, 5 count on through zero
        }
    }
    v = Mod(v, m);
    return c.bcd ? ToBcd(uint32_t(v)) : uint16_t(v);
}

bool Pit8253::Out(const Channel& c, int64_t tick) {
    if (!c.armed) return c.mode != 0;
    if (GateTriggered(c.mode) && !c.triggered) return true;
    if (Periodic(c.mode) && !c.counting) return true;  // gate low holds OUT high
    const int64_t e = Elapsed(c, tick), n = c.reload;
    if (e < 0) return c.mode != 0;
    switch (c.mode) {
        case 0:
        case 1: return e >= n;
        case 2: return n < 2 || Mod(e, n) != n - 1;
        case 3: return Mod(e, n) < (n + 1) / 2;
        default: return e != n;  // 4, 5: one tick low at zero
    }
}

int64_t Pit8253::Rises(const Channel& c, int64_t tick) {
    if (!c.armed) return 0;
    if (GateTriggered(c.mode) && !c.triggered) return 0;
    const int64_t e = Elapsed(c, tick), n = c.reload;
    if (e < 0) return 0;
    switch (c.mode) {
        case 2:
        case 3: return c.counting ? e / n : 0;
        case 0:
        case 1: return e >= n ? 1 : 0;
        default: return e >= n + 1 ? 1 : 0;
    }
}

int64_t Pit8253::NextRise(const Channel& c, int64_t after) {
    if (!c.armed || !c.counting) return -1;
    if (GateTriggered(c.mode) && !c.triggered) return -1;
    const int64_t n = c.reload;
    int64_t at;
    switch (c.mode) {
        case 2:
        case 3: {
            const int64_t e = after - c.startTick;
            at = e < 0 ? c.startTick + n : c.startTick + (e / n + 1) * n;
            break;
        }
        case 0:
        case 1: at = c.startTick + n; break;
        default: at = c.startTick + n + 1; break;
    }
    return at > after ? at : -1;
}

void Pit8253::ApplyReload(Channel& c) {
    c.reload = c.nextReload;
    c.startTick = c.nextStart;
    c.reloadPending = false;
}

void Pit8253::Settle(Channel& c, int64_t tick) {
    if (c.reloadPending && c.reloadAt <= tick) ApplyReload(c);
}

void Pit8253::SetLine0(bool high) {
    if (high == line0_) return;
    line0_ = high;
    if (high) {
        ++irq0Count_;
        irq_.RaiseIrq(0);
    } else {
        irq_.LowerIrq(0);
    }
}

void Pit8253::Emit0(int64_t rises, bool out) {
    if (rises > 0) {
        // Several periods in one step still make one edge at the 8259; all are counted.
        SetLine0(false);
        SetLine0(true);
        irq0Count_ += uint64_t(rises - 1);
    }
    SetLine0(out);
}

void Pit8253::ProcessChannel0(int64_t tick) {
    Channel& c = ch_[0];
    int64_t from = tick_;
    if (c.reloadPending && c.reloadAt <= tick) {
        Emit0(Rises(c, c.reloadAt) - Rises(c, from), Out(c, c.reloadAt));
        from = c.reloadAt;
        ApplyReload(c);
    }
    Emit0(Rises(c, tick) - Rises(c, from), Out(c, tick));
}

void Pit8253::UpdateNextIrq() {
    const Channel& c = ch_[0];
    int64_t at = NextRise(c, tick_);
    if (c.reloadPending && (at < 0 || c.reloadAt < at)) {
        Channel after = c;
        ApplyReload(after);
        at = NextRise(after, c.reloadAt - 1);
    }
    nextIrq_ = at < 0 ? ~Nanos(0) : TimeOfTick(at);
}

void Pit8253::AdvanceTo(Nanos now) {
    if (now <= now_) return;
    now_ = now;
    const int64_t tick = TickAt(now);
    if (tick == tick_) return;
    ProcessChannel0(tick);
    Settle(ch_[1], tick);
    Settle(ch_[2], tick);
    tick_ = tick;
    UpdateNextIrq();
}

Nanos Pit8253::NextEventAt() const { return nextIrq_; }

uint8_t Pit8253::ReadPort(uint16_t port) {
    if (port < kChannel0 || port > kChannel2) return 0xFF;  // the control port is write-only
    Channel& c = ch_[port - kChannel0];
    Settle(c, tick_);
    return ReadCount(c);
}

uint8_t Pit8253::ReadCount(Channel& c) {
    if (c.statusLatched) {
        c.statusLatched = false;
        return c.status;
    }
    const uint16_t value = c.latched ? c.latch : Count(c, tick_);
    switch (c.access) {
        case 1: c.latched = false; return uint8_t(value);
        case 2: c.latched = false; return uint8_t(value >> 8);
        default:
            if (!c.readHigh) {
                c.readHigh = true;
                return uint8_t(value);
            }
            c.readHigh = false;
            c.latched = false;
            return uint8_t(value >> 8);
    }
}

void Pit8253::WritePort(uint16_t port, uint8_t value) {
    if (port == kControl) {
        WriteControl(value);
    } else if (port >= kChannel0 && port <= kChannel2) {
        WriteCount(port - kChannel0, value);
    }
    UpdateNextIrq();
}

void Pit8253::WriteControl(uint8_t value) {
    const int select = value >> 6;
    if (select == 3) {
        // Read-back (8254): bit 5 clear latches the counts, bit 4 clear the status bytes.
        for (int i = 0; i < 3; ++i) {
            if (!(value & (2 << i))) continue;
            Channel& c = ch_[i];
            Settle(c, tick_);
            if (!(value & 0x20) && !c.latched) {
                c.latch = Count(c, tick_);
                c.latched = true;
            }
            if (!(value & 0x10) && !c.statusLatched) {
                const bool nullCount = !c.armed || c.reloadPending || Elapsed(c, tick_) < 0;
                c.status = uint8_t((Out(c, tick_) ? 0x80 : 0) | (nullCount ? 0x40 : 0) |
                                   c.access << 4 | c.mode << 1 | (c.bcd ? 1 : 0));
                c.statusLatched = true;
            }
        }
        return;
    }
    Channel& c = ch_[select];
    Settle(c, tick_);
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {
        // Counter latch: the count of this instant, held until it has been read.
        if (!c.latched) {
            c.latch = Count(c, tick_);
            c.latched = true;
        }
        return;
    }
    uint8_t mode = (value >> 1) & 7;
    if (mode >= 6) mode -= 4;  // 6 and 7 are 2 and 3
    c.mode = mode;
    c.access = access;
    c.bcd = value & 1;
    c.writeHigh = c.readHigh = false;
    c.latched = c.statusLatched = false;
    c.reloadPending = false;
    c.triggered = false;
    // The channel stops until a count arrives; OUT takes the mode's initial level.
    c.armed = false;
    if (select == 0) SetLine0(Out(c, tick_));
}

void Pit8253::WriteCount(int index, uint8_t value) {
    Channel& c = ch_[index];
    Settle(c, tick_);
    uint16_t raw;
    switch (c.access) {
        case 1: raw = value; break;
        case 2: raw = uint16_t(value << 8); break;
        default:
            if (!c.writeHigh) {
                c.pendingLow = value;
                c.writeHigh = true;
                // Mode 0: the first byte stops the count and sets OUT low.
                if (c.mode == 0) {
                    c.armed = false;
                    if (index == 0) SetLine0(false);
                }
                return;
            }
            c.writeHigh = false;
            raw = uint16_t(c.pendingLow | value << 8);
            break;
    }
    uint32_t count = c.bcd ? FromBcd(raw) : raw;
    if (count == 0) count = Modulus(c);
    LoadCount(index, count);
}

void Pit8253::StartCounting(Channel& c) {
    c.startTick = tick_ + 1;
    c.frozen = 0;
    if (GateTriggered(c.mode)) {
        c.counting = false;  // waits for the gate's rising edge
    } else {
        c.counting = c.gate;
    }
}

void Pit8253::LoadCount(int index, uint32_t count) {
    Channel& c = ch_[index];
    const int64_t e = c.armed ? Elapsed(c, tick_) : -1;
    if (c.armed && Periodic(c.mode) && c.counting && e >= 0) {
        // The running period (mode 2) or half-period (mode 3) ends first, then the new count
        // is loaded; nextStart is the cycle start that puts the new count's phase right there.
        const int64_t n = c.reload, p = e % n, base = c.startTick + (e - p);
        c.nextReload = count;
        c.reloadPending = true;
        if (c.mode == 3 && p < (n + 1) / 2) {
            c.reloadAt = base + (n + 1) / 2;
            c.nextStart = c.reloadAt - (int64_t(count) + 1) / 2;
        } else {
            c.reloadAt = c.nextStart = base + n;
        }
        return;
    }
    if (c.armed && GateTriggered(c.mode) && c.triggered) {
        // A one-shot in progress is not disturbed; the next trigger loads the new count.
        c.nextReload = count;
        c.reloadPending = true;
        c.reloadAt = kNever;
        return;
    }
    c.reload = count;
    c.reloadPending = false;
    c.armed = true;
    c.triggered = false;
    StartCounting(c);  // with gate 2 low, modes 2 and 3 are loaded by the gate's rising edge
    if (index == 0) SetLine0(Out(c, tick_));
}

void Pit8253::SetGate2(bool high) {
    Channel& c = ch_[2];
    Settle(c, tick_);
    if (c.gate == high) return;
    c.gate = high;
    if (!c.armed) return;
    if (high) {
        if (GateTriggered(c.mode)) {
            if (c.reloadPending) c.reload = c.nextReload;
            c.reloadPending = false;
            c.triggered = true;
            c.counting = true;
            c.startTick = tick_ + 1;
        } else if (Periodic(c.mode)) {
            if (c.reloadPending) c.reload = c.nextReload;
            c.reloadPending = false;
            c.counting = true;
            c.startTick = tick_ + 1;  // the gate's edge reloads the counter
        } else {
            c.counting = true;  // modes 0 and 4 resume where they stopped
            c.startTick = c.frozen < 0 ? tick_ + 1 : tick_ - c.frozen;
        }
    } else if (!GateTriggered(c.mode)) {
        c.frozen = Elapsed(c, tick_);
        c.counting = false;
    }
}

bool Pit8253::Output2() const {
    Channel c = ch_[2];
    Settle(c, tick_);
    return Out(c, tick_);
}

uint32_t Pit8253::Channel0Reload() const {
    return ch_[0].reloadPending ? ch_[0].nextReload : ch_[0].reload;
}
uint8_t Pit8253::Channel0Mode() const { return ch_[0].mode; }
uint64_t Pit8253::Irq0Count() const { return irq0Count_; }

}  // namespace pc
