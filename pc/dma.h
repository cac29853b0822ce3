// The 8237A DMA controller for 8-bit channels 0..3 (ports 00h..0Fh) with the page
// registers 87h, 83h, 81h, 82h. The Sound Blaster pulls bytes with Transfer().
#pragma once
#include <stdint.h>

#include "pc/device.h"

namespace pc {

class Dma8237 : public PortDevice {
public:
    static constexpr uint16_t kMaskPort = 0x0A, kModePort = 0x0B, kFlipFlopPort = 0x0C;
    static constexpr uint16_t kMasterClearPort = 0x0D, kMaskAllPort = 0x0F, kStatusPort = 0x08;

    explicit Dma8237(MemoryBus& memory);

    uint8_t ReadPort(uint16_t port) override;   // current address/count via the flip-flop, status
    void WritePort(uint16_t port, uint8_t value) override;

    enum class TransferResult { kMasked, kByte, kTerminalCount };
    // One read cycle (memory → device) on `channel`: the byte at the current address,
    // then address +1 (or -1), count -1; at terminal count auto-initialise reloads the
    // base values, otherwise the channel masks itself. A channel programmed for write
    // cycles stores `byte` instead, one for verify cycles touches no memory.
    TransferResult Transfer(int channel, uint8_t& byte);

    bool Masked(int channel) const;
    uint8_t Mode(int channel) const;
    uint32_t CurrentAddress(int channel) const;  // physical: page << 16 | address
    uint16_t CurrentCount(int channel) const;
    uint16_t BaseCount(int channel) const;

private:
    struct Channel {
        uint16_t baseAddress = 0, baseCount = 0, address = 0, count = 0;
        uint8_t mode = 0;
        bool masked = true;
    };
    void WriteWord(uint16_t& base, uint16_t& current, uint8_t value);
    uint8_t ReadWord(uint16_t value);
    MemoryBus& memory_;
    Channel ch_[4];
    bool flipFlopHigh_ = false;
    uint8_t command_ = 0;
    uint8_t terminalBits_ = 0;  // status bits 0..3, cleared by reading the status
    uint8_t pages_[16] = {};    // 80h..8Fh
};

}  // namespace pc
