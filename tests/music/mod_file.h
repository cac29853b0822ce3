// MOD files made in code, written by the one module writer (tools/assetkit/modfile.h): a
// header, patterns of cells, samples whose bytes count up. Used by the music tests and the
// fuzzing seeds.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tools/assetkit/modfile.h"

namespace modtest {

struct ModSample {
    uint16_t words = 0;  // length field
    uint8_t finetune = 0;
    uint8_t volume = 64;
    uint16_t repeatStart = 0;
    uint16_t repeatLength = 0;
    bool withData = true;  // false: the file ends before this sample's bytes
};

struct ModFile {
    std::string signature = "M.K.";  // "" gives the 15-sample layout
    uint8_t songLength = 1;
    uint8_t restart = 0;
    std::array<uint8_t, 128> orders{};
    std::vector<std::vector<uint8_t>> patterns;
    std::array<ModSample, 31> samples{};

    bool Fifteen() const { return signature.size() < 2 || !(Sig("M.") || Sig("FL") || Sig("6C") || Sig("8C")); }
    int Channels() const { return Sig("6C") ? 6 : Sig("8C") ? 8 : 4; }
    int SampleCount() const { return Fifteen() ? 15 : 31; }

    // One cell; the pattern list grows to hold `pattern`.
    void Put(int pattern, int row, int channel, uint8_t sample, uint16_t period, uint8_t effect = 0,
             uint8_t param = 0) {
        while (int(patterns.size()) <= pattern) patterns.emplace_back(size_t(64 * Channels() * 4), 0);
        const std::array<uint8_t, 4> cell = qa::ModCellBytes(sample, period, effect, param);
        std::copy(cell.begin(), cell.end(), patterns[pattern].begin() + (row * Channels() + channel) * 4);
    }
    // A sample whose bytes are 1, 2, 3, ... (so a voice's reads can be told apart).
    void Sample(int s, uint16_t words, uint8_t volume = 64, uint16_t repeatStart = 0,
                uint16_t repeatLength = 0, uint8_t finetune = 0) {
        samples[s - 1] = ModSample{words, finetune, volume, repeatStart, repeatLength, true};
    }

    // Through the one module writer: as many patterns as the order table names (entries from
    // 128 on name none), each of its full size; the samples' bytes up to the first without.
    std::vector<uint8_t> Bytes() const {
        qa::ModFileFields f;
        f.slots = SampleCount();
        f.signature = signature;
        f.songLength = songLength;
        f.restart = restart;
        f.orders = orders;
        bool withData = true;
        for (int s = 0; s < SampleCount(); ++s) {
            const ModSample& m = samples[s];
            withData = withData && m.withData;
            std::vector<int8_t> data;
            if (withData)
                for (uint32_t i = 0; i < 2u * m.words; ++i) data.push_back(int8_t(i + 1));
            f.samples.push_back({"", m.words, m.finetune, m.volume, m.repeatStart, m.repeatLength, data});
        }
        int highest = -1;
        for (uint8_t o : orders)
            if (int8_t(o) > highest) highest = int8_t(o);
        for (int p = 0; p <= highest; ++p)
            f.patterns.push_back(p < int(patterns.size()) ? patterns[p] : std::vector<uint8_t>(size_t(64 * Channels() * 4), 0));
        return qa::WriteModFields(f);
    }

private:
    bool Sig(const char* two) const { return signature.size() >= 2 && signature[0] == two[0] && signature[1] == two[1]; }
};

}  // namespace modtest
