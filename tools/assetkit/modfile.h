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

// The file's fields as they are stored, written without a check: the one layout of a module
// file, for WriteMod and for tests and fuzzing seeds that need a module with any quirk (an
// odd signature, the old 15-sample layout, a loop past the end, a file cut short).
struct ModFileSample {
    std::string name;           // up to 22 bytes
    uint16_t words = 0;         // the length field
    uint8_t finetune = 0;
    uint8_t volume = 0;
    uint16_t repeatStart = 0;   // words
    uint16_t repeatLength = 0;  // words
    std::vector<int8_t> data;   // written as given, whatever `words` says
};
struct ModFileFields {
    std::string title;                    // up to 20 bytes
    int slots = 31;                       // 31, or 15: the old layout, 600-byte header, no signature
    std::string signature = "M.K.";       // up to 4 bytes at 1080 (31 slots only)
    std::vector<ModFileSample> samples;   // records from slot 1 on; the rest stay zero
    uint8_t songLength = 1;
    uint8_t restart = 0;
    std::array<uint8_t, 128> orders{};
    std::vector<std::vector<uint8_t>> patterns;  // behind the header in this order, as given
};
// The header, the patterns, then each sample's data in slot order.
std::vector<uint8_t> WriteModFields(const ModFileFields& fields);
// A pattern cell's four bytes: sample number split over the high nibbles of the first and
// third byte, the 12-bit period, the effect and its parameter.
std::array<uint8_t, 4> ModCellBytes(uint8_t sample, uint16_t period, uint8_t effect, uint8_t param);

// The file's bytes. Throws std::invalid_argument for anything the replay could not take:
// loops under 4 words or past the sample's end, odd lengths, volumes above 64, unused or
// missing patterns, a sample number above the samples given.
std::vector<uint8_t> WriteMod(const ModModule& module);

// Reads an "M.K." module; false with a reason when the bytes are not one.
bool ReadMod(const std::vector<uint8_t>& bytes, ModModule& out, std::string& error);

}  // namespace qa
