// The 8042 keyboard controller as a program sees it: scan codes at 60h, status at 64h,
// IRQ 1 for every byte made ready; and system control port B at 61h (timer 2 gate,
// speaker data, the XT-style keyboard acknowledge in bit 7), which it shares with the PIT.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <initializer_list>

#include "pc/device.h"
#include "pc/pit.h"

namespace pc {

class KeyboardController : public PortDevice {
public:
    static constexpr uint16_t kData = 0x60, kPortB = 0x61, kStatus = 0x64;
    static constexpr uint8_t kStatusOutputFull = 0x01;
    static constexpr uint8_t kPortBTimer2Gate = 0x01, kPortBSpeakerData = 0x02,
                             kPortBKeyboardAck = 0x80;
    static constexpr uint8_t kReleaseBit = 0x80;

    KeyboardController(IrqSink& irq, Pit8253& pit);

    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

    // A key event from the outside world (scan code set 1; release = code | 80h).
    // Bytes are handed to the program one at a time: the next becomes ready when the
    // current one has been read from 60h, with an IRQ 1 edge each.
    void QueueScanCode(uint8_t code);
    bool OutputFull() const { return outputFull_; }
    size_t Queued() const { return queue_.size(); }

private:
    void Refill();
    void KeyboardReply(std::initializer_list<uint8_t> bytes);  // the keyboard's answers come first
    IrqSink& irq_;
    Pit8253& pit_;
    std::deque<uint8_t> queue_;
    uint8_t output_ = 0;
    bool outputFull_ = false;
    bool enabled_ = true;         // 8042 commands ADh/AEh
    bool refreshToggle_ = false;  // port 61h bit 4
    uint8_t portB_ = 0;
};

}  // namespace pc
