// The module loader: the signature decides the layout, then the header, every pattern and
// every sample are read strictly forwards, each pattern and sample straight into a DOS block
// of its own where it stays for as long as the module plays.
#include "music/mod_loader.h"

#include "music/replay.h"
#include "platform/platform.h"
#include "sound/sb_driver.h"
#include "sound/sound_output.h"

ModSong Song;
uint16_t DefaultGain;
uint16_t PatternBlocks[MaxPatterns];
uint16_t SampleBlocks[MaxSamples];

namespace {
enum : uint16_t { ParagraphBytes = 16, StartSpeed = 6 };

struct Layout {
    char first, second;
    uint16_t channels, rowSize, patternSize, gain;
};
// Only the first two characters of the signature count.
const Layout SignatureLayouts[] = {
    {'M', '.', 4, 16, 1024, 254},
    {'F', 'L', 4, 16, 1024, 254},  // FLT4 and FLT8 alike: four channels
    {'6', 'C', 6, 24, 1536, 168},
    {'8', 'C', 8, 32, 2048, 128},
};

uint16_t RecordAt(uint8_t sample, uint16_t field) {
    return uint16_t(ModSampleRecordsOffset + ModSampleRecordSize * (sample - 1) + field);
}

void SwapWord(uint16_t at) {
    const uint8_t high = Song.header[at];
    Song.header[at] = Song.header[at + 1];
    Song.header[at + 1] = high;
}

void PutWord(uint16_t at, uint16_t v) {
    Song.header[at] = uint8_t(v);
    Song.header[at + 1] = uint8_t(v >> 8);
}

// The three words of a sample record into machine order, and a loop that reaches past the
// sample's end shortened to end with it (1..3 words, or none, mean no loop).
void PrepareSampleRecord(uint8_t s) {
    SwapWord(RecordAt(s, SampleLengthField));
    SwapWord(RecordAt(s, SampleRepeatStartField));
    SwapWord(RecordAt(s, SampleRepeatLengthField));
    const uint16_t length = SampleField16(s, SampleLengthField);
    const uint16_t start = SampleField16(s, SampleRepeatStartField);
    const uint16_t repeat = SampleField16(s, SampleRepeatLengthField);
    if (uint32_t(start) + repeat > length)
        PutWord(RecordAt(s, SampleRepeatLengthField), start < length ? uint16_t(length - start) : 0);
}

// Highest order entry taken as a signed byte, plus one; never below 0.
uint8_t CountPatterns() {
    int16_t highest = -1;
    for (uint16_t i = 0; i < OrderTableLength; ++i) {
        const int8_t entry = int8_t(Song.header[Song.orderTableOffset + i]);
        if (entry > highest) highest = entry;
    }
    return uint8_t(highest + 1);
}

uint8_t ReadModule(uint16_t file, ContainerOffset base) {
    // The signature at 1080 decides the layout (defaults first, so that a failed read
    // leaves a consistent 15-sample, four-channel layout).
    Song.sampleCount = 15;
    Song.orderTableOffset = ModOrderTable15;
    Song.headerSize = ModHeaderSize15;
    ChannelCount = 4;
    Song.patternSize = 1024;
    Song.rowSize = 16;
    DefaultGain = 254;
    uint8_t signature[4] = {0, 0, 0, 0};
    uint16_t got;
    if (!plat::DosSeek(file, base + ModSignatureOffset)) return LoadHeaderFailed;
    if (!plat::DosReadNear(file, signature, sizeof signature, got)) return LoadHeaderFailed;
    for (const Layout& layout : SignatureLayouts) {
        if (signature[0] != layout.first || signature[1] != layout.second) continue;
        Song.sampleCount = 31;
        Song.orderTableOffset = ModOrderTable31;
        Song.headerSize = ModHeaderSize31;
        ChannelCount = layout.channels;
        Song.rowSize = layout.rowSize;
        Song.patternSize = layout.patternSize;
        DefaultGain = layout.gain;
        break;
    }
    plat::DosSeek(file, base);

    // The header: title, sample records, song length and order table (600 bytes; 1084 with the signature).
    if (!plat::DosReadNear(file, Song.header, Song.headerSize, got)) return LoadHeaderFailed;

    // The patterns: as many as the order table names, every block allocated before the
    // first is read, then the patterns read in file order.
    Song.patternCount = CountPatterns();
    for (uint16_t p = 0; p < MaxPatterns; ++p) PatternBlocks[p] = 0;
    if (Song.patternCount > MaxPatterns) {
        return LoadPatternAllocFailed;  // more patterns than the table holds: refused like no memory
    }
    const uint16_t patternParagraphs = uint16_t(Song.patternSize / ParagraphBytes + 1);
    for (uint16_t p = 0; p < Song.patternCount; ++p) {
        uint16_t seg, largest;
        if (!plat::DosAllocate(patternParagraphs, seg, largest)) return LoadPatternAllocFailed;
        PatternBlocks[p] = seg;
    }
    for (uint16_t p = 0; p < Song.patternCount; ++p)
        if (!plat::DosRead(file, PatternBlocks[p], 0, Song.patternSize, got)) return LoadPatternReadFailed;

    // The samples, one block each, in record order; a sample of length 0 has none.
    for (uint16_t s = 0; s < MaxSamples; ++s) SampleBlocks[s] = 0;
    for (uint8_t s = 1; s <= Song.sampleCount; ++s) {
        PrepareSampleRecord(s);
        const uint16_t words = SampleField16(s, SampleLengthField);
        if (words == 0) continue;
        if (words > MaxSampleWords) return LoadSampleTooLong;
        uint16_t seg, largest;
        if (!plat::DosAllocate(uint16_t((words / 16 + 1) * 2), seg, largest)) return LoadSampleAllocFailed;
        SampleBlocks[s - 1] = seg;
        if (!plat::DosRead(file, seg, 0, uint16_t(2 * words), got)) return LoadSampleReadFailed;
    }
    return LoadOk;
}

void FreeBlocks(uint16_t* slots, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        if (slots[i] == 0) continue;
        plat::DosFreeSeg(slots[i]);
        slots[i] = 0;
    }
}

uint8_t LoadInner(const char* fileName, ContainerOffset base) {
    uint16_t file;
    if (!plat::DosOpenRead(fileName, file)) return LoadOpenFailed;
    Speed = StartSpeed;
    TickBusy = 1;
    const uint8_t code = ReadModule(file, base);
    if (code != LoadOk) {
        plat::DosClose(file);  // the handle goes back on every failure too
        if (code != LoadHeaderFailed) StopModule();
        return code;
    }
    if (!plat::DosClose(file)) {
        StopModule();
        return LoadCloseFailed;
    }
    ReplayReset();
    return LoadOk;
}
}  // namespace

uint16_t SampleField16(uint8_t sample, uint16_t field) {
    const uint16_t at = RecordAt(sample, field);
    return uint16_t(Song.header[at] | Song.header[at + 1] << 8);
}

uint8_t SampleField8(uint8_t sample, uint16_t field) { return Song.header[RecordAt(sample, field)]; }

void LoaderInit() {
    Song = ModSong{};
    ChannelCount = DefaultGain = 0;
    for (uint16_t p = 0; p < MaxPatterns; ++p) PatternBlocks[p] = 0;
    for (uint16_t s = 0; s < MaxSamples; ++s) SampleBlocks[s] = 0;
}

bool LoadRefused(uint8_t code) {
    return code == LoadOpenFailed || code == LoadPatternAllocFailed || code == LoadSampleAllocFailed;
}

void StopModule() {
    SoundStop();
    FreeBlocks(SampleBlocks, MaxSamples);
    FreeBlocks(PatternBlocks, MaxPatterns);
}

uint8_t LoadModule(const char* fileName, ContainerOffset offset, uint16_t mode, uint16_t rate, uint16_t gain) {
    SoundInit(mode, rate, gain);
    const uint8_t code = LoadInner(fileName, offset);
    // After a failure the output may still be started: it must find silent voices that
    // point at no block, and a sequencer that reads empty rows.
    if (code != LoadOk) ReplayReset();
    return code;
}
