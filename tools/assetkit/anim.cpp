/*
 * Builds an animation file from the inside out: pictures or their differences become packets,
 * Chunk and Frame wrap these with sizes, PackBlocks gathers frames into blocks, and WriteAnim puts
 * the header and block table in front. Numbers are stored low byte first. Frame and
 * WriteAnimFields start with a zero size and patch it once the length is known. The two packet
 * codes use opposite signs: in byte runs a positive count repeats a pixel, in line changes a
 * negative one does.
 */
#include "tools/assetkit/anim.h"

#include <stdexcept>

namespace qa {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Overwrites four bytes that must already exist; nothing is appended.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// One line as byte-run packets: a run of 3 or more equal pixels becomes a repeat packet,
// the rest literal packets of up to 128 pixels.
void ByteRunLine(const uint8_t* line, std::vector<uint8_t>& out) {
    // Packets are collected apart because their count goes out before them. It fits a byte: at
    // worst a single pixel and a run of 3 alternate, which makes 160 packets in a line.
    std::vector<uint8_t> packets;
    int count = 0;
    int x = 0;
    while (x < AnimWidth) {
        // The count is a signed byte, so a repeat ends at 127 pixels. A line of one colour becomes
        // repeats of 127, 127 and 66.
        int run = 1;
        while (x + run < AnimWidth && run < 127 && line[x + run] == line[x]) ++run;
        if (run >= 3) {
            packets.push_back(uint8_t(run));
            packets.push_back(line[x]);
            x += run;
        } else {
            int start = x, n = 0;
            while (x < AnimWidth && n < 128) {
                int r = 1;
                while (x + r < AnimWidth && r < 3 && line[x + r] == line[x]) ++r;
                // Stops where the next repeat packet can start. The first pixel never stops here,
                // since its run was found shorter than 3, so a literal packet holds at least one
                // pixel.
                if (r >= 3) break;
                ++x, ++n;
            }
            // A full literal of 128 pixels is stored as 80h, the lowest signed byte.
            packets.push_back(uint8_t(-n));
            packets.insert(packets.end(), line + start, line + start + n);
        }
        ++count;
    }
    out.push_back(uint8_t(count));
    out.insert(out.end(), packets.begin(), packets.end());
}

// The packets of one changed line: skip to each changed stretch (gaps of fewer than 3 equal
// pixels are sent along rather than skipped), then repeat packets for runs of 4 or more and
// literal packets for the rest. Skips past 255 are bridged by empty literal packets.
int LineChangePackets(const uint8_t* before, const uint8_t* after, std::vector<uint8_t>& out) {
    int count = 0;
    int x = 0, pos = 0;  // pos: where the decoder's x stands
    while (true) {
        while (x < AnimWidth && before[x] == after[x]) ++x;
        if (x == AnimWidth) break;
        // end moves only past pixels that differ, so equal pixels at the end of a stretch or of
        // the line are never sent.
        int end = x;  // end of this changed stretch, gaps under 3 bridged
        int y = x;
        while (y < AnimWidth) {
            if (before[y] != after[y]) {
                end = ++y;
                continue;
            }
            int gap = 0;
            while (y + gap < AnimWidth && before[y + gap] == after[y + gap]) ++gap;
            if (gap >= 3 || y + gap == AnimWidth) break;
            y += gap;
        }
        int skip = x - pos;
        // A skip has one byte. If only pixel 300 changed, the line becomes an empty packet with
        // skip 255, then a literal of one pixel with skip 45.
        while (skip > 255) {
            out.push_back(255);
            out.push_back(0);
            ++count;
            skip -= 255;
        }
        bool first = true;
        while (x < end) {
            int run = 1;
            while (x + run < end && run < 128 && after[x + run] == after[x]) ++run;
            // Only the first packet of a stretch carries the skip; the others follow directly
            // where the last one ended.
            out.push_back(uint8_t(first ? skip : 0));
            first = false;
            if (run >= 4) {
                // Repeats are negative here and reach 128 pixels, while literals are positive and
                // end at 127.
                out.push_back(uint8_t(-run));
                out.push_back(after[x]);
                x += run;
            } else {
                int start = x, n = 0;
                while (x < end && n < 127) {
                    int r = 1;
                    while (x + r < end && r < 4 && after[x + r] == after[x]) ++r;
                    if (r >= 4) break;
                    ++x, ++n;
                }
                out.push_back(uint8_t(n));
                out.insert(out.end(), after + start, after + start + n);
            }
            ++count;
        }
        pos = end;
    }
    return count;
}

}  // namespace

std::vector<uint8_t> Chunk(uint16_t type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // The stored size includes the chunk's own header.
    Put32(out, uint32_t(ChunkHeaderSize + data.size()));
    Put16(out, type);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> ColourData(const std::vector<ColourPacket>& packets) {
    std::vector<uint8_t> data;
    Put16(data, uint32_t(packets.size()));
    for (const ColourPacket& p : packets) {
        data.push_back(p.skip);
        // The length of rgb must be a multiple of 3, at most 256 colours.
        data.push_back(uint8_t(p.rgb.size() / 3));  // 256 gives 0
        data.insert(data.end(), p.rgb.begin(), p.rgb.end());
    }
    return data;
}

std::vector<uint8_t> ColourChunk(const DacPalette& palette) {
    return Chunk(ChunkColours, ColourData({{0, std::vector<uint8_t>(palette.begin(), palette.end())}}));
}

std::vector<uint8_t> ByteRunChunk(const Screen& picture) {
    if (picture.size() != AnimPixels) throw std::invalid_argument("byte runs: not a 320 x 200 picture");
    std::vector<uint8_t> data;
    for (int y = 0; y < AnimHeight; ++y) ByteRunLine(picture.data() + y * AnimWidth, data);
    return Chunk(ChunkByteRuns, data);
}

std::vector<uint8_t> LineChangeChunk(const Screen& before, const Screen& after) {
    if (before.size() != AnimPixels || after.size() != AnimPixels)
        throw std::invalid_argument("line changes: not 320 x 200 pictures");
    int first = -1, last = -1;
    for (int y = 0; y < AnimHeight; ++y)
        for (int x = 0; x < AnimWidth; ++x)
            if (before[y * AnimWidth + x] != after[y * AnimWidth + x]) {
                if (first < 0) first = y;
                last = y;
                // One differing pixel is enough to mark the line, so the scan moves on to the next
                // one.
                break;
            }
    std::vector<uint8_t> data;
    if (first < 0) {  // nothing changed: one line without packets, so the frame still shows
        Put16(data, 0);
        Put16(data, 1);
        data.push_back(0);
        return Chunk(ChunkLineChanges, data);
    }
    Put16(data, uint32_t(first));
    Put16(data, uint32_t(last - first + 1));
    for (int y = first; y <= last; ++y) {
        std::vector<uint8_t> packets;
        int count = LineChangePackets(before.data() + y * AnimWidth, after.data() + y * AnimWidth, packets);
        if (count > 255) throw std::invalid_argument("line changes: more than 255 packets in a line");
        data.push_back(uint8_t(count));
        data.insert(data.end(), packets.begin(), packets.end());
    }
    return Chunk(ChunkLineChanges, data);
}

std::vector<uint8_t> Frame(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> out;
    Put32(out, 0);
    Put16(out, FrameMagic);
    Put16(out, uint32_t(chunks.size()));
    // Fills the rest of the frame header with zeros, so the chunks start at its fixed size.
    out.resize(FrameHeaderSize, 0);
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    Set32(out, 0, uint32_t(out.size()));
    return out;
}

std::vector<AnimBlock> PackBlocks(const std::vector<std::vector<uint8_t>>& frames, size_t blockLimit) {
    std::vector<AnimBlock> blocks;
    for (const auto& f : frames) {
        if (f.size() > blockLimit) throw std::invalid_argument("a frame larger than a block");
        // Frames keep their order and are never split. With a limit of 65,535, frames of 40,000,
        // 25,535 and 1 bytes give one full block and a second one holding the last frame.
        if (blocks.empty() || blocks.back().bytes.size() + f.size() > blockLimit) blocks.emplace_back();
        blocks.back().bytes.insert(blocks.back().bytes.end(), f.begin(), f.end());
        ++blocks.back().frames;
    }
    return blocks;
}

std::vector<uint8_t> WriteAnim(const std::vector<AnimBlock>& blocks, uint16_t retracesPerFrame) {
    if (blocks.empty() || blocks.size() > 500) throw std::invalid_argument("1 to 500 blocks");
    // The block table stores each size in 16 bits, and a block without frames is refused.
    for (const AnimBlock& b : blocks)
        if (b.frames == 0 || b.bytes.size() > AnimBlockLimit) throw std::invalid_argument("bad block");
    AnimHeader header;
    header.retracesPerFrame = retracesPerFrame;
    return WriteAnimFields(blocks, header);
}

// Writes the header's fields as given, without the checks of WriteAnim; only the file size, frame
// count and block count are worked out here.
std::vector<uint8_t> WriteAnimFields(const std::vector<AnimBlock>& blocks, const AnimHeader& header) {
    uint32_t frames = 0;
    for (const AnimBlock& b : blocks) frames += b.frames;
    std::vector<uint8_t> out;
    Put32(out, 0);
    Put16(out, header.magic);
    Put16(out, frames & 0xFFFF);
    Put16(out, header.width);
    Put16(out, header.height);
    Put16(out, header.bitsPerPixel);
    Put16(out, header.retracesPerFrame);
    Put16(out, uint32_t(blocks.size()));
    // The whole table comes before the first block's data, so a block's position is found by
    // adding up the sizes before it.
    for (const AnimBlock& b : blocks) {
        Put16(out, uint32_t(b.bytes.size()));
        Put16(out, b.frames);
    }
    for (const AnimBlock& b : blocks) out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    Set32(out, 0, uint32_t(out.size()));
    return out;
}

}  // namespace qa
