/*
 * Builds and parses the bytes of 4-channel module files. WriteMod checks a module, turns byte
 * counts into words and cells into packed bytes, and passes the fields to WriteModFields, which
 * lays out the file without checking. ReadMod reverses this, moving one offset through the
 * patterns and then the samples. 16-bit fields are big-endian, through Put16 and Get16. Bad input
 * makes WriteMod throw, while ReadMod returns false with a reason.
 */
#include "tools/assetkit/modfile.h"

#include <algorithm>
#include <stdexcept>

namespace qa {

// Twelve entries to an octave, in the order ModNoteIndex numbers them. A smaller period is a
// higher note, and an octave up is about half: 856, 428, 214.
const std::array<uint16_t, ModNotes> ModPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// The octave digit picks a group of twelve and the first two characters a place in it: "F#2" gives
// (2 - 1) * 12 + 6 = 18, whose period is 302.
int ModNoteIndex(const std::string& name) {
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (name.size() != 3 || name[2] < '1' || name[2] > '3') return -1;
    for (int n = 0; n < 12; ++n)
        if (name.compare(0, 2, names[n]) == 0) return (name[2] - '1') * 12 + n;
    return -1;
}

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}

uint32_t Get16(const std::vector<uint8_t>& in, size_t at) { return uint32_t(in[at]) << 8 | in[at + 1]; }

void Fail(const std::string& why) { throw std::invalid_argument("MOD: " + why); }

}  // namespace

std::vector<uint8_t> WriteMod(const ModModule& m) {
    if (m.title.size() > 20) Fail("title longer than 20 characters");
    if (m.samples.size() > ModSampleSlots) Fail("more than 31 samples");
    if (m.patterns.empty() || m.patterns.size() > 64) Fail("1 to 64 patterns");
    if (m.orders.empty() || m.orders.size() > 128) Fail("song length 1 to 128");
    std::vector<bool> used(m.patterns.size(), false);
    for (uint8_t p : m.orders) {
        if (p >= m.patterns.size()) Fail("order entry names a missing pattern");
        used[p] = true;
    }
    // The file stores no pattern count; ReadMod takes it from the highest order entry. An unplayed
    // last pattern would therefore be read as sample data.
    for (bool u : used)
        if (!u) Fail("a pattern that no order position plays");

    ModFileFields f;
    f.title = m.title;
    f.samples.resize(ModSampleSlots);
    for (size_t s = 0; s < m.samples.size(); ++s) {
        const ModSample& smp = m.samples[s];
        const std::string where = "sample " + std::to_string(s + 1) + " (" + smp.name + "): ";
        if (smp.name.size() > 22) Fail(where + "name longer than 22 characters");
        if (smp.data.size() % 2) Fail(where + "odd length");
        if (smp.data.size() > 65534) Fail(where + "longer than 32,767 words");
        if (smp.volume > 64) Fail(where + "volume above 64");
        if (smp.finetune > 15) Fail(where + "finetune above 15");
        // A loop length of 0 means no loop, and loopStart is then ignored. The minimum of 8 bytes
        // is the 4 words from which ReadMod recognises a loop.
        if (smp.loopLength) {
            if (smp.loopStart % 2 || smp.loopLength % 2) Fail(where + "loop not on word bounds");
            if (smp.loopLength < 8) Fail(where + "loop shorter than 4 words");
            if (smp.loopStart + smp.loopLength > smp.data.size()) Fail(where + "loop past the sample's end");
        }
        // Lengths and loop points are stored in words: 1000 bytes looping from 200 for 400 become
        // 500, 100 and 200. Without a loop the pair is 0 and 1.
        f.samples[s] = {smp.name,
                        uint16_t(smp.data.size() / 2),
                        smp.finetune,
                        smp.volume,
                        uint16_t(smp.loopLength ? smp.loopStart / 2 : 0),
                        uint16_t(smp.loopLength ? smp.loopLength / 2 : 1),
                        smp.data};
    }
    for (size_t s = m.samples.size(); s < ModSampleSlots; ++s) f.samples[s].repeatLength = 1;  // no loop
    f.songLength = uint8_t(m.orders.size());
    f.restart = m.restart;
    // Entries behind the song stay 0. That names a pattern that exists, so it cannot raise the
    // count ReadMod derives from the table.
    std::copy(m.orders.begin(), m.orders.end(), f.orders.begin());
    for (const ModPattern& p : m.patterns) {
        std::vector<uint8_t>& bytes = f.patterns.emplace_back();
        for (const auto& row : p.rows)
            for (const ModCell& c : row) {
                // Cells number samples from 1, so a value equal to the sample count is valid, and
                // 0 passes as no change.
                if (c.sample > m.samples.size()) Fail("a cell names a sample that is not there");
                if (c.period > 0xFFF || c.effect > 15) Fail("cell out of range");
                const std::array<uint8_t, 4> cell = ModCellBytes(c.sample, c.period, c.effect, c.param);
                bytes.insert(bytes.end(), cell.begin(), cell.end());
            }
    }
    return WriteModFields(f);
}

std::vector<uint8_t> WriteModFields(const ModFileFields& f) {
    // Any slot count other than 15 selects the 31-slot layout.
    const bool old = f.slots == 15;
    // The order table follows the title, the 30-byte sample records and two single bytes: 20 + 30
    // * 15 + 2 = 472, or 20 + 30 * 31 + 2 = 952.
    const size_t slots = old ? 15 : ModSampleSlots, orderTable = old ? 472 : 952;
    // The zero fill pads short names, which ReadMod needs to find their ends, and leaves slots
    // without a record empty.
    std::vector<uint8_t> out(old ? 600 : ModHeaderSize, 0);
    std::copy_n(f.title.begin(), std::min<size_t>(f.title.size(), 20), out.begin());
    for (size_t s = 0; s < f.samples.size() && s < slots; ++s) {
        const ModFileSample& smp = f.samples[s];
        const size_t at = 20 + 30 * s;
        std::copy_n(smp.name.begin(), std::min<size_t>(smp.name.size(), 22), out.begin() + long(at));
        Put16(out, at + 22, smp.words);
        out[at + 24] = smp.finetune;
        out[at + 25] = smp.volume;
        Put16(out, at + 26, smp.repeatStart);
        Put16(out, at + 28, smp.repeatLength);
    }
    out[orderTable - 2] = f.songLength;
    out[orderTable - 1] = f.restart;
    std::copy(f.orders.begin(), f.orders.end(), out.begin() + long(orderTable));
    if (!old) std::copy_n(f.signature.begin(), std::min<size_t>(f.signature.size(), 4), out.begin() + 1080);
    for (const std::vector<uint8_t>& p : f.patterns) out.insert(out.end(), p.begin(), p.end());
    // Takes the same slots as the record loop above, so a sample beyond the layout's limit loses
    // both its record and its data.
    for (size_t s = 0; s < f.samples.size() && s < slots; ++s)
        for (int8_t b : f.samples[s].data) out.push_back(uint8_t(b));
    return out;
}

// Sample 17, period 428 (1ACh), effect 12 and parameter 64 give 11h, ACh, 1Ch, 40h. Bits too high
// for their field are dropped, so WriteMod checks the ranges first.
std::array<uint8_t, 4> ModCellBytes(uint8_t sample, uint16_t period, uint8_t effect, uint8_t param) {
    return {uint8_t((sample & 0xF0) | ((period >> 8) & 0x0F)), uint8_t(period),
            uint8_t((sample & 0x0F) << 4 | (effect & 0x0F)), param};
}

bool ReadMod(const std::vector<uint8_t>& in, ModModule& out, std::string& error) {
    // The size test comes first because the signature and all header reads below rely on a full
    // header.
    if (in.size() < ModHeaderSize || in[1080] != 'M' || in[1081] != '.' || in[1082] != 'K' || in[1083] != '.') {
        error = "not an M.K. module";
        return false;
    }
    // Clears what the caller passed in. A failure further down leaves the fields read so far in
    // `out`.
    out = ModModule{};
    out.title.assign(reinterpret_cast<const char*>(in.data()), 20);
    // A title of the full 20 characters has no terminating zero, so all 20 are kept.
    out.title.resize(out.title.find('\0') == std::string::npos ? 20 : out.title.find('\0'));
    int songLength = in[950];
    if (songLength < 1 || songLength > 128) {
        error = "song length " + std::to_string(songLength);
        return false;
    }
    out.restart = in[951];
    out.orders.assign(in.begin() + 952, in.begin() + 952 + songLength);
    // Scans all 128 entries, not just the song's, since a pattern named behind the song's end
    // still takes up space before the samples. Entries 0, 2, 1 mean 3 patterns; values from 128 up
    // are ignored.
    int patternCount = 0;
    for (int i = 0; i < 128; ++i)
        if (in[952 + i] < 128) patternCount = std::max(patternCount, in[952 + i] + 1);
    size_t at = ModHeaderSize;
    // Checking the whole pattern area at once lets the cell loop read without bounds tests.
    if (in.size() < at + patternCount * ModPatternSize) {
        error = "patterns cut short";
        return false;
    }
    out.patterns.resize(patternCount);
    for (ModPattern& p : out.patterns)
        for (auto& row : p.rows)
            for (ModCell& c : row) {
                c.sample = uint8_t((in[at] & 0xF0) | in[at + 2] >> 4);
                c.period = uint16_t((in[at] & 0x0F) << 8 | in[at + 1]);
                c.effect = in[at + 2] & 0x0F;
                c.param = in[at + 3];
                at += 4;
            }
    // Only empty slots at the end are dropped. An empty slot between filled ones stays, so that
    // cell sample number n still means samples[n - 1].
    int lastUsed = 0;
    for (int s = 0; s < ModSampleSlots; ++s)
        if (Get16(in, 20 + 30 * s + 22)) lastUsed = s + 1;
    out.samples.resize(lastUsed);
    for (int s = 0; s < lastUsed; ++s) {
        size_t rec = 20 + 30 * s;
        ModSample& smp = out.samples[s];
        smp.name.assign(reinterpret_cast<const char*>(in.data() + rec), 22);
        smp.name.resize(smp.name.find('\0') == std::string::npos ? 22 : smp.name.find('\0'));
        size_t length = 2 * Get16(in, rec + 22);
        smp.finetune = in[rec + 24];
        smp.volume = in[rec + 25];
        uint32_t repeatWords = Get16(in, rec + 28);
        // Shorter repeats, such as the single word WriteMod stores for no loop, leave loopLength
        // at 0.
        if (repeatWords >= 4) {
            smp.loopStart = 2 * Get16(in, rec + 26);
            smp.loopLength = 2 * repeatWords;
        }
        if (in.size() < at + length) {
            error = "sample " + std::to_string(s + 1) + " cut short";
            return false;
        }
        smp.data.assign(reinterpret_cast<const int8_t*>(in.data() + at),
                        reinterpret_cast<const int8_t*>(in.data() + at + length));
        at += length;
    }
    // The lengths must account for every byte, so trailing data is an error even though `out` is
    // complete by now.
    if (at != in.size()) {
        error = std::to_string(in.size() - at) + " bytes behind the last sample";
        return false;
    }
    return true;
}

}  // namespace qa
