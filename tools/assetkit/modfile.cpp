#include "tools/assetkit/modfile.h"

#include <algorithm>
#include <stdexcept>

namespace qa {

const std::array<uint16_t, ModNotes> ModPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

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
    for (bool u : used)
        if (!u) Fail("a pattern that no order position plays");

    std::vector<uint8_t> out(ModHeaderSize, 0);
    std::copy(m.title.begin(), m.title.end(), out.begin());
    for (size_t s = 0; s < m.samples.size(); ++s) {
        const ModSample& smp = m.samples[s];
        const std::string where = "sample " + std::to_string(s + 1) + " (" + smp.name + "): ";
        if (smp.name.size() > 22) Fail(where + "name longer than 22 characters");
        if (smp.data.size() % 2) Fail(where + "odd length");
        if (smp.data.size() > 65534) Fail(where + "longer than 32,767 words");
        if (smp.volume > 64) Fail(where + "volume above 64");
        if (smp.finetune > 15) Fail(where + "finetune above 15");
        if (smp.loopLength) {
            if (smp.loopStart % 2 || smp.loopLength % 2) Fail(where + "loop not on word bounds");
            if (smp.loopLength < 8) Fail(where + "loop shorter than 4 words");
            if (smp.loopStart + smp.loopLength > smp.data.size()) Fail(where + "loop past the sample's end");
        }
        size_t at = 20 + 30 * s;
        std::copy(smp.name.begin(), smp.name.end(), out.begin() + at);
        Put16(out, at + 22, uint32_t(smp.data.size() / 2));
        out[at + 24] = smp.finetune;
        out[at + 25] = smp.volume;
        Put16(out, at + 26, smp.loopLength ? smp.loopStart / 2 : 0);
        Put16(out, at + 28, smp.loopLength ? smp.loopLength / 2 : 1);
    }
    for (size_t s = m.samples.size(); s < ModSampleSlots; ++s) Put16(out, 20 + 30 * s + 28, 1);
    out[950] = uint8_t(m.orders.size());
    out[951] = m.restart;
    std::copy(m.orders.begin(), m.orders.end(), out.begin() + 952);
    out[1080] = 'M';
    out[1081] = '.';
    out[1082] = 'K';
    out[1083] = '.';

    for (const ModPattern& p : m.patterns)
        for (const auto& row : p.rows)
            for (const ModCell& c : row) {
                if (c.sample > m.samples.size()) Fail("a cell names a sample that is not there");
                if (c.period > 0xFFF || c.effect > 15) Fail("cell out of range");
                out.push_back(uint8_t((c.sample & 0xF0) | (c.period >> 8)));
                out.push_back(uint8_t(c.period));
                out.push_back(uint8_t((c.sample & 0x0F) << 4 | c.effect));
                out.push_back(c.param);
            }
    for (const ModSample& smp : m.samples)
        for (int8_t b : smp.data) out.push_back(uint8_t(b));
    return out;
}

bool ReadMod(const std::vector<uint8_t>& in, ModModule& out, std::string& error) {
    if (in.size() < ModHeaderSize || in[1080] != 'M' || in[1081] != '.' || in[1082] != 'K' || in[1083] != '.') {
        error = "not an M.K. module";
        return false;
    }
    out = ModModule{};
    out.title.assign(reinterpret_cast<const char*>(in.data()), 20);
    out.title.resize(out.title.find('\0') == std::string::npos ? 20 : out.title.find('\0'));
    int songLength = in[950];
    if (songLength < 1 || songLength > 128) {
        error = "song length " + std::to_string(songLength);
        return false;
    }
    out.restart = in[951];
    out.orders.assign(in.begin() + 952, in.begin() + 952 + songLength);
    int patternCount = 0;
    for (int i = 0; i < 128; ++i)
        if (in[952 + i] < 128) patternCount = std::max(patternCount, in[952 + i] + 1);
    size_t at = ModHeaderSize;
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
    if (at != in.size()) {
        error = std::to_string(in.size() - at) + " bytes behind the last sample";
        return false;
    }
    return true;
}

}  // namespace qa
