// The waving picture part program.
#include "parts/wave/wave.h"

#include "parts/common/part.h"

namespace wave {

const uint8_t StretchCurve[2048] = {
#include "parts/wave/stretch_curve.inc"
};
const uint8_t Bulge[BulgeBytes] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 3, 3, 2, 2, 2, 1, 1, 1, 1};
WaveRecord Waves[WaveCount];
uint8_t RowRepeat[Bands];
uint8_t OffsetPerLine[ScanLines];
uint8_t SavedPicMask;

void WaveReset() {
    Waves[0] = {0, 3};
    Waves[1] = {80, 5};
    Waves[2] = {160, 3};
    for (auto& o : OffsetPerLine) o = NextRow;
}

void AdvanceWaves() {
    for (auto& r : RowRepeat) r = 1;
    for (auto& w : Waves) {
        w.phase = uint16_t((w.phase + w.speed) & PhaseMask);
        uint16_t b = StretchCurve[w.phase];
        for (uint16_t j = 0; j < BulgeBytes; ++j)
            if (b + 2 + j < Bands) RowRepeat[b + 2 + j] = uint8_t(RowRepeat[b + 2 + j] + Bulge[j]);
    }
}

// Each band shows one row of video memory on n scan lines: n - 1 lines that stay on the row
// (Offset 0), then one that moves on. At most 308 entries from the stored tables; those behind
// keep older values. Damaged tables can ask for more lines than the screen has: the table
// stops at its last entry rather than run on into the data behind it.
uint16_t RebuildOffsets() {
    uint16_t at = 0;
    for (uint8_t n : RowRepeat) {
        for (uint8_t i = 1; i < n && at < ScanLines; ++i) OffsetPerLine[at++] = 0;
        if (at == ScanLines) break;
        OffsetPerLine[at++] = NextRow;
    }
    return at;
}

namespace {

enum : uint8_t { Diagnostic4 = 0x10 };

void WaitNotRetrace() {
    while (part::Port8(VgaInputStatus1) & InputStatusVerticalRetrace) {
    }
}

void BlackDac() {
    WaitNotRetrace();
    part::BlackDac();
}

void SetUpScreen() {
    BlackDac();
    plat::BiosSetMode(0x13);
    BlackDac();
    plat::Out16(VgaSeqIndex, 0x0604);   // memory mode: chain-4 off
    plat::Out16(VgaSeqIndex, 0x0F02);   // map mask: all planes
    plat::Out16(VgaCrtcIndex, 0x0014);  // underline location: no doubleword addressing
    plat::Out16(VgaCrtcIndex, 0xE317);  // mode control: byte addressing
    plat::Out16(VgaCrtcIndex, 0x0009);  // maximum scan line: 400 single lines
    plat::FarFill(VideoSegment, 0, 0, 0x8000);
    plat::FarFill(VideoSegment, 0x8000, 0, 0x8000);
    uint16_t flags = plat::SaveFlagsDisable();
    SavedPicMask = part::Port8(PicMasterMask);
    part::PortOut8(PicMasterMask, SavedPicMask | 0xFE);  // only the timer may interrupt
    plat::RestoreFlags(flags);
}

// Picture rows 26 to 215, each on two video rows, plane by plane. Rows past the stored 200
// are written black: they lie below byte 17,000 and are cleared anyway.
void CopyPicture() {
    plat::SetFs(WavePictureSegment);
    plat::SetGs(VideoSegment);
    for (uint16_t p = 0; p < 4; ++p) {
        plat::Out16(VgaSeqIndex, uint16_t(0x0100u << p | 0x02));
        uint16_t video = 0;
        for (uint16_t r = FirstPictureRow; r < FirstPictureRow + PictureRowsCopied; ++r) {
            uint16_t from = uint16_t(PaletteBytes + r * PictureWidth + p);
            for (uint16_t i = 0; i < PictureWidth / 4; ++i, from += 4) {
                uint8_t px = r < PictureHeight ? part::FsGet8(from) : 0;
                part::Gs8(video + i, px);
                part::Gs8(video + 80 + i, px);
            }
            video += 160;
        }
    }
}

void ShowPalette() {
    // Bit 4 of the status port is a diagnostic bit that follows the pixel data on a VGA;
    // the wait is bounded so that a card that keeps it at 1 does not hang the stage.
    for (uint16_t n = 0; n < 0xFFFE && (part::Port8(VgaInputStatus1) & Diagnostic4); ++n) {
    }
    plat::SetFs(WavePictureSegment);
    part::PortOut8(VgaDacWriteIndex, 0);
    for (uint16_t i = 0; i < PaletteBytes; ++i) part::PortOut8(VgaDacData, part::FsGet8(i));
}

void WaitHorizontalBlank() {
    while (part::Port8(VgaInputStatus1) & InputStatusDisplayDisabled) {
    }
    while (!(part::Port8(VgaInputStatus1) & InputStatusDisplayDisabled)) {
    }
}

void SetOffset(uint8_t v) { plat::Out16(VgaCrtcIndex, uint16_t(v << 8 | 0x13)); }

// One display frame of per-line Offset writes, timed on horizontal blanking with
// interrupts disabled so no interrupt pushes a write past its blanking.
void RippleFrame() {
    part::WaitRetraceStart();
    uint16_t flags = plat::SaveFlagsDisable();
    for (uint16_t i = 0; i < LinesRewritten; ++i) {
        WaitHorizontalBlank();
        SetOffset(OffsetPerLine[i]);
    }
    WaitHorizontalBlank();
    SetOffset(0);
    plat::RestoreFlags(flags);
    WaitNotRetrace();
    SetOffset(NextRow);
}

// Any byte the keyboard controller delivers ends the stage, press or release: the request
// is seen in the master 8259's request register while IRQ 1 stays masked.
bool KeyEvent() {
    part::PortOut8(PicMasterCommand, PicReadRequests);
    if (!(part::Port8(PicMasterCommand) & PicIrq1Bit)) return false;
    part::Port8(KbcData);
    uint8_t b = part::Port8(SystemControlB);
    part::PortOut8(SystemControlB, uint8_t(b | KbcAckBit));
    part::PortOut8(SystemControlB, uint8_t(b & ~KbcAckBit));
    return true;
}

}  // namespace

void WaveMain() {
    WaveReset();
    SetUpScreen();
    CopyPicture();
    ShowPalette();
    plat::Out16(VgaSeqIndex, 0x0F02);
    plat::FarFill(VideoSegment, BlackFrom, 0, uint16_t(64000 - BlackFrom));
    WaitNotRetrace();
    do {
        AdvanceWaves();
        RebuildOffsets();
        RippleFrame();
    } while (!KeyEvent());
    uint16_t flags = plat::SaveFlagsDisable();
    part::PortOut8(PicMasterMask, SavedPicMask);
    plat::RestoreFlags(flags);
    BlackDac();
    plat::BiosSetMode(0x03);
    plat::DosExit(0);
}

}  // namespace wave
