// A VGA as the demo drives it: sequencer, graphics controller, CRTC, attribute controller,
// DAC, Input Status 1, 256 KB of video memory in four planes, and the picture it puts on
// the screen scan line by scan line at the real 70 Hz timing (25.175 MHz dot clock,
// 800 dots × 449 lines in the 400-line modes), so that a register written during a frame
// takes effect on the line the beam has reached.
#pragma once
#include <stdint.h>

#include <array>
#include <vector>

#include "pc/device.h"

namespace pc {

// One finished frame as a monitor would show it: `width` × `height` pixels, each the
// DAC's 6-bit red, green, blue widened to 8 bits (v * 255 / 63), row by row.
struct VgaFrame {
    int width = 0, height = 0;
    uint64_t number = 0;         // vertical retraces before this frame
    std::vector<uint8_t> rgb;    // width * height * 3
};

class Vga : public PortDevice {
public:
    static constexpr uint16_t kAttrPort = 0x3C0, kAttrRead = 0x3C1, kMiscWrite = 0x3C2,
                              kSeqIndex = 0x3C4, kSeqData = 0x3C5, kDacReadIndex = 0x3C7,
                              kDacWriteIndex = 0x3C8, kDacData = 0x3C9, kMiscRead = 0x3CC,
                              kGcIndex = 0x3CE, kGcData = 0x3CF, kCrtcIndex = 0x3D4,
                              kCrtcData = 0x3D5, kInputStatus1 = 0x3DA;
    static constexpr uint8_t kStatusDisplayDisabled = 0x01, kStatusVerticalRetrace = 0x08;
    static constexpr uint32_t kWindowStart = 0xA0000, kWindowEnd = 0xC0000;

    Vga();  // text mode 3 as after the BIOS's mode set

    bool Handles(uint16_t port) const;
    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

    // CPU accesses to A0000h..BFFFFh through the graphics controller and sequencer.
    uint8_t ReadMemory(uint32_t address);
    void WriteMemory(uint32_t address, uint8_t value);

    // Moves the beam to `now`, drawing the lines it passes; a frame that completes is kept.
    void AdvanceTo(Nanos now);
    Nanos NextEventAt() const;  // next start of vertical retrace

    // What the BIOS does for INT 10h (the BIOS model calls these).
    void BiosSetMode(uint8_t mode);  // 03h, 10h, 13h: registers as the BIOS sets them, memory cleared
    void BiosSetDacBlock(uint8_t first, const uint8_t* rgb, int count);
    void BiosSetAttrPalette(const uint8_t* table17);  // 16 palette registers + overscan
    uint8_t BiosMode() const { return biosMode_; }

    uint64_t RetraceCount() const { return retraceCount_; }  // vertical retraces begun
    const VgaFrame& LastFrame() const { return lastFrame_; }
    // Renders the whole screen from the registers as they stand now (for tests and
    // for stills outside the beam's timing).
    VgaFrame RenderNow() const;

    // Register and memory views for tests and traces.
    uint8_t Seq(uint8_t index) const { return seq_[index & 7]; }
    uint8_t Gc(uint8_t index) const { return gc_[index & 15]; }
    uint8_t Crtc(uint8_t index) const { return crtc_[index & 31]; }
    uint8_t Attr(uint8_t index) const { return attr_[index & 31]; }
    std::array<uint8_t, 3> Dac(uint8_t entry) const;
    uint8_t Plane(int plane, uint32_t offset) const { return planes_[plane][offset & 0xFFFF]; }

private:
    void DrawLine(int line);
    void FinishFrame();
    uint8_t seq_[8] = {}, gc_[16] = {}, crtc_[32] = {}, attr_[32] = {};
    uint8_t misc_ = 0x67, seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0, attrIndex_ = 0;
    bool attrFlipFlopData_ = false;
    uint8_t dac_[256][3] = {};
    uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0, dacComponent_ = 0, dacReadComponent_ = 0;
    uint8_t latch_[4] = {};
    std::vector<uint8_t> planes_[4];
    uint8_t biosMode_ = 3;
    Nanos now_ = 0;
    uint64_t retraceCount_ = 0;
    int beamLine_ = 0;
    VgaFrame building_, lastFrame_;
};

}  // namespace pc
