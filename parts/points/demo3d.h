// DEMO3D: the point scenes. Five scenes of 720 frames turn a grid, two rippling surfaces
// and a lettered mask over a picture while palette entries 65 to 255 rotate.
#pragma once
#include <stdint.h>

#include "container/container_map.h"
#include "parts/points/asm3d32.h"
#include "platform/platform.h"

namespace points {

enum : uint16_t {
    MaxPoints = 300,
    SceneFrames = 720,
    SpiralRows = 10,
    SpiralColumns = 48,
    MaskBytes = 500,
    PictureBytes = 64000,
};
enum : uint32_t { PictureOffset = PointsPictureOffset, PaletteOffset = PointsPaletteOffset };
enum : uint8_t { ExitNoMemory = 111, ExitNoPicture = 112, ExitNoPalette = 113 };

struct ScreenPoint {
    int16_t x, y;
};

extern int16_t r1, r2, r3;
extern uint16_t r2_twice;  // r2 advances by halves: this holds twice r2
extern uint8_t flag;
extern uint8_t* tintas2;
extern uint8_t* tintas;
extern plat::FarPtr screen;
extern uint16_t seg_screen;
extern ScreenPoint* newp;
extern ScreenPoint* oldp;
extern uint8_t* newsize;
extern uint8_t* oldsize;
extern uint8_t* color;
extern uint8_t* mask;
extern int16_t t1, t2;           // surface phases
extern uint8_t fade_in, fade_out;
extern uint16_t cycle_position;  // colour rotation, 65 to 255
struct SpiralTable {
    uint8_t bytes[SpiralRows * SpiralColumns];
};
extern const SpiralTable spiral;  // 1 draws the grid position, row by row

void PointsReset();  // every global at its start value (the arrays are not touched)
void rotacion();
uint16_t calculate(uint8_t type);  // the points of this frame; returns how many
void black2color();
void color2black();
void plasma_cycle();
void show(uint8_t scene);
uint8_t SceneType(uint8_t scene);
void PointsMain();  // the whole program on the machine

}  // namespace points
