// Small 31-sample modules built in code: one sample, a few patterns, cells set one by one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
        uint8_t* c = &p[size_t((row * channels + channel) * 4)];
        c[0] = uint8_t((sampleNumber & 0xF0) | ((period >> 8) & 0x0F));
        c[1] = uint8_t(period);
        c[2] = uint8_t(((sampleNumber & 0x0F) << 4) | (effect & 0x0F));
        c[3] = param;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(1084, 0);
        auto be16 = [&](size_t at, uint16_t v) {
            out[at] = uint8_t(v >> 8);
            out[at + 1] = uint8_t(v);
        };
        be16(20 + 22, uint16_t(sample.size() / 2));
        out[20 + 25] = volume;
        be16(20 + 26, repeatStartWords);
        be16(20 + 28, repeatWords);
        out[950] = uint8_t(orders.size());
        out[951] = 127;
        for (size_t i = 0; i < orders.size(); ++i) out[952 + i] = orders[i];
        const char* sig = channels == 6 ? "6CHN" : channels == 8 ? "8CHN" : "M.K.";
        for (int i = 0; i < 4; ++i) out[size_t(1080 + i)] = uint8_t(sig[i]);
        for (std::vector<uint8_t> p : patterns) {
            p.resize(size_t(64 * channels * 4));
            out.insert(out.end(), p.begin(), p.end());
        }
        for (int8_t b : sample) out.push_back(uint8_t(b));
        return out;
    }
};

}  // namespace soundtest
