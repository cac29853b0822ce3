// The Sound Blaster DSP. The DAC takes one byte from its DMA channel per sample period,
// (256 - time constant) µs, counted from the command that started the block; at the end of
// each block the card raises its IRQ line, which stays up until base+Eh is read. The DSP
// always accepts bytes at once (write status bit 7 reads 0).
#include "pc/sound_blaster.h"

#include <cstddef>

namespace pc {

namespace {
constexpr std::size_t kReadQueueLimit = 64;  // a real DSP has a small FIFO; keep the model bounded
constexpr uint8_t kVersionMajor = 2, kVersionMinor = 1;
constexpr uint8_t kSilence = 0x80;
constexpr uint8_t kCmdDirectAdc = 0x20;
}  // namespace

SoundBlaster::SoundBlaster(const SoundBlasterConfig& config, Dma8237& dma, IrqSink& irq)
    : config_(config), dma_(dma), irq_(irq) {}

bool SoundBlaster::Handles(uint16_t port) const {
    return config_.present && port >= config_.base && port <= config_.base + 0xF;
}

uint8_t SoundBlaster::ReadPort(uint16_t port) {
    if (!Handles(port)) return 0xFF;
    switch (port - config_.base) {
        case kReadData:
            if (!readQueue_.empty()) {
                lastRead_ = readQueue_.front();
                readQueue_.erase(readQueue_.begin());
            }
            return lastRead_;
        case kWriteCommand: return 0x7F;  // bit 7 clear: ready for a byte
        case kReadStatus:
            // Reading the data-available status is also the 8-bit DMA interrupt's acknowledge.
            if (irqPending_) {
                irqPending_ = false;
                irq_.LowerIrq(config_.irq);
            }
            return readQueue_.empty() ? 0x7F : 0xFF;
        default: return 0xFF;
    }
}

void SoundBlaster::WritePort(uint16_t port, uint8_t value) {
    if (!Handles(port)) return;
    switch (port - config_.base) {
        case kReset:
            if (value & 1) {
                reset_ = ResetState::kResetHigh;
            } else if (reset_ == ResetState::kResetHigh) {
                reset_ = ResetState::kIdle;
                readQueue_.clear();
                argsNeeded_ = argCount_ = 0;
                dmaRunning_ = paused_ = autoInit_ = exitAutoInit_ = false;
                blockLeft_ = 0;
                speakerOn_ = false;
                if (irqPending_) {
                    irqPending_ = false;
                    irq_.LowerIrq(config_.irq);
                }
                Reply(kResetReady);
            }
            break;
        case kWriteCommand:
            if (reset_ == ResetState::kIdle) Command(value);
            break;
        default: break;
    }
}

void SoundBlaster::Reply(uint8_t value) {
    if (readQueue_.size() < kReadQueueLimit) readQueue_.push_back(value);
}

void SoundBlaster::Command(uint8_t value) {
    if (argsNeeded_ > 0) {
        args_[argCount_++] = value;
        if (--argsNeeded_ == 0) Execute();
        return;
    }
    pendingCommand_ = value;
    argCount_ = 0;
    switch (value) {
        case kCmdDirect8:
        case kCmdTimeConstant:
        case kCmdIdentify: argsNeeded_ = 1; break;
        case kCmdDma8Single:
        case kCmdBlockSize: argsNeeded_ = 2; break;
        default: Execute(); break;
    }
}

void SoundBlaster::Execute() {
    switch (pendingCommand_) {
        case kCmdDirect8:
            played_.push_back({now_, speakerOn_ ? args_[0] : kSilence});
            break;
        case kCmdTimeConstant: timeConstant_ = args_[0]; break;
        case kCmdDma8Single: StartBlock(uint32_t(args_[0] | args_[1] << 8) + 1, false); break;
        case kCmdBlockSize: blockSize_ = uint16_t(args_[0] | args_[1] << 8); break;
        case kCmdDma8AutoInit: StartBlock(uint32_t(blockSize_) + 1, true); break;
        case kCmdHaltDma: paused_ = true; break;
        case kCmdContinueDma:
            if (paused_) {
                paused_ = false;
                if (dmaRunning_) nextSampleAt_ = now_ + SamplePeriod_ns();
            }
            break;
        case kCmdExitAutoInit:
            if (dmaRunning_ && autoInit_) exitAutoInit_ = true;
            break;
        case kCmdSpeakerOn: speakerOn_ = true; break;
        case kCmdSpeakerOff: speakerOn_ = false; break;
        case kCmdSpeakerStatus: Reply(speakerOn_ ? 0xFF : 0x00); break;
        case kCmdVersion:
            Reply(kVersionMajor);
            Reply(kVersionMinor);
            break;
        case kCmdIdentify: Reply(uint8_t(~args_[0])); break;
        case kCmdDirectAdc: Reply(kSilence); break;
        case kCmdForceIrq: RaiseCardIrq(); break;
        default: break;  // commands a DSP 2.01 has but the demo never sends
    }
}

void SoundBlaster::StartBlock(uint32_t length, bool autoInit) {
    blockLeft_ = length;
    autoInit_ = autoInit;
    exitAutoInit_ = false;
    paused_ = false;
    dmaRunning_ = true;
    due_ = 0;
    nextSampleAt_ = now_ + SamplePeriod_ns();
}

void SoundBlaster::RaiseCardIrq() {
    ++irqCount_;
    if (irqPending_) return;  // the line is still up: no new edge
    irqPending_ = true;
    irq_.RaiseIrq(config_.irq);
}

void SoundBlaster::PlaySample(Nanos at) {
    uint8_t byte = kSilence;
    if (dma_.Transfer(config_.dmaChannel, byte) == Dma8237::TransferResult::kMasked) {
        return;  // the request waits; nothing reaches the DAC this period
    }
    played_.push_back({at, speakerOn_ ? byte : kSilence});
    BlockByteDone();
}

void SoundBlaster::BurstPeriod(Nanos at) {
    ++periodIndex_;
    ++due_;
    if (blockLeft_ == 1 || periodIndex_ % Burst() == 0) FetchDue(at);
    BlockByteDone();
}

// The due bytes are heard at the periods they fell due in; one whose transfer is masked is
// lost (the burst does not wait for it).
void SoundBlaster::FetchDue(Nanos at) {
    for (uint32_t i = 0; i < due_; ++i) {
        uint8_t byte = kSilence;
        if (dma_.Transfer(config_.dmaChannel, byte) == Dma8237::TransferResult::kMasked) continue;
        played_.push_back({at - Nanos(due_ - 1 - i) * SamplePeriod_ns(), speakerOn_ ? byte : kSilence});
    }
    due_ = 0;
}

void SoundBlaster::BlockByteDone() {
    if (--blockLeft_ != 0) return;
    if (autoInit_ && !exitAutoInit_) {
        blockLeft_ = uint32_t(blockSize_) + 1;
    } else {
        dmaRunning_ = false;
        autoInit_ = exitAutoInit_ = false;
    }
    RaiseCardIrq();
}

void SoundBlaster::AdvanceTo(Nanos now) {
    if (now <= now_) return;
    while (dmaRunning_ && !paused_ && nextSampleAt_ <= now) {
        const Nanos at = nextSampleAt_;
        nextSampleAt_ += SamplePeriod_ns();
        now_ = at;
        if (Burst() == 1) PlaySample(at);
        else BurstPeriod(at);
    }
    now_ = now;
}

Nanos SoundBlaster::NextEventAt() const {
    // Only the block's end needs the machine's attention; the samples on the way are
    // played whenever time is advanced past them.
    if (!dmaRunning_ || paused_) return ~Nanos(0);
    return nextSampleAt_ + Nanos(blockLeft_ - 1) * SamplePeriod_ns();
}

uint32_t SoundBlaster::SampleRate_hz() const { return 1'000'000u / (256u - timeConstant_); }

std::vector<SoundBlaster::PlayedSample> SoundBlaster::TakePlayed() {
    std::vector<PlayedSample> out;
    out.swap(played_);
    return out;
}

}  // namespace pc
