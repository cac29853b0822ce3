// Lissajous glow trails. The disc is added to the screen, never drawn: adding modulo 256 is
// undone exactly by subtracting, so the trail is kept without ever clearing the screen.
#include "video/glow_trails.h"

#include "container/services.h"
#include "core/keys.h"
#include "music/music_control.h"
#include "video/palette.h"
#include "video/stages.h"
#include "video/vga_regs.h"

namespace {

enum : uint16_t { DiscRows = 27, DiscColumns = 33, DiscFirstRow = 3, QuarterRows = 14, QuarterColumns = 17 };

// The disc is symmetric about its middle row (16) and column (16): its top-left quarter, rows
// 3 to 16 and columns 0 to 16, gives the level of each pixel, '.' outside the disc.
const char DiscQuarter[QuarterRows][QuarterColumns + 1] = {
    "................0",  // 3
    ".........11122222",  // 4
    ".......1122223333",  // 5
    "......11223333344",  // 6
    ".....112233444444",  // 7
    "...11233444555555",  // 8
    "...12234445556666",  // 9
    "..122334455566666",  // 10
    "..123344556666667",  // 11
    ".1223445566677777",  // 12
    ".1233455666777777",  // 13
    ".1233455666777777",  // 14
    ".1234455666777777",  // 15
    "01234455667777777",  // 16
};

char DiscCell(uint16_t row, uint16_t column) {  // row 0 is screen row 3 of the box
    const uint16_t r = row < QuarterRows ? row : uint16_t(DiscRows - 1 - row);
    const uint16_t c = column < QuarterColumns ? column : uint16_t(DiscColumns - 1 - column);
    return DiscQuarter[r][c];
}

struct GlowPhaseSpec {
    SoftDouble a, b, c;           // start angles
    SoftDouble stepA, stepB, stepC;
    SoftDouble xFactor, yFactor;
    void (*ramp)();
};
const GlowPhaseSpec GlowPhases[GlowPhaseCount] = {
    {SoftConst(0), SoftConst(2), SoftConst(2), SoftConst(0.02123), SoftConst(0.01342),
     SoftConst(0.02056), SoftConst(2), SoftConst(2), SetBlueRamp},
    {SoftConst(0), SoftConst(3), SoftConst(2), SoftConst(0.03123), SoftConst(0.03342),
     SoftConst(0.02056), SoftConst(3), SoftConst(1), SetGreenRamp},
    {SoftConst(0), SoftConst(1), SoftConst(2), SoftConst(0.03123), SoftConst(0.03342),
     SoftConst(0.02056), SoftConst(2), SoftConst(3), SetRedRamp},
};
constexpr SoftDouble TurnLimit = SoftConst(6.28318);  // the stored constant, not 2 pi
constexpr SoftDouble XRadius = SoftConst(120);
constexpr SoftDouble YRadius = SoftConst(80);
enum : int16_t { XCentre = 160 - 25, YCentre = 100 - 25 };

SoftDouble Advance(SoftDouble angle, SoftDouble step) {
    angle = SfAdd(angle, step);
    if (SfGreater(angle, TurnLimit)) angle = SfSub(angle, TurnLimit);
    return angle;
}

uint8_t Phase;
GlowAngles Angles;
uint16_t WriteIndex;  // 1 to 301 while the trail grows
uint16_t RingIndex;   // the oldest position once the trail is full
uint16_t FrameCount;

void PumpMusic() {
    if (MusicPlaying) MixPump();
}

}  // namespace

GlowDiscTable GlowDisc;
uint16_t TrailRing[TrailLength + 1];
uint16_t TrailCount;

// The stored list runs column by column, top to bottom.
void BuildGlowDisc() {
    uint16_t n = 0;
    for (uint16_t c = 0; c < DiscColumns; ++c)
        for (uint16_t r = 0; r < DiscRows; ++r) {
            const char ch = DiscCell(r, c);
            if (ch == '.' || n == GlowDiscPixels) continue;
            GlowDisc.offset[n] = uint16_t((r + DiscFirstRow) * ScreenWidth + c);
            GlowDisc.level[n] = uint8_t(ch - '0');
            ++n;
        }
}

void AddDisc(uint16_t offset) {
    plat::SetFs(VideoSegment);
    for (uint16_t i = 0; i < GlowDiscPixels; ++i) {
        const uint16_t at = uint16_t(offset + GlowDisc.offset[i]);
        plat::FsWrite8(at, uint8_t(plat::FsRead8(at) + GlowDisc.level[i]));
    }
}

void SubtractDisc(uint16_t offset) {
    plat::SetFs(VideoSegment);
    for (uint16_t i = 0; i < GlowDiscPixels; ++i) {
        const uint16_t at = uint16_t(offset + GlowDisc.offset[i]);
        plat::FsWrite8(at, uint8_t(plat::FsRead8(at) - GlowDisc.level[i]));
    }
}

void GlowStartAngles(uint8_t phase, GlowAngles& angles) {
    const GlowPhaseSpec& p = GlowPhases[phase];
    angles = {p.a, p.b, p.c};
}

void GlowNextPosition(uint8_t phase, GlowAngles& angles, int16_t& x, int16_t& y) {
    const GlowPhaseSpec& p = GlowPhases[phase];
    angles.a = Advance(angles.a, p.stepA);
    angles.b = Advance(angles.b, p.stepB);
    angles.c = Advance(angles.c, p.stepC);
    x = int16_t(SfTrunc(SfMul(XRadius, SfSin(SfAdd(SfMul(p.xFactor, angles.a), angles.b)))) + XCentre);
    y = int16_t(SfTrunc(SfMul(YRadius, SfCos(SfAdd(SfMul(p.yFactor, angles.a), angles.c)))) + YCentre);
}

void GlowPhaseBegin(uint8_t phase) {
    Phase = phase;
    TrailCount = 0;
    WriteIndex = 1;
    RingIndex = 1;
    GlowStartAngles(phase, Angles);
    GlowPhases[phase].ramp();
    FrameCount = 0;
    CallService(ServiceMaskTimer);
}

void GlowFrame() {
    WaitRetrace();
    PumpMusic();
    FrameCount = uint16_t(FrameCount + 1);
    if (FrameCount == GlowPhaseFrames) KeyState.quit = 1;
    int16_t x, y;
    GlowNextPosition(Phase, Angles, x, y);
    const uint16_t position = uint16_t(y * ScreenWidth + x);  // rows above the top wrap past 64,000
    if (TrailCount < TrailLength) {
        TrailRing[WriteIndex] = position;
        AddDisc(position);
        TrailCount = uint16_t(TrailCount + 1);
        WriteIndex = uint16_t(WriteIndex + 1);
    } else {
        if (RingIndex > TrailLength) RingIndex = uint16_t(RingIndex - TrailLength);
        SubtractDisc(TrailRing[RingIndex]);
        TrailRing[RingIndex] = position;
        AddDisc(position);
        RingIndex = uint16_t(RingIndex + 1);
    }
}

void GlowPhaseEnd() {
    CallService(ServiceUnmaskTimer);
    if (Phase == 0) ClearKeys();
    // Oldest first, four a retrace; the timer pumps the music again meanwhile.
    for (uint16_t i = 1; i <= TrailCount; ++i) {
        if (i % GlowRemovalBatch == 0) WaitRetrace();
        if (RingIndex > TrailLength) RingIndex = uint16_t(RingIndex - TrailLength);
        SubtractDisc(TrailRing[RingIndex]);
        RingIndex = uint16_t(RingIndex + 1);
    }
    if (Phase == 1) ClearKeys();  // after the last phase KeyState stays as it is
}

void GlowTrailsEffect() {
    BuildGlowDisc();
    SetBiosMode(BiosMode320x200x256);
    for (uint8_t phase = 0; phase < GlowPhaseCount; ++phase) {
        GlowPhaseBegin(phase);
        do GlowFrame();  // the flag is tested at a frame's end: a set flag still gets one
        while (!KeyState.quit);
        GlowPhaseEnd();
    }
}
