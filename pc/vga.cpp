// The VGA model: registers, the four planes behind the CPU window, the beam's timing and
// the picture drawn line by line as the beam passes.
#include "pc/vga.h"

#include <algorithm>
#include <cstring>

#include "pc/vga_tables.h"

namespace pc {

namespace {

// Answers the CPU's port and memory accesses to a VGA and turns its registers and planes into
// finished frames as simulated time moves. Port and memory calls act at once and take no time, so
// AdvanceTo has to bring the beam up to the moment of an access before it for the effect to land
// on the right scan line. AdvanceTo runs each passed line through ProcessLine, which steps the
// address walk and draws from the registers as they stand then. Timing and shape are fixed at the
// start of a frame, the start address is taken at vertical retrace, and that same retrace hands
// the picture over as the last frame. The status queries work out the beam's position by
// arithmetic alone and change nothing.
constexpr uint32_t kClock25 = 25'175'000, kClock28 = 28'322'000;

// The beam's position is asked for on every status read: within a frame the products fit
// 64 bits, and only far-off times pay for the 128-bit division.
Nanos DotsToNanosCeil(uint64_t dots, uint32_t hz) {
    // Rounding up pairs with the rounding down in NanosToDots, so that a dot's instant converts
    // back to that same dot: 800 dots at 25.175 MHz give 31778 ns, and 31778 ns give 800 dots
    // again. The bound leaves room for the hz - 1 added before the division, not just for the
    // product.
    if (dots < (~uint64_t(0) - hz) / kNanosPerSecond) return (dots * kNanosPerSecond + hz - 1) / hz;
    unsigned __int128 n = (unsigned __int128)dots * kNanosPerSecond;
    return Nanos((n + hz - 1) / hz);
}

uint64_t NanosToDots(Nanos ns, uint32_t hz) {
    if (ns < ~uint64_t(0) / hz) return ns * hz / kNanosPerSecond;
    return uint64_t((unsigned __int128)ns * hz / kNanosPerSecond);
}

// Every 6-bit level stays in range because of the mask, and the division rounds down: 63 becomes
// 255, 32 becomes 129.
uint8_t Widen(uint8_t v6) { return uint8_t((v6 & 0x3F) * 255 / 63); }

uint8_t RotateRight(uint8_t v, int n) {
    n &= 7;
    return n ? uint8_t((v >> n) | (v << (8 - n))) : v;
}

// Where plane n of the text font starts in plane 2.
uint32_t FontMapBase(int n) { return uint32_t((n & 3) * 0x4000 + ((n & 4) ? 0x2000 : 0)); }

// Generous bounds on a frame, whatever the registers say.
constexpr int kMaxFrameWidth = 2048, kMaxFrameHeight = 1024;

}  // namespace

// The planes need their full size before BiosSetMode writes cells and font into them. No retrace
// has happened yet, so the start address and preset row scan are taken from the registers by hand;
// StartFrame then reads both and computes the first timing.
Vga::Vga() {
    for (auto& p : planes_) p.assign(kPlaneSize, 0);
    BiosSetMode(3);
    nextStart_ = uint32_t(crtc_[0x0C] << 8 | crtc_[0x0D]);
    nextPresetScan_ = crtc_[0x08] & 0x1F;
    StartFrame(0);
}

// ---- ports ----

bool Vga::Handles(uint16_t port) const {
    return (port >= 0x3C0 && port <= 0x3CF) || port == kCrtcIndex || port == kCrtcData ||
           port == kInputStatus1;
}

// Two reads have side effects: the DAC data port steps through the colour components, and Input
// Status 1 resets the attribute controller's flip-flop. An unhandled port reads as FFh.
uint8_t Vga::ReadPort(uint16_t port) {
    switch (port) {
        case kAttrPort: return attrIndex_;
        case kAttrRead: return attr_[attrIndex_ & 0x1F];
        case kMiscWrite: return 0x00;  // Input Status 0: no switch sense, no interrupt
        case kSeqIndex: return seqIndex_;
        case kSeqData: return seq_[seqIndex_ & 7];
        case kPelMask: return pelMask_;
        case kDacReadIndex: return dacReading_ ? 0x03 : 0x00;
        case kDacWriteIndex: return dacWriteIndex_;
        case kDacData: {
            uint8_t v = dac_[dacReadIndex_][dacReadComponent_];
            // After blue the index moves on by itself, so 768 reads after one index write return
            // the whole palette; being 8 bits wide, it wraps from 255 to 0.
            if (++dacReadComponent_ == 3) {
                dacReadComponent_ = 0;
                ++dacReadIndex_;
            }
            return v;
        }
        case kMiscRead: return misc_;
        case kGcIndex: return gcIndex_;
        case kGcData: return gc_[gcIndex_ & 15];
        case kCrtcIndex: return crtcIndex_;
        case kCrtcData: return crtc_[crtcIndex_ & 31];
        case kInputStatus1: {
            // From here the next write to 3C0h is taken as an index. Programs read this port first
            // because they cannot otherwise tell which half of the index/data pair the card
            // expects.
            attrFlipFlopData_ = false;
            return InputStatus1();
        }
        default: return 0xFF;
    }
}

void Vga::WritePort(uint16_t port, uint8_t value) {
    switch (port) {
        case kAttrPort: WriteAttr(value); return;
        case kMiscWrite: misc_ = value; return;
        case kSeqIndex: seqIndex_ = value & 7; return;
        case kSeqData: seq_[seqIndex_ & 7] = value; return;
        case kPelMask: pelMask_ = value; return;
        case kDacReadIndex:
            dacReadIndex_ = value;
            dacReadComponent_ = 0;
            dacReading_ = true;
            return;
        case kDacWriteIndex:
            dacWriteIndex_ = value;
            // Restarting at red drops a half-written entry: components already in dacPending_
            // never reach the DAC unless the third one follows.
            dacComponent_ = 0;
            dacReading_ = false;
            return;
        case kDacData:
            // The card keeps the three components and stores the entry with the third.
            dacPending_[dacComponent_] = value & 0x3F;
            if (++dacComponent_ == 3) {
                SetDacEntry(dacWriteIndex_, dacPending_);
                dacComponent_ = 0;
                ++dacWriteIndex_;
            }
            return;
        case kGcIndex: gcIndex_ = value & 15; return;
        case kGcData: gc_[gcIndex_ & 15] = value; return;
        case kCrtcIndex: crtcIndex_ = value & 31; return;
        case kCrtcData: WriteCrtc(crtcIndex_, value); return;
        default: return;  // 3DAh write: feature control, nothing here
    }
}

void Vga::WriteCrtc(uint8_t index, uint8_t value) {
    index &= 31;
    // Register 11h lies outside the protected range, so a program can clear its bit 7 and then
    // change the totals in registers 0 to 7. While the bit is set, such writes are dropped
    // silently.
    if (index <= 7 && (crtc_[0x11] & 0x80)) {
        // Protected; only the Overflow's line compare bit 8 stays writable.
        if (index == 7) crtc_[7] = uint8_t((crtc_[7] & ~0x10) | (value & 0x10));
        return;
    }
    crtc_[index] = value;
}

// Index and data share one port and alternate on each write. The index keeps bit 5, which DrawLine
// tests to decide between picture and border colour, so a palette update has to end with an index
// that has 20h set.
void Vga::WriteAttr(uint8_t value) {
    if (!attrFlipFlopData_) {
        attrIndex_ = value & 0x3F;
    } else {
        uint8_t i = attrIndex_ & 0x1F;
        // Indexes 15h to 1Fh are ignored, yet the flip-flop still turns, so the pairing of index
        // and data holds.
        if (i < 0x15) attr_[i] = value;
    }
    attrFlipFlopData_ = !attrFlipFlopData_;
}

std::array<uint8_t, 3> Vga::Dac(uint8_t entry) const {
    return {dac_[entry][0], dac_[entry][1], dac_[entry][2]};
}

// ---- video memory, CPU side ----

bool Vga::MapAddress(uint32_t address, uint32_t& offset) const {
    static constexpr uint32_t kBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static constexpr uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    // Bits 2 and 3 of graphics register 6 choose the window. With choice 0 the window is 128 KB
    // and the offset can reach 1FFFFh; the callers mask it to 16 bits, so the upper half repeats
    // the lower. The offset is set only when the result is true.
    int sel = (gc_[6] >> 2) & 3;
    if (address < kBase[sel] || address >= kBase[sel] + kSize[sel]) return false;
    offset = address - kBase[sel];
    return true;
}

void Vga::WriteMemory(uint32_t address, uint8_t value) {
    uint32_t off;
    if (!MapAddress(address, off)) return;
    uint8_t enable = seq_[2] & 0x0F;
    uint32_t at;
    // The map mask still applies after the address has picked its plane. CPU address A0005h gives
    // offset 5, so plane 1 at offset 4, and nothing is stored if the mask has plane 1 off.
    if (seq_[4] & 0x08) {            // chain-4: the low two bits pick the plane
        enable &= uint8_t(1 << (off & 3));
        at = off & ~3u;
    } else if (!(seq_[4] & 0x04)) {  // odd/even: even bytes to planes 0/2, odd to 1/3
        enable &= (off & 1) ? 0x0A : 0x05;
        at = off & ~1u;
    } else {
        at = off;
    }
    at &= 0xFFFF;
    if (!enable) return;

    // The write mode decides where each plane's data comes from; op then combines it with the
    // latch, and the bit mask decides which bits come from the result and which from the latch.
    const uint8_t mode = gc_[5] & 3, op = (gc_[3] >> 3) & 3;
    const uint8_t rotated = RotateRight(value, gc_[3] & 7);
    for (int p = 0; p < 4; ++p) {
        if (!((enable >> p) & 1)) continue;
        const uint8_t fill = ((gc_[0] >> p) & 1) ? 0xFF : 0x00;
        uint8_t data, mask = gc_[8];
        switch (mode) {
            case 0: data = ((gc_[1] >> p) & 1) ? fill : rotated; break;
            // The latches go to the planes whole, with neither op nor bit mask applied. One read
            // followed by one write thus copies four bytes, one per plane.
            case 1: planes_[p][at] = latch_[p]; continue;
            case 2: data = ((value >> p) & 1) ? 0xFF : 0x00; break;
            // In write mode 3 the CPU byte is no longer data but narrows the bit mask, while the
            // colour comes from Set/Reset for every enabled plane, whatever register 1 says.
            default: data = fill; mask = uint8_t(rotated & gc_[8]); break;
        }
        switch (op) {
            case 1: data &= latch_[p]; break;
            case 2: data |= latch_[p]; break;
            case 3: data ^= latch_[p]; break;
            default: break;
        }
        // Masked-out bits come from the latch, not from memory. With a bit mask of 80h only the
        // leftmost pixel changes, and the other seven are right only if the same address was read
        // just before.
        planes_[p][at] = uint8_t((data & mask) | (latch_[p] & ~mask));
    }
}

uint8_t Vga::ReadMemory(uint32_t address) {
    uint32_t off;
    if (!MapAddress(address, off)) return 0xFF;
    uint32_t at;
    int plane;
    if (seq_[4] & 0x08) {
        at = off & ~3u;
        plane = int(off & 3);
    } else if (!(seq_[4] & 0x04)) {
        at = off & ~1u;
        // The address supplies only the low plane bit; Read Map Select bit 1 chooses between
        // planes 0/1 and 2/3.
        plane = (gc_[4] & 2) | int(off & 1);
    } else {
        at = off;
        plane = gc_[4] & 3;
    }
    at &= 0xFFFF;
    // All four latches load on every read inside the window, whichever plane is returned, since
    // later writes take their kept bits from them. A read outside the window leaves them alone.
    for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][at];
    if (gc_[5] & 0x08) {  // read mode 1: bits whose colour matches Colour Compare
        // Planes whose bit in register 7 is clear do not take part, so with that register at 0
        // nothing can differ and every read returns FFh.
        uint8_t differ = 0;
        for (int p = 0; p < 4; ++p)
            if ((gc_[7] >> p) & 1) differ |= uint8_t(latch_[p] ^ (((gc_[2] >> p) & 1) ? 0xFF : 0x00));
        return uint8_t(~differ);
    }
    return latch_[plane];
}

// ---- BIOS ----

void Vga::BiosSetMode(uint8_t mode) {
    const vga_tables::ModeRegisters* m = vga_tables::FindMode(mode);
    // An unknown mode leaves registers, palette and memory as they were.
    if (!m) return;
    biosMode_ = mode;
    misc_ = m->misc;
    // Clearing first leaves zero in any register that the table's shorter arrays do not reach. The
    // frame being shown keeps its timing and shape; the new ones apply from the next StartFrame.
    std::memset(seq_, 0, sizeof seq_);
    std::memset(crtc_, 0, sizeof crtc_);
    std::memset(gc_, 0, sizeof gc_);
    std::memset(attr_, 0, sizeof attr_);
    std::memcpy(seq_, m->seq, sizeof m->seq);
    std::memcpy(crtc_, m->crtc, sizeof m->crtc);
    std::memcpy(gc_, m->gc, sizeof m->gc);
    std::memcpy(attr_, m->attr, sizeof m->attr);
    // Bit 5 has to be set here, or DrawLine would show only the border colour after a mode set.
    attrIndex_ = 0x20;
    attrFlipFlopData_ = false;
    pelMask_ = 0xFF;
    uint8_t colours[256][3];
    vga_tables::DefaultDac(mode, colours);
    for (int e = 0; e < 256; ++e) SetDacEntry(uint8_t(e), colours[e]);
    dacWriteIndex_ = dacReadIndex_ = dacComponent_ = dacReadComponent_ = 0;
    dacReading_ = false;
    std::memset(latch_, 0, sizeof latch_);
    for (auto& p : planes_) std::fill(p.begin(), p.end(), 0);
    if (mode == 3) {
        // Blank cells (space, light grey on black) and the font in plane 2, map 0.
        for (uint32_t at = 0; at < 0x8000; at += 2) {
            planes_[0][at] = 0x20;
            planes_[1][at] = 0x07;
        }
        // Each glyph has a 32-byte slot of which 16 rows are filled, so character 41h starts at
        // offset 820h; DrawLine uses the same spacing.
        for (int ch = 0; ch < 256; ++ch)
            for (int r = 0; r < 16; ++r) planes_[2][uint32_t(ch) * 32 + uint32_t(r)] = vga_tables::FontRow(uint8_t(ch), r);
    }
}

void Vga::BiosSetDacBlock(uint8_t first, const uint8_t* rgb, int count) {
    // The table needs count * 3 bytes. The entry number wraps after 255, so a block starting at
    // 250 with 10 colours ends in entry 3.
    for (int i = 0; i < count; ++i) {
        SetDacEntry(uint8_t(first + i), rgb + i * 3);
    }
}

void Vga::BiosSetAttrPalette(const uint8_t* table17) {
    for (int i = 0; i < 16; ++i) attr_[i] = table17[i] & 0x3F;
    // The seventeenth byte is the border colour and goes to register 11h; register 10h, the mode
    // control between them, is left untouched.
    attr_[0x11] = table17[16];
}

// ---- timing ----

Vga::Timing Vga::ComputeTiming() const {
    Timing t;
    t.clockHz = ((misc_ >> 2) & 3) == 1 ? kClock28 : kClock25;
    const int charDots = ((seq_[1] & 1) ? 8 : 9) * ((seq_[1] & 0x08) ? 2 : 1);
    // The register holds the total less 5: 5Fh means 100 character clocks, or 800 dots at 8 dots
    // each.
    const int totalChars = crtc_[0] + 5;
    t.dotsPerLine = totalChars * charDots;
    t.displayDots = std::min(crtc_[1] + 1, totalChars) * charDots;
    const uint8_t ov = crtc_[7];
    // The vertical values are ten bits wide, with bits 8 and 9 gathered from the Overflow
    // register. A low byte of BFh with overflow 1Fh gives 1BFh = 447, and the 2 added below makes
    // 449 lines.
    const int vt = crtc_[6] | ((ov & 0x01) << 8) | ((ov & 0x20) << 4);
    const int vde = crtc_[0x12] | ((ov & 0x02) << 7) | ((ov & 0x40) << 3);
    const int vrs = crtc_[0x10] | ((ov & 0x04) << 6) | ((ov & 0x80) << 2);
    t.lines = vt + 2;
    t.displayLines = std::min(vde + 1, t.lines);
    t.retraceStart = vrs;
    // Only the low four bits of the end line are stored, so the length is a difference modulo 16.
    // A start of 412 (low digit Ch) with end digit Eh lasts 2 lines; equal digits mean a full 16.
    const int len = ((crtc_[0x11] & 0x0F) - (vrs & 0x0F)) & 0x0F;
    t.retraceLines = len ? len : 16;
    t.frameNs = DotsToNanosCeil(uint64_t(t.lines) * uint64_t(t.dotsPerLine), t.clockHz);
    return t;
}

Nanos Vga::LinePeriod() const {
    return DotsToNanosCeil(uint64_t(timing_.dotsPerLine), timing_.clockHz);
}

int Vga::LineAt(const Timing& timing, Nanos frameStart, Nanos t, int* dot) {
    uint64_t dots = NanosToDots(t >= frameStart ? t - frameStart : 0, timing.clockHz);
    uint64_t line = dots / uint64_t(timing.dotsPerLine);
    // An instant past the frame's end is held at its last dot, so that callers always get a line
    // number below the total.
    if (line >= uint64_t(timing.lines)) {
        line = uint64_t(timing.lines - 1);
        dots = line * uint64_t(timing.dotsPerLine) + uint64_t(timing.dotsPerLine - 1);
    }
    if (dot) *dot = int(dots % uint64_t(timing.dotsPerLine));
    return int(line);
}

uint8_t Vga::StatusOf(const Timing& timing, Nanos frameStart, Nanos t) {
    int dot = 0;
    const int line = LineAt(timing, frameStart, t, &dot);
    uint8_t s = 0;
    if (line >= timing.retraceStart && line < timing.retraceStart + timing.retraceLines)
        s |= kStatusVerticalRetrace;
    if (line >= timing.displayLines || dot >= timing.displayDots) s |= kStatusDisplayDisabled;
    return s;
}

uint8_t Vga::StatusAt(Nanos t) const {
    if (t < now_) t = now_;
    // As AdvanceTo would: frames that end on the way start with the registers as they stand.
    Nanos start = frameStart_;
    Timing timing = timing_;
    // A frame length of zero would never move start forward, so the loop is skipped for it.
    while (timing.frameNs > 0 && t >= start + timing.frameNs) {
        start += timing.frameNs;
        timing = ComputeTiming();
    }
    return StatusOf(timing, start, t);
}

Nanos Vga::StatusSteadyUntil(Nanos t, Nanos horizon) const {
    if (t < now_) t = now_;
    Nanos start = frameStart_;
    Timing timing = timing_;
    // The search hops from one edge to the next and compares StatusAt there with this first value.
    // Lines below the picture have edges without a change, so it may pass many before it returns.
    const uint8_t status = StatusAt(t);
    // The status changes only where a line begins or its display part ends, and at a frame's end.
    while (t < horizon) {
        while (timing.frameNs > 0 && t >= start + timing.frameNs) {
            start += timing.frameNs;
            timing = ComputeTiming();
        }
        if (timing.frameNs == 0 || timing.dotsPerLine <= 0) return t;
        const uint64_t dots = NanosToDots(t - start, timing.clockHz);
        const uint64_t perLine = uint64_t(timing.dotsPerLine), line = dots / perLine, dot = dots % perLine;
        const uint64_t display = std::min<uint64_t>(uint64_t(std::max(timing.displayDots, 0)), perLine);
        const uint64_t edge = line * perLine + (dot < display ? display : perLine);
        const Nanos next = std::min(start + DotsToNanosCeil(edge, timing.clockHz), start + timing.frameNs);
        if (next <= t) return t;
        if (next > horizon) return horizon;
        // The edge was rounded up to the first nanosecond with the new status, so the one before
        // it is the last with the old.
        if (StatusAt(next) != status) return next - 1;
        t = next;
    }
    return horizon;
}

void Vga::AdvanceTo(Nanos now) {
    // Time does not run backwards: an earlier instant is ignored, as lines already drawn cannot be
    // taken back.
    if (now < now_) return;
    now_ = now;
    for (;;) {
        const Nanos end = frameStart_ + timing_.frameNs;
        if (now_ >= end) {
            // The old frame's remaining lines run before the new one starts, because the retrace
            // line among them latches the start address and finishes the picture. The outer loop
            // repeats this for every frame a long step covers.
            for (; beamLine_ < timing_.lines; ++beamLine_) ProcessLine(beamLine_);
            StartFrame(end);
            continue;
        }
        const int line = LineAt(now_, nullptr);
        for (; beamLine_ <= line; ++beamLine_) ProcessLine(beamLine_);
        return;
    }
}

Nanos Vga::NextEventAt() const {
    const auto lineStart = [](const Timing& t, int line) {
        return DotsToNanosCeil(uint64_t(line) * uint64_t(t.dotsPerLine), t.clockHz);
    };
    // beamLine_ is the next line to process, so while it has not passed retraceStart this frame's
    // retrace is still to come. Otherwise the answer is a forecast from the present registers, and
    // later CRTC writes can move it. If retrace lies beyond the last line, the frame's end is
    // returned instead.
    if (beamLine_ <= timing_.retraceStart && timing_.retraceStart < timing_.lines)
        return frameStart_ + lineStart(timing_, timing_.retraceStart);
    const Nanos end = frameStart_ + timing_.frameNs;
    const Timing next = ComputeTiming();
    if (next.retraceStart < next.lines) return end + lineStart(next, next.retraceStart);
    return end;
}

void Vga::StartFrame(Nanos at) {
    frameStart_ = at;
    // Holding timing and shape for the whole frame keeps the line count and the picture buffer in
    // agreement even when the program changes mode halfway.
    timing_ = ComputeTiming();
    shape_ = ComputeShape();
    beamLine_ = 0;
    walk_ = Walk{};
    walk_.rowStart = nextStart_;
    walk_.rowScan = nextPresetScan_;
    building_.width = shape_.width;
    building_.height = shape_.height;
    // The frame gets the number of the retrace that finishes it: the count as it stands.
    const bool drawn = !wanted_ || wanted_(retraceCount_);
    // A frame the filter refuses gets an empty buffer, which ProcessLine takes as the sign not to
    // draw; a wanted one starts black.
    building_.rgb.assign(drawn ? size_t(shape_.width) * size_t(shape_.height) * 3 : 0, 0);
}

void Vga::ProcessLine(int line) {
    if (line == timing_.retraceStart) {
        // The CRTC takes the start address and preset row scan for the next frame here.
        nextStart_ = uint32_t(crtc_[0x0C] << 8 | crtc_[0x0D]);
        nextPresetScan_ = crtc_[0x08] & 0x1F;
        FinishFrame();
    }
    if (line >= timing_.displayLines) return;
    if (line > 0) StepWalk(walk_, line);
    if (building_.rgb.empty() || line % shape_.lineStep != 0) return;
    const int row = line / shape_.lineStep;
    if (row < shape_.height) DrawLine(walk_, shape_, row, building_);
}

void Vga::FinishFrame() {
    // The number is taken before the count goes up, so the first frame is number 0. Replacing
    // building_ with an empty frame stops any drawing until the next StartFrame.
    building_.number = retraceCount_;
    lastFrame_ = std::move(building_);
    building_ = VgaFrame{};
    ++retraceCount_;
}

// ---- the CRTC's walk through memory and the pixel pipeline ----

void Vga::StepWalk(Walk& w, int line) const {
    // Bits 8 and 9 of the line compare sit in registers 7 and 9. They are read afresh on each
    // line, so a program can move the split while the frame runs.
    const int lineCompare = crtc_[0x18] | ((crtc_[7] & 0x10) << 4) | ((crtc_[9] & 0x40) << 3);
    if (line - 1 == lineCompare) {
        // The line after the compare starts the lower screen at address 0.
        w.rowStart = 0;
        w.rowScan = 0;
        w.doublePhase = false;
        w.split = true;
        return;
    }
    // With doubling on, every other step returns early, which holds each position for two scan
    // lines before the row scan moves.
    if (crtc_[9] & 0x80) {
        w.doublePhase = !w.doublePhase;
        if (w.doublePhase) return;
    }
    // Testing with >= ends the row even if the maximum was lowered below the present scan line or
    // the preset began above it. An offset register of 40 moves the row start by 80 addresses,
    // which doubleword mode turns into 320 bytes per plane.
    if (w.rowScan >= (crtc_[9] & 0x1F)) {
        w.rowScan = 0;
        w.rowStart += uint32_t(crtc_[0x13]) * 2;
    } else {
        ++w.rowScan;
    }
}

uint32_t Vga::DisplayAddress(uint32_t ma) const {
    ma &= 0xFFFF;
    uint32_t a;
    if (crtc_[0x14] & 0x40) {
        a = ma << 2;
    } else if (!(crtc_[0x17] & 0x40)) {
        // Word mode shifts the address left and fills the freed low bit from address bit 15 or 13,
        // as register 17h bit 5 selects.
        const uint32_t bit0 = (crtc_[0x17] & 0x20) ? (ma >> 15) & 1 : (ma >> 13) & 1;
        a = (ma << 1) | bit0;
    } else {
        a = ma;
    }
    return a & 0xFFFF;
}

Vga::Shape Vga::ComputeShape() const {
    Shape s;
    const Timing t = ComputeTiming();
    const int chars = std::min(crtc_[1] + 1, crtc_[0] + 5);
    const bool doubled = crtc_[9] & 0x80;
    if (!(attr_[0x10] & 0x01)) {
        s.kind = Kind::Text;
        s.width = chars * ((seq_[1] & 1) ? 8 : 9);
    } else if (attr_[0x10] & 0x40) {
        // 320-wide 256-colour rows are shown on two or more scan lines; one output row
        // per pair, so that stills compare 1:1 with 320 × 200 pictures.
        s.kind = Kind::Packed256;
        s.width = chars * 4;
        if (doubled || (crtc_[9] & 0x1F) >= 1) s.lineStep = 2;
    } else {
        s.kind = Kind::Planar16;
        s.width = chars * 8;
        if (doubled) s.lineStep = 2;
    }
    s.width = std::min(s.width, kMaxFrameWidth);
    // Rounding up gives an odd last scan line its own row: 400 lines at two per row make 200 rows,
    // 401 make 201.
    s.height = std::min((t.displayLines + s.lineStep - 1) / s.lineStep, kMaxFrameHeight);
    return s;
}

uint8_t Vga::AttrColour(uint8_t index4) const {
    const uint8_t c = index4 & attr_[0x12] & 0x0F;
    uint8_t v = attr_[c] & 0x3F;
    // With mode control bit 7 set, Colour Select also replaces palette bits 4 and 5. A palette
    // value of 3Ah with Colour Select 05h becomes 5Ah; with the bit clear it becomes 7Ah.
    if (attr_[0x10] & 0x80) v = uint8_t((v & 0x0F) | ((attr_[0x14] & 0x03) << 4));
    v = uint8_t(v | ((attr_[0x14] & 0x0C) << 4));
    return v & pelMask_;
}

void Vga::PutPixel(VgaFrame& f, int x, int y, uint8_t dacIndex) const {
    std::memcpy(&f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3], rgb8_[dacIndex], 3);
}

// Both tables change here together, since drawing reads only rgb8_ and port reads only dac_; a
// write to one alone would make them disagree.
void Vga::SetDacEntry(uint8_t entry, const uint8_t rgb6[3]) {
    for (int c = 0; c < 3; ++c) {
        dac_[entry][c] = rgb6[c] & 0x3F;
        rgb8_[entry][c] = Widen(dac_[entry][c]);
    }
}

void Vga::DrawLine(const Walk& w, const Shape& s, int outRow, VgaFrame& f) const {
    const int width = std::min(s.width, f.width);
    if (outRow >= f.height || width <= 0) return;
    if (seq_[1] & 0x20) {  // screen off
        std::fill_n(&f.rgb[size_t(outRow) * size_t(f.width) * 3], size_t(width) * 3, uint8_t(0));
        return;
    }
    if (!(attrIndex_ & 0x20)) {  // palette being addressed: the screen shows the border colour
        for (int x = 0; x < width; ++x) PutPixel(f, x, outRow, attr_[0x11] & pelMask_);
        return;
    }
    int pan = attr_[0x13] & 0x0F;
    // Mode control bit 5 keeps the lower screen still while the upper one scrolls smoothly. The
    // byte panning from CRTC register 8 stops at the split in any case.
    if (w.split && (attr_[0x10] & 0x20)) pan = 0;
    const uint32_t base = w.rowStart + (w.split ? 0 : uint32_t((crtc_[8] >> 5) & 3));
    // The memory address moves on only every second or fourth character clock when these bits are
    // set: with a divisor of 4, clocks 0 to 3 all read the same address.
    const int divide = (crtc_[0x14] & 0x20) ? 4 : ((crtc_[0x17] & 0x08) ? 2 : 1);
    const auto address = [&](int k) {
        uint32_t a = DisplayAddress(base + uint32_t(k / divide));
        // With register 17h bit 0 or 1 clear, the row's scan line replaces address bit 13 or 14,
        // so successive scan lines come from banks 2000h or 4000h apart.
        if (!(crtc_[0x17] & 0x01)) a = (a & ~0x2000u) | (uint32_t(w.rowScan & 1) << 13);
        if (!(crtc_[0x17] & 0x02)) a = (a & ~0x4000u) | (uint32_t((w.rowScan >> 1) & 1) << 14);
        return a;
    };

    switch (s.kind) {
        case Kind::Packed256: {
            // One character clock is four pixels, one from each plane at the same address.
            const int shift = (pan & 7) >> 1;
            uint8_t* out = &f.rgb[size_t(outRow) * size_t(f.width) * 3];
            // Only the first group can start past plane 0: a pan of 6 gives a shift of 3, so the
            // line opens with plane 3 and then goes on at the next address.
            for (int x = 0, k = shift >> 2, p = shift & 3; x < width; ++k, p = 0) {
                const uint32_t a = address(k);
                for (; p < 4 && x < width; ++p, ++x, out += 3) std::memcpy(out, rgb8_[planes_[p][a] & pelMask_], 3);
            }
            return;
        }
        case Kind::Planar16: {
            // One character clock is eight pixels, bit 7 first, plane p giving colour bit p.
            const int shift = pan & 7;
            uint8_t colour[16];
            // The palette is resolved once per line, which is enough because no register can
            // change while a line is being drawn.
            for (int c = 0; c < 16; ++c) colour[c] = AttrColour(uint8_t(c));
            uint8_t* out = &f.rgb[size_t(outRow) * size_t(f.width) * 3];
            for (int x = 0, k = 0, bit = 7 - shift; x < width; ++k, bit = 7) {
                const uint32_t a = address(k);
                const uint8_t b0 = planes_[0][a], b1 = planes_[1][a], b2 = planes_[2][a], b3 = planes_[3][a];
                for (; bit >= 0 && x < width; --bit, ++x, out += 3) {
                    const int c = ((b0 >> bit) & 1) | (((b1 >> bit) & 1) << 1) | (((b2 >> bit) & 1) << 2) |
                                  (((b3 >> bit) & 1) << 3);
                    std::memcpy(out, rgb8_[colour[c]], 3);
                }
            }
            return;
        }
        case Kind::Text: {
            const bool nine = !(seq_[1] & 1);
            const int cw = nine ? 9 : 8;
            // In 9-dot cells a pan value of 8 or more means no shift, and 0 to 7 shift by 1 to 8
            // dots; in 8-dot cells the value is the shift itself.
            const int shift = nine ? (pan < 8 ? pan + 1 : 0) : (pan & 7);
            // Attribute bit 3 selects map A or B for each character as well as the bright
            // foreground, so 512 different glyphs can be shown when the two maps differ.
            const int mapA = ((seq_[3] >> 2) & 3) | ((seq_[3] >> 3) & 4);
            const int mapB = (seq_[3] & 3) | ((seq_[3] >> 2) & 4);
            const bool cursorOn = !(crtc_[0x0A] & 0x20) && w.rowScan >= (crtc_[0x0A] & 0x1F) &&
                                  w.rowScan <= (crtc_[0x0B] & 0x1F);
            const uint32_t cursorAt = uint32_t(crtc_[0x0E] << 8 | crtc_[0x0F]);
            const bool underline = (attr_[0x10] & 0x02) && w.rowScan == (crtc_[0x14] & 0x1F);
            const bool blink = attr_[0x10] & 0x08, lineGraphics = attr_[0x10] & 0x04;
            uint8_t colour[16];
            for (int c = 0; c < 16; ++c) colour[c] = AttrColour(uint8_t(c));
            uint8_t* out = &f.rgb[size_t(outRow) * size_t(f.width) * 3];
            for (int x = 0, k = shift / cw, col = shift % cw; x < width; ++k, col = 0) {
                const uint32_t a = address(k);
                const uint8_t ch = planes_[0][a], at = planes_[1][a];
                const uint32_t font = FontMapBase((at & 0x08) ? mapA : mapB) + uint32_t(ch) * 32 +
                                      uint32_t(w.rowScan & 31);
                uint8_t glyph = planes_[2][font & 0xFFFF];
                // The ninth column is background except for codes C0h to DFh, where it repeats the
                // eighth so that line-drawing characters join up.
                bool ninth = lineGraphics && ch >= 0xC0 && ch <= 0xDF && (glyph & 1);
                // The cursor and the underline cover the whole cell, ninth column included.
                if ((cursorOn && ((base + uint32_t(k / divide)) & 0xFFFF) == cursorAt) ||
                    (underline && (at & 7) == 1)) {
                    glyph = 0xFF;
                    ninth = true;
                }
                const uint8_t* fg = rgb8_[colour[at & 0x0F]];
                // With blinking enabled, attribute bit 7 no longer counts as background colour:
                // F0h gives background 7 instead of 15. The characters themselves are drawn
                // steadily.
                const uint8_t* bg = rgb8_[colour[blink ? ((at >> 4) & 7) : (at >> 4)]];
                for (; col < cw && x < width; ++col, ++x, out += 3) {
                    const bool on = col < 8 ? ((glyph >> (7 - col)) & 1) : ninth;
                    std::memcpy(out, on ? fg : bg, 3);
                }
            }
            return;
        }
    }
}

VgaFrame Vga::RenderNow() const {
    const Shape s = ComputeShape();
    const Timing t = ComputeTiming();
    VgaFrame f;
    f.width = s.width;
    f.height = s.height;
    f.number = retraceCount_;
    f.rgb.assign(size_t(s.width) * size_t(s.height) * 3, 0);
    Walk w;
    // The start address comes straight from the registers rather than from the value latched at
    // retrace, so a page flip shows here at once. The beam, the frame being built and the frame
    // filter play no part.
    w.rowStart = uint32_t(crtc_[0x0C] << 8 | crtc_[0x0D]);
    w.rowScan = crtc_[0x08] & 0x1F;
    for (int line = 0; line < t.displayLines; ++line) {
        if (line > 0) StepWalk(w, line);
        if (line % s.lineStep == 0 && line / s.lineStep < s.height) DrawLine(w, s, line / s.lineStep, f);
    }
    return f;
}

}  // namespace pc
