// The module in memory (ModSong) and its loader. LoadModule itself and its inputs are
// declared in music/music_control.h, where the shell finds them.
#pragma once
#include <stdint.h>

#include "music/music_control.h"
#include "sound/mixer.h"

enum : uint16_t {
    ModHeaderSize31 = 1084,
    ModHeaderSize15 = 600,
    ModOrderTable31 = 952,
    ModOrderTable15 = 472,
    ModSignatureOffset = 1080,
    ModSampleRecordsOffset = 20,
    ModSampleRecordSize = 30,
    ModRowsPerPattern = 64,
    MaxPatterns = 64,
    MaxSamples = 31,
    OrderTableLength = 128,
    MaxSampleWords = 32767,  // 32768 words and more do not fit a 64 KB block
};

// Offsets inside a sample record; the three words are in machine order after a load.
enum : uint16_t {
    SampleLengthField = 22,
    SampleFinetuneField = 24,
    SampleVolumeField = 25,
    SampleRepeatStartField = 26,
    SampleRepeatLengthField = 28,
};

// Error codes of the inner loader (there is no code 8). PatternsOverflow is this loader's
// own: a module whose order table names more patterns than PatternBlocks holds.
enum : uint8_t {
    LoadOk = 0,
    LoadOpenFailed = 1,
    LoadHeaderFailed = 2,
    LoadPatternAllocFailed = 3,
    LoadPatternReadFailed = 4,
    LoadSampleAllocFailed = 5,
    LoadSampleReadFailed = 6,
    LoadCloseFailed = 7,
    LoadSampleTooLong = 9,
};

struct ModSong {
    uint8_t header[ModHeaderSize31];  // the module's first 600 or 1084 bytes, words turned
    uint16_t sampleCount;             // 15 or 31
    uint16_t orderTableOffset;        // 472 or 952; the song length lies two bytes before
    uint16_t headerSize;              // 600 or 1084
    uint16_t rowSize;                 // 16, 24 or 32
    uint16_t patternSize;             // 1024, 1536 or 2048
    uint8_t patternCount;             // highest pattern number in the order table + 1
};

extern ModSong Song;
extern uint16_t DefaultGain;                 // 254, 168 or 128
extern uint16_t PatternBlocks[MaxPatterns];  // segment per pattern, 0 = none
extern uint16_t SampleBlocks[MaxSamples];    // segment per sample, 0 = none

void LoaderInit();  // the unit's start-up state: no module, empty block tables
// The output stopped (SoundStop), then every pattern and sample block back to DOS.
void StopModule();

// Header fields in machine order.
uint16_t SampleField16(uint8_t sample, uint16_t field);  // sample 1..31
uint8_t SampleField8(uint8_t sample, uint16_t field);
inline uint8_t SongLength() { return Song.header[Song.orderTableOffset - 2]; }
inline uint8_t OrderEntry(uint8_t pos) { return Song.header[Song.orderTableOffset + (pos & 127u)]; }
