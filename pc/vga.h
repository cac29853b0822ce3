// A VGA as the demo drives it: sequencer, graphics controller, CRTC, attribute controller,
// DAC, Input Status 1, 256 KB of video memory in four planes, and the picture it puts on
// the screen scan line by scan line at the real 70 Hz timing (25.175 MHz dot clock,
// 800 dots × 449 lines in the 400-line modes), so that a register written during a frame
// takes effect on the line the beam has reached.
//
// Video memory is laid out as on the card: in chain-4 (mode 13h) CPU address a goes to
// plane a & 3 at plane offset a & ~3, in odd/even (text) to plane a & 1 at a & ~1, and the
// CRTC reads plane offset MA << 2 in doubleword, MA << 1 in word and MA in byte mode. So
// a program that turns chain-4 off and keeps doubleword addressing sees the cells 4 bytes
// apart that it expects.
#pragma once
#include <stdint.h>

#include <array>
#include <functional>
#include <vector>

#include "pc/device.h"

namespace pc {

// One finished frame as a monitor would show it: `width` × `height` pixels, each the
// DAC's 6-bit red, green, blue widened to 8 bits (v * 255 / 63), row by row.
// 256-colour modes whose rows are scanned twice come out de-doubled (320 × 200); the
// unchained 320 × 400 mode with single scan lines comes out 320 × 400; mode 10h 640 × 350;
// text 720 × 400 (9-dot) or 640 × 400 (8-dot).
struct VgaFrame {
    int width = 0, height = 0;
    uint64_t number = 0;         // vertical retraces before this frame
    std::vector<uint8_t> rgb;    // width * height * 3
};

class Vga : public PortDevice {
public:
    static constexpr uint16_t kAttrPort = 0x3C0, kAttrRead = 0x3C1, kMiscWrite = 0x3C2,
                              kSeqIndex = 0x3C4, kSeqData = 0x3C5, kPelMask = 0x3C6,
                              kDacReadIndex = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9,
                              kMiscRead = 0x3CC, kGcIndex = 0x3CE, kGcData = 0x3CF,
                              kCrtcIndex = 0x3D4, kCrtcData = 0x3D5, kInputStatus1 = 0x3DA;
    static constexpr uint8_t kStatusDisplayDisabled = 0x01, kStatusVerticalRetrace = 0x08;
    static constexpr uint32_t kWindowStart = 0xA0000, kWindowEnd = 0xC0000;
    static constexpr uint32_t kPlaneSize = 0x10000;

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

    // Input Status 1 as a read at `t` (not before the time reached) would find it, were
    // nothing written to the card until then: what a poll loop run ahead reads.
    uint8_t StatusAt(Nanos t) const;
    // The last instant up to which StatusAt keeps the value it has at `t` (looking no
    // further than `horizon`, which is returned when the value holds that long).
    Nanos StatusSteadyUntil(Nanos t, Nanos horizon) const;

    // Frames (by the number they will have) that are drawn; the others are finished with
    // their size and number and no pixels. Unset: every frame is drawn.
    void SetFrameFilter(std::function<bool(uint64_t number)> wanted) { wanted_ = std::move(wanted); }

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
    uint8_t Plane(int plane, uint32_t offset) const { return planes_[plane & 3][offset & 0xFFFF]; }
    // The beam's timing as the current frame uses it.
    Nanos FramePeriod() const { return timing_.frameNs; }
    Nanos LinePeriod() const;
    Nanos FrameStartedAt() const { return frameStart_; }

private:
    // The CRTC's timing, taken from its registers at the start of every frame.
    struct Timing {
        uint32_t clockHz = 25'175'000;
        int dotsPerLine = 800, displayDots = 640;
        int lines = 449, displayLines = 400;
        int retraceStart = 412, retraceLines = 2;
        Nanos frameNs = 0;
    };
    // Where the CRTC is within a frame: the row's start address and its scan line.
    struct Walk {
        uint32_t rowStart = 0;
        int rowScan = 0;
        bool doublePhase = false;  // scan doubling: second scan of the row
        bool split = false;        // below the line compare
    };
    enum class Kind : uint8_t { Text, Planar16, Packed256 };
    struct Shape {
        Kind kind = Kind::Text;
        int width = 0, height = 0;
        int lineStep = 1;  // scan lines per output row (2: de-doubled)
    };

    Timing ComputeTiming() const;
    Shape ComputeShape() const;
    void StartFrame(Nanos at);
    void ProcessLine(int line);
    void FinishFrame();
    void StepWalk(Walk& w, int line) const;  // the CRTC's step into `line` from the line above
    void DrawLine(const Walk& w, const Shape& s, int outRow, VgaFrame& f) const;
    uint32_t DisplayAddress(uint32_t ma) const;
    uint8_t AttrColour(uint8_t index4) const;  // 4-bit pixel → DAC index via the palette
    void PutPixel(VgaFrame& f, int x, int y, uint8_t dacIndex) const;
    void SetDacEntry(uint8_t entry, const uint8_t rgb6[3]);
    static int LineAt(const Timing& timing, Nanos frameStart, Nanos t, int* dot);
    int LineAt(Nanos t, int* dot) const { return LineAt(timing_, frameStart_, t, dot); }
    static uint8_t StatusOf(const Timing& timing, Nanos frameStart, Nanos t);
    uint8_t InputStatus1() const { return StatusOf(timing_, frameStart_, now_); }

    // CPU side of video memory.
    bool MapAddress(uint32_t address, uint32_t& offset) const;  // false: outside the window
    void WriteCrtc(uint8_t index, uint8_t value);
    void WriteAttr(uint8_t value);

    uint8_t seq_[8] = {}, gc_[16] = {}, crtc_[32] = {}, attr_[32] = {};
    uint8_t misc_ = 0x67, seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0, attrIndex_ = 0x20;
    bool attrFlipFlopData_ = false;
    uint8_t dac_[256][3] = {};
    uint8_t rgb8_[256][3] = {};  // the DAC widened to 8 bits, kept with every change
    uint8_t pelMask_ = 0xFF;
    uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0, dacComponent_ = 0, dacReadComponent_ = 0;
    uint8_t dacPending_[3] = {};
    bool dacReading_ = false;
    uint8_t latch_[4] = {};
    std::vector<uint8_t> planes_[4];
    uint8_t biosMode_ = 3;

    Nanos now_ = 0;
    Nanos frameStart_ = 0;
    Timing timing_;
    Shape shape_;
    Walk walk_;
    uint32_t nextStart_ = 0;     // start address latched at vertical retrace
    int nextPresetScan_ = 0;
    uint64_t retraceCount_ = 0;
    int beamLine_ = 0;           // next line whose start the beam has not yet passed
    VgaFrame building_, lastFrame_;
    std::function<bool(uint64_t)> wanted_;
};

}  // namespace pc
