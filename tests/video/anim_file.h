// Animation files for the player's tests and its fuzz target, built from chunk lists and
// written by the one animation writer (tools/assetkit/anim.h); the chunks' data is coded by
// hand here, so that a test can break it anywhere.
#pragma once
#include <stdint.h>

#include <utility>
#include <vector>

#include "tests/video/video_files.h"
#include "tools/assetkit/anim.h"

namespace videotest {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    uint16_t type;
    Bytes data;
};

inline Bytes Frame(const std::vector<Chunk>& chunks) {
    std::vector<Bytes> coded;
    for (const Chunk& c : chunks) coded.push_back(qa::Chunk(c.type, c.data));
    return qa::Frame(coded);
}

inline Bytes Block(const std::vector<Bytes>& frames) {
    Bytes b;
    for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
    return b;
}

// blocks: (bytes, frame count as stored in the table)
inline Bytes Animation(const std::vector<std::pair<Bytes, uint16_t>>& blocks, uint16_t magic = 0x1313,
                       uint16_t width = 320, uint16_t height = 200, uint16_t bpp = 8) {
    std::vector<qa::AnimBlock> table;
    for (const auto& [bytes, n] : blocks) table.push_back({bytes, n});
    return qa::WriteAnimFields(table, {magic, width, height, bpp, 5});
}

// Chunk data.
inline Chunk Colours(const std::vector<std::pair<uint8_t, Bytes>>& packets) {  // (skip, rgb bytes)
    std::vector<qa::ColourPacket> coded;
    for (const auto& [skip, rgb] : packets) coded.push_back({skip, rgb});
    return {qa::ChunkColours, qa::ColourData(coded)};
}
// One line's packets, already coded: packet count, then (skip, size, data...) each.
inline Chunk LineChanges(uint16_t first, const std::vector<Bytes>& lines) {
    Chunk c{qa::ChunkLineChanges, {}};
    Put16(c.data, first);
    Put16(c.data, uint16_t(lines.size()));
    for (const Bytes& l : lines) c.data.insert(c.data.end(), l.begin(), l.end());
    return c;
}
// One pixel at (x, y) set to v.
inline Chunk Pixel(int x, int y, uint8_t v) { return LineChanges(uint16_t(y), {{1, uint8_t(x), 1, v}}); }
inline Chunk ByteRuns(const std::vector<Bytes>& lines) {  // 200 lines, each coded
    Chunk c{qa::ChunkByteRuns, {}};
    for (const Bytes& l : lines) c.data.insert(c.data.end(), l.begin(), l.end());
    return c;
}
inline Chunk Black() { return {qa::ChunkBlack, {}}; }
inline Chunk Raw(const Bytes& pixels) { return {qa::ChunkRaw, pixels}; }

}  // namespace videotest
