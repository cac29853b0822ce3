// A Sound Blaster (DSP 2.01 / Pro class) as the demo drives it: DSP reset, command and
// data ports, 8-bit mono output by single-cycle or auto-initialise DMA at a time-constant
// rate, the speaker switch, an IRQ at the end of every block. Everything the DAC plays is
// kept with the instant it played, for the rig's WAV.
#pragma once
#include <stdint.h>

#include <vector>

#include "pc/device.h"
#include "pc/dma.h"

namespace pc {

struct SoundBlasterConfig {
    uint16_t base = 0x220;
    int irq = 7;
    int dmaChannel = 1;
    bool present = true;   // false: the ports float (read FFh)
    // Every this many sample periods of its own clock, and at a block's last period, the card
    // fetches by DMA the bytes that fell due since the last time: the count moves in steps
    // that do not line up with the passes, as in emulators that run the card in bursts (the
    // block still ends, and interrupts, at its last period). 1: a byte a period, as a card does.
    uint16_t dmaBurst = 1;
};

class SoundBlaster : public PortDevice {
public:
    // Offsets from the base port.
    static constexpr uint16_t kReset = 0x6, kReadData = 0xA, kWriteCommand = 0xC,
                              kReadStatus = 0xE;
    // DSP commands used by the demo and by card detection.
    static constexpr uint8_t kCmdTimeConstant = 0x40, kCmdDma8Single = 0x14,
                             kCmdDma8AutoInit = 0x1C, kCmdBlockSize = 0x48,
                             kCmdSpeakerOn = 0xD1, kCmdSpeakerOff = 0xD3, kCmdHaltDma = 0xD0,
                             kCmdContinueDma = 0xD4, kCmdExitAutoInit = 0xDA,
                             kCmdVersion = 0xE1, kCmdDirect8 = 0x10, kCmdIdentify = 0xE0,
                             kCmdSpeakerStatus = 0xD8, kCmdForceIrq = 0xF2;
    static constexpr uint8_t kResetReady = 0xAA;

    SoundBlaster(const SoundBlasterConfig& config, Dma8237& dma, IrqSink& irq);

    bool Handles(uint16_t port) const;  // base+0..base+Fh when present
    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

    // Plays samples up to `now`: one DMA byte per sample period while a transfer runs.
    void AdvanceTo(Nanos now);
    Nanos NextEventAt() const;

    struct PlayedSample {
        Nanos at_ns;
        uint8_t value;  // unsigned 8-bit, 80h = silence
    };
    // Samples as heard: with the speaker off the DAC is muted and 80h is kept.
    const std::vector<PlayedSample>& Played() const { return played_; }
    std::vector<PlayedSample> TakePlayed();  // hands the samples so far over and forgets them
    uint32_t SampleRate_hz() const;  // from the time constant: 1,000,000 / (256 - tc)
    bool SpeakerOn() const { return speakerOn_; }
    bool DmaRunning() const { return dmaRunning_ && !paused_; }  // a halted (D0h) transfer is not
    uint32_t IrqCount() const { return irqCount_; }
    const SoundBlasterConfig& Config() const { return config_; }

private:
    enum class ResetState { kIdle, kResetHigh };
    void Command(uint8_t value);
    void Execute();
    void Reply(uint8_t value);
    void StartBlock(uint32_t length, bool autoInit);
    void PlaySample(Nanos at);
    void BurstPeriod(Nanos at);
    void FetchDue(Nanos at);
    void BlockByteDone();
    void RaiseCardIrq();
    Nanos SamplePeriod_ns() const { return Nanos(256 - timeConstant_) * 1000; }
    uint32_t Burst() const { return config_.dmaBurst ? config_.dmaBurst : 1u; }
    SoundBlasterConfig config_;
    Dma8237& dma_;
    IrqSink& irq_;
    ResetState reset_ = ResetState::kIdle;
    std::vector<uint8_t> readQueue_;
    uint8_t lastRead_ = 0xFF;
    uint8_t pendingCommand_ = 0;
    int argsNeeded_ = 0;
    uint8_t args_[2] = {0, 0};
    int argCount_ = 0;
    uint8_t timeConstant_ = 0;
    uint16_t blockSize_ = 0;      // length - 1 as written
    uint32_t blockLeft_ = 0;
    uint64_t periodIndex_ = 0;  // sample periods run since power-on: the bursts' own clock
    uint32_t due_ = 0;          // bytes fallen due since the last burst, not yet fetched
    bool autoInit_ = false, dmaRunning_ = false, paused_ = false, speakerOn_ = false;
    bool exitAutoInit_ = false;   // DAh: stop at the end of the running block
    bool irqPending_ = false;     // the card's IRQ line is up until base+Eh is read
    Nanos now_ = 0, nextSampleAt_ = 0;
    uint32_t irqCount_ = 0;
    std::vector<PlayedSample> played_;
};

}  // namespace pc
