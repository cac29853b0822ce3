// The replay's constant tables: periods per finetune, the vibrato half-sine, the funk speeds.
#pragma once
#include <stdint.h>

enum : uint16_t {
    PeriodRowLength = 36,  // three octaves of twelve notes, lowest note first
    PeriodRows = 16,       // finetune 0..+7, then -8..-1
    PeriodTableLength = PeriodRowLength * PeriodRows,
};

// One contiguous array: row f begins PeriodRowLength * f entries after row 0, so an
// arpeggio may count on into the next row.
extern const uint16_t PeriodTable[PeriodTableLength];
extern const uint8_t VibratoTable[32];
extern const uint8_t FunkTable[16];
