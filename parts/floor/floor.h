// The texture floor: a picture over a vertical gradient, and below it 45 rows of a texture
// seen in perspective that slides sideways one texel a frame, shaded row by row; its own
// 70 Hz timer ends it after 1,500 ticks.
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "parts/floor/floor_palette.h"

namespace texfloor {

enum : uint16_t {
    FloorRows = 45,
    FloorColumns = 256,
    FloorTopRow = 155,
    PictureLeft = 32,            // columns 32 to 287
    RowBytes = 80,               // per plane, unchained
    PageBytes = 32000,
    GreyEntry = 250,
    LastTick = 1500,
    SlideStart = 32,
    OwnBlockParagraphs = 0x1000,
    BackdropParagraphs = 80 * 64,  // 80 KB
    TextureParagraphs = 150 * 64,  // 150 KB
    FirstReadBytes = 65008,
    SecondReadBytes = 5000,
    FrameTimerDivisor = 17045,   // 1,193,180 / 70
    MusicTimerDivisor = 23863,   // 1,193,180 / 50, the music's timer rate
};
enum : uint32_t {
    BackdropPixelsOffset = ContainerOffset(FloorBackdropOffset) + RixPixels256At,
    TexturePixelsOffset = ContainerOffset(FloorTextureOffset) + RixPixels256At,
};

extern const uint16_t FloorMap[FloorRows][FloorColumns];
extern volatile uint16_t TickCounter;
extern uint8_t GreyLevel;
extern int8_t GreyStep;
extern uint16_t SlidePosition;
extern uint16_t BackPage, FrontPage;

void FloorReset();
uint8_t NextGrey();     // the level to show this frame; steps the level for the next
uint16_t NextSlide();   // slide position for this frame
void FloorMain();       // the whole program on the machine

}  // namespace texfloor
