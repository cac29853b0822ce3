// The flame field: 22 sources wander along the bottom of an 80 x 41 field of heat values
// (0 hottest, 31 cold); each frame the field rises a row and cools a step.
#pragma once
#include <stdint.h>

namespace flame {

enum : uint16_t {
    FieldRows = 41,
    FieldColumns = 80,
    SourceRow = 40,
    ShownRows = 39,
    SourceCount = 22,
    LastFrame = 900,        // frames 0 to 900 are shown
    FieldScreenStart = 0x0DBC,
    CellRowBytes = 320,     // one screen row of 8 scan lines, doubleword addressing
};
enum : uint8_t { Cold = 31, FieldStart = 30, SourceFill = 16 };

struct FlameSourceRecord {
    uint16_t position;  // column in the source row, 11 to 70
    uint8_t size;       // 1 until it first grows, then 2 to 5
};

extern uint8_t FlameField[FieldRows][FieldColumns];
extern FlameSourceRecord FlameSource[SourceCount];
extern uint16_t SeedA, SeedB;
extern uint16_t FrameCounter;
extern const uint8_t FlamePalette[768];

void FlameReset(uint16_t seed);  // start values, SeedB = seed
uint16_t NextRandom();
void MoveSources();  // one random step of every source's position and size
void HeatSources();  // the source row refilled, the heat triangles, unheated cells cold
void FeedSources();  // MoveSources, then HeatSources
void RiseAndCool();
void FlameMain();    // the whole program on the machine

}  // namespace flame
