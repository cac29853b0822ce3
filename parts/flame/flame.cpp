// The flame field part program.
#include "parts/flame/flame.h"

#include "parts/common/part.h"

namespace flame {

uint8_t FlameField[FieldRows][FieldColumns];
FlameSourceRecord FlameSource[SourceCount];
// SeedB carries the sequence from one source to the next; SeedA is reloaded from it for each
// source.
uint16_t SeedA, SeedB;
uint16_t FrameCounter;

// White through yellow, orange and red to violet and black; 32 to 255 are never shown.
const uint8_t FlamePalette[768] = {
    63, 63, 63, 63, 63, 59, 63, 62, 55, 63, 62, 50, 63, 61, 46, 63, 60, 42, 63, 60, 38, 63, 59, 34,
    63, 59, 30, 63, 58, 25, 63, 58, 21, 63, 57, 17, 63, 56, 13, 63, 56, 9,  63, 55, 4,  63, 55, 0,
    63, 46, 0,  63, 38, 0,  63, 30, 0,  63, 22, 0,  63, 15, 0,  63, 0,  0,  63, 0,  0,  63, 0,  0,
    63, 0,  0,  63, 0,  18, 63, 0,  37, 63, 0,  55, 54, 0,  63, 36, 0,  63, 17, 0,  63, 0,  0,  0,
};

void FlameReset(uint16_t seed) {
    for (auto& row : FlameField)
        for (auto& cell : row) cell = FieldStart;
    for (auto& s : FlameSource) s = {40, 1};
    SeedA = 0;
    SeedB = seed;
    FrameCounter = 0;
}

// From SeedA 0 the product is 7FCFh, its low word becomes 7FD2h, the remainder by 7FEDh is the
// same, and adding F000h wraps to 6FD2h.
uint16_t NextRandom() {
    SeedA = uint16_t(SeedA + 1);
    uint32_t p = uint32_t(SeedA) * 0x7FCFu;
    p = (p & 0xFFFF0000u) | uint16_t(p + 3);  // no carry into the high word
    SeedA = uint16_t(p % 0x7FEDu + 0xF000u);
    return SeedA;
}

namespace {
// Rotate SeedA right by n; true when the last bit rotated out was 1.
bool RotateSeedA(unsigned n) {
    bool out = (SeedA >> (n - 1)) & 1;
    SeedA = uint16_t(SeedA >> n | SeedA << (16 - n));
    return out;
}
}  // namespace

void MoveSources() {
    for (auto& s : FlameSource) {
        SeedA = SeedB;
        SeedB = NextRandom();
        // One column left, taken back at the limit. With the random +2 below the net move is -1 or
        // +1, except that 11 stays or goes to 13 and 70 goes to 69.
        if (--s.position <= 10) ++s.position;
        SeedA = uint16_t(SeedA + SeedB);
        if (!RotateSeedA(3)) {
            s.position += 2;
            if (s.position > 70) s.position -= 2;
        }
        // The size moves the same way: 1 stays or becomes 3, 5 becomes 4.
        if (--s.size <= 1) ++s.size;
        SeedA = uint16_t(SeedA + SeedB);
        if (!RotateSeedA(1)) {
            s.size += 2;
            if (s.size > 5) s.size -= 2;
        }
    }
}

// Each source subtracts a triangle of heat. Size 3 at column 40 takes 3, 2 and 1 from columns 40
// and 41 in rows 40, 39 and 38, 2 and 1 from columns 39 and 42, and 1 from columns 38 and 43. The
// limits in MoveSources keep the columns within 7 to 75, so none is checked here.
void HeatSources() {
    uint8_t* source = FlameField[SourceRow];
    for (uint16_t c = 0; c < FieldColumns; ++c) source[c] = SourceFill;
    for (const auto& s : FlameSource) {
        for (uint8_t k = 0; k < s.size; ++k) {
            uint8_t v = uint8_t(s.size - k);
            uint16_t columns[2] = {uint16_t(s.position - k), uint16_t(s.position + 1 + k)};
            for (uint16_t c : columns)
                for (uint8_t m = 0; m < v; ++m) {
                    uint8_t& cell = FlameField[SourceRow - m][c];
                    uint8_t by = uint8_t(v - m);
                    // Overlapping sources add up, so the value stops at 0 instead of wrapping to a
                    // high one.
                    cell = cell > by ? uint8_t(cell - by) : 0;
                }
        }
    }
    // A heated cell has lost at least 1, so SourceFill still marks the untouched ones.
    for (uint16_t c = 0; c < FieldColumns; ++c)
        if (source[c] == SourceFill) source[c] = FieldStart;
}

void FeedSources() {
    MoveSources();
    HeatSources();
}

void RiseAndCool() {
    uint8_t* field = &FlameField[0][0];
    // Ascending order reads each cell before it is overwritten.
    for (uint16_t i = 0; i < SourceRow * FieldColumns; ++i) field[i] = field[i + FieldColumns];
    // rows 0 to 39 and the first byte of the source row
    for (uint16_t i = 0; i <= SourceRow * FieldColumns; ++i)
        if (field[i] <= FieldStart) ++field[i];
}

namespace {

// With chain-4 off and all four planes enabled by the mode set, one byte colours four pixels, so
// 80 cells span the 320-pixel line.
void SetUpScreen() {
    plat::BiosSetMode(0x13);
    part::Port8(VgaInputStatus1);  // attribute controller to its index state
    part::PortOut8(VgaAttrAddress, 0x31);  // overscan colour, palette address source kept on
    part::PortOut8(VgaAttrAddress, Cold);
    part::PortOut8(VgaSeqIndex, 0x04);  // memory mode: chain-4 off
    part::PortOut8(VgaSeqData, 0x06);
    part::PortOut8(VgaCrtcIndex, 0x09);  // maximum scan line: rows of 8 scan lines
    part::PortOut8(VgaCrtcData, uint8_t((part::Port8(VgaCrtcData) & 0xE0) | 7));
    part::LoadDac(FlamePalette, 0, 256);
    plat::FarFill(VideoSegment, 0, Cold, 64000);
}

// The start offset, 3516, is 4 bytes short of 11 x 320, so column 0 lands in the last cell of the
// screen row above.
void ShowField() {
    plat::SetFs(VideoSegment);
    for (uint16_t k = 0; k < ShownRows; ++k) {
        uint16_t at = uint16_t(FieldScreenStart + k * CellRowBytes);
        const uint8_t* row = FlameField[k];
        for (uint16_t c = 0; c < FieldColumns; ++c, at += 4) part::Fs8(at, row[c]);
    }
}

}  // namespace

void FlameMain() {
    FlameReset(plat::FarRead16(BiosDataSegment, BiosTickCount));
    SetUpScreen();
    CallService(ServiceMaskTimer);
    for (;;) {
        CallService(ServiceMixNow);
        ShowField();
        RiseAndCool();
        part::WaitRetraceStart();
        FeedSources();
        // Tested before the increment, so the loop shows 901 frames.
        if (FrameCounter == LastFrame) break;
        ++FrameCounter;
    }
    CallService(ServiceUnmaskTimer);
    plat::BiosSetMode(0x13);
    plat::DosExit(0);
}

}  // namespace flame
