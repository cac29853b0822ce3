// The 8259A pair, edge-triggered: a rising edge sets the request bit, which then stays
// while the line is high until the CPU acknowledges it; a held line asks only once. The
// slave's output is the master's IR2 input, treated as a level: the master sees a request
// on IR2 for as long as the slave has one it would deliver.
#include "pc/pic.h"

namespace pc {

namespace {
constexpr int kCascadeLine = 2;

// Levels in priority order, highest first, for a chip whose lowest priority is `lowest`.
int LevelAt(uint8_t lowest, int rank) { return (lowest + 1 + rank) & 7; }
}  // namespace

Pic8259Pair::Pic8259Pair() {
    // What an AT BIOS leaves: ICW1 11h, ICW2 08h/70h, ICW3 04h/02h, ICW4 01h (8086 mode,
    // normal EOI); master open for the timer, keyboard, cascade and floppy; slave open for
    // IRQ 9 (the redirected IRQ 2), the coprocessor and the hard disk.
    master_.base = 0x08;
    master_.imr = 0xB8;
    slave_.base = 0x70;
    slave_.imr = 0x9D;
}

bool Pic8259Pair::SlaveRequesting() const { return HighestPending(slave_) >= 0; }

uint8_t Pic8259Pair::Requests(const Chip& c) const {
    uint8_t irr = c.irr;
    if (&c == &master_ && SlaveRequesting()) irr |= 1u << kCascadeLine;
    return irr;
}

// The level this chip would signal to its output now, or -1.
int Pic8259Pair::HighestPending(const Chip& c) const {
    const uint8_t candidates = uint8_t(Requests(c) & ~c.imr);
    if (candidates == 0) return -1;
    for (int rank = 0; rank < 8; ++rank) {
        const int level = LevelAt(c.lowest, rank);
        const uint8_t bit = uint8_t(1u << level);
        if (c.isr & bit) {
            // In service: blocks this and every lower level, unless special mask mode
            // leaves the lower ones open (a masked in-service level still blocks itself).
            if (!c.specialMask) return -1;
            continue;
        }
        if (candidates & bit) return level;
    }
    return -1;
}

int Pic8259Pair::PendingVector() const {
    const int level = HighestPending(master_);
    if (level < 0) return -1;
    if (level == kCascadeLine) {
        const int slaveLevel = HighestPending(slave_);
        return slaveLevel < 0 ? -1 : slave_.base + slaveLevel;
    }
    return master_.base + level;
}

// Request → in service (or straight to done with automatic EOI).
void Pic8259Pair::Take(Chip& c, int level) {
    const uint8_t bit = uint8_t(1u << level);
    c.irr &= uint8_t(~bit);
    if (c.autoEoi) {
        if (c.rotateOnAutoEoi) c.lowest = uint8_t(level);
    } else {
        c.isr |= bit;
    }
}

int Pic8259Pair::Acknowledge() {
    const int level = HighestPending(master_);
    if (level < 0) return -1;
    if (level == kCascadeLine) {
        const int slaveLevel = HighestPending(slave_);
        if (slaveLevel < 0) return -1;
        Take(slave_, slaveLevel);
        Take(master_, kCascadeLine);
        return slave_.base + slaveLevel;
    }
    Take(master_, level);
    return master_.base + level;
}

void Pic8259Pair::RaiseIrq(int line) {
    if (line < 0 || line > 15) return;
    if (line == kCascadeLine) line = 9;  // the bus's IRQ 2 is wired to the slave's IR1 on an AT
    Chip& c = line < 8 ? master_ : slave_;
    const uint8_t bit = uint8_t(1u << (line & 7));
    if (!(c.lineLevel & bit)) c.irr |= bit;
    c.lineLevel |= bit;
}

void Pic8259Pair::LowerIrq(int line) {
    if (line < 0 || line > 15) return;
    if (line == kCascadeLine) line = 9;
    Chip& c = line < 8 ? master_ : slave_;
    // The request latch is transparent: a line that falls before the acknowledge withdraws
    // its request (the keyboard's IRQ 1 falls when port 60h is read).
    const uint8_t bit = uint8_t(1u << (line & 7));
    c.lineLevel &= uint8_t(~bit);
    c.irr &= uint8_t(~bit);
}

uint8_t Pic8259Pair::ReadPort(uint16_t port) {
    switch (port) {
        case kMasterCommand: return ReadChip(master_, false);
        case kMasterData: return ReadChip(master_, true);
        case kSlaveCommand: return ReadChip(slave_, false);
        case kSlaveData: return ReadChip(slave_, true);
        default: return 0xFF;
    }
}

void Pic8259Pair::WritePort(uint16_t port, uint8_t value) {
    switch (port) {
        case kMasterCommand: WriteChip(master_, false, value, true); break;
        case kMasterData: WriteChip(master_, true, value, true); break;
        case kSlaveCommand: WriteChip(slave_, false, value, false); break;
        case kSlaveData: WriteChip(slave_, true, value, false); break;
        default: break;
    }
}

uint8_t Pic8259Pair::ReadChip(Chip& c, bool data) {
    if (data) return c.imr;
    if (c.poll) {
        // A poll read is the chip's own acknowledge: bit 7 says whether there was a request.
        c.poll = false;
        const int level = HighestPending(c);
        if (level < 0) return 0x00;
        Take(c, level);
        return uint8_t(0x80 | level);
    }
    return c.readIsr ? c.isr : Requests(c);
}

// The level in service with the highest priority (the one a non-specific EOI ends), or -1.
int Pic8259Pair::HighestInService(const Chip& c) const {
    for (int rank = 0; rank < 8; ++rank) {
        const int level = LevelAt(c.lowest, rank);
        if (c.isr & (1u << level)) return level;
    }
    return -1;
}

void Pic8259Pair::WriteChip(Chip& c, bool data, uint8_t value, bool master) {
    if (!data && (value & 0x10)) {
        // ICW1 starts a new initialisation whatever state the chip was in.
        c.icw4Needed = value & 0x01;
        c.single = value & 0x02;
        c.icwStep = 2;
        c.imr = 0;
        c.isr = 0;
        c.irr = 0;
        c.lowest = 7;
        c.specialMask = false;
        c.readIsr = false;
        c.poll = false;
        c.autoEoi = false;
        c.rotateOnAutoEoi = false;
        return;
    }
    if (data && c.icwStep != 0) {
        switch (c.icwStep) {
            case 2:
                c.base = uint8_t(value & 0xF8);
                c.icwStep = c.single ? (c.icw4Needed ? 4 : 0) : 3;
                return;
            case 3:
                // The cascade wiring of a PC is fixed (slave on IR2); the value is accepted.
                c.icwStep = c.icw4Needed ? 4 : 0;
                return;
            case 4:
                c.autoEoi = value & 0x02;
                c.icwStep = 0;
                return;
            default: c.icwStep = 0; break;
        }
    }
    if (data) {
        c.imr = value;  // OCW1
        return;
    }
    if ((value & 0x18) == 0x08) {
        // OCW3: register select, poll, special mask mode.
        if (value & 0x04) c.poll = true;
        if (value & 0x02) c.readIsr = value & 0x01;
        if (value & 0x40) c.specialMask = value & 0x20;
        return;
    }
    if ((value & 0x18) != 0) return;
    // OCW2: R, SL, EOI in bits 7..5, level in bits 2..0.
    const int level = value & 7;
    switch (value >> 5) {
        case 0b001: {  // non-specific EOI
            const int done = HighestInService(c);
            if (done >= 0) c.isr &= uint8_t(~(1u << done));
            if (master) ++eoiCount_;
            break;
        }
        case 0b011: c.isr &= uint8_t(~(1u << level)); break;  // specific EOI
        case 0b101: {  // rotate on non-specific EOI
            const int done = HighestInService(c);
            if (done >= 0) {
                c.isr &= uint8_t(~(1u << done));
                c.lowest = uint8_t(done);
            }
            if (master) ++eoiCount_;
            break;
        }
        case 0b100: c.rotateOnAutoEoi = true; break;
        case 0b000: c.rotateOnAutoEoi = false; break;
        case 0b111:  // rotate on specific EOI
            c.isr &= uint8_t(~(1u << level));
            c.lowest = uint8_t(level);
            break;
        case 0b110: c.lowest = uint8_t(level); break;  // set priority
        default: break;                                // 010: no operation
    }
}

uint8_t Pic8259Pair::MasterMask() const { return master_.imr; }
uint8_t Pic8259Pair::SlaveMask() const { return slave_.imr; }
uint8_t Pic8259Pair::MasterInService() const { return master_.isr; }
uint8_t Pic8259Pair::MasterRequest() const { return Requests(master_); }
uint8_t Pic8259Pair::MasterBase() const { return master_.base; }
uint8_t Pic8259Pair::SlaveBase() const { return slave_.base; }
uint32_t Pic8259Pair::EoiCount() const { return eoiCount_; }

}  // namespace pc
