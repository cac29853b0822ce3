// Small 31-sample modules built in code: one sample, a few patterns, cells set one by one;
// written by the one module writer (tools/assetkit/modfile.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetkit/modfile.h"

namespace soundtest {

struct TinyMod {
    int channels = 4;  // 4 (M.K.), 6 (6CHN) or 8 (8CHN)
    std::vector<int8_t> sample = std::vector<int8_t>(16, 127);
    uint16_t repeatStartWords = 0;
    uint16_t repeatWords = 8;  // the whole sample loops
    uint8_t volume = 64;
    std::vector<std::vector<uint8_t>> patterns{1};
    std::vector<uint8_t> orders{0};

    void Cell(int pattern, int row, int channel, uint8_t sampleNumber, uint16_t period, uint8_t effect,
              uint8_t param) {
        std::vector<uint8_t>& p = patterns[size_t(pattern)];
        p.resize(size_t(64 * channels * 4));
        const std::array<uint8_t, 4> cell = qa::ModCellBytes(sampleNumber, period, effect, param);
        std::copy(cell.begin(), cell.end(), p.begin() + (row * channels + channel) * 4);
    }

    // Through the one module writer; every pattern at its full size.
    std::vector<uint8_t> Bytes() const {
        qa::ModFileFields f;
        f.signature = channels == 6 ? "6CHN" : channels == 8 ? "8CHN" : "M.K.";
        f.samples.push_back({"", uint16_t(sample.size() / 2), 0, volume, repeatStartWords, repeatWords, sample});
        f.songLength = uint8_t(orders.size());
        f.restart = 127;
        std::copy(orders.begin(), orders.end(), f.orders.begin());
        for (std::vector<uint8_t> p : patterns) {
            p.resize(size_t(64 * channels * 4));
            f.patterns.push_back(p);
        }
        return qa::WriteModFields(f);
    }
};

}  // namespace soundtest
