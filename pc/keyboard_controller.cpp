// The 8042 and port B. IRQ 1 is the output-buffer-full line: it rises when a byte is made
// ready and falls when the program reads it from 60h, so every byte gives one edge. The
// XT-style acknowledge in 61h bit 7 is accepted and changes nothing: bytes leave the
// queue only by being read.
#include "pc/keyboard_controller.h"

namespace pc {

namespace {
constexpr int kIrq = 1;
constexpr uint8_t kStatusSystemFlag = 0x04, kStatusNotInhibited = 0x10;
constexpr uint8_t kPortBWritable = 0x0F;  // gate 2, speaker data, parity and channel checks
constexpr uint8_t kPortBRefresh = 0x10, kPortBOut2 = 0x20;
constexpr uint8_t kCmdDisableKeyboard = 0xAD, kCmdEnableKeyboard = 0xAE;
constexpr uint8_t kKbdAck = 0xFA, kKbdEcho = 0xEE, kKbdReset = 0xFF, kKbdSelfTestOk = 0xAA;
}  // namespace

KeyboardController::KeyboardController(IrqSink& irq, Pit8253& pit) : irq_(irq), pit_(pit) {}

void KeyboardController::QueueScanCode(uint8_t code) {
    queue_.push_back(code);
    Refill();
}

void KeyboardController::KeyboardReply(std::initializer_list<uint8_t> bytes) {
    queue_.insert(queue_.begin(), bytes);
    Refill();
}

void KeyboardController::Refill() {
    if (outputFull_ || !enabled_ || queue_.empty()) return;
    output_ = queue_.front();
    queue_.pop_front();
    outputFull_ = true;
    irq_.RaiseIrq(kIrq);
}

uint8_t KeyboardController::ReadPort(uint16_t port) {
    switch (port) {
        case kData:
            // An empty buffer reads its last byte again and takes nothing from the queue.
            if (outputFull_) {
                outputFull_ = false;
                irq_.LowerIrq(kIrq);
                const uint8_t byte = output_;
                Refill();
                return byte;
            }
            return output_;
        case kStatus:
            return uint8_t(kStatusSystemFlag | kStatusNotInhibited |
                           (outputFull_ ? kStatusOutputFull : 0));
        case kPortB:
            // Bit 4 is the refresh toggle that delay loops wait on: it changes at every read.
            refreshToggle_ = !refreshToggle_;
            return uint8_t((portB_ & kPortBWritable) | (refreshToggle_ ? kPortBRefresh : 0) |
                           (pit_.Output2() ? kPortBOut2 : 0));
        default: return 0xFF;
    }
}

void KeyboardController::WritePort(uint16_t port, uint8_t value) {
    switch (port) {
        case kData:
            // A byte for the keyboard itself (LEDs, rate, echo, reset): it answers.
            if (value == kKbdEcho) {
                KeyboardReply({kKbdEcho});
            } else if (value == kKbdReset) {
                KeyboardReply({kKbdAck, kKbdSelfTestOk});
            } else {
                KeyboardReply({kKbdAck});
            }
            break;
        case kStatus:
            if (value == kCmdDisableKeyboard) enabled_ = false;
            if (value == kCmdEnableKeyboard) {
                enabled_ = true;
                Refill();
            }
            break;
        case kPortB:
            portB_ = value;
            pit_.SetGate2(value & kPortBTimer2Gate);
            break;
        default: break;
    }
}

}  // namespace pc
