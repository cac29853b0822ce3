// GRAPH256: retrace wait, DAC loads and point drawing in mode 13h. Pixels go to video memory
// at A000h; erasing copies them back from the picture (FS and GS set by use_segments).
#pragma once
#include <stdint.h>

namespace points {

void frame();  // waits for the start of a retrace: bit 3 to 0, then to 1, each at most 65,534 reads
void color_cycle(const uint8_t* palette, uint8_t first, uint16_t count);
// FS on video memory and GS on the picture, for the point calls that follow.
void use_segments(uint16_t picture);
// Offsets wrap within the 64 KB of video memory; x is not tested.
void fast_point(int16_t x, int16_t y, uint8_t colour);
void four_points(int16_t x, int16_t y, uint8_t colour);
void five_points(int16_t x, int16_t y, uint8_t colour);
void restore_one(int16_t x, int16_t y);
void restore_four(int16_t x, int16_t y);
void restore_five(int16_t x, int16_t y);

}  // namespace points
