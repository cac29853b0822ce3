// The 8237A, channels 0..3. Address and count registers are 16 bits wide and reached a byte
// at a time through the shared flip-flop; the page register adds address bits 16..23 and
// is never carried into, so a transfer wraps within its 64 KB page as on a PC.
#include "pc/dma.h"

namespace pc {

namespace {
// Models how a DMA channel walks through memory. A program sets address, count, page and mode
// through WritePort and unmasks the channel; a device then calls Transfer once per byte, which
// works on the current registers and, at the end of the block, either reloads them from the base
// registers or masks the channel. One flip-flop serves the address and count ports of all four
// channels, so a program clears it before writing a pair of bytes.
constexpr uint16_t kPageFirst = 0x80;
constexpr uint8_t kCommandDisable = 0x04;
constexpr uint8_t kModeTypeMask = 0x0C, kModeWrite = 0x04, kModeRead = 0x08;
constexpr uint8_t kModeAutoInit = 0x10, kModeDecrement = 0x20;
constexpr uint16_t kTemporaryPort = 0x0D, kRequestPort = 0x09, kClearMaskPort = 0x0E;
}  // namespace

Dma8237::Dma8237(MemoryBus& memory) : memory_(memory) {}

// The first byte fills the low half, the second the high half: 34h then 12h gives 1234h. Base and
// current change together, so between the two bytes both hold a half-updated value.
void Dma8237::WriteWord(uint16_t& base, uint16_t& current, uint8_t value) {
    if (!flipFlopHigh_) {
        base = uint16_t((base & 0xFF00) | value);
    } else {
        base = uint16_t((base & 0x00FF) | value << 8);
    }
    current = base;
    flipFlopHigh_ = !flipFlopHigh_;
}

uint8_t Dma8237::ReadWord(uint16_t value) {
    const uint8_t byte = flipFlopHigh_ ? uint8_t(value >> 8) : uint8_t(value);
    flipFlopHigh_ = !flipFlopHigh_;
    return byte;
}

uint8_t Dma8237::ReadPort(uint16_t port) {
    if (port < 0x08) {
        // Even ports are addresses and odd ones counts: port 05h is the count of channel 2.
        const Channel& c = ch_[port >> 1];
        return ReadWord(port & 1 ? c.count : c.address);
    }
    if (port >= kPageFirst && port < kPageFirst + 16) return pages_[port - kPageFirst];
    switch (port) {
        case kStatusPort: {
            const uint8_t status = terminalBits_;  // no channel holds a request between cycles
            // Reading uses up the terminal-count bits, so a poller sees a completion once.
            terminalBits_ = 0;
            return status;
        }
        case kTemporaryPort: return 0;
        case kMaskAllPort: {
            // Not readable on an 8237A; later chipsets give the mask bits, which is kinder.
            uint8_t masks = 0xF0;
            for (int i = 0; i < 4; ++i)
                if (ch_[i].masked) masks |= uint8_t(1 << i);
            return masks;
        }
        default: return 0xFF;
    }
}

void Dma8237::WritePort(uint16_t port, uint8_t value) {
    if (port < 0x08) {
        Channel& c = ch_[port >> 1];
        if (port & 1) {
            WriteWord(c.baseCount, c.count, value);
        } else {
            WriteWord(c.baseAddress, c.address, value);
        }
        return;
    }
    if (port >= kPageFirst && port < kPageFirst + 16) {
        pages_[port - kPageFirst] = value;
        return;
    }
    switch (port) {
        case kStatusPort: command_ = value; break;  // the command register
        case kRequestPort: break;                   // software requests: no memory-to-memory here
        // Bits 0 and 1 pick the channel, bit 2 is its new mask state: 05h masks channel 1, 01h
        // unmasks it.
        case kMaskPort: ch_[value & 3].masked = value & 0x04; break;
        case kModePort: ch_[value & 3].mode = value; break;
        case kFlipFlopPort: flipFlopHigh_ = false; break;
        case kMasterClearPort:
            command_ = 0;
            terminalBits_ = 0;
            flipFlopHigh_ = false;
            // Addresses, counts, modes and pages survive a master clear, but no channel moves data
            // until it is unmasked again.
            for (Channel& c : ch_) c.masked = true;
            break;
        case kClearMaskPort:
            for (Channel& c : ch_) c.masked = false;
            break;
        case kMaskAllPort:
            for (int i = 0; i < 4; ++i) ch_[i].masked = value & (1 << i);
            break;
        default: break;
    }
}

Dma8237::TransferResult Dma8237::Transfer(int channel, uint8_t& byte) {
    if (channel < 0 || channel > 3) return TransferResult::kMasked;
    Channel& c = ch_[channel];
    if (c.masked || (command_ & kCommandDisable)) return TransferResult::kMasked;

    const uint32_t physical = CurrentAddress(channel);
    switch (c.mode & kModeTypeMask) {
        case kModeRead: byte = memory_.ReadPhysical(physical); break;
        case kModeWrite: memory_.WritePhysical(physical, byte); break;
        default: break;  // verify
    }
    c.address = uint16_t(c.mode & kModeDecrement ? c.address - 1 : c.address + 1);
    // Tested before the decrement, so a count of N moves N + 1 bytes: 3 gives three kByte results
    // and then kTerminalCount.
    const bool terminal = c.count == 0;
    c.count = uint16_t(c.count - 1);
    if (!terminal) return TransferResult::kByte;

    terminalBits_ |= uint8_t(1 << channel);
    if (c.mode & kModeAutoInit) {
        c.address = c.baseAddress;
        c.count = c.baseCount;
    } else {
        // The current count now stands at FFFFh; the mask keeps further calls from running on past
        // the block.
        c.masked = true;
    }
    return TransferResult::kTerminalCount;
}

bool Dma8237::Masked(int channel) const { return ch_[channel & 3].masked; }
uint8_t Dma8237::Mode(int channel) const { return ch_[channel & 3].mode; }

uint32_t Dma8237::CurrentAddress(int channel) const {
    // The page ports do not follow channel order, hence the table. With 02h in port 83h and
    // address 1234h, channel 1 stands at 021234h.
    static constexpr uint16_t kPagePort[4] = {0x87, 0x83, 0x81, 0x82};
    channel &= 3;
    return uint32_t(pages_[kPagePort[channel] - kPageFirst]) << 16 | ch_[channel].address;
}

uint16_t Dma8237::CurrentCount(int channel) const { return ch_[channel & 3].count; }
uint16_t Dma8237::BaseCount(int channel) const { return ch_[channel & 3].baseCount; }

}  // namespace pc
