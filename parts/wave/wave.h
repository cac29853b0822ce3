// The waving picture: the closing stage. Three travelling bulges stretch bands of a picture
// by rewriting the CRTC Offset register on every scan line; the first keyboard event ends it.
#pragma once
#include <stdint.h>

namespace wave {

enum : uint16_t {
    WaveCount = 3,
    BulgeBytes = 19,
    Bands = 200,
    ScanLines = 400,
    LinesRewritten = 360,
    NextRow = 0x28,          // CRTC Offset: 40 words, the next 80-byte row
    PhaseMask = 0x7FF,
    FirstPictureRow = 26,
    PictureRowsCopied = 190,
    PaletteBytes = 768,
    PictureWidth = 320,
    PictureHeight = 200,
    BlackFrom = 17000,       // video bytes from here on are cleared after the copy
};

struct WaveRecord {
    uint16_t phase;  // 0 to 7FFh
    uint16_t speed;
};

extern const uint8_t StretchCurve[2048];
extern const uint8_t Bulge[BulgeBytes];
extern WaveRecord Waves[WaveCount];
extern uint8_t RowRepeat[Bands];
extern uint8_t OffsetPerLine[ScanLines];
extern uint8_t SavedPicMask;
extern "C" uint16_t WavePictureSegment;  // palette, then 320 x 200 pixels

void WaveReset();        // phases 0, 80, 160, speeds 3, 5, 3; every line at NextRow
void AdvanceWaves();     // RowRepeat for the next frame
uint16_t RebuildOffsets();  // OffsetPerLine from RowRepeat; returns the entries written
void WaveMain();         // the whole program on the machine

}  // namespace wave
