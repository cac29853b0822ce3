/*
 * Walks an animation byte buffer from header to block table, then block by block, frame by frame
 * and chunk by chunk, checking each size against its container before reading inside it. One
 * running picture and palette carry over from frame to frame, since chunks may change just part of
 * them. Chunks that show a picture append a copy of that state to the result. The first broken
 * rule ends the walk with a reason.
 */
#include "tests/tools/anim_oracle.h"

namespace animoracle {

namespace {
// Low byte first: 40h, 01h gives 320. There is no bounds check here, so callers must establish
// that the bytes exist.
uint32_t Get16(const std::vector<uint8_t>& in, size_t at) { return in[at] | uint32_t(in[at + 1]) << 8; }
uint32_t Get32(const std::vector<uint8_t>& in, size_t at) { return Get16(in, at) | Get16(in, at + 2) << 16; }
}  // namespace

using namespace qa;

// Clears shown at the start, but frames decoded before a failure stay in it, so the list is
// complete only when the result is true. On success error is left as it was.
bool DecodeAnim(const std::vector<uint8_t>& in, std::vector<DecodedFrame>& shown, std::string& error) {
    shown.clear();
    auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    if (in.size() < AnimHeaderSize) return fail("shorter than the header");
    if (Get16(in, 4) != AnimMagic) return fail("magic is not 1313h");
    if (Get16(in, 8) != AnimWidth || Get16(in, 10) != AnimHeight || Get16(in, 12) != 8)
        return fail("not 320 x 200 x 8");
    size_t blocks = Get16(in, 16);
    if (blocks == 0 || blocks > 500) return fail("block count " + std::to_string(blocks));
    // Block data starts right behind the table of four-byte entries: with an 18-byte header and
    // two blocks, at 26.
    size_t pos = AnimHeaderSize + 4 * blocks;
    if (in.size() < pos) return fail("block table cut short");
    // Declared outside both loops because line changes build on the previous picture, also across
    // a block boundary.
    DecodedFrame state;
    state.screen.assign(AnimPixels, 0);
    for (size_t b = 0; b < blocks; ++b) {
        size_t size = Get16(in, AnimHeaderSize + 4 * b), frames = Get16(in, AnimHeaderSize + 4 * b + 2);
        if (frames == 0) return fail("a block without frames");
        if (pos + size > in.size()) return fail("block " + std::to_string(b + 1) + " past the end of the file");
        size_t end = pos + size;
        for (size_t f = 0; f < frames; ++f) {
            const std::string where = "block " + std::to_string(b + 1) + " frame " + std::to_string(f + 1) + ": ";
            if (pos + FrameHeaderSize > end) return fail(where + "header past the block");
            size_t frameSize = Get32(in, pos);
            if (Get16(in, pos + 4) != FrameMagic) return fail(where + "magic is not F1FAh");
            // The lower bound also guarantees that pos moves forward by at least a header.
            if (frameSize < FrameHeaderSize || pos + frameSize > end) return fail(where + "size past the block");
            size_t chunks = Get16(in, pos + 6);
            size_t c = pos + FrameHeaderSize;
            for (size_t k = 0; k < chunks; ++k) {
                if (c + ChunkHeaderSize > pos + frameSize) return fail(where + "chunk past the frame");
                size_t chunkSize = Get32(in, c), type = Get16(in, c + 4);
                size_t chunkEnd = c + chunkSize;
                if (chunkSize < ChunkHeaderSize || chunkEnd > pos + frameSize) return fail(where + "chunk size");
                size_t d = c + ChunkHeaderSize;
                // Captures d by reference, so each call measures from the current read position,
                // not from the chunk's start.
                auto need = [&](size_t n) { return d + n <= chunkEnd; };
                if (type == ChunkColours) {
                    if (!need(2)) return fail(where + "colour chunk cut short");
                    size_t packets = Get16(in, d), colour = 0;
                    d += 2;
                    for (size_t p = 0; p < packets; ++p) {
                        if (!need(2)) return fail(where + "colour packet cut short");
                        // The skip counts from the end of the previous packet. A count byte of 0
                        // stands for 256, so skip 0, count 0 loads the whole palette.
                        colour += in[d];
                        size_t n = in[d + 1] ? in[d + 1] : 256;
                        d += 2;
                        if (colour + n > 256 || !need(3 * n)) return fail(where + "colour packet past 256 colours");
                        for (size_t i = 0; i < 3 * n; ++i) {
                            if (in[d + i] > 63) return fail(where + "colour component above 63");
                            state.palette[colour * 3 + i] = in[d + i];
                        }
                        d += 3 * n;
                        colour += n;
                    }
                } else if (type == ChunkLineChanges) {
                    if (!need(4)) return fail(where + "line-change chunk cut short");
                    size_t first = Get16(in, d), lines = Get16(in, d + 2);
                    d += 4;
                    if (lines == 0 || first + lines > AnimHeight) return fail(where + "lines outside the picture");
                    for (size_t y = first; y < first + lines; ++y) {
                        if (!need(1)) return fail(where + "line cut short");
                        size_t packets = in[d++], x = 0;
                        for (size_t p = 0; p < packets; ++p) {
                            if (!need(2)) return fail(where + "packet cut short");
                            // Skips add up along the line: packets (255, 0) and (45, 1, 7) copy
                            // nothing at first, then put 7 at x 300.
                            x += in[d];
                            // A positive count copies that many literal bytes; a negative one
                            // repeats a single byte. FCh is -4, so FCh 9 writes four nines.
                            int n = int8_t(in[d + 1]);
                            d += 2;
                            size_t count = size_t(n >= 0 ? n : -n);
                            if (x + count > AnimWidth) return fail(where + "packet past the line's end");
                            if (!need(n >= 0 ? count : 1)) return fail(where + "packet data cut short");
                            for (size_t i = 0; i < count; ++i) state.screen[y * AnimWidth + x + i] = in[d + (n >= 0 ? i : 0)];
                            d += n >= 0 ? count : 1;
                            x += count;
                        }
                    }
                    // Pushed even if no line had a packet, so an unchanged picture still counts as
                    // shown. The copy holds the palette as of now; a colour chunk later in the
                    // frame affects only later pictures.
                    shown.push_back(state);
                } else if (type == ChunkBlack) {
                    state.screen.assign(AnimPixels, 0);
                    shown.push_back(state);
                } else if (type == ChunkByteRuns) {
                    size_t o = 0;
                    for (int y = 0; y < AnimHeight; ++y) {
                        if (!need(1)) return fail(where + "byte-run line cut short");
                        size_t packets = in[d++], lineEnd = o + AnimWidth;
                        for (size_t p = 0; p < packets; ++p) {
                            if (!need(1)) return fail(where + "packet cut short");
                            // The sign works the other way round from line changes: 3, 4 is a run
                            // of three fours, while FEh, 5, 6 is two literals.
                            int n = int8_t(in[d++]);
                            size_t count = size_t(n >= 0 ? n : -n);
                            if (o + count > lineEnd) return fail(where + "byte-run packet past the line's end");
                            if (!need(n >= 0 ? 1 : count)) return fail(where + "packet data cut short");
                            for (size_t i = 0; i < count; ++i) state.screen[o + i] = in[d + (n >= 0 ? 0 : i)];
                            d += n >= 0 ? 1 : count;
                            o += count;
                        }
                        // Packets must cover the line exactly, as in 3 + 2 + 127 + 127 + 61 = 320.
                        if (o != lineEnd) return fail(where + "byte-run line of other than 320 pixels");
                    }
                    shown.push_back(state);
                } else if (type == ChunkRaw) {
                    if (!need(AnimPixels)) return fail(where + "raw chunk cut short");
                    // Changes the running picture without adding to shown; the next chunk that
                    // pushes carries it.
                    std::copy(in.begin() + d, in.begin() + d + AnimPixels, state.screen.begin());
                } else {
                    return fail(where + "chunk type " + std::to_string(type));
                }
                // Advances by the stated chunk size instead of d, so the next header is found
                // wherever the packets ended.
                c = chunkEnd;
            }
            pos += frameSize;
        }
        // No frame can pass end, so a difference here means bytes left over after the last frame.
        if (pos != end) return fail("block " + std::to_string(b + 1) + ": frames do not fill it");
    }
    if (pos != in.size()) return fail("bytes behind the last block");
    return true;
}

}  // namespace animoracle
