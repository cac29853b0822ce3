// VGA register helpers: everything goes straight to the ports, mode sets through the BIOS.
#include "video/vga_regs.h"

#include "platform/pc_ports.h"
#include "platform/vga_io.h"

uint8_t PlanarCrtcTable[PlanarCrtcRegisters] = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F,  // horizontal timing, vertical total, overflow
    0x00, 0x80,                                      // preset row scan; scan doubling
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // cursor, start address, cursor location
    0x9C, 0x8E, 0x8F,                                // retrace start/end (protects 00h-07h), display end
    0xA0,                                            // Offset: replaced by the caller's row width
    0x00, 0x96, 0xB9, 0xE3,                          // underline, blanking, byte addressing
    0x80,                                            // Line Compare: replaced by the caller's value
};

namespace {
enum : uint16_t { VideoWords = 0x8000 };

void WriteIndexed(uint16_t indexPort, uint8_t index, uint8_t value) {
    plat::Out16(indexPort, uint16_t(value << 8 | index));
}

void BlackDac() { BlackDacWith(plat::Out8); }
}  // namespace

void WaitRetrace() { WaitRetraceStartWith(plat::In8); }

void SetBiosMode(uint8_t mode) { plat::BiosSetMode(mode); }

void SetPlanarMode(uint8_t lineCompare, uint8_t rowWords) {
    PlanarCrtcTable[CrtcLineCompare] = lineCompare;
    PlanarCrtcTable[CrtcOffset] = rowWords;
    BlackDac();  // nothing of the mode change is seen
    plat::BiosSetMode(BiosMode320x200x256);
    BlackDac();  // the BIOS has loaded its default colours
    WriteIndexed(VgaSeqIndex, SeqMemoryMode, SeqMemoryUnchained);

    plat::In8(VgaInputStatus1);  // attribute flip-flop to "index"
    plat::Out8(VgaAttrAddress, AttrModeControl);
    plat::Out8(VgaAttrAddress, AttrModeGraphics256Panning);
    plat::Out8(VgaAttrAddress, AttrOverscan);
    plat::Out8(VgaAttrAddress, 0);
    plat::Out8(VgaAttrAddress, AttrPaletteSource);

    // Lift the protection of 00h-07h; the table's own 11h value sets it again once they are in.
    WriteIndexed(VgaCrtcIndex, CrtcVerticalRetraceEnd,
                 uint8_t(PlanarCrtcTable[CrtcVerticalRetraceEnd] & ~CrtcWriteProtect));
    for (uint8_t i = 0; i < PlanarCrtcRegisters; ++i) WriteIndexed(VgaCrtcIndex, i, PlanarCrtcTable[i]);

    SelectAllPlanes();
    plat::FarFill(VideoSegment, 0, 0, uint16_t(VideoWords * 2 - 1));
    plat::FarWrite8(VideoSegment, VideoWindowLast, 0);
}

void SetStartAddress(uint16_t offset) {
    WriteIndexed(VgaCrtcIndex, CrtcStartHigh, uint8_t(offset >> 8));
    WriteIndexed(VgaCrtcIndex, CrtcStartLow, uint8_t(offset));
}

void SetPixelPanning(uint8_t pan) {
    plat::In8(VgaInputStatus1);
    plat::Out8(VgaAttrAddress, AttrHorizontalPanning);
    plat::Out8(VgaAttrAddress, uint8_t((pan & PanMask) * 2));
    plat::Out8(VgaAttrAddress, AttrPaletteSource);
}

void SetViewport(uint16_t start, uint8_t pan) {
    SetStartAddress(start);
    WaitRetrace();
    SetPixelPanning(pan);
}

void FlipPages(uint16_t& back, uint16_t& front) {
    const uint16_t t = back;
    back = front;
    front = t;
    SetStartAddress(front);
    WaitRetrace();
}

void SelectPlane(uint8_t plane) {
    plane &= 3;
    WriteIndexed(VgaGcIndex, GcReadMapSelect, plane);
    WriteIndexed(VgaSeqIndex, SeqMapMask, uint8_t(1u << plane));
}
void SelectPlane0() { SelectPlane(0); }
void SelectPlane1() { SelectPlane(1); }
void SelectPlane2() { SelectPlane(2); }
void SelectPlane3() { SelectPlane(3); }

void SetMapMask(uint8_t mask) { WriteIndexed(VgaSeqIndex, SeqMapMask, mask); }

void SelectAllPlanes() { SetMapMask(MapMaskAllPlanes); }

void CopyPictureToPlanes(plat::FarPtr source, uint8_t rowWords, uint16_t dest, uint16_t rows) {
    const uint16_t skip = uint16_t(rowWords * 2 - PlanarRowBytes);
    uint16_t src = source.off;
    uint16_t video = dest;
    plat::SetFs(source.seg);
    plat::SetGs(VideoSegment);
    for (uint16_t row = 0; row < rows; ++row) {
        for (uint16_t group = 0; group < PlanarRowBytes; ++group) {
            for (uint8_t plane = 0; plane < 4; ++plane) {
                SelectPlane(plane);
                plat::GsWrite8(video, plat::FsRead8(src));
                src = uint16_t(src + 1);
            }
            video = uint16_t(video + 1);
        }
        video = uint16_t(video + skip);
    }
}

void FillRowTable(plat::FarPtr table, uint8_t rowWords, uint16_t count) {
    const uint16_t step = uint16_t(rowWords * 2);
    uint16_t value = 0;
    for (uint16_t k = 0; k < count; ++k) {
        plat::FarWrite16(table.seg, uint16_t(table.off + 2 * k), value);
        value = uint16_t(value + step);
    }
}

void ClearVideo() {
    SelectAllPlanes();
    plat::FarFill(VideoSegment, 0, 0, VideoWindowLast);  // 65,535 bytes: FFFFh stays
}
