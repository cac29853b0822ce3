// The texture floor part program.
#include "parts/floor/floor.h"

#include "parts/common/part.h"

namespace texfloor {

const uint16_t FloorMap[FloorRows][FloorColumns] = {
#include "parts/floor/floor_map.inc"
};
volatile uint16_t TickCounter;
uint8_t GreyLevel;
int8_t GreyStep;
uint16_t SlidePosition;
uint16_t BackPage, FrontPage;

void FloorReset() {
    TickCounter = 0;
    GreyLevel = 10;
    GreyStep = 1;
    SlidePosition = SlideStart;
    BackPage = 0;
    FrontPage = PageBytes;
}

uint8_t NextGrey() {
    uint8_t shown = GreyLevel;
    GreyLevel = uint8_t(GreyLevel + GreyStep);
    if (GreyLevel == 60) GreyStep = -1;
    if (GreyLevel == 10) GreyStep = 1;
    return shown;
}

uint16_t NextSlide() {
    if (--SlidePosition == 0) SlidePosition = SlideStart;
    return SlidePosition;
}

}  // namespace texfloor

// Counts the program's own 70 Hz ticks while it runs; the shell's timer handler is off the
// vector for that time.
QUIB_IRQ(FloorTimerHandler) {
    texfloor::TickCounter = uint16_t(texfloor::TickCounter + 1);
    part::PortOut8(PicMasterCommand, PicNonSpecificEoi);
}

namespace texfloor {
namespace {

plat::FarPtr SavedTimerVector;

void SetMapMask(uint8_t planes) { plat::Out16(VgaSeqIndex, uint16_t(planes << 8 | 0x02)); }

void SetUpScreen() {
    plat::BiosSetMode(0x13);
    plat::Out16(VgaSeqIndex, 0x0604);  // memory mode: chain-4 off
    plat::Out16(VgaSeqIndex, 0x0100);  // synchronous reset ...
    plat::Out16(VgaSeqIndex, 0x0300);  // ... and running again
    part::PortOut8(VgaCrtcIndex, 0x11);
    part::PortOut8(VgaCrtcData, uint8_t(part::Port8(VgaCrtcData) & 0x7F));  // CRTC 0-7 writable
    plat::Out16(VgaCrtcIndex, 0x0014);
    plat::Out16(VgaCrtcIndex, 0xE317);
    SetMapMask(0x0F);
    plat::FarFill(VideoSegment, 0, 0, 0x8000);
    plat::FarFill(VideoSegment, 0x8000, 0, 0x8000);
    plat::Out16(VgaCrtcIndex, 0x2813);  // offset: 40 words, rows of 80 bytes
    part::BlackDac();
}

// 50 bands of 3 rows, colours 114 down to 65, on both pages.
void DrawGradient() {
    SetMapMask(0x0F);
    for (uint16_t y = 0; y < 150; ++y)
        for (uint16_t page = 0; page <= PageBytes; page += PageBytes)
            plat::FarFill(VideoSegment, uint16_t(page + y * RowBytes + PictureLeft / 4), uint8_t(114 - y / 3),
                          FloorColumns / 4);
}

// Open, seek, 65,008 bytes and then 5,000 behind them, close. A failure is not looked at:
// the block then shows what it held.
void ReadPixels(uint32_t offset, uint16_t seg) {
    uint16_t handle, got;
    if (!plat::DosOpenRead("quib2.exe", handle)) return;
    if (plat::DosSeek(handle, offset) && plat::DosRead(handle, seg, 0, FirstReadBytes, got))
        plat::DosRead(handle, uint16_t(seg + FirstReadBytes / 16), 0, SecondReadBytes, got);
    plat::DosClose(handle);
}

// Rows 0 to 139, columns 0 to 255 of the picture to screen rows 25 to 164, columns 32 to
// 287 of both pages; colour 0 lets the gradient show through.
void DrawBackdrop(uint16_t seg) {
    plat::SetFs(seg);
    plat::SetGs(VideoSegment);
    for (uint16_t p = 0; p < 4; ++p) {
        SetMapMask(uint8_t(1 << p));
        for (uint16_t row = 0; row < 140; ++row)
            for (uint16_t x = p; x < FloorColumns; x += 4) {
                uint8_t px = part::FsGet8(uint16_t(row * 320 + x));
                if (px == 0) continue;
                uint16_t at = uint16_t((25 + row) * RowBytes + (PictureLeft + x) / 4);
                part::Gs8(at, px);
                part::Gs8(uint16_t(at + PageBytes), px);
            }
    }
}

void SetGrey(uint8_t g) {
    part::PortOut8(VgaDacWriteIndex, GreyEntry);
    part::PortOut8(VgaDacData, g);
    part::PortOut8(VgaDacData, g);
    part::PortOut8(VgaDacData, g);
}

void SetTimer(uint16_t divisor) {
    part::PortOut8(PitControl, PitCh0LoHiMode3);
    part::PortOut8(PitChannel0, uint8_t(divisor));
    part::PortOut8(PitChannel0, uint8_t(divisor >> 8));
}

void Flip() {
    uint16_t t = BackPage;
    BackPage = FrontPage;
    FrontPage = t;
    while (part::Port8(VgaInputStatus1) & InputStatusVerticalRetrace) {
    }
    plat::Out16(VgaCrtcIndex, uint16_t((FrontPage & 0xFF00) | 0x0C));
    plat::Out16(VgaCrtcIndex, uint16_t(FrontPage << 8 | 0x0D));
    while (!(part::Port8(VgaInputStatus1) & InputStatusVerticalRetrace)) {
    }
}

// One look-up, one texture read, one addition and one write per pixel; plane by plane,
// column by column, each column top to bottom (the rows unrolled).
void DrawFloor(uint16_t textureSeg) {
    plat::SetFs(VideoSegment);
    plat::SetGs(textureSeg);
    uint16_t slide = SlidePosition;
    for (uint16_t p = 0; p < 4; ++p) {
        SetMapMask(uint8_t(1 << p));
        uint32_t at = uint32_t(BackPage) + FloorTopRow * RowBytes + PictureLeft / 4;  // below 64 KB
        for (uint16_t x = p; x < FloorColumns; x += 4, ++at) {
            const uint16_t* map = &FloorMap[0][x];
#pragma clang loop unroll(full)
            for (uint16_t k = 0; k < FloorRows; ++k)
                part::Fs8(at + k * RowBytes, uint8_t(part::GsGet8Wrap(map[k * FloorColumns], slide) + k));
        }
    }
}

}  // namespace

void FloorMain() {
    FloorReset();
    uint16_t unused;
    plat::DosResize(plat::DosGetPsp(), OwnBlockParagraphs, unused);
    SetUpScreen();
    DrawGradient();
    uint16_t backdrop, texture;
    if (!plat::DosAllocate(BackdropParagraphs, backdrop, unused)) plat::DosExit(0);
    ReadPixels(BackdropPixelsOffset, backdrop);
    DrawBackdrop(backdrop);
    plat::DosFreeSeg(backdrop);
    if (!plat::DosAllocate(TextureParagraphs, texture, unused)) plat::DosExit(0);
    ReadPixels(TexturePixelsOffset, texture);
    part::LoadDac(floorpal::FloorPalette.rgb, 0, 256);

    CallService(ServiceMaskTimer);
    SavedTimerVector = plat::DosGetVector(VectorTimer);
    plat::DosSetVector(VectorTimer, FloorTimerHandlerVector());
    SetTimer(FrameTimerDivisor);
    SetGrey(GreyLevel);
    CallService(ServiceUnmaskTimer);

    while (TickCounter <= LastTick) {
        Flip();
        SetGrey(NextGrey());
        NextSlide();
        DrawFloor(texture);
        CallService(ServiceMixNow);
    }

    CallService(ServiceMaskTimer);
    plat::DosSetVector(VectorTimer, SavedTimerVector);
    SetTimer(MusicTimerDivisor);
    CallService(ServiceUnmaskTimer);
    plat::DosFreeSeg(texture);
    plat::DosExit(0);
}

}  // namespace texfloor
