// 31-sample, 4-channel "M.K." modules: the writer the module generator uses and a reader for
// round trips and previews. Periods are those of the finetune-0 row of the replay's table.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qa {

enum { ModChannels = 4, ModRows = 64, ModSampleSlots = 31, ModNotes = 36 };
enum : size_t { ModHeaderSize = 1084, ModPatternSize = 1024 };

// Finetune-0 periods of the 36 notes C-1 .. B-3, lowest first.
extern const std::array<uint16_t, ModNotes> ModPeriods;
// Note index 0..35 from a name such as "C-1", "F#2", "A#3"; -1 when the name is not one.
int ModNoteIndex(const std::string& name);

struct ModSample {
    std::string name;            // at most 22 characters
    std::vector<int8_t> data;    // even length, at most 65,534 bytes
    uint8_t finetune = 0;        // 0..15
    uint8_t volume = 64;         // 0..64
    uint32_t loopStart = 0;      // bytes, even
    uint32_t loopLength = 0;     // bytes, even; 0 = no loop (stored as one word)
};

struct ModCell {
    uint8_t sample = 0;    // 0 = no change, 1..31
    uint16_t period = 0;   // 0 = no note
    uint8_t effect = 0;    // 0..15
    uint8_t param = 0;
    bool operator==(const ModCell&) const = default;
};

struct ModPattern {
    std::array<std::array<ModCell, ModChannels>, ModRows> rows{};
};

struct ModModule {
    std::string title;                 // at most 20 characters
    std::vector<ModSample> samples;    // at most 31; the rest of the slots stay empty
    std::vector<ModPattern> patterns;  // at most 64
    std::vector<uint8_t> orders;       // the song, 1..128 pattern numbers
    uint8_t restart = 127;
};

// The file's bytes. Throws std::invalid_argument for anything the replay could not take:
// loops under 4 words or past the sample's end, odd lengths, volumes above 64, unused or
// missing patterns, a sample number above the samples given.
std::vector<uint8_t> WriteMod(const ModModule& module);

// Reads an "M.K." module; false with a reason when the bytes are not one.
bool ReadMod(const std::vector<uint8_t>& bytes, ModModule& out, std::string& error);

}  // namespace qa
