// Animation files for the player's tests and its fuzz target: the header and block table
// around FLI-coded frames, built from chunk lists.
#pragma once
#include <stdint.h>

#include <utility>
#include <vector>

#include "tests/video/video_files.h"

namespace videotest {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    uint16_t type;
    Bytes data;
};

inline Bytes Frame(const std::vector<Chunk>& chunks) {
    Bytes body;
    for (const Chunk& c : chunks) {
        Put32(body, uint32_t(6 + c.data.size()));
        Put16(body, c.type);
        body.insert(body.end(), c.data.begin(), c.data.end());
    }
    Bytes f;
    Put32(f, uint32_t(16 + body.size()));
    Put16(f, 0xF1FA);
    Put16(f, uint16_t(chunks.size()));
    f.resize(16, 0);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

inline Bytes Block(const std::vector<Bytes>& frames) {
    Bytes b;
    for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
    return b;
}

// blocks: (bytes, frame count as stored in the table)
inline Bytes Animation(const std::vector<std::pair<Bytes, uint16_t>>& blocks, uint16_t magic = 0x1313,
                       uint16_t width = 320, uint16_t height = 200, uint16_t bpp = 8) {
    Bytes a;
    uint32_t total = 0;
    uint16_t frames = 0;
    for (const auto& [bytes, n] : blocks) {
        total += uint32_t(bytes.size());
        frames = uint16_t(frames + n);
    }
    Put32(a, 18 + 4 * uint32_t(blocks.size()) + total);
    Put16(a, magic);
    Put16(a, frames);
    Put16(a, width);
    Put16(a, height);
    Put16(a, bpp);
    Put16(a, 5);
    Put16(a, uint16_t(blocks.size()));
    for (const auto& [bytes, n] : blocks) {
        Put16(a, uint16_t(bytes.size()));
        Put16(a, n);
    }
    for (const auto& [bytes, n] : blocks) a.insert(a.end(), bytes.begin(), bytes.end());
    return a;
}

// Chunk data.
inline Chunk Colours(const std::vector<std::pair<uint8_t, Bytes>>& packets) {  // (skip, rgb bytes)
    Chunk c{11, {}};
    Put16(c.data, uint16_t(packets.size()));
    for (const auto& [skip, rgb] : packets) {
        c.data.push_back(skip);
        c.data.push_back(uint8_t(rgb.size() / 3));  // 256 colours give 0
        c.data.insert(c.data.end(), rgb.begin(), rgb.end());
    }
    return c;
}
// One line's packets, already coded: packet count, then (skip, size, data...) each.
inline Chunk LineChanges(uint16_t first, const std::vector<Bytes>& lines) {
    Chunk c{12, {}};
    Put16(c.data, first);
    Put16(c.data, uint16_t(lines.size()));
    for (const Bytes& l : lines) c.data.insert(c.data.end(), l.begin(), l.end());
    return c;
}
// One pixel at (x, y) set to v.
inline Chunk Pixel(int x, int y, uint8_t v) { return LineChanges(uint16_t(y), {{1, uint8_t(x), 1, v}}); }
inline Chunk ByteRuns(const std::vector<Bytes>& lines) {  // 200 lines, each coded
    Chunk c{15, {}};
    for (const Bytes& l : lines) c.data.insert(c.data.end(), l.begin(), l.end());
    return c;
}
inline Chunk Black() { return {13, {}}; }
inline Chunk Raw(const Bytes& pixels) { return {16, pixels}; }

}  // namespace videotest
