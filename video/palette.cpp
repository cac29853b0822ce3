// Palette helpers. Every DAC upload here starts at entry 0.
#include "video/palette.h"

#include "platform/pc_ports.h"

DacPalette PalSource;
DacPalette PalTarget;
DacPalette PalCurrent;
DacPalette PalBlack;

// Palette register i shows DAC entry i; the border is colour 0.
const uint8_t IdentityAttrTable[AttrTableBytes] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                   0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x00};

namespace {
enum : uint8_t { RedComponent = 0, GreenComponent = 1, BlueComponent = 2 };

void ZeroPalette(DacPalette& p) {
    for (uint16_t i = 0; i < DacPaletteBytes; ++i) p.rgb[i] = 0;
}

void SetRamp(uint8_t component) {
    plat::Out8(VgaDacWriteIndex, 0);
    for (uint16_t entry = 0; entry < 256; ++entry) {
        const uint8_t level = entry < DacMaxLevel ? uint8_t(entry) : uint8_t(DacMaxLevel);
        for (uint8_t c = 0; c < 3; ++c) plat::Out8(VgaDacData, c == component ? level : 0);
    }
}
}  // namespace

plat::FarPtr NearFar(const void* p) { return {plat::NearOffset(p), plat::DataSegment()}; }

void SetPalette16(plat::FarPtr palette48) {
    plat::BiosSetAttrPalette(IdentityAttrTable);
    plat::Out8(VgaDacWriteIndex, 0);
    for (uint16_t i = 0; i < Palette16Bytes; ++i)
        plat::Out8(VgaDacData, plat::FarRead8(palette48.seg, uint16_t(palette48.off + i)));
}

void CopyPalette(DacPalette& dest, plat::FarPtr source) {
    plat::CopyFromFar(dest.rgb, source.seg, source.off, DacPaletteBytes);
}

void PrepareFade() {
    for (uint16_t i = 0; i < DacPaletteBytes; ++i) PalTarget.rgb[i] = PalSource.rgb[i];
    ZeroPalette(PalCurrent);
    ZeroPalette(PalBlack);
}

// The direction is the caller's: a byte that differs from its target moves by `step` either
// way, and one that has reached it stays (and is uploaded again all the same).
void FadeStep(DacPalette& current, const DacPalette& target, uint16_t count, uint8_t step) {
    if (count > DacPaletteBytes) count = DacPaletteBytes;
    plat::Out8(VgaDacWriteIndex, 0);
    for (uint16_t i = 0; i < count; ++i) {
        if (current.rgb[i] != target.rgb[i]) current.rgb[i] = uint8_t(current.rgb[i] + step);
        plat::Out8(VgaDacData, current.rgb[i]);
    }
}

void SetBlueRamp() { SetRamp(BlueComponent); }
void SetGreenRamp() { SetRamp(GreenComponent); }
void SetRedRamp() { SetRamp(RedComponent); }
