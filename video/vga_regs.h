// The VGA register helpers every visual stage is built from: mode sets, the planar
// (unchained) 320x200 mode, display start and panning, plane selection, retrace waits,
// the planar picture copy, row tables and the video clear.
#pragma once
#include <stdint.h>

#include "platform/pc_ports.h"
#include "platform/platform.h"

enum : uint16_t {
    VideoWindowLast = 0xFFFF,  // ClearVideo stops short of it
    PlanarPage0 = 0x0000,
    PlanarPage1 = 0x4000,
    PlanarRowBytes = 80,   // bytes per row in each plane
    ScreenWidth = 320,
    ScreenHeight = 200,
};

enum : uint8_t {
    BiosModeText = 0x03,
    BiosMode640x350x16 = 0x10,
    BiosMode320x200x256 = 0x13,
    PlanarRowWords = 40,      // CRTC Offset of the planar mode: rows 80 bytes apart
    PlanarLineCompare = 0xFA, // compares against scan line 1FAh, past the frame: no split
    PlanarCrtcRegisters = 25, // CRTC 00h..18h
};

// Register indices behind the index ports of platform/pc_ports.h.
enum : uint8_t {
    SeqMapMask = 0x02,
    SeqMemoryMode = 0x04,
    GcReadMapSelect = 0x04,
    CrtcStartHigh = 0x0C,
    CrtcStartLow = 0x0D,
    CrtcVerticalRetraceEnd = 0x11,
    CrtcOffset = 0x13,
    CrtcLineCompare = 0x18,
    AttrModeControl = 0x10,
    AttrOverscan = 0x11,
    AttrHorizontalPanning = 0x13,
    AttrPaletteSource = 0x20,  // OR-ed into the attribute address: the screen is on
};

// Register values.
enum : uint8_t {
    SeqMemoryUnchained = 0x06,        // chain-4 off, odd/even off, extended memory
    AttrModeGraphics256Panning = 0x61,
    CrtcWriteProtect = 0x80,          // bit 7 of CRTC 11h guards 00h..07h
    MapMaskAllPlanes = 0x0F,
    PanMask = 0x03,
};

extern uint8_t PlanarCrtcTable[PlanarCrtcRegisters];

void WaitRetrace();
void SetBiosMode(uint8_t mode);
void SetPlanarMode(uint8_t lineCompare, uint8_t rowWords);
void SetStartAddress(uint16_t offset);
void SetPixelPanning(uint8_t pan);
void SetViewport(uint16_t start, uint8_t pan);
void FlipPages(uint16_t& back, uint16_t& front);
void SelectPlane0();
void SelectPlane1();
void SelectPlane2();
void SelectPlane3();
void SelectPlane(uint8_t plane);  // the four entry points above by number
void SelectAllPlanes();
void CopyPictureToPlanes(plat::FarPtr source, uint8_t rowWords, uint16_t dest, uint16_t rows);
void FillRowTable(plat::FarPtr table, uint8_t rowWords, uint16_t count);
void ClearVideo();

// Map Mask alone (the star field's per-pixel plane choice, no read map change).
void SetMapMask(uint8_t mask);
