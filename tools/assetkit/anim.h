// The writer of the animation file the demo plays: an 18-byte header (magic 1313h,
// 320 x 200 x 8), a table of blocks, and blocks of whole frames coded as FLI frames (magic
// F1FAh) with colour (11), line-change (12), black (13), byte-run (15) and uncompressed (16)
// chunks. The demo's player (video/animation.cpp) is the one decoder; tools/preview/anim_play.h
// runs it on the host.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetkit/rix.h"

namespace qa {

enum : int { AnimWidth = 320, AnimHeight = 200, AnimPixels = 64000 };
enum : uint16_t {
    AnimMagic = 0x1313,
    FrameMagic = 0xF1FA,
    ChunkColours = 11,
    ChunkLineChanges = 12,
    ChunkBlack = 13,
    ChunkByteRuns = 15,
    ChunkRaw = 16,
};
enum : size_t { AnimHeaderSize = 18, FrameHeaderSize = 16, ChunkHeaderSize = 6, AnimBlockLimit = 65535 };

using Screen = std::vector<uint8_t>;  // 64,000 pixels, y * 320 + x

// Chunks, header included: the size, the type, the data as given.
std::vector<uint8_t> Chunk(uint16_t type, const std::vector<uint8_t>& data);
// Colour chunk data: packets of the colours skipped and 3 bytes for each colour set (a
// packet of 256 colours stores a count of 0).
struct ColourPacket {
    uint8_t skip = 0;
    std::vector<uint8_t> rgb;
};
std::vector<uint8_t> ColourData(const std::vector<ColourPacket>& packets);
std::vector<uint8_t> ColourChunk(const DacPalette& palette);           // one packet: all 256 colours
std::vector<uint8_t> ByteRunChunk(const Screen& picture);              // the whole picture
std::vector<uint8_t> LineChangeChunk(const Screen& before, const Screen& after);  // the changed lines
// A frame of the given chunks.
std::vector<uint8_t> Frame(const std::vector<std::vector<uint8_t>>& chunks);

struct AnimBlock {
    std::vector<uint8_t> bytes;
    uint16_t frames = 0;
};

// Packs frames, in order, into blocks of whole frames of at most `blockLimit` bytes.
// Throws std::invalid_argument when a single frame is larger than a block may be.
std::vector<AnimBlock> PackBlocks(const std::vector<std::vector<uint8_t>>& frames,
                                  size_t blockLimit = AnimBlockLimit);
// The whole file: header (its first word the file size, then the magic, the frame total,
// 320, 200, 8, the retraces per frame, the block count), the block table, the blocks.
// Throws std::invalid_argument for a table the player would not play (no blocks or more
// than 500, a block without frames or over 65,535 bytes).
std::vector<uint8_t> WriteAnim(const std::vector<AnimBlock>& blocks, uint16_t retracesPerFrame = 5);
// The same layout with the header's fields as given and nothing checked, for tests that
// need a file the player refuses or bounds.
struct AnimHeader {
    uint16_t magic = AnimMagic;
    uint16_t width = AnimWidth;
    uint16_t height = AnimHeight;
    uint16_t bitsPerPixel = 8;
    uint16_t retracesPerFrame = 5;
};
std::vector<uint8_t> WriteAnimFields(const std::vector<AnimBlock>& blocks, const AnimHeader& header);

}  // namespace qa
