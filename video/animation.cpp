// The animation player. The header and table checks end the program as the format demands;
// everything else that breaks the layout is bounded here: a chunk stops at the first byte it
// would read outside its data or write outside the frame buffer, a frame stops at the end of
// its block, and a block with no frames, no blocks, or more than the table holds play nothing.
#include "video/animation.h"

#include "container/block_reader.h"
#include "core/dos_blocks.h"
#include "core/fatal_end.h"
#include "core/keys.h"
#include "video/stages.h"
#include "video/vga_regs.h"

uint16_t AnimBlockCount;
BlockEntry AnimBlocks[AnimMaxBlocks];
plat::FarPtr FrameBuffer;
plat::FarPtr BlockBuffers[AnimBufferCount];
uint32_t StreamPos;

namespace {
const char AnimUnreadableText[] = "Cannot read the animation";
const char AnimMalformedText[] = "The animation is damaged";

enum : uint16_t {
    AnimBlockUnits = 64,
    AnimMagic = 0x1313,
    FrameMagic = 0xF1FA,
    AnimWidth = 320,
    AnimHeight = 200,
    AnimBitsPerPixel = 8,
    FrameHeaderBytes = 16,
    ChunkHeaderBytes = 6,
    ChunkColours = 11,
    ChunkLineChanges = 12,
    ChunkBlack = 13,
    ChunkByteRuns = 15,
    ChunkRaw = 16,
    ChunkTypeLimit = 1000,
    ColourCount = 256,
};

uint16_t BuffersAllocated;
const char* AnimFileName;

// ---- the file ----
uint16_t OpenAt(uint32_t position) {
    char name[MaxFileName + 1];
    CopyFileName(name, AnimFileName);
    uint16_t handle;
    if (!plat::DosOpenRead(name, handle)) FatalEnd(AnimExitFileError, AnimUnreadableText);
    if (!plat::DosSeek(handle, position)) FatalEnd(AnimExitFileError, AnimUnreadableText);
    return handle;
}

void ReadNear(uint16_t handle, void* dst, uint16_t count) {
    uint16_t got = 0;
    if (!plat::DosReadNear(handle, dst, count, got) || got != count) FatalEnd(AnimExitFileError, AnimUnreadableText);
}

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// ---- bounded reading of one chunk's data from the block buffer (FS) ----
// The byte reader and writer stay out of line: every decoder calls them in several places.
struct Reader {
    uint16_t pos, end;
    bool failed;
};
__attribute__((noinline)) uint8_t Next8(Reader& r) {
    if (r.failed || r.pos >= r.end) {
        r.failed = true;
        return 0;
    }
    return plat::FsRead8(r.pos++);
}
__attribute__((noinline)) uint16_t Next16(Reader& r) {
    const uint8_t lo = Next8(r);
    return uint16_t(lo | Next8(r) << 8);
}

// Writes into the frame buffer (GS) stop at its end.
struct Writer {
    uint16_t pos;
    bool failed;
};
__attribute__((noinline)) void Put(Writer& w, uint8_t v) {
    if (w.pos >= AnimFrameBytes) {
        w.failed = true;
        return;
    }
    plat::GsWrite8(w.pos++, v);
}

void ShowFrameBuffer() {
    for (uint16_t i = 0; i < AnimShowRetraces; ++i) WaitRetrace();
    plat::FarCopy(VideoSegment, 0, FrameBuffer.seg, 0, AnimFrameBytes);
}

void ClearFrameBuffer() { plat::FarFill(FrameBuffer.seg, 0, 0, AnimFrameBytes); }

void Colours(Reader& r, uint16_t bufferSeg) {
    uint16_t colour = 0;
    for (uint16_t packets = Next16(r); packets != 0 && !r.failed; --packets) {
        colour = uint16_t(colour + Next8(r));
        uint16_t count = Next8(r);
        if (r.failed) return;
        if (count == 0) count = ColourCount;
        if (colour >= ColourCount) return;
        if (count > ColourCount - colour) count = uint16_t(ColourCount - colour);
        const uint16_t available = uint16_t((r.end - r.pos) / 3);
        const bool cut = count > available;
        if (cut) count = available;
        if (count != 0) plat::BiosSetDacBlock(uint8_t(colour), count, bufferSeg, r.pos);
        if (cut) return;
        r.pos = uint16_t(r.pos + count * 3);
        colour = uint16_t(colour + count);
    }
}

void LineChanges(Reader& r) {
    const uint16_t first = Next16(r);
    const uint16_t lines = Next16(r);
    for (uint16_t line = 0; line < lines && !r.failed; ++line) {
        const uint32_t start = (uint32_t(first) + line) * AnimWidth;
        if (start >= AnimFrameBytes) return;
        Writer w{uint16_t(start), false};
        for (uint8_t packets = Next8(r); packets != 0 && !r.failed && !w.failed; --packets) {
            const uint8_t skip = Next8(r);
            const int8_t size = int8_t(Next8(r));
            if (r.failed) return;
            const uint32_t to = uint32_t(w.pos) + skip;
            w.pos = to > AnimFrameBytes ? uint16_t(AnimFrameBytes) : uint16_t(to);
            if (size >= 0) {
                for (int16_t i = 0; i < size && !r.failed && !w.failed; ++i) Put(w, Next8(r));
            } else {
                const uint8_t v = Next8(r);
                for (int16_t i = 0; i < -size && !r.failed && !w.failed; ++i) Put(w, v);
            }
        }
    }
}

void ByteRuns(Reader& r) {
    Writer w{0, false};
    for (uint16_t line = 0; line < AnimHeight && !r.failed && !w.failed; ++line) {
        for (uint8_t packets = Next8(r); packets != 0 && !r.failed && !w.failed; --packets) {
            const int8_t size = int8_t(Next8(r));
            if (size >= 0) {
                const uint8_t v = Next8(r);
                for (int16_t i = 0; i < size && !r.failed && !w.failed; ++i) Put(w, v);
            } else {
                for (int16_t i = 0; i < -size && !r.failed && !w.failed; ++i) Put(w, Next8(r));
            }
        }
    }
}

void Raw(Reader& r, uint16_t bufferSeg) {
    const uint16_t available = uint16_t(r.end - r.pos);
    const uint16_t n = available < AnimFrameBytes ? available : uint16_t(AnimFrameBytes);
    plat::FarCopy(FrameBuffer.seg, 0, bufferSeg, r.pos, n);
}

void RefillBlocks(uint16_t r) {
    for (uint16_t i = r; i <= AnimBlockCount && i < r + AnimBufferCount; ++i) LoadBlock(i);
}

void FreeBuffers() {
    for (uint16_t i = 0; i < BuffersAllocated; ++i) DosFree(BlockBuffers[i]);  // failures ignored
    BuffersAllocated = 0;
    DosFree(FrameBuffer);
}

}  // namespace

uint16_t DecodeFrame(plat::FarPtr buffer, uint16_t offset, uint16_t limit) {
    plat::SetFs(buffer.seg);
    plat::SetGs(FrameBuffer.seg);
    const uint16_t p = offset;  // blocks start at offset 0 of their segment
    const uint32_t room = uint32_t(limit) - offset;
    if (offset >= limit || room < FrameHeaderBytes) return 0;
    const uint32_t size = plat::FsRead32(p);
    if (plat::FsRead16(uint16_t(p + 4)) != FrameMagic) FatalEnd(AnimExitMalformed, AnimMalformedText);
    const uint16_t chunks = plat::FsRead16(uint16_t(p + 6));
    if (size < FrameHeaderBytes) return 0;
    const uint16_t frameEnd = uint16_t(p + (size < room ? size : room));
    uint16_t at = uint16_t(p + FrameHeaderBytes);
    for (uint16_t c = 0; c < chunks; ++c) {
        if (uint32_t(at) + ChunkHeaderBytes > frameEnd) break;
        plat::SetFs(buffer.seg);
        plat::SetGs(FrameBuffer.seg);
        const uint32_t chunkSize = plat::FsRead32(at);
        const uint16_t type = plat::FsRead16(uint16_t(at + 4));
        if (type > ChunkTypeLimit) FatalEnd(AnimExitTypeBeyond, "The animation has a chunk type above 1000");
        // A chunk too short for its header or running past the frame ends the frame after it;
        // its size is compared with what is left rather than added, so a huge one cannot wrap
        // back onto an earlier chunk.
        const uint16_t left = uint16_t(frameEnd - at);
        const bool last = chunkSize < ChunkHeaderBytes || chunkSize > left;
        const uint16_t chunkEnd = chunkSize < ChunkHeaderBytes ? uint16_t(at + ChunkHeaderBytes)
                                  : chunkSize > left           ? frameEnd
                                                               : uint16_t(at + chunkSize);
        Reader r{uint16_t(at + ChunkHeaderBytes), chunkEnd, false};
        switch (type) {
        case ChunkColours: Colours(r, buffer.seg); break;
        case ChunkLineChanges: LineChanges(r); ShowFrameBuffer(); break;
        case ChunkBlack: ClearFrameBuffer(); ShowFrameBuffer(); break;
        case ChunkByteRuns: ByteRuns(r); ShowFrameBuffer(); break;
        case ChunkRaw: Raw(r, buffer.seg); break;
        default: FatalEnd(AnimExitMalformed, AnimMalformedText);
        }
        if (last) break;
        at = chunkEnd;
    }
    return size <= room ? uint16_t(size) : 0;
}

void LoadBlock(uint16_t i) {
    const BlockEntry& b = AnimBlocks[i - 1];
    const uint16_t handle = OpenAt(StreamPos);
    uint16_t got = 0;
    if (!plat::DosRead(handle, BlockBuffers[(i - 1) % AnimBufferCount].seg, 0, b.size, got) || got != b.size)
        FatalEnd(AnimExitFileError, AnimUnreadableText);
    StreamPos += b.size;
    plat::DosClose(handle);
}

// Frames follow one another by their sizes; the key test comes after every frame but the
// block's last. A block with no frames plays nothing; one whose frames cannot be walked to
// the count stops where they end.
void PlayBlock(uint16_t i) {
    const BlockEntry& b = AnimBlocks[i - 1];
    const plat::FarPtr buffer = BlockBuffers[(i - 1) % AnimBufferCount];
    uint16_t p = 0;
    for (uint16_t k = 1; k <= b.frames; ++k) {
        const uint16_t size = DecodeFrame(buffer, p, b.size);
        if (size == 0 || k == b.frames || ConsoleKeyPressed()) return;
        p = uint16_t(p + size);
    }
}

void PlayAnimation(const char* fileName) {
    AnimFileName = fileName;
    SetBiosMode(BiosMode320x200x256);
    if (DosAlloc(FrameBuffer, AnimBlockUnits) != 0) FatalEnd(ExitNoBlock, "Not enough memory for the animation");
    ClearFrameBuffer();

    const uint16_t handle = OpenAt(AnimationOffset);
    uint8_t header[AnimHeaderBytes];
    ReadNear(handle, header, 6);
    if (Le16(header + 4) != AnimMagic) FatalEnd(AnimExitMalformed, AnimMalformedText);
    ReadNear(handle, header + 6, AnimHeaderBytes - 6);
    if (Le16(header + 8) != AnimWidth || Le16(header + 10) != AnimHeight || Le16(header + 12) != AnimBitsPerPixel)
        FatalEnd(AnimExitMalformed, AnimMalformedText);
    AnimBlockCount = Le16(header + 16);
    if (AnimBlockCount == 0 || AnimBlockCount > AnimMaxBlocks) {  // nothing that can be played
        plat::DosClose(handle);
        AnimBlockCount = 0;
        FreeBuffers();
        return;
    }
    ReadNear(handle, AnimBlocks, uint16_t(AnimBlockCount * sizeof(BlockEntry)));
    StreamPos = uint32_t(AnimationOffset) + AnimHeaderBytes + uint32_t(AnimBlockCount) * sizeof(BlockEntry);
    plat::DosClose(handle);

    for (uint16_t i = 1; i <= AnimBlockCount && i <= AnimBufferCount; ++i) {
        if (DosAlloc(BlockBuffers[i - 1], AnimBlockUnits) != 0) FatalEnd(ExitNoBlock, "Not enough memory for the animation");
        BuffersAllocated = i;
        LoadBlock(i);
    }
    for (uint16_t r = 1;;) {
        PlayBlock(r);
        r = uint16_t(r + 1);
        if ((r - 1) % AnimBufferCount == 0) RefillBlocks(r);
        if (r > AnimBlockCount || ConsoleKeyPressed()) break;
    }
    FreeBuffers();
}
