// MOD files made in code: a header, patterns of cells, samples whose bytes count up.
// Used by the music tests and the fuzzing seeds.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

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
        uint8_t* cell = &patterns[pattern][size_t((row * Channels() + channel) * 4)];
        cell[0] = uint8_t((sample & 0xF0) | ((period >> 8) & 0x0F));
        cell[1] = uint8_t(period);
        cell[2] = uint8_t((sample << 4) | (effect & 0x0F));
        cell[3] = param;
    }
    // A sample whose bytes are 1, 2, 3, ... (so a voice's reads can be told apart).
    void Sample(int s, uint16_t words, uint8_t volume = 64, uint16_t repeatStart = 0,
                uint16_t repeatLength = 0, uint8_t finetune = 0) {
        samples[s - 1] = ModSample{words, finetune, volume, repeatStart, repeatLength, true};
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(Fifteen() ? 600 : 1084, 0);
        auto word = [&](size_t at, uint16_t v) {
            out[at] = uint8_t(v >> 8);
            out[at + 1] = uint8_t(v);
        };
        for (int s = 0; s < SampleCount(); ++s) {
            const size_t rec = 20 + 30 * size_t(s);
            word(rec + 22, samples[s].words);
            out[rec + 24] = samples[s].finetune;
            out[rec + 25] = samples[s].volume;
            word(rec + 26, samples[s].repeatStart);
            word(rec + 28, samples[s].repeatLength);
        }
        const size_t orderTable = Fifteen() ? 472 : 952;
        out[orderTable - 2] = songLength;
        out[orderTable - 1] = restart;
        std::copy(orders.begin(), orders.end(), out.begin() + long(orderTable));
        if (!Fifteen()) std::memcpy(&out[1080], signature.data(), std::min<size_t>(4, signature.size()));
        // As many patterns as the order table names, each of its full size.
        int highest = -1;
        for (uint8_t o : orders)
            if (int8_t(o) > highest) highest = int8_t(o);
        for (int p = 0; p <= highest; ++p) {
            if (p < int(patterns.size()))
                out.insert(out.end(), patterns[p].begin(), patterns[p].end());
            else
                out.insert(out.end(), size_t(64 * Channels() * 4), 0);
        }
        for (int s = 0; s < SampleCount(); ++s) {
            if (!samples[s].withData) break;
            for (uint32_t i = 0; i < 2u * samples[s].words; ++i) out.push_back(uint8_t(i + 1));
        }
        return out;
    }

private:
    bool Sig(const char* two) const { return signature.size() >= 2 && signature[0] == two[0] && signature[1] == two[1]; }
};

}  // namespace modtest
